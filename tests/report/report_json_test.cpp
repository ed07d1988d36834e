#include "report/report_json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "model/evaluate.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using model::Event;
using model::EventKind;
using model::Outcome;
using model::Report;
using model::Trial;

constexpr std::string_view CASE_TEXT =
    "{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,\"deadline_ms\":10000,"
    "\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-token-v1\"}";

Report small_report() {
  Report r = model::new_report(testing::example_case(2), model::ORIGIN_HARDWARE, "target-a1",
                               std::string("target-a0"));
  Trial t = model::new_trial(1);
  t.outcome = Outcome::Pass;
  t.reason = "fresh_sample";
  t.observed_outage_ms = 30000;
  t.ack_ms = 8;
  t.first_fresh_sample_ms = 3200;
  t.events = {{1420, EventKind::Associated}, {3200, EventKind::Fresh}};
  model::record_trial(r, t);
  model::record_trial(r, model::new_trial(2));
  return r;
}

std::string read_text(std::string_view text) {
  auto parsed = parse_report_text(text);
  return parsed ? std::string("ok") : parsed.error();
}

TEST(ReportJsonWrite, PrettyFormByteForByte) {
  const std::string want =
      "{\n"
      "  \"version\": 1,\n"
      "  \"cli\": \"0.1.0-alpha.1\",\n"
      "  \"origin\": \"hardware\",\n"
      "  \"target\": \"target-a1\",\n"
      "  \"previous_target\": \"target-a0\",\n"
      "  \"case\": {\n"
      "    \"version\": 1,\n"
      "    \"experiment\": \"wifi-recovery\",\n"
      "    \"outage_ms\": 30000,\n"
      "    \"deadline_ms\": 10000,\n"
      "    \"trials\": 2,\n"
      "    \"receiver\": \"local-mqtt\",\n"
      "    \"freshness\": \"sample-token-v1\"\n"
      "  },\n"
      "  \"outcome\": \"inconclusive\",\n"
      "  \"passed\": 1,\n"
      "  \"failed\": 0,\n"
      "  \"invalid\": 1,\n"
      "  \"unrun\": 0,\n"
      "  \"trials\": [\n"
      "    {\n"
      "      \"trial\": 1,\n"
      "      \"outcome\": \"pass\",\n"
      "      \"reason\": \"fresh_sample\",\n"
      "      \"observed_outage_ms\": 30000,\n"
      "      \"ack_ms\": 8,\n"
      "      \"first_fresh_sample_ms\": 3200,\n"
      "      \"events\": [\n"
      "        {\n"
      "          \"at_ms\": 1420,\n"
      "          \"kind\": \"associated\"\n"
      "        },\n"
      "        {\n"
      "          \"at_ms\": 3200,\n"
      "          \"kind\": \"fresh\"\n"
      "        }\n"
      "      ]\n"
      "    },\n"
      "    {\n"
      "      \"trial\": 2,\n"
      "      \"outcome\": \"inconclusive\",\n"
      "      \"reason\": \"incomplete\",\n"
      "      \"observed_outage_ms\": null,\n"
      "      \"ack_ms\": null,\n"
      "      \"first_fresh_sample_ms\": null,\n"
      "      \"events\": []\n"
      "    }\n"
      "  ]\n"
      "}";
  EXPECT_EQ(write_report_text(small_report()), want);
}

TEST(ReportJsonWrite, EmptyTrialsAndAbsentPreviousTarget) {
  Report r =
      model::new_report(testing::example_case(1), model::ORIGIN_SIMULATION, "fixed", std::nullopt);
  const std::string text = write_report_text(r);
  EXPECT_NE(text.find("\n  \"previous_target\": null,\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n  \"unrun\": 1,\n  \"trials\": []\n}"));
}

