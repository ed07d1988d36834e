#include "demo/demo.hpp"

#include "model/case_file.hpp"
#include "model/evaluate.hpp"

namespace tavrik::demo {

namespace {

constexpr std::uint32_t SIMULATED_ACK_MS = 8;

}  // namespace

Result<model::Report> simulate_report(std::string_view scenario,
                                      const std::vector<model::Event>& trace,
                                      std::optional<std::uint32_t> deadline_ms) {
  TAVRIK_TRY(model::Case c, model::load_case(std::nullopt));
  if (deadline_ms) {
    c.deadline_ms = *deadline_ms;
  }
  TAVRIK_TRY(std::ignore, model::validate_case(c));

  model::Trial trial = model::new_trial(1);
  trial.observed_outage_ms = c.outage_ms;
  trial.ack_ms = SIMULATED_ACK_MS;
  // Like a physical run, nothing observed after the deadline is kept.
  for (const model::Event& event : trace) {
    if (event.at_ms <= c.deadline_ms) {
      trial.events.push_back(event);
    }
  }
  model::evaluate_trial(trial, c);

  model::Report report = model::new_report(c, model::ORIGIN_SIMULATION, scenario, std::nullopt);
  model::record_trial(report, std::move(trial));
  return report;
}

}  // namespace tavrik::demo
