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
      render_junit({testing::cut_short_run("target-<c3> & \"x\"\x01", "old \"v1\""), reboot}),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites tests=\"5\" failures=\"2\" errors=\"1\" skipped=\"1\" time=\"13.200\">\n"
      "  <testsuite name=\"target-&lt;c3&gt; &amp; &quot;x&quot;\\u{1} \u00b7 wifi-recovery\""
      " tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\" time=\"13.200\">\n"
      "    <properties>\n"
      "      <property name=\"origin\" value=\"hardware\"/>\n"
      "      <property name=\"cli\" value=\"0.1.0-alpha.1\"/>\n"
      "      <property name=\"outage_ms\" value=\"30000\"/>\n"
      "      <property name=\"deadline_ms\" value=\"10000\"/>\n"
      "      <property name=\"trials\" value=\"4\"/>\n"
      "      <property name=\"previous_target\" value=\"old &quot;v1&quot;\"/>\n"
      "    </properties>\n"
      "    <testcase name=\"Trial 01\" classname=\"target-&lt;c3&gt; &amp; &quot;x&quot;\\u{1}\""
      " time=\"3.200\"/>\n"
      "    <testcase name=\"Trial 02\" classname=\"target-&lt;c3&gt; &amp; &quot;x&quot;\\u{1}\""
      " time=\"10.000\">\n"
      "      <failure message=\"fresh_sample_timeout\">"
      "  +  1420 ms  Wi-Fi connected\n"
      "  +  1910 ms  Ignored queued or duplicate reading\n"
      "</failure>\n"
      "    </testcase>\n"
      "    <testcase name=\"Trial 03\" classname=\"target-&lt;c3&gt; &amp; &quot;x&quot;\\u{1}\""
      " time=\"0.000\">\n"
      "      <error message=\"tester_timeout\">  +  1420 ms  Wi-Fi connected\n</error>\n"
      "    </testcase>\n"
      "    <testcase name=\"Trial 04\" classname=\"target-&lt;c3&gt; &amp; &quot;x&quot;\\u{1}\""
      " time=\"0.000\">\n"
      "      <skipped/>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "  <testsuite name=\"reboot \u00b7 wifi-recovery\" tests=\"1\" failures=\"1\""
      " errors=\"0\" skipped=\"0\" time=\"0.000\">\n"
      "    <properties>\n"
      "      <property name=\"origin\" value=\"simulation\"/>\n"
      "      <property name=\"cli\" value=\"0.1.0-alpha.1\"/>\n"
      "      <property name=\"outage_ms\" value=\"30000\"/>\n"
      "      <property name=\"deadline_ms\" value=\"10000\"/>\n"
      "      <property name=\"trials\" value=\"1\"/>\n"
      "    </properties>\n"
      "    <testcase name=\"Trial 01\" classname=\"reboot\" time=\"0.000\">\n"
      "      <failure message=\"target_reboot\"/>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");
}

TEST(Junit, NoReportsIsAnEmptyDocument) {
  EXPECT_EQ(render_junit({}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"0.000\">\n"
            "</testsuites>\n");
}

}  // namespace
}  // namespace tavrik::report
