#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "main/dispatch.hpp"
#include "model/os_error.hpp"

namespace tavrik::app {

namespace {

constexpr std::string_view ERROR_PREFIX = "tavrik: ";

// The hint, for a person only, goes under the message on a terminal.
void print_error(const commands::Io& io, bool json, const model::Error& error) {
  if (json) {
    nlohmann::json object = {{"error", error.message}, {"outcome", "inconclusive"}};
    io.out.write(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    return;
  }
  std::string text = std::string(ERROR_PREFIX) + error.message + "\n";
  if (!error.hint.empty() && io.err.is_terminal()) {
    text.append(ERROR_PREFIX.size(), ' ');
    text += error.hint;
    text += '\n';
  }
  io.err.write(text);
}

// Output that could not be written is not a success, whatever the command's verdict.
int finish(const commands::Io& io, int code) {
  if (const int error = io.out.write_error(); error != 0) {
    io.err.write("tavrik: Cannot write output: " + model::os_error_text(error) + "\n");
    return 2;
  }
  return code;
}

// A closed standard descriptor would go to the next file opened (a report, a serial port), which
// would then receive what was meant for the console. /dev/null opened read-only holds its place,
// and a write to it still fails as it would on the closed descriptor.
void hold_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) {
        ::dup2(held, fd);
        ::close(held);
      }
    }
  }
}

}  // namespace

int run_process(int argc, const char* const* argv, commands::Io io,
                const commands::Machine& machine) {
  const bool raw_json = cli::raw_json_request(argc, argv);
  auto parsed = cli::parse_command_line(argc, argv, subcommands());
  if (auto* exit = std::get_if<cli::ParserExit>(&parsed)) {
    if (!raw_json || exit->help_or_version) {
      io.out.write(exit->out);
      io.err.write(exit->err);
      return finish(io, exit->code);
    }
    // The parser's complete text-mode error goes into the JSON error object.
    std::string text = exit->err;
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    print_error(io, true, text);
    return finish(io, 2);
  }
  const auto& cli = std::get<cli::Cli>(parsed);
  const commands::Context context{cli.json, io, machine};
  const commands::CommandResult result = dispatch(cli.command, context);
  if (result.ok()) {
    return finish(io, result.value());
  }
  print_error(io, raw_json, result.error());
  return finish(io, 2);
}

int run_process(int argc, const char* const* argv) {
  hold_closed_standard_descriptors();
  commands::FdSink out(STDOUT_FILENO);
  commands::FdSink err(STDERR_FILENO);
  return run_process(argc, argv, commands::Io{out, err}, commands::system_machine());
}

}  // namespace tavrik::app
