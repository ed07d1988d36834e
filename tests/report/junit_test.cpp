#include "report/junit.hpp"

#include <gtest/gtest.h>

#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using model::EventKind;

TEST(Junit, OneSuitePerReportOneCasePerTrial) {
  model::Report reboot =
      testing::complete_report({testing::reboot_trial(1)}, "simulation", "reboot");
  reboot.trials[0].events.clear();  // a failure without events is an empty element
  EXPECT_EQ(
      render_junit({{"runs/stale5.json", "stale5.json",
                     testing::cut_short_run("target-<c3> & \"x\"\x01\u202e", "old \"v1\"")},
                    {"reboot.json", "reboot.json", reboot}}),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites tests=\"5\" failures=\"2\" errors=\"1\" time=\"13.200\">\n"
      "  <testsuite name=\"&quot;target-&lt;c3&gt; &amp; \\&quot;x\\&quot;\\u0001\\u202e&quot;"
      " \u00b7 wifi-recovery \u00b7 stale5.json\""
      " tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\" time=\"13.200\">\n"
      "    <properties>\n"
      "      <property name=\"report\" value=\"runs/stale5.json\"/>\n"
      "      <property name=\"target\" value=\"target-&lt;c3&gt; &amp; "
      "&quot;x&quot;\\u0001\\u202e\"/>\n"
      "      <property name=\"origin\" value=\"hardware\"/>\n"
      "      <property name=\"cli\" value=\"0.1.0-alpha.1\"/>\n"
      "      <property name=\"outage_ms\" value=\"30000\"/>\n"
      "      <property name=\"deadline_ms\" value=\"10000\"/>\n"
      "      <property name=\"trials\" value=\"4\"/>\n"
      "      <property name=\"previous_target\" value=\"old &quot;v1&quot;\"/>\n"
      // The run's figures: three trials recorded, one of two judged passed (Wilson 9.45–90.55 %).
      "      <property name=\"recorded_trials\" value=\"3\"/>\n"
      "      <property name=\"passed\" value=\"1\"/>\n"
      "      <property name=\"failed\" value=\"1\"/>\n"
      "      <property name=\"inconclusive\" value=\"1\"/>\n"
      "      <property name=\"pass_rate\" value=\"0.5\"/>\n"
      "      <property name=\"pass_rate_low\" value=\"0.094531\"/>\n"
      "      <property name=\"pass_rate_high\" value=\"0.905469\"/>\n"
      "      <property name=\"recovery_median_ms\" value=\"3200\"/>\n"
      "      <property name=\"recovery_p95_ms\" value=\"3200\"/>\n"
      "      <property name=\"recovery_max_ms\" value=\"3200\"/>\n"
      "    </properties>\n"
      "    <testcase name=\"Trial 01\" classname=\"stale5.json\" time=\"3.200\"/>\n"
      "    <testcase name=\"Trial 02\" classname=\"stale5.json\" time=\"10.000\">\n"
      "      <failure message=\"fresh_sample_timeout\">"
      "+  1420 ms  Wi-Fi connected\n"
      "+  1910 ms  Ignored queued or duplicate reading\n"
      "</failure>\n"
      "    </testcase>\n"
      "    <testcase name=\"Trial 03\" classname=\"stale5.json\" time=\"0.000\">\n"
      "      <error message=\"tester_timeout\">+  1420 ms  Wi-Fi connected\n</error>\n"
      "    </testcase>\n"
      "    <testcase name=\"Trial 04\" classname=\"stale5.json\" time=\"0.000\">\n"
      "      <skipped message=\"The run stopped at Trial 03: tester_timeout\"/>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "  <testsuite name=\"&quot;reboot&quot; \u00b7 wifi-recovery \u00b7 reboot.json\" tests=\"1\""
      " failures=\"1\" errors=\"0\" skipped=\"0\" time=\"0.000\">\n"
      "    <properties>\n"
      "      <property name=\"report\" value=\"reboot.json\"/>\n"
      "      <property name=\"target\" value=\"reboot\"/>\n"
      "      <property name=\"origin\" value=\"simulation\"/>\n"
      "      <property name=\"cli\" value=\"0.1.0-alpha.1\"/>\n"
      "      <property name=\"outage_ms\" value=\"30000\"/>\n"
      "      <property name=\"deadline_ms\" value=\"10000\"/>\n"
      "      <property name=\"trials\" value=\"1\"/>\n"
      // No pass: no reading to show.
      "      <property name=\"recorded_trials\" value=\"1\"/>\n"
      "      <property name=\"passed\" value=\"0\"/>\n"
      "      <property name=\"failed\" value=\"1\"/>\n"
      "      <property name=\"inconclusive\" value=\"0\"/>\n"
      "      <property name=\"pass_rate\" value=\"0\"/>\n"
      "      <property name=\"pass_rate_low\" value=\"0\"/>\n"
      "      <property name=\"pass_rate_high\" value=\"0.793451\"/>\n"
      "    </properties>\n"
      "    <testcase name=\"Trial 01\" classname=\"reboot.json\" time=\"0.000\">\n"
      "      <failure message=\"target_reboot\"/>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");
}

TEST(Junit, NoReportsIsAnEmptyDocument) {
  EXPECT_EQ(render_junit({}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites tests=\"0\" failures=\"0\" errors=\"0\" time=\"0.000\">\n"
            "</testsuites>\n");
}

}  // namespace
}  // namespace tavrik::report
