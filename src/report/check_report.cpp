#include "report/check_report.hpp"

#include <nlohmann/json.hpp>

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
    text += cycle_line(i + 1, report.cycles[i]);
    text += '\n';
  }
  text += model::dot_joined(
              {model::outcome_name(report.outcome), report.reason, "target recovery untested"}) +
          "\n";
  return text;
}

std::string cycle_line(std::size_t number, const model::CheckCycle& cycle) {
  return model::dot_joined({"Cycle " + model::zero_padded(number, 2),
                            "AP offline " + std::to_string(cycle.observed_outage_ms) + " ms",
                            "MQTT echo " + std::to_string(cycle.echo_ms) + " ms"});
}

namespace {

// Looks at the members of the outermost object only, in one pass that builds nothing, and stops
// as soon as it knows: a hostile text costs no more than reading it.
class CheckReportSniffer final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool found() const { return m_fixture && m_chip && m_target_tested; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& text) override {
    if (m_depth == 1 && m_key == "origin") {
      m_fixture = text == model::CheckReport{}.origin;
    }
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool key(string_t& name) override {
    if (m_depth == 1) {
      m_key = name;
      m_chip = m_chip || name == "chip";
      m_target_tested = m_target_tested || name == "target_tested";
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Whether to read on: not once the answer is known, nor into the members' contents.
  bool value() const { return !found(); }
  bool enter() { return ++m_depth == 1 || (m_depth == 2 && !found()); }
  bool leave() {
    --m_depth;
    return value();
  }

  int m_depth = 0;
  std::string m_key;
  bool m_fixture = false;
  bool m_chip = false;
  bool m_target_tested = false;
};

}  // namespace

bool is_check_report_text(std::string_view text) {
  CheckReportSniffer sniffer;
  nlohmann::json::sax_parse(text, &sniffer, nlohmann::json::input_format_t::json, false);
  return sniffer.found();
}

}  // namespace tavrik::report
