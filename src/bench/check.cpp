#include "bench/check.hpp"

#include <iostream>

#include "bench/ap_check.hpp"
#include "bench/link.hpp"
#include "report/storage.hpp"

namespace tavrik::bench {

namespace {

std::string two_digits(std::size_t n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

std::string check_summary_text(const report::CheckReport& report) {
  std::string text = "One-board AP + MQTT loopback · ";
  text += report.chip ? *report.chip : "unidentified";
  text += '\n';
  for (std::size_t i = 0; i < report.cycles.size(); ++i) {
    const report::CheckCycle& c = report.cycles[i];
    text += "Cycle " + two_digits(i + 1) + " · AP offline " + std::to_string(c.observed_outage_ms) +
            " ms · MQTT echo " + std::to_string(c.echo_ms) + " ms\n";
  }
  text += std::string(model::outcome_name(report.outcome)) + " · " + report.reason +
          " · target recovery untested\n";
  return text;
}

model::CommandResult run_check(const std::string& tester, std::uint32_t outage_ms,
                               std::uint16_t cycles, const std::optional<std::string>& save,
                               bool json) {
  auto file = report::open_report_file(save);
  if (!file) {
    return Failure{std::move(file).error()};
  }
  std::cerr << cycles << " tester cycle(s) · " << outage_ms << " ms offline · port " << tester
            << '\n';

  const report::CheckReport result = check_access_point(system_host(), tester, outage_ms, cycles);
  auto text = report::write_check_report_text(result);
  if (!text) {
    return Failure{std::move(text).error()};
  }
  // Saved before anything is printed, so a report that could not be kept is never shown.
  if (file->has_value()) {
    Status saved = report::save_report_text(std::move(**file), *text);
    if (!saved) {
      return Failure{std::move(saved).error()};
    }
  }
  if (json) {
    std::cout << *text << '\n';
  } else {
    std::cout << check_summary_text(result);
  }
  std::cout.flush();
  return model::exit_code(result.outcome);
}

}  // namespace tavrik::bench