TEST(ReportJsonWrite, EscapesStrings) {
  struct Case {
    std::string value;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1b\x1f", 4), "\"\\u0000\\u0001\\u001b\\u001f\""},
      {"\x7f \xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80",
       "\"\x7f \xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80\""},
      // Bytes that are not UTF-8 become U+FFFD, so the report always reads back.
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"\xe2\x80", "\"\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    Report r = small_report();
    r.target = c.value;
    EXPECT_NE(write_report_text(r).find("\n  \"target\": " + c.written + ",\n"), std::string::npos)
        << c.written;
  }
}

// The same bytes as a general JSON library's indented dump of the same members.
TEST(ReportJsonWrite, AgreesWithIndependentRendering) {
  Report r = testing::complete_report(
      {testing::passing_trial(1), testing::timeout_trial(2), testing::reboot_trial(3)});
  r.target = "t\xc3\xa9st \"q\" \x01";
  r.trials[1].reason = "tab\there";
  EXPECT_EQ(write_report_text(r), testing::report_text(r));
}

std::vector<Report> round_trip_shapes() {
  std::vector<Report> shapes;
  shapes.push_back(
      model::new_report(testing::example_case(3), model::ORIGIN_HARDWARE, "unknown", std::nullopt));
  shapes.push_back(small_report());
  Report big = model::new_report(testing::example_case(100), model::ORIGIN_HARDWARE, "target-b",
                                 std::string("target-\xc3\xa9\xe2\x80\x93\xf0\x9f\x98\x80"));
  for (std::uint16_t n = 1; n <= 100; ++n) {
    Trial t = model::new_trial(n);
    t.observed_outage_ms = 4294967295u;
    t.ack_ms = 0;
    for (std::uint32_t k = 0; k < 256; ++k) {
      t.events.push_back({k * 39, static_cast<EventKind>(k % 4)});
    }
    model::evaluate_trial(t, big.case_);
    model::record_trial(big, std::move(t));
  }
  shapes.push_back(std::move(big));
  Report odd = small_report();
  odd.target = std::string("nul\x00 \"\\/\b\f\n\r\t\x1f\x7f\x00", 16);
  odd.trials[0].reason = "cancelled";
  odd.case_.experiment = "";
  odd.version = 255;
  shapes.push_back(std::move(odd));
  return shapes;
}

TEST(ReportJsonRoundTrip, WrittenReportReadsBackEqual) {
  for (const Report& r : round_trip_shapes()) {
    auto back = parse_report_text(write_report_text(r));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), r);
  }
}

