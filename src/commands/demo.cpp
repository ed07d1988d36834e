#include "commands/demo.hpp"

#include <string>
#include <utility>

#include "commands/finish_report.hpp"
#include "demo/demo.hpp"
#include "demo/traces.hpp"
#include "report/report_json.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

CommandResult demo(const cli::Demo& options, const Context& context) {
  const std::string_view name = cli::scenario_name(options.scenario);
  auto traces = report::parse_event_map(demo::DEMO_TRACES);
  if (!traces) {
    return Failure{std::move(traces).error()};
  }
  const std::vector<model::Event>* trace = nullptr;
  for (const auto& [key, events] : traces.value()) {
    if (key == name) {
      trace = &events;
      break;
    }
  }
  if (trace == nullptr) {
    return Failure{"No demo trace named " + std::string(name)};
  }
  auto report = demo::simulate_report(name, *trace, options.deadline_ms);
  if (!report) {
    return Failure{std::move(report).error()};
  }
  auto file = report::open_report_file(options.save);
  if (!file) {
    return Failure{std::move(file).error()};
  }
  return finish_report(std::move(report).value(), std::move(file).value(), context);
}

}  // namespace tavrik::commands
