#include "main/dispatch.hpp"

#include <type_traits>
#include <variant>

#include "bench/check.hpp"
#include "bench/run.hpp"
#include "demo/demo.hpp"
#include "model/case_file.hpp"
#include "model/plan.hpp"
#include "ports/doctor.hpp"
#include "report/compare.hpp"

namespace tavrik::app {

namespace {

constexpr const char* CHECK_ARM_MESSAGE =
    "Review the tester port and outage, then pass --arm to check this AP";

model::CommandResult route(const cli::Doctor&, bool json) { return ports::doctor(json); }

model::CommandResult route(const cli::Check& c, bool json) {
  // The arm gate comes before anything else: no port is opened and no file is created.
  if (!c.arm) {
    return Failure{CHECK_ARM_MESSAGE};
  }
  return bench::run_check(c.tester, c.outage_ms, c.repeat, c.save, json);
}

model::CommandResult route(const cli::Demo& d, bool json) {
  return demo::run_demo(d.scenario, d.deadline_ms, d.save, json);
}

model::CommandResult route(const cli::Plan& p, bool json) { return model::plan(p.case_path, json); }

model::CommandResult route(const cli::Run& r, bool json) {
  auto loaded = model::load_case(r.case_path);
  if (!loaded) {
    return Failure{std::move(loaded).error()};
  }
  return bench::run_on_boards(std::move(loaded).value(), r.boards, std::nullopt, json);
}

model::CommandResult route(const cli::Replay& r, bool json) {
  return bench::replay_report(r.report, r.boards, json);
}

model::CommandResult route(const cli::Compare& c, bool json) {
  return report::compare_reports(c.before, c.after, json);
}

}  // namespace

model::CommandResult dispatch(const cli::Cli& cli) {
  return std::visit([&cli](const auto& command) { return route(command, cli.json); },
                    cli.command);
}

}  // namespace tavrik::app