TEST(ReportJsonRead, AcceptsWhatTheWriterNeverProduces) {
  const std::string members =
      std::string("\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"case\":") +
      std::string(CASE_TEXT) + ",\"passed\":0,\"failed\":0,\"invalid\":1,\"unrun\":0,";
  const std::string trial_array = "[3,{\"fail\":null},\"r\",null,7,null,[[5,\"reboot\"]]]";
  struct Case {
    std::string text;
    std::string what;
  };
  const std::vector<Case> cases = {
      {"{\"trials\":[]," + members + "\"outcome\":\"inconclusive\",\"version\":1}",
       "members in any order, optional member missing"},
      {"{\"version\":1,\"previous_target\":null," + members +
           "\"outcome\":{\"inconclusive\":null},\"trials\":[]}",
       "null optional, one-member object for a spelling"},
      {"[1,\"c\",\"hardware\",\"t\",null," + std::string(CASE_TEXT) +
           ",\"inconclusive\",0,0,1,0,[]]",
       "report as an array"},
      {"[1,\"c\",\"hardware\",\"t\",null,[1,\"wifi-recovery\",30000,10000,1,\"local-mqtt\","
       "\"sample-token-v1\"],\"inconclusive\",0,0,1,0,[]]",
       "case as an array"},
      {" \t\r\n{\"version\":1," + members +
           "\"outcome\":\"inconclusive\",\"trials\":[]} \t\r\n\r\n\n",
       "whitespace around the value"},
      {"{ \"version\" : 1 ,\n" + members + "\"outcome\" :\"inconclusive\",\"trials\" : [ ] }",
       "whitespace between tokens"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_report_text(c.text);
    ASSERT_TRUE(parsed) << c.what << ": " << parsed.error();
    EXPECT_EQ(parsed->version, 1) << c.what;
    EXPECT_EQ(parsed->target, "t") << c.what;
    EXPECT_FALSE(parsed->previous_target) << c.what;
    EXPECT_EQ(parsed->case_, testing::example_case(1)) << c.what;
    EXPECT_EQ(parsed->outcome, Outcome::Inconclusive) << c.what;
    EXPECT_EQ(parsed->invalid, 1) << c.what;
  }

  auto with_trial =
      parse_report_text("{\"version\":1," + members + "\"outcome\":\"inconclusive\",\"trials\":[" +
                        trial_array + "]}");
  ASSERT_TRUE(with_trial) << with_trial.error();
  ASSERT_EQ(with_trial->trials.size(), 1u);
  const Trial& t = with_trial->trials[0];
  EXPECT_EQ(t.trial, 3);
  EXPECT_EQ(t.outcome, Outcome::Fail);
  EXPECT_EQ(t.reason, "r");
  EXPECT_FALSE(t.observed_outage_ms);
  EXPECT_EQ(t.ack_ms, 7u);
  EXPECT_FALSE(t.first_fresh_sample_ms);
  EXPECT_EQ(t.events, (std::vector<Event>{{5, EventKind::Reboot}}));
}

TEST(ReportJsonRead, DecodesEscapesAndBoundaryIntegers) {
  auto parsed = parse_report_text(
      "{\"version\":255,\"cli\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\\u2013\\ud83d\\ude00\","
      "\"origin\":\"\xc3\xa9\",\"target\":\"\x7f\",\"case\":[0,\"\",4294967295,0,65535,\"\",\"\"],"
      "\"outcome\":\"pass\",\"passed\":65535,\"failed\":0,\"invalid\":0,\"unrun\":0,\"trials\":[]"
      "}");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->version, 255);
  EXPECT_EQ(parsed->cli, std::string("\"\\/\b\f\n\r\t\0\xc3\xa9\xe2\x80\x93\xf0\x9f\x98\x80", 18));
  EXPECT_EQ(parsed->origin, "\xc3\xa9");
  EXPECT_EQ(parsed->target, "\x7f");
  EXPECT_EQ(parsed->case_.outage_ms, 4294967295u);
  EXPECT_EQ(parsed->case_.trials, 65535);
  EXPECT_EQ(parsed->passed, 65535);
}

// Every length of a u32, with more text after it than a word holds and with the end of the text
// close behind it.
TEST(ReportJsonRead, IntegersOfEveryLength) {
  const std::string digits = "4294967295";
  for (std::size_t n = 1; n <= digits.size(); ++n) {
    const std::string number = digits.substr(0, n);
    const auto value = static_cast<std::uint32_t>(std::stoull(number));
    for (const std::string& text : {"{\"e\":[[" + number + ",\"fresh\"]]}",
                                    "{\"e\":[{\"kind\":\"fresh\",\"at_ms\":" + number + "}]}"}) {
      auto map = parse_event_map(text);
      ASSERT_TRUE(map) << text << ": " << map.error();
      EXPECT_EQ(map.value(), (EventMap{{"e", {{value, EventKind::Fresh}}}})) << text;
    }
  }
}

