#include "commands/demo.hpp"

#include <string>
#include <utility>

#include "commands/finish_report.hpp"
#include "demo/demo.hpp"
#include "demo/traces.hpp"
#include "model/case_file.hpp"
#include "report/report_json.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

namespace {

// The example case is valid: what the demo refuses is the deadline --deadline-ms put in.
model::Error deadline_refusal(std::string message, std::optional<std::uint32_t> deadline_ms) {
  auto c = model::load_case(std::nullopt);
  if (!c || !deadline_ms) {
    return model::Error{std::move(message)};
  }
  c->deadline_ms = *deadline_ms;
  const auto fault = model::first_case_fault(*c);
  return model::Error{std::move(message),
                      fault && fault->key == "deadline_ms"
                          ? model::case_fault_from_option(*fault, "--deadline-ms")
                          : std::string()};
}

}  // namespace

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
  auto simulated = demo::simulate_report(name, *trace, options.deadline_ms);
  if (!simulated) {
    return Unexpected{deadline_refusal(std::move(simulated).error(), options.deadline_ms)};
  }
  model::Report report = std::move(simulated).value();
  TAVRIK_TRY(auto file, report::open_report_file(options.save));
  return finish_report(report, std::move(file), context);
}

}  // namespace tavrik::commands
