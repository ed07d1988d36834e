#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "main/dispatch.hpp"

namespace tavrik::app {

namespace {

void print_error(bool json, const std::string& message) {
  if (json) {
    nlohmann::json object = {{"error", message}, {"outcome", "inconclusive"}};
    std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    std::cerr << "tavrik: " << message << '\n';
  }
}

}  // namespace

int run_process(int argc, const char* const* argv) {
  const bool raw_json = cli::raw_json_request(argc, argv);
  auto parsed = cli::parse_command_line(argc, argv);
  if (auto* exit = std::get_if<cli::ParserExit>(&parsed)) {
    if (!raw_json || exit->help_or_version) {
      std::cout << exit->out;
      std::cerr << exit->err;
      std::cout.flush();
      return exit->code;
    }
    // The parser's complete text-mode error goes into the JSON error object.
    std::string text = exit->err;
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    print_error(true, text);
    return 2;
  }
  const auto& cli = std::get<cli::Cli>(parsed);
  model::CommandResult result = dispatch(cli);
  if (result.ok()) {
    std::cout.flush();
    return result.value();
  }
  print_error(raw_json, result.error());
  std::cout.flush();
  return 2;
}

}  // namespace tavrik::app