TEST(ReportJsonRead, RefusalsNameTheFaultAndItsPosition) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      // Members: unknown (at once, after the key), duplicate, missing (after the closing brace).
      {"{\"version\":1,\"Cli\":\"x\"}",
       "unknown field `Cli`, expected one of `version`, `cli`, `origin`, `target`, "
       "`previous_target`, `case`, `outcome`, `passed`, `failed`, `invalid`, `unrun`, `trials` at "
       "line 1 column 18"},
      {"{\"version\":1,\"extra\" : 2}",
       "unknown field `extra`, expected one of `version`, `cli`, `origin`, `target`, "
       "`previous_target`, `case`, `outcome`, `passed`, `failed`, `invalid`, `unrun`, `trials` at "
       "line 1 column 21"},
      {"{\"version\":1,\"version\":1}", "duplicate field `version` at line 1 column 22"},
      {"{\"version\":1}", "missing field `cli` at line 1 column 13"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"o\",\"target\":\"t\",\"case\":{\"version\":1,"
       "\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,\"deadline_ms\":10000,\"trials\":1,"
       "\"receiver\":\"local-mqtt\",\"freshness\":\"sample-token-v1\"},\"outcome\":\"pass\","
       "\n\"passed\":0,\"failed\":0,\"invalid\":0,\"unrun\":0}",
       "missing field `trials` at line 2 column 44"},
      {"{\"case\":{\"outage\":1}}",
       "unknown field `outage`, expected one of `version`, `experiment`, `outage_ms`, "
       "`deadline_ms`, `trials`, `receiver`, `freshness` at line 1 column 17"},
      {"{\"case\":{\"version\":1}}", "missing field `experiment` at line 1 column 21"},
      {"{\"trials\":[{\"trial\":1,\"verdict\":\"pass\"}]}",
       "unknown field `verdict`, expected one of `trial`, `outcome`, `reason`, "
       "`observed_outage_ms`, `ack_ms`, `first_fresh_sample_ms`, `events` at line 1 column 31"},
      {"{\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\"}]}",
       "missing field `events` at line 1 column 52"},
      {"{\"trials\":[{\"ack_ms\":null,\"ack_ms\":null}]}",
       "duplicate field `ack_ms` at line 1 column 34"},
      // A repeated member where the next one in declared order stands: placed at its colon.
      {"{\"trials\":[{\"outcome\":\"pass\",\"trial\":1,\"outcome\":\"fail\"}]}",
       "duplicate field `outcome` at line 1 column 48"},
      {"{\"trials\":[{\"outcome\":\"pass\",\"trial\":1,\"outcome\" : \"fail\"}]}",
       "duplicate field `outcome` at line 1 column 49"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":1,\"Kind\":\"fresh\"}]}]"
       "}",
       "unknown field `Kind`, expected `at_ms` or `kind` at line 5 column 17"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":1}]}]}",
       "missing field `kind` at line 5 column 11"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"kind\":\"fresh\",\"kind\":"
       "\"stale\"}]}]}",
       "duplicate field `kind` at line 5 column 22"},
      {"{\"a\\u001b[2J\":1}",
       "unknown field `a\\u{1b}[2J`, expected one of `version`, `cli`, `origin`, `target`, "
       "`previous_target`, `case`, `outcome`, `passed`, `failed`, `invalid`, `unrun`, `trials` at "
       "line 1 column 13"},
      // Value types and ranges (placed after the value; brackets are named before they open).
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":1.5,\"kind\":\"fresh\"}]}"
       "]}",
       "invalid type: floating point `1.5`, expected u32 at line 5 column 12"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":1e3,\"kind\":\"fresh\"}]}"
       "]}",
       "invalid type: floating point `1000.0`, expected u32 at line 5 column 12"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":-0,\"kind\":\"fresh\"}]}]"
       "}",
       "invalid type: floating point `-0.0`, expected u32 at line 5 column 11"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":25E-7,\"kind\":\"fresh\"}"
       "]}]}",
       "invalid type: floating point `2.5e-6`, expected u32 at line 5 column 14"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":\"5\",\"kind\":\"fresh\"}"
       "]}]}",
       "invalid type: string \"5\", expected u32 at line 5 column 12"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":null,\"kind\":\"fresh\"}]"
       "}]}",
       "invalid type: null, expected u32 at line 5 column 13"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":[1],\"kind\":\"fresh\"}]}"
       "]}",
       "invalid type: sequence, expected u32 at line 5 column 9"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":4294967296,\"kind\":"
       "\"fresh\"}]}]}",
       "invalid value: integer `4294967296`, expected u32 at line 5 column 19"},
      {"{\"passed\":65536}", "invalid value: integer `65536`, expected u16 at line 1 column 15"},
      {"{\"version\":256}", "invalid value: integer `256`, expected u8 at line 1 column 14"},
      {"{\"version\":-1}", "invalid value: integer `-1`, expected u8 at line 1 column 13"},
      // An integer is out of range however wide it is; a fraction or an exponent makes a double.
      {"{\"unrun\":18446744073709551616}",
       "invalid value: integer `18446744073709551616`, expected u16 at line 1 column 29"},
      {"{\"unrun\":-9223372036854775809}",
       "invalid value: integer `-9223372036854775809`, expected u16 at line 1 column 29"},
      {"{\"unrun\":1234567890123456789012345 }",
       "invalid value: integer `1234567890123456789012345`, expected u16 at line 1 column 34"},
      {"{\"unrun\":18446744073709551616.0}",
       "invalid type: floating point `1.8446744073709552e19`, expected u16 at line 1 column 31"},
      {"{\"unrun\":1e20}", "invalid type: floating point `1e20`, expected u16 at line 1 column 13"},
      {"{\"cli\":5}", "invalid type: integer `5`, expected a string at line 1 column 8"},
      {"{\"cli\":true}", "invalid type: boolean `true`, expected a string at line 1 column 11"},
      {"{\"cli\":{}}", "invalid type: map, expected a string at line 1 column 7"},
      {"{\"previous_target\":false}",
       "invalid type: boolean `false`, expected a string at line 1 column 24"},
      {"{\"version\":\"a\\\"\\n\\u007f\\u001bé\"}",
       "invalid type: string \"a\\\"\\n\\u{7f}\\u{1b}é\", expected u8 at line 1 column 32"},
      {"{\"case\":\"x\"}", "invalid type: string \"x\", expected struct Case at line 1 column 11"},
      {"{\"trials\":{}}", "invalid type: map, expected a sequence at line 1 column 10"},
      {"{\"trials\":[5]}", "invalid type: integer `5`, expected struct Trial at line 1 column 12"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n\"fresh\"]}]}",
       "invalid type: string \"fresh\", expected struct Event at line 5 column 7"},
      {"5", "invalid type: integer `5`, expected struct Report at line 1 column 1"},
      {"null", "invalid type: null, expected struct Report at line 1 column 4"},
      // Records as arrays of their values.
      {"[]", "invalid length 0, expected struct Report with 12 elements at line 1 column 2"},
      {"{\"case\":[1]}",
       "invalid length 1, expected struct Case with 7 elements at line 1 column 11"},
      {"{\"trials\":[[1,\"pass\",\"r\",null,null,null]]}",
       "invalid length 6, expected struct Trial with 7 elements at line 1 column 40"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n[1]]}]}",
       "invalid length 1, expected struct Event with 2 elements at line 5 column 3"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n[1,\"fresh\",2]]}]}",
       "trailing characters at line 5 column 12"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n[1,\"fresh\",]]}]}",
       "trailing comma at line 5 column 12"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n[1,\"fresh\"}]}]}",
       "trailing characters at line 5 column 11"},
      // Enumerated values, as a string or as a one-member object.
      {"{\"outcome\":\"Pass\"}",
       "unknown variant `Pass`, expected one of `pass`, `fail`, `inconclusive` at line 1 column "
       "17"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":1,\"kind\":\"Fresh\"}]}]"
       "}",
       "unknown variant `Fresh`, expected one of `associated`, `stale`, `fresh`, `reboot` at line "
       "5 column 25"},
      {"{\"outcome\":5}", "expected value at line 1 column 12"},
      {"{\"outcome\":null}", "expected value at line 1 column 12"},
      {"{\"outcome\":{\"pass\":1}}",
       "invalid type: integer `1`, expected unit at line 1 column 20"},
      {"{\"outcome\":{\"Pass\":null}}",
       "unknown variant `Pass`, expected one of `pass`, `fail`, `inconclusive` at line 1 column "
       "18"},
      {"{\"outcome\":{\"pass\":null,\"fail\":null}}", "expected value at line 1 column 23"},
      {"{\"outcome\":{5:null}}",
       "invalid type: integer `5`, expected variant identifier at line 1 column 13"},
      {"{\"outcome\":{\"pass\" null}}", "expected `:` at line 1 column 20"},
      // Malformed JSON.
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n  ", "EOF while parsing a value at line 2 column 2"},
      {"{\"version\":1", "EOF while parsing an object at line 1 column 12"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"cli\":\"abc", "EOF while parsing a string at line 1 column 11"},
      {"{\"version\":", "EOF while parsing a value at line 1 column 11"},
      {"{\"version\":}", "expected value at line 1 column 12"},
      {"{\"version\" 1}", "expected `:` at line 1 column 12"},
      {"{\"version\":1 \"cli\":\"c\"}", "expected `,` or `}` at line 1 column 14"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"version\":1,}", "trailing comma at line 1 column 14"},
      {"{\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"events\":[]},]}",
       "trailing comma at line 1 column 66"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"version\":01}", "invalid number at line 1 column 13"},
      {"{\"version\":-}", "invalid number at line 1 column 13"},
      {"{\"version\":1.}", "invalid number at line 1 column 14"},
      {"{\"version\":1e}", "invalid number at line 1 column 14"},
      {"{\"version\":1e400}", "number out of range at line 1 column 16"},
      {"{\"previous_target\":nul}", "expected ident at line 1 column 23"},
      {"{\"previous_target\":nu", "EOF while parsing a value at line 1 column 21"},
      {"{\"version\":trux}", "expected ident at line 1 column 15"},
      {"{\"cli\":\"a\\x\"}", "invalid escape at line 1 column 11"},
      {"{\"cli\":\"\\u12G4\"}", "invalid escape at line 1 column 13"},
      {"{\"cli\":\"\\u12", "EOF while parsing a string at line 1 column 12"},
      {"{\"cli\":\"\\uDC00\"}", "invalid unicode code point at line 1 column 14"},
      {"{\"cli\":\"\\uD800\"}", "invalid unicode code point at line 1 column 14"},
      {"{\"cli\":\"\\uD800\\u0041\"}", "invalid unicode code point at line 1 column 20"},
      {"{\"cli\":\"a\xff"
       "\"}",
       "invalid unicode code point at line 1 column 11"},
      {"{\"cli\":\"\xed"
       "\xa0"
       "\x80"
       "\"}",
       "invalid unicode code point at line 1 column 12"},
      {"{\"cli\":\"a\x01"
       "b\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 10"},
      {"{\"cli\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":3,\"kind\":\"fresh\"}]}]}"
       "\n\n{}",
       "trailing characters at line 7 column 1"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":3,\"kind\":\"fresh\"}]}]}"
       " x",
       "trailing characters at line 5 column 32"},
      {"{\"version\":1,\"cli\":\"c\",\"origin\":\"hardware\",\"target\":\"t\",\"previous_target\":"
       "null,\n\"case\":{\"version\":1,\"experiment\":\"wifi-recovery\",\"outage_ms\":30000,"
       "\"deadline_ms\":10000,\"trials\":1,\"receiver\":\"local-mqtt\",\"freshness\":\"sample-"
       "token-v1\"},\n\"outcome\":\"pass\",\"passed\":1,\"failed\":0,\"invalid\":0,\"unrun\":0,"
       "\n\"trials\":[{\"trial\":1,\"outcome\":\"pass\",\"reason\":\"r\",\"observed_outage_ms\":1,"
       "\"ack_ms\":2,\"first_fresh_sample_ms\":3,\"events\":[\n{\"at_ms\":3,\"kind\":\"fresh\"}]}]}"
       "\x0c"
       "",
       "trailing characters at line 5 column 31"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_text(c.text), c.message) << c.text;
  }
}

