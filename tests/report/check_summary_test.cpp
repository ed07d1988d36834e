#include <gtest/gtest.h>

#include "report/check_report.hpp"

namespace tavrik::report {
namespace {

TEST(CheckSummaryText, UnidentifiedTesterWithoutCycles) {
  model::CheckReport r = model::new_check_report(2000, 3);
  r.reason = "mqtt_probe_timeout";
  EXPECT_EQ(check_summary_text(r),
            "One-board AP + MQTT loopback · unidentified\n"
            "Inconclusive · mqtt_probe_timeout · target recovery untested\n");
}

TEST(CheckSummaryText, StoppedCheckShowsOnlyItsCompletedCycles) {
  model::CheckReport r = model::new_check_report(2000, 3);
  r.chip = "ESP32C3";
  r.baseline_echo_ms = 15;
  r.cycles = {{2004, 2005, 16}};
  r.reason = "outage_timing";
  EXPECT_EQ(check_summary_text(r),
            "One-board AP + MQTT loopback · ESP32C3\n"
            "Cycle 01 · AP offline 2004 ms · MQTT echo 16 ms\n"
            "Inconclusive · outage_timing · target recovery untested\n");
}

TEST(CheckSummaryText, CyclesAreNumberedFromOneWithAtLeastTwoDigits) {
  model::CheckReport r = model::new_check_report(2000, 100);
  r.chip = "ESP32C3";
  r.baseline_echo_ms = 3;
  for (std::uint32_t i = 0; i < 100; ++i) {
    r.cycles.push_back({2000 + i, 2001 + i, i});
  }
  r.outcome = model::Outcome::Pass;
  r.reason = "ap_and_mqtt_loopback";
  const std::string text = check_summary_text(r);
  EXPECT_TRUE(
      text.starts_with("One-board AP + MQTT loopback · ESP32C3\n"
                       "Cycle 01 · AP offline 2000 ms · MQTT echo 0 ms\n"
                       "Cycle 02 · AP offline 2001 ms · MQTT echo 1 ms\n"))
      << text;
  EXPECT_NE(text.find("\nCycle 09 · AP offline 2008 ms · MQTT echo 8 ms\n"
                      "Cycle 10 · AP offline 2009 ms · MQTT echo 9 ms\n"),
            std::string::npos);
  EXPECT_TRUE(
      text.ends_with("\nCycle 99 · AP offline 2098 ms · MQTT echo 98 ms\n"
                     "Cycle 100 · AP offline 2099 ms · MQTT echo 99 ms\n"
                     "Pass · ap_and_mqtt_loopback · target recovery untested\n"))
      << text;
}

}  // namespace
}  // namespace tavrik::report
