#include "report/check_report.hpp"

#include <gtest/gtest.h>

namespace tavrik::report {
namespace {

using model::CheckReport;
using model::new_check_report;

TEST(CheckReportText, FreshRecordWritesNullsAndEmptyCycles) {
  const CheckReport fresh = new_check_report(2000, 3);
  EXPECT_EQ(write_check_report_text(fresh),
            "{\n"
            "  \"version\": 1,\n"
            "  \"cli\": \"0.1.0-alpha.1\",\n"
            "  \"origin\": \"fixture\",\n"
            "  \"chip\": null,\n"
            "  \"target_tested\": false,\n"
            "  \"outage_ms\": 2000,\n"
            "  \"requested\": 3,\n"
            "  \"baseline_echo_ms\": null,\n"
            "  \"cycles\": [],\n"
            "  \"outcome\": \"inconclusive\",\n"
            "  \"reason\": \"incomplete\"\n"
            "}");
}

TEST(CheckReportText, RecordWithCyclesNestsThemOneLevelDeeper) {
  CheckReport r = new_check_report(120000, 65535);
  r.chip = "ESP32C3";
  r.baseline_echo_ms = 0;
  r.cycles = {{120004, 120005, 1}, {4294967295u, 0, 4294967295u}};
  r.outcome = model::Outcome::Pass;
  r.reason = "ap_and_mqtt_loopback";
  EXPECT_EQ(write_check_report_text(r),
            "{\n"
            "  \"version\": 1,\n"
            "  \"cli\": \"0.1.0-alpha.1\",\n"
            "  \"origin\": \"fixture\",\n"
            "  \"chip\": \"ESP32C3\",\n"
            "  \"target_tested\": false,\n"
            "  \"outage_ms\": 120000,\n"
            "  \"requested\": 65535,\n"
            "  \"baseline_echo_ms\": 0,\n"
            "  \"cycles\": [\n"
            "    {\n"
            "      \"observed_outage_ms\": 120004,\n"
            "      \"host_elapsed_ms\": 120005,\n"
            "      \"echo_ms\": 1\n"
            "    },\n"
            "    {\n"
            "      \"observed_outage_ms\": 4294967295,\n"
            "      \"host_elapsed_ms\": 0,\n"
            "      \"echo_ms\": 4294967295\n"
            "    }\n"
            "  ],\n"
            "  \"outcome\": \"pass\",\n"
            "  \"reason\": \"ap_and_mqtt_loopback\"\n"
            "}");
}

TEST(CheckReportText, TextThatIsNotUtf8IsWrittenAsTheRunReportWritesIt) {
  CheckReport r = new_check_report(2000, 1);
  r.chip = std::string("\xff\x01");  // never produced by the check
  const std::string text = write_check_report_text(r);
  EXPECT_NE(text.find("  \"chip\": \"\xEF\xBF\xBD\\u0001\",\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavrik::report