TEST(ReportJsonRead, MissingCliIsRefusedAfterTheClosingBrace) {
  Report r = small_report();
  std::string without = write_report_text(r);
  without.erase(without.find("  \"cli\": \"0.1.0-alpha.1\",\n"), 27);
  EXPECT_EQ(read_text(without), "missing field `cli` at line 49 column 1");
}

// Every document of the public conformance suite is refused (none is a report), each with a
// positioned message, and none takes long.
TEST(ReportJsonRead, RefusesEveryConformanceSuiteDocument) {
  const auto dir = testing::corpora_dir() / "json-test-suite";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto parsed = parse_report_text(bytes.str());
    ASSERT_FALSE(parsed) << entry.path();
    const std::string& m = parsed.error();
    const std::size_t at = m.rfind(" at line ");
    ASSERT_NE(at, std::string::npos) << entry.path() << ": " << m;
    const std::string suffix = m.substr(at);
    unsigned line = 0;
    unsigned column = 0;
    char tail = 0;
    EXPECT_EQ(std::sscanf(suffix.c_str(), " at line %u column %u%c", &line, &column, &tail), 2)
        << entry.path() << ": " << m;
    EXPECT_GE(line, 1u) << m;
    ++files;
  }
  EXPECT_GT(files, 300u);
}

