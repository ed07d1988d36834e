#include "report/check_report.hpp"

#include "model/text.hpp"
#include "report/pretty_json.hpp"

namespace tavrik::report {

std::string write_check_report_text(const model::CheckReport& report) {
  std::string out;
  PrettyWriter w(out);
  w.open_object();
  w.key("version");
  w.number(report.version);
  w.key("cli");
  w.string(report.cli);
  w.key("origin");
  w.string(report.origin);
  w.key("chip");
  w.optional_string(report.chip);
  w.key("target_tested");
  w.boolean(report.target_tested);
  w.key("outage_ms");
  w.number(report.outage_ms);
  w.key("requested");
  w.number(report.requested);
  w.key("baseline_echo_ms");
  w.optional_number(report.baseline_echo_ms);
  w.key("cycles");
  w.open_array();
  for (const model::CheckCycle& c : report.cycles) {
    w.element();
    w.open_object();
    w.key("observed_outage_ms");
    w.number(c.observed_outage_ms);
    w.key("host_elapsed_ms");
    w.number(c.host_elapsed_ms);
    w.key("echo_ms");
    w.number(c.echo_ms);
    w.close_object();
  }
  w.close_array();
  w.key("outcome");
  w.string(model::outcome_text(report.outcome));
  w.key("reason");
  w.string(report.reason);
  w.close_object();
  return out;
}

std::string check_summary_text(const model::CheckReport& report) {
  std::string text = model::dot_joined(
      {"One-board AP + MQTT loopback", report.chip ? *report.chip : "unidentified"});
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
