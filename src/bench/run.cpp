#include "bench/run.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "bench/link.hpp"
#include "bench/recovery.hpp"
#include "model/case_file.hpp"
#include "report/storage.hpp"
#include "report/summary.hpp"

namespace tavrik::bench {

namespace {

constexpr const char* ARM_MESSAGE =
    "Review the case and ports, then pass --arm to run a physical outage";
constexpr const char* SAME_PORT_MESSAGE = "Select two different ports";

std::string header_line(const model::Case& c, const cli::Boards& boards) {
  return std::to_string(c.trials) + " trial(s) \u00b7 " + std::to_string(c.outage_ms) +
         " ms outage \u00b7 " + std::to_string(c.deadline_ms) + " ms deadline \u00b7 tester " +
         boards.tester + " \u00b7 target " + boards.target + "\n";
}

}  // namespace

model::CommandResult run_on_boards(model::Case c, const cli::Boards& boards,
                                   std::optional<std::string> previous_target, bool json) {
  if (boards.repeat) {
    c.trials = *boards.repeat;
  }
  if (Status valid = model::validate_case(c); !valid) {
    return Failure{valid.error()};
  }
  if (!boards.arm) {
    return Failure{ARM_MESSAGE};
  }
  if (boards.tester == boards.target) {
    return Failure{SAME_PORT_MESSAGE};
  }
  auto file = report::open_report_file(boards.save);
  if (!file) {
    return Failure{std::move(file).error()};
  }
  const std::string header = header_line(c, boards);
  std::fwrite(header.data(), 1, header.size(), stderr);
  std::fflush(stderr);

  model::Report report =
      run_recovery(system_host(), c, std::move(previous_target), boards.tester, boards.target);
  auto outcome = report::finish_report(std::move(report), std::move(file).value(), json);
  if (!outcome) {
    return Failure{std::move(outcome).error()};
  }
  return model::exit_code(outcome.value());
}

model::CommandResult replay_report(const std::string& path, const cli::Boards& boards, bool json) {
  auto saved = report::load_report(path);
  if (!saved) {
    return Failure{std::move(saved).error()};
  }
  model::Report& earlier = saved.value();
  return run_on_boards(std::move(earlier.case_), boards, std::move(earlier.target), json);
}

}  // namespace tavrik::bench