TEST(ReportJsonRead, ConformanceSuiteSamples) {
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"n_structure_100000_opening_arrays.json",
       "invalid type: sequence, expected u8 at line 1 column 1"},
      {"n_structure_open_array_object.json", "invalid type: map, expected u8 at line 1 column 1"},
      {"y_object_empty.json", "missing field `version` at line 1 column 2"},
      {"y_array_empty.json",
       "invalid length 0, expected struct Report with 12 elements at line 1 column 2"},
      {"n_structure_no_data.json", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    std::ifstream in(testing::corpora_dir() / "json-test-suite" / c.file, std::ios::binary);
    ASSERT_TRUE(in) << c.file;
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(read_text(bytes.str()), c.message) << c.file;
  }
}

// Nesting and size cost nothing beyond one pass: deep structure is refused where it starts.
TEST(ReportJsonRead, HostileInputIsRefusedQuickly) {
  const std::size_t n = 4u << 20;
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {std::string(n, '['), "invalid type: sequence, expected u8 at line 1 column 1"},
      {std::string(n, '{'), "key must be a string at line 1 column 2"},
      {"{\"trials\":" + std::string(n, '['),
       "invalid type: sequence, expected u16 at line 1 column 12"},
      {"{\"trials\":[{\"events\":[{\"kind\":" + std::string(n, '{'),
       "invalid type: map, expected variant identifier at line 1 column 31"},
      {"{\"cli\":\"" + std::string(n, 'a'),
       "EOF while parsing a string at line 1 column " + std::to_string(n + 8)},
      {"{\"version\":" + std::string(n, '9') + "}",
       "invalid value: integer `" + std::string(n, '9') + "`, expected u8 at line 1 column " +
           std::to_string(n + 11)},
      {"{\"version\":0." + std::string(n, '9') + "}",
       "invalid type: floating point `1.0`, expected u8 at line 1 column " +
           std::to_string(n + 13)},
      {"{\"version\":1" + std::string(n, '\n') + "x",
       "expected `,` or `}` at line " + std::to_string(n + 1) + " column 1"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string got = read_text(c.text);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, c.message);
    EXPECT_LT(took, std::chrono::seconds(2)) << c.message;
  }
}

