#include "demo/demo.hpp"

#include "demo/traces.hpp"
#include "model/case_file.hpp"
#include "model/evaluate.hpp"
#include "report/report_json.hpp"
#include "report/storage.hpp"
#include "report/summary.hpp"

namespace tavrik::demo {

namespace {

constexpr std::uint32_t SIMULATED_ACK_MS = 8;

}  // namespace

Result<model::Report> simulate_report(cli::Scenario scenario,
                                      std::optional<std::uint32_t> deadline_ms) {
  const std::string_view key = cli::scenario_name(scenario);
  auto traces = report::parse_event_map(DEMO_TRACES);
  if (!traces) {
    return Failure{std::move(traces).error()};
  }
  auto loaded = model::load_case(std::nullopt);
  if (!loaded) {
    return Failure{std::move(loaded).error()};
  }
  model::Case c = std::move(loaded).value();
  if (deadline_ms) {
    c.deadline_ms = *deadline_ms;
  }
  auto valid = model::validate_case(c);
  if (!valid) {
    return Failure{std::move(valid).error()};
  }

  const std::vector<model::Event>* trace = nullptr;
  for (const auto& [name, events] : traces.value()) {
    if (name == key) {
      trace = &events;
      break;
    }
  }
  if (trace == nullptr) {
    return Failure{"No demo trace named " + std::string(key)};
  }

  model::Trial trial = model::new_trial(1);
  trial.observed_outage_ms = c.outage_ms;
  trial.ack_ms = SIMULATED_ACK_MS;
  // Like a physical run, nothing observed after the deadline is kept.
  for (const model::Event& event : *trace) {
    if (event.at_ms <= c.deadline_ms) {
      trial.events.push_back(event);
    }
  }
  model::evaluate_trial(trial, c);

  model::Report report = model::new_report(c, model::ORIGIN_SIMULATION, key, std::nullopt);
  model::record_trial(report, std::move(trial));
  return report;
}

model::CommandResult run_demo(cli::Scenario scenario, std::optional<std::uint32_t> deadline_ms,
                              const std::optional<std::string>& save, bool json) {
  auto report = simulate_report(scenario, deadline_ms);
  if (!report) {
    return Failure{std::move(report).error()};
  }
  // Created only now, after everything that can refuse the command: a refusal leaves no file.
  auto file = report::open_report_file(save);
  if (!file) {
    return Failure{std::move(file).error()};
  }
  auto outcome = report::finish_report(std::move(report).value(), std::move(file).value(), json);
  if (!outcome) {
    return Failure{std::move(outcome).error()};
  }
  return model::exit_code(outcome.value());
}

}  // namespace tavrik::demo
