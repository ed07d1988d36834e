#include "report/check_report.hpp"

#include <nlohmann/json.hpp>

namespace tavrik::report {

CheckReport new_check_report(std::uint32_t outage_ms, std::uint16_t requested) {
  CheckReport report;
  report.outage_ms = outage_ms;
  report.requested = requested;
  return report;
}

Result<std::string> write_check_report_text(const CheckReport& report) {
  using nlohmann::ordered_json;
  ordered_json cycles = ordered_json::array();
  for (const CheckCycle& c : report.cycles) {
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

}  // namespace tavrik::report