// One to three random edits: a byte replaced, inserted or erased (up to eight), or the text cut
// short.
std::string mutated(std::string text, std::string_view alphabet, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < edits && !text.empty(); ++k) {
    const std::size_t at = rng() % text.size();
    const char c = alphabet[rng() % alphabet.size()];
    switch (rng() % 4) {
      case 0:
        text[at] = c;
        break;
      case 1:
        text.insert(at, 1, c);
        break;
      case 2:
        text.erase(at, 1 + rng() % 8);
        break;
      default:
        text.resize(at);
        break;
    }
  }
  return text;
}

// Mutated reports: every outcome is either a report that writes and reads back unchanged and
// that a general JSON parser also accepts, or a refusal with a positioned message.
TEST(ReportJsonRead, MutatedReportsAreReadWholeOrRefused) {
  const std::string base = write_report_text(small_report());
  const std::string alphabet = "{}[],:\"\\ 0123456789-.eE+nultrfa\n\t\x01\x7f\xc3\xa9\xff";
  std::mt19937 rng(20261230);
  std::size_t accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = mutated(base, alphabet, rng);
    const auto parsed = parse_report_text(text);
    if (!parsed) {
      const std::string& m = parsed.error();
      const std::size_t suffix = m.rfind(" at line ");
      ASSERT_NE(suffix, std::string::npos) << m;
      unsigned line = 0;
      unsigned column = 0;
      char extra = 0;
      ASSERT_EQ(std::sscanf(m.c_str() + suffix, " at line %u column %u%c", &line, &column, &extra),
                2)
          << m;
      continue;
    }
    ++accepted;
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    auto again = parse_report_text(write_report_text(parsed.value()));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), parsed.value());
  }
  EXPECT_GT(accepted, 100u);
}

