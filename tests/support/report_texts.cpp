#include "support/report_texts.hpp"

#include "model/evaluate.hpp"

namespace tavrik::testing {

namespace {

nlohmann::ordered_json optional_number(const std::optional<std::uint32_t>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

model::Case example_case(std::uint16_t trials) {
  return model::Case{1, "wifi-recovery", 30000, 10000, trials, "local-mqtt", "sample-token-v1"};
}

model::Trial evaluated_trial(std::uint16_t n, std::vector<model::Event> events) {
  model::Trial t = model::new_trial(n);
  t.observed_outage_ms = 30000;
  t.ack_ms = 8;
  t.events = std::move(events);
  model::evaluate_trial(t, example_case());
  return t;
}

model::Trial passing_trial(std::uint16_t n, std::uint32_t first_fresh_ms) {
  return evaluated_trial(n, {{first_fresh_ms / 2, model::EventKind::Associated},
                             {first_fresh_ms, model::EventKind::Fresh}});
}

model::Trial timeout_trial(std::uint16_t n) {
  return evaluated_trial(n,
                         {{1420, model::EventKind::Associated}, {1910, model::EventKind::Stale}});
}

model::Trial reboot_trial(std::uint16_t n) {
  return evaluated_trial(n,
                         {{780, model::EventKind::Reboot}, {2410, model::EventKind::Associated}});
}

model::Report complete_report(std::vector<model::Trial> trials, std::string_view origin,
                              std::string_view target) {
  model::Report r = model::new_report(example_case(static_cast<std::uint16_t>(trials.size())),
                                      origin, target, std::nullopt);
  for (auto& t : trials) {
    model::record_trial(r, std::move(t));
  }
  return r;
}

model::Report mixed_report() {
  return complete_report({passing_trial(1, 3200), timeout_trial(2), passing_trial(3, 4100)});
}

model::Report maximum_report() {
  std::vector<model::Trial> trials;
  for (std::uint16_t n = 1; n <= 100; ++n) {
    model::Trial t = passing_trial(n);
    t.events.clear();
    for (std::uint32_t i = 0; i < 256; ++i) {
      t.events.push_back({i * 39, i == 255 ? model::EventKind::Fresh : model::EventKind::Stale});
    }
    model::evaluate_trial(t, example_case());
    trials.push_back(t);
  }
  return complete_report(trials);
}

model::Report cut_short_run(std::string_view target, std::optional<std::string> previous_target) {
  model::Report r =
      model::new_report(example_case(4), "hardware", target, std::move(previous_target));
  model::record_trial(r, passing_trial(1, 3200));
  model::record_trial(r, timeout_trial(2));
  model::Trial cut = model::new_trial(3);
  cut.observed_outage_ms = 30000;
  cut.events = {{1420, model::EventKind::Associated}};
  cut.reason = "tester_timeout";
  model::record_trial(r, cut);
  return r;
}

nlohmann::ordered_json report_json(const model::Report& r) {
  nlohmann::ordered_json trials = nlohmann::ordered_json::array();
  for (const auto& t : r.trials) {
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const auto& e : t.events) {
      events.push_back({{"at_ms", e.at_ms}, {"kind", model::event_kind_text(e.kind)}});
    }
    trials.push_back({{"trial", t.trial},
                      {"outcome", model::outcome_text(t.outcome)},
                      {"reason", t.reason},
                      {"observed_outage_ms", optional_number(t.observed_outage_ms)},
                      {"ack_ms", optional_number(t.ack_ms)},
                      {"first_fresh_sample_ms", optional_number(t.first_fresh_sample_ms)},
                      {"events", events}});
  }
  const model::Case& c = r.case_;
  return {
      {"version", r.version},
      {"cli", r.cli},
      {"origin", r.origin},
      {"target", r.target},
      {"previous_target", r.previous_target ? nlohmann::ordered_json(*r.previous_target) : nullptr},
      {"case",
       {{"version", c.version},
        {"experiment", c.experiment},
        {"outage_ms", c.outage_ms},
        {"deadline_ms", c.deadline_ms},
        {"trials", c.trials},
        {"receiver", c.receiver},
        {"freshness", c.freshness}}},
      {"outcome", model::outcome_text(r.outcome)},
      {"passed", r.passed},
      {"failed", r.failed},
      {"invalid", r.invalid},
      {"unrun", r.unrun},
      {"trials", trials}};
}

std::string report_text(const model::Report& report) { return report_json(report).dump(2); }

}  // namespace tavrik::testing
