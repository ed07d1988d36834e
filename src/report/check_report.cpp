#include "report/check_report.hpp"

#include <nlohmann/json.hpp>

#include "model/text.hpp"

namespace tavrik::report {

Result<std::string> write_check_report_text(const model::CheckReport& report) {
  using nlohmann::ordered_json;
  ordered_json cycles = ordered_json::array();
  for (const model::CheckCycle& c : report.cycles) {
    ordered_json cycle = ordered_json::object();
    cycle["observed_outage_ms"] = c.observed_outage_ms;
    cycle["host_elapsed_ms"] = c.host_elapsed_ms;
    cycle["echo_ms"] = c.echo_ms;
    cycles.push_back(std::move(cycle));
  }
  ordered_json doc = ordered_json::object();
  doc["version"] = report.version;
  doc["cli"] = report.cli;
  doc["origin"] = report.origin;
  doc["chip"] = report.chip ? ordered_json(*report.chip) : ordered_json(nullptr);
  doc["target_tested"] = report.target_tested;
  doc["outage_ms"] = report.outage_ms;
  doc["requested"] = report.requested;
  doc["baseline_echo_ms"] =
      report.baseline_echo_ms ? ordered_json(*report.baseline_echo_ms) : ordered_json(nullptr);
  doc["cycles"] = std::move(cycles);
  doc["outcome"] = std::string(model::outcome_text(report.outcome));
  doc["reason"] = report.reason;
  try {
    return doc.dump(2);
  } catch (const nlohmann::json::exception& e) {
    // Only text that is not UTF-8 can make the writer fail; its message is the command's error.
    return Failure{e.what()};
  }
}

std::string check_summary_text(const model::CheckReport& report) {
  std::string text =
      model::dot_joined({"One-board AP + MQTT loopback", report.chip ? *report.chip : "unidentified"});
  text += '\n';
  for (std::size_t i = 0; i < report.cycles.size(); ++i) {
    const model::CheckCycle& c = report.cycles[i];
    text += model::dot_joined({"Cycle " + model::zero_padded(i + 1, 2),
                               "AP offline " + std::to_string(c.observed_outage_ms) + " ms",
                               "MQTT echo " + std::to_string(c.echo_ms) + " ms"}) +
            "\n";
  }
  text += model::dot_joined(
              {model::outcome_name(report.outcome), report.reason, "target recovery untested"}) +
          "\n";
  return text;
}

}  // namespace tavrik::report