TEST(EventMap, ReadsNamedListsInDocumentOrder) {
  const std::string text =
      "{\n"
      "  \"stale\": [\n"
      "    {\"at_ms\": 1420, \"kind\": \"associated\"},\n"
      "    {\"at_ms\": 1910, \"kind\": \"stale\"}\n"
      "  ],\n"
      "  \"fixed\": [[3200, \"fresh\"], {\"kind\": {\"fresh\": null}, \"at_ms\": 5200}],\n"
      "  \"empty\": []\n"
      "}\n";
  auto map = parse_event_map(text);
  ASSERT_TRUE(map) << map.error();
  const EventMap want = {
      {"stale", {{1420, EventKind::Associated}, {1910, EventKind::Stale}}},
      {"fixed", {{3200, EventKind::Fresh}, {5200, EventKind::Fresh}}},
      {"empty", {}},
  };
  EXPECT_EQ(map.value(), want);
}

TEST(EventMap, RepeatedNameKeepsItsPlaceAndTheLastList) {
  auto map = parse_event_map("{\"a\":[[1,\"stale\"]],\"b\":[],\"a\":[[2,\"fresh\"]]}");
  ASSERT_TRUE(map) << map.error();
  const EventMap want = {{"a", {{2, EventKind::Fresh}}}, {"b", {}}};
  EXPECT_EQ(map.value(), want);
}

TEST(EventMap, RefusesLikeTheReportReader) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"[]", "invalid type: sequence, expected a map at line 1 column 0"},
      {"{\"a\":[{\"at_ms\":1,\"kind\":\"fresh\",\"x\":1}]}",
       "unknown field `x`, expected `at_ms` or `kind` at line 1 column 35"},
      {"{\"a\":[{\"at_ms\":1}]}", "missing field `kind` at line 1 column 17"},
      {"{\"a\":{}}", "invalid type: map, expected a sequence at line 1 column 5"},
      {"{\"a\":[]} []", "trailing characters at line 1 column 10"},
      {"{\"a\":[]", "EOF while parsing an object at line 1 column 7"},
      {"{a:[]}", "key must be a string at line 1 column 2"},
  };
  for (const Case& c : cases) {
    auto map = parse_event_map(c.text);
    ASSERT_FALSE(map) << c.text;
    EXPECT_EQ(map.error(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace tavrik::report
