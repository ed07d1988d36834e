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
  TAVRIK_TRY(auto traces, report::parse_event_map(demo::DEMO_TRACES));
  const std::vector<model::Event>* trace = nullptr;
  for (const auto& [key, events] : traces) {
    if (key == name) {
      trace = &events;
      break;
    }
  }
  if (trace == nullptr) {
    return Failure{"No demo trace named " + std::string(name)};
  }
  TAVRIK_TRY(auto report, demo::simulate_report(name, *trace, options.deadline_ms));
  TAVRIK_TRY(auto file, report::open_report_file(options.save));
  return finish_report(std::move(report), std::move(file), context);
}

}  // namespace tavrik::commands
