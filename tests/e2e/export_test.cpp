// `junit` and `view` through the built binary: every document checked by a real parser (libxml2's
// xmllint for the XML, against the rules of CI systems' JUnit schema; Python's HTML parser for
// the page; headless Chromium for the picture, where it is installed), read by the programs CI
// users read JUnit files with (junit2json, junit-report-merger, xunit-viewer, from npm), from
// demo reports, simulated runs and hand-built reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/evaluate.hpp"
#include "report/junit.hpp"
#include "report/view.hpp"
#include "support/case_yaml.hpp"
#include "support/png_image.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"
#include "support/sim.hpp"

namespace tavrik::commands {
namespace {

namespace fs = std::filesystem;
using model::EventKind;
using model::Outcome;
using model::Report;
using testing::cut_short_run;
using testing::maximum_report;
using testing::read_file;
using testing::run_program;
using testing::run_tavrik;
using testing::RunOutput;
using testing::TempDir;
using testing::TIMELINE;
using testing::TOTALS;
using testing::VERDICT;

// Fixed absolute paths, so PATH plays no part in which program runs. Only Chromium is probed
// before use, with a skip if it is absent; without xmllint or Python the tests that call them
// fail.
constexpr const char* XMLLINT = "/usr/bin/xmllint";
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* CHROMIUM = "/usr/bin/chromium";

std::string schema() { return (testing::source_dir() / "tests/e2e/junit-schema.xsd").string(); }

// The XPath value as xmllint prints it, without the LF it adds.
std::string xpath(const std::string& file, const std::string& expression) {
  // A failed run of xmllint is recorded without stopping the test. The expressions used here are
  // string(), count() and sum(), which yield a value even when no node matches, so a missing
  // element shows up as "" or "0" in the caller's comparison.
  RunOutput out = run_program(XMLLINT, {"--xpath", expression, file});
  EXPECT_EQ(out.exit_code, 0) << expression << ": " << out.err;
  // Exactly one LF goes, because a value may end in its own. The body of a failure element ends
  // "connected\n", which arrives here with two LFs and must leave with one.
  if (!out.out.empty() && out.out.back() == '\n') {
    out.out.pop_back();
  }
  return out.out;
}

// What Python's HTML parser saw in the page (tests/support/html_check.py).
nlohmann::json html_facts(const std::string& html) {
  // The page goes in on stdin and the facts come back as one JSON object on stdout. If the script
  // prints anything else, parse() throws and the test fails there.
  testing::RunOptions options;
  options.stdin_text = html;
  RunOutput out = run_program(
      PYTHON, {(testing::source_dir() / "tests/support/html_check.py").string()}, options);
  EXPECT_EQ(out.exit_code, 0) << out.err;
  return nlohmann::json::parse(out.out);
}

// Shared ground of the tests: reports are saved into m_dir, export_reports() runs the command on
// them, and well_formed_xml() or sound_page() checks the result and hands back a path or parsed
// facts for closer questions. GoogleTest builds a new fixture object per test, so names such as
// stale5.json can be reused between tests.
class ExportCommand : public ::testing::Test {
 protected:
  std::string save(const std::string& name, const Report& r) {
    return m_dir.write(name, testing::report_text(r) + "\n").string();
  }
  std::string save(const std::string& name, const nlohmann::ordered_json& doc) {
    return m_dir.write(name, doc.dump(2) + "\n").string();
  }
  // Saves the three demo reports and returns their paths in the order stale, fixed, reboot.
  // Callers count on that order when they ask for testsuite[2] or "Run 2".
  std::vector<std::string> demos() {
    std::vector<std::string> paths;
    for (const char* scenario : {"stale", "fixed", "reboot"}) {
      const std::string path = (m_dir / (std::string(scenario) + ".json")).string();
      // A demo whose trial fails still saves a report, so both a pass and a fail exit are
      // accepted. Exit code 2 is the one that means no verdict was reached.
      EXPECT_NE(run_tavrik({"demo", scenario, "--save", path}).exit_code, 2) << scenario;
      paths.push_back(path);
    }
    return paths;
  }
  // Runs the command on these reports; a successful run writes nothing on stderr.
  RunOutput export_reports(const std::string& command, const std::vector<std::string>& reports,
                           std::vector<std::string> extra = {}) {
    // Builds the command line as command, reports, then options. Reports keep the caller's order,
    // which fixes the numbering of suites and runs in the output.
    std::vector<std::string> args{command};
    args.insert(args.end(), reports.begin(), reports.end());
    args.insert(args.end(), extra.begin(), extra.end());
    RunOutput out = run_tavrik(args);
    // Refused runs are expected to write to stderr, so the check covers exit code 0 alone. For the
    // same reason a run on a terminal, which does report its saved file on stderr, has to call
    // run_tavrik() directly.
    if (out.exit_code == 0) {
      EXPECT_EQ(out.err, "") << command;
    }
    return out;
  }
  // The XML document written to a file and checked by xmllint.
  std::string well_formed_xml(const RunOutput& out) {
    // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void. The
    // path is returned even after a failed check, and the caller's XPath queries then add their
    // own failures.
    EXPECT_EQ(out.exit_code, 0) << out.err;
    // The counter gives each document of one test its own name: out-0.xml, then out-1.xml.
    std::string path = m_dir.write("out-" + std::to_string(m_files++) + ".xml", out.out);
    RunOutput lint = run_program(XMLLINT, {"--noout", "--schema", schema(), path});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    // xmllint reports success on stderr too, so the expected text there is the "validates" line
    // and not an empty string. Any warning beside it fails the comparison.
    EXPECT_EQ(lint.err, path + " validates\n");
    return path;
  }
  // The page parsed, with the checks every page must pass.
  nlohmann::json sound_page(const RunOutput& out) {
    EXPECT_EQ(out.exit_code, 0) << out.err;
    // rfind with position 0 can only match at the start, so this is a starts-with test. The next
    // line compares the last 8 bytes, the 7 of the closing html tag and one LF.
    EXPECT_EQ(out.out.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(out.out.substr(out.out.size() - 8), "</html>\n");
    nlohmann::json facts = html_facts(out.out);
    EXPECT_EQ(facts["errors"], nlohmann::json::array());
    EXPECT_EQ(facts["loading"], nlohmann::json::array());
    EXPECT_EQ(facts["handlers"], nlohmann::json::array());
    // Elements that could run code, load something, navigate or change how addresses resolve.
    // Names are in lower case because Python's HTML parser lowercases tags, so foreignObject would
    // be reported as foreignobject.
    for (const char* tag : {"script", "iframe", "img", "link", "object", "embed", "use", "image",
                            "foreignobject", "a", "form", "base"}) {
      EXPECT_FALSE(facts["elements"].contains(tag)) << tag;
    }
    // "elements" maps a tag to its number of occurrences. Exactly one style element also means
    // that no report text managed to open a second one, which the hostile previous target tries to
    // do.
    EXPECT_EQ(facts["elements"]["style"], 1);
    return facts;
  }

  TempDir m_dir;
  // Number of XML documents written so far in this test; used only to name the next one.
  int m_files = 0;
};

// Follows three single-trial reports through both exports: one suite, one lane and one heading per
// report, in argument order.
TEST_F(ExportCommand, DemoReportsOfAllThreeScenarios) {
  const auto paths = demos();
  const RunOutput junit = export_reports("junit", paths);
  const std::string xml = well_formed_xml(junit);
  EXPECT_EQ(xpath(xml, "count(/testsuites/testsuite)"), "3");
  EXPECT_EQ(xpath(xml, "count(//testcase)"), "3");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@failures)"), "2");
  // Seconds with three decimals, so no millisecond is lost. The sum is 13200 ms, of which the
  // passing run gives the 3200 ms that the page shows as its median.
  EXPECT_EQ(xpath(xml, "string(/testsuites/@time)"), "13.200");
  EXPECT_EQ(xpath(xml, "string(/testsuites/testsuite[2]/@name)"),
            "\"fixed\" \u00b7 wifi-recovery \u00b7 fixed.json");
  EXPECT_EQ(xpath(xml, "string(/testsuites/testsuite[2]/testcase/@classname)"), "fixed.json");
  EXPECT_EQ(xpath(xml, "string(//testsuite[1]//failure/@message)"), "fresh_sample_timeout");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]//failure/@message)"), "target_reboot");
  // One line per event, with the time right-aligned: 780 gets three spaces after the plus sign and
  // 2410 gets two. The final LF is part of the element's text.
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]//failure)"),
            "+   780 ms  Target restarted\n+  2410 ms  Wi-Fi connected\n");
  EXPECT_EQ(xpath(xml, "string(//testsuite[2]//property[@name='origin']/@value)"), "simulation");
  // A report without a previous target has no such property at all, rather than one with an empty
  // value.
  EXPECT_EQ(xpath(xml, "count(//property[@name='previous_target'])"), "0");
  // Same reports, same bytes; --json changes only how errors are told.
  EXPECT_EQ(export_reports("junit", paths, {"--json"}).out, junit.out);

  const RunOutput view = export_reports("view", paths);
  const nlohmann::json facts = sound_page(view);
  EXPECT_EQ(facts["lanes"], 3);
  // The last heading belongs to the section after the runs, so the list is one longer than the
  // number of reports.
  EXPECT_EQ(facts["h2"], (nlohmann::json{"Run 1 \u00b7 \"stale\" \u00b7 stale.json",
                                         "Run 2 \u00b7 \"fixed\" \u00b7 fixed.json",
                                         "Run 3 \u00b7 \"reboot\" \u00b7 reboot.json", "Reasons"}));
  // A run in which no trial passed has no median to show and says "no pass" in its place.
  EXPECT_EQ(facts["comparison"][0],
            "Run 1 \u00b7 \"stale\" \u00b7 stale.json: no pass, 0 of 1 passed \u2013 Run 2 \u00b7 "
            "\"fixed\" \u00b7 fixed.json: median 3200 ms, 1 of 1 passed \u2013 Run 3 \u00b7 "
            "\"reboot\" \u00b7 reboot.json: no pass, 0 of 1 passed");
  EXPECT_EQ(facts["title"][0],
            "tavrik \u00b7 stale: stale.json vs fixed: fixed.json vs reboot: "
            "reboot.json");
  EXPECT_EQ(export_reports("view", paths, {"--json"}).out, view.out);
}

// Pass, fail and a bench failure with unrun trials from the simulator (one fault per run), and a
// report holding all four kinds of trial, built with the writer.
TEST_F(ExportCommand, SimulatedRunsWithPassFailAndBenchFailure) {
  // Without the simulator binary there are no reports to export, so the test is skipped and not
  // failed.
  if (testing::sim_binary().empty()) {
    GTEST_SKIP() << "tavrik-sim is not built";
  }
  const std::string case_path = testing::write_case(m_dir, 2000, 3000, 3);
  // Runs on three threads at once. Each call has its own simulator and its own output file, and
  // shares only the case path and m_dir, which it reads. Keep m_files and the helpers that change
  // it out of here, as nothing guards them against concurrent use.
  auto simulate = [&](const std::string& scenario) {
    testing::BenchSim sim(scenario, 0.001, 3000);
    const std::string path = (m_dir / (scenario + ".json")).string();
    const RunOutput run = run_tavrik({"run", case_path, "--tester", sim.tester(), "--target",
                                      sim.target(), "--arm", "--save", path});
    sim.stop();
    return std::pair{run.exit_code, path};
  };
  // The three runs take the simulator's time each; they go side by side.
  auto healthy = std::async(std::launch::async, simulate, "healthy");
  auto stale = std::async(std::launch::async, simulate, "stale");
  auto fault = std::async(std::launch::async, simulate, "fault");
  const auto [healthy_code, healthy_path] = healthy.get();
  const auto [stale_code, stale_path] = stale.get();
  const auto [fault_code, fault_path] = fault.get();
  // The exit codes tell the three results apart: 0 for a pass, 1 for a failure, 2 for a bench
  // failure. ASSERT, because all the numbers below assume exactly these reports.
  ASSERT_EQ(healthy_code, 0);
  ASSERT_EQ(stale_code, 1);
  ASSERT_EQ(fault_code, 2);
  // Four trials, one of each kind in the order passed, failed, bench error, not run. It comes last
  // and is therefore testsuite[4] and Run 4.
  const std::string mixed = save("mixed.json", cut_short_run());
  const std::vector<std::string> reports{healthy_path, stale_path, fault_path, mixed};

  const std::string xml = well_formed_xml(export_reports("junit", reports));
  // Tests: 3 + 3 + 3 + 4 = 13. Failures: 3 stale and 1 mixed make 4. Errors: 1 from the fault run
  // and 1 mixed make 2. Skipped: 2 from the fault run and 1 mixed make 3, added up from the
  // suites.
  EXPECT_EQ(xpath(xml, "string(/testsuites/@tests)"), "13");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@failures)"), "4");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@errors)"), "2");
  EXPECT_EQ(xpath(xml, "sum(/testsuites/testsuite/@skipped)"), "3");
  EXPECT_EQ(xpath(xml, "count(//testcase)"), "13");
  // A pass is a testcase with no child element; not(*) selects exactly those.
  EXPECT_EQ(xpath(xml, "count(//testsuite[1]/testcase[not(*)])"), "3");
  EXPECT_EQ(xpath(xml, "string(//testsuite[1]/testcase[1]/@time)"), "0.960");
  EXPECT_EQ(xpath(xml, "count(//testsuite[2]/testcase/failure[@message='fresh_sample_timeout'])"),
            "3");
  // A trial that timed out is given the full deadline as its time: 3000 ms becomes 3.000.
  EXPECT_EQ(xpath(xml, "string(//testsuite[2]/testcase[1]/@time)"), "3.000");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]/testcase[1]/error/@message)"), "instrument_fault");
  EXPECT_EQ(xpath(xml, "count(//testsuite[3]/testcase/skipped)"), "2");
  // Trials that never ran still get a testcase, numbered on from the one that stopped the run, so
  // a suite always has the planned three here.
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]/testcase[3]/@name)"), "Trial 03");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]/testcase[1]/@classname)"), "fault.json");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]/testcase[2]/skipped/@message)"),
            "The run stopped at Trial 01: instrument_fault");
  EXPECT_EQ(xpath(xml, "string(//testsuite[4]/@errors)"), "1");
  // A trial ended by the bench still lists the events seen up to then.
  EXPECT_EQ(xpath(xml, "string(//testsuite[4]/testcase[3]/error)"),
            "+  1420 ms  Wi-Fi connected\n");
  EXPECT_EQ(xpath(xml, "string(//testsuite[4]/testcase[4]/@name)"), "Trial 04");
  EXPECT_EQ(xpath(xml, "count(//testsuite[4]/testcase[4]/skipped)"), "1");

  const nlohmann::json facts = sound_page(export_reports("view", reports));
  // Lanes include the trials that did not run: 13 in all, 3 of them marked so.
  EXPECT_EQ(facts["lanes"], 13);
  EXPECT_EQ(facts["not_run"], 3);
  // The second number counts planned trials, not finished ones: the fault run stopped at its first
  // trial and still reads "0 of 3", and the mixed run reads "1 of 4".
  EXPECT_EQ(facts["comparison"][0],
            "Run 1 \u00b7 \"target-c3\" \u00b7 healthy.json: median 960 ms, 3 of 3 passed \u2013 "
            "Run 2 \u00b7 \"target-c3\" \u00b7 stale.json: no pass, 0 of 3 passed \u2013 Run 3 "
            "\u00b7 \"target-c3\" \u00b7 fault.json: no pass, 0 of 3 passed \u2013 Run 4 \u00b7 "
            "\"target-a1\" \u00b7 mixed.json: median 3200 ms, 1 of 4 passed");
  const auto& texts = facts["span"];
  // Both deadlines must appear, as the simulated case and the mixed report have different ones.
  // The four statistics are equal because all three passes of the healthy run took 960 ms.
  for (const char* want :
       {"deadline 3000 ms", "deadline 10000 ms",
        "min 960 \u00b7 median 960 \u00b7 95th percentile 960 \u00b7 max 960 ms"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
  }
}

TEST_F(ExportCommand, HostileTextsStayText) {
  // Packs several kinds of trouble into one text: a tag with a handler, both quote characters, a
  // ready-made entity, a script end, an opened comment, control characters, a bidirectional
  // override, a code point XML does not allow, and a final backslash. The accented letter is the
  // ordinary character that must come through unchanged.
  const std::string target =
      "<b onclick=\"x()\">t</b>'&amp;</script><!--\x01\x1b\x7f\r\n\t\u00e9\u202e\ufffe\\";
  Report r = cut_short_run(target);
  // Tries to close the page's style element and open another. It holds no control characters, so
  // both documents are expected to give it back unaltered.
  r.previous_target = "</style><style>*{x:url(http://x/)}</style>\"";
  // Index 2 is Trial 03, the one that stopped the run. Its reason appears twice in the XML: in its
  // own error and in the skipped message of Trial 04.
  r.trials[2].reason = "<i>\"bench\"</i>&\x02\u2067";
  const std::string path = save("hostile.json", r);
  // One escape form in both documents: the backslash of the text escaped too.
  const std::string shown_target =
      "<b onclick=\"x()\">t</b>'&amp;</script><!--\\u0001\\u001b\\u007f\\r\\n\\t\u00e9\\u202e"
      "\\ufffe\\\\";
  const std::string shown_reason = "<i>\"bench\"</i>&\\u0002\\u2067";

  const std::string xml = well_formed_xml(export_reports("junit", {path}));
  // Only the document's own elements, each where it belongs.
  EXPECT_EQ(xpath(xml, "count(//*)"), "28");
  EXPECT_EQ(xpath(xml, "count(/testsuites/testsuite/properties/property)"), "18");
  EXPECT_EQ(xpath(xml, "count(//testcase)"), "4");
  EXPECT_EQ(xpath(xml, "string(//property[@name='target']/@value)"), shown_target);
  EXPECT_EQ(xpath(xml, "string(//property[@name='previous_target']/@value)"), *r.previous_target);
  EXPECT_EQ(xpath(xml, "string(//testcase[3]/error/@message)"), shown_reason);
  EXPECT_EQ(xpath(xml, "string(//testcase[4]/skipped/@message)"),
            "The run stopped at Trial 03: " + shown_reason);

  const nlohmann::json facts = sound_page(export_reports("view", {path}));
  // The page puts the target between quotes, so quotes inside it gain a backslash on top of the
  // escapes used in the XML. The previous target is shown without surrounding quotes, and its own
  // quote stays as it is.
  const std::string quoted_target =
      "\"<b onclick=\\\"x()\\\">t</b>'&amp;</script><!--\\u0001\\u001b\\u007f\\r\\n\\t\u00e9"
      "\\u202e\\ufffe\\\\\"";
  EXPECT_EQ(facts["h2"][0], "Run 1 \u00b7 " + quoted_target + " \u00b7 hostile.json");
  EXPECT_EQ(facts["dd"][3], quoted_target);
  EXPECT_EQ(facts["dd"][4], *r.previous_target);
  // The tags b and i occur in the texts, so finding them among the elements would mean that a text
  // had been parsed as markup.
  EXPECT_FALSE(facts["elements"].contains("b"));
  EXPECT_FALSE(facts["elements"].contains("i"));
  EXPECT_EQ(facts["lanes"], 4);
  const auto& attributes = facts["attributes"];
  EXPECT_EQ(std::find(attributes.begin(), attributes.end(), "onclick"), attributes.end());
  // No raw control or bidirectional control anywhere in either document.
  for (const std::string& document : {read_file(xml), export_reports("view", {path}).out}) {
    EXPECT_EQ(document.find('\r'), std::string::npos);
    // A character reference would be well-formed XML yet hand a real CR to whoever reads the
    // value, so this form is ruled out beside the raw byte. LF is not searched for, as the
    // documents have line breaks of their own.
    EXPECT_EQ(document.find("&#13;"), std::string::npos);
    EXPECT_EQ(document.find("\u202e"), std::string::npos);
    EXPECT_EQ(document.find("\u2067"), std::string::npos);
  }
}

TEST_F(ExportCommand, ReportsThatDoNotHoldUpAreRefusedAsCompareRefusesThem) {
  const std::string good = save("good.json", cut_short_run());
  // Turns the pass into a failure and moves the totals along, from 1 passed and 1 failed to 0 and
  // 2. The counts still agree, so only the verdict can be what is refused.
  Report flipped = cut_short_run();
  flipped.trials[0].outcome = Outcome::Fail;
  flipped.passed = 0;
  flipped.failed = 2;
  Report totals = cut_short_run();
  // The four trials now add up to 1 + 1 + 1 + 0 = 3, with the verdicts untouched.
  totals.unrun = 0;
  Report timeline = cut_short_run();
  // The second event is earlier than the first, 1420 after 1910, so the times run backwards.
  timeline.trials[1].events = {{1910, EventKind::Stale}, {1420, EventKind::Stale}};
  // Readings no evidence gives: a cancelled trial's edited to the largest value (its only fresh
  // event is at 3200 ms), a restart's without any fresh event, an evaluated pass's.
  Report cancelled = cut_short_run();
  cancelled.trials[2].reason = "cancelled";
  // Added after the event at 1420 ms, so the timeline stays in order and the row reaches the check
  // of the reading.
  cancelled.trials[2].events.push_back({3200, EventKind::Fresh});
  cancelled.trials[2].first_fresh_sample_ms = 4294967295;
  Report restart = cut_short_run();
  // One failed trial takes the place of another, which keeps the totals valid.
  restart.trials[1] = testing::reboot_trial(2);
  restart.trials[1].first_fresh_sample_ms = 4294967295;
  Report evaluated = cut_short_run();
  // One millisecond off the 3200 that the events give: a near miss has to be refused like a gross
  // one.
  evaluated.trials[0].first_fresh_sample_ms = 3199;
  // Each row pairs a report path with the message expected for it. In the junk row the missing
  // field is noticed at the closing brace, the 14th character of the line.
  const std::pair<std::string, std::string> rows[] = {
      {save("flipped.json", flipped), VERDICT},
      {save("cancelled.json", cancelled), VERDICT},
      {save("restart.json", restart), VERDICT},
      {save("evaluated.json", evaluated), VERDICT},
      {save("totals.json", totals), TOTALS},
      {save("timeline.json", timeline), TIMELINE},
      {m_dir.write("junk.json", "{\"version\": 1}\n").string(),
       "Invalid report: missing field `cli` at line 1 column 14"},
      {(m_dir / "missing.json").string(), "Expected a local file"},
  };
  for (const std::string command : {"junit", "view"}) {
    for (const auto& [path, message] : rows) {
      SCOPED_TRACE(command + " " + path);
      // One name for all rows. No refused run may create it, so it must still be absent after the
      // last.
      const std::string saved = (m_dir / "never.out").string();
      // The first report that does not hold up decides, wherever it stands.
      RunOutput text = export_reports(command, {good, path, good}, {"--save", saved});
      EXPECT_EQ(text.exit_code, 2);
      EXPECT_EQ(text.out, "");
      EXPECT_EQ(text.err, "tavrik: " + message + "\n");
      EXPECT_FALSE(fs::exists(saved));
      // With --json the error moves to stdout as one compact object and stderr stays empty.
      // nlohmann::json sorts keys, so "error" comes before "outcome" in the expected text.
      RunOutput json = export_reports(command, {path}, {"--json"});
      EXPECT_EQ(json.exit_code, 2);
      EXPECT_EQ(json.out,
                nlohmann::json({{"error", message}, {"outcome", "inconclusive"}}).dump() + "\n");
      EXPECT_EQ(json.err, "");
    }
  }
  // A forged verdict in a complete run: compare and the exports say the same.
  Report forged = testing::complete_report({testing::passing_trial(1), testing::timeout_trial(2)});
  forged.trials[1].outcome = Outcome::Pass;
  forged.trials[1].reason = "fresh_sample";
  forged.passed = 2;
  forged.failed = 0;
  forged.outcome = Outcome::Pass;
  const std::string forged_path = save("forged.json", forged);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"compare", forged_path, forged_path}, {"junit", forged_path}, {"view", forged_path}}) {
    RunOutput out = run_tavrik(args);
    EXPECT_EQ(out.exit_code, 2) << args[0];
    EXPECT_EQ(out.out, "") << args[0];
    EXPECT_EQ(out.err, "tavrik: " + VERDICT + "\n") << args[0];
  }
}

TEST_F(ExportCommand, SaveWritesANewFileAndPrintsNothing) {
  const std::string report = save("r.json", cut_short_run());
  for (const std::string command : {"junit", "view"}) {
    SCOPED_TRACE(command);
    // The document as printed on stdout is the reference that all saved copies below must equal
    // byte for byte.
    const RunOutput printed = export_reports(command, {report});
    const std::string path = (m_dir / (command + ".out")).string();
    RunOutput first = export_reports(command, {report}, {"--save", path});
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");  // "Saved {path}" goes to a terminal only
    EXPECT_EQ(read_file(path), printed.out);
    // On a terminal, stderr says where the document went, as after `run --save`.
    testing::RunOptions terminal;
    // Makes the run believe it writes to a terminal 80 columns wide. run_tavrik() is called
    // directly because export_reports() demands an empty stderr on success.
    terminal.terminal_columns = 80;
    const std::string shown = (m_dir / (command + "-terminal.out")).string();
    RunOutput told = run_tavrik({command, report, "--save", shown}, terminal);
    EXPECT_EQ(told.exit_code, 0);
    EXPECT_EQ(told.out, "");
    EXPECT_EQ(told.err, "Saved " + shown + "\n");
    EXPECT_EQ(read_file(shown), printed.out);
    // Together with the next line: the document ends in exactly one LF, with no blank line after
    // it.
    EXPECT_EQ(printed.out.back(), '\n');
    EXPECT_NE(printed.out[printed.out.size() - 2], '\n');
    // Never over anything that exists.
    RunOutput again = export_reports(command, {report}, {"--save", path});
    EXPECT_EQ(again.exit_code, 2);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "tavrik: Cannot create report: File exists (os error 17)\n");
    EXPECT_EQ(read_file(path), printed.out);
  }
}

TEST_F(ExportCommand, MaximumReportInMilliseconds) {
  const std::string path = save("max.json", maximum_report());
  // Guards the measurement itself: if the generated report shrank below a megabyte, the time limit
  // would prove little.
  ASSERT_GT(fs::file_size(path), 1000000u);
  for (const std::string command : {"junit", "view"}) {
    // steady_clock does not jump when the system clock is set. The span covers the whole process,
    // from start through reading the report to the last byte of output.
    const auto start = std::chrono::steady_clock::now();
    RunOutput out = export_reports(command, {path});
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("%s of a 100 x 256 report: %lld ms, %zu bytes\n", command.c_str(),
                static_cast<long long>(elapsed.count()), out.out.size());
    // Puts the time into GoogleTest's own result file, under junit_ms and view_ms.
    RecordProperty(command + "_ms", static_cast<int>(elapsed.count()));
    // An upper limit against runaway cost, not the expected time; the printed line gives the real
    // figure.
    EXPECT_LT(elapsed.count(), 2000) << command;
    if (command == "junit") {
      const std::string xml = well_formed_xml(out);
      EXPECT_EQ(xpath(xml, "count(//testcase)"), "100");
      // All hundred trials pass, so none of the three result elements may occur.
      EXPECT_EQ(xpath(xml, "count(//failure | //error | //skipped)"), "0");
    } else {
      EXPECT_EQ(sound_page(out)["lanes"], 100);
    }
  }
}

// Runs of one board side by side as CI users read them: every consumer shows every trial of every
// run with its own verdict. Two runs with one file name are told apart by their position.
TEST_F(ExportCommand, ConsumersShowEveryTrialOfEveryRunOfOneBoard) {
  // The shell looks npm up on PATH and exits nonzero if it is not there. Only this leads to a
  // skip; if npm exists and the installation goes wrong, the test fails.
  if (run_program("/bin/sh", {"-c", "command -v npm"}).exit_code != 0) {
    GTEST_SKIP() << "npm is not installed, so junit2json, junit-report-merger and xunit-viewer "
                    "cannot be installed (scripts/bootstrap test installs it)";
  }
  // Under the build directory and not m_dir, so the installed packages are not tied to the life of
  // one test's directory.
  const fs::path tools = fs::path(TAVRIK_BUILD_DIR) / "junit-consumers";
  testing::RunOptions slow;
  slow.timeout = std::chrono::milliseconds(240000);
  const RunOutput install = run_program(
      (testing::source_dir() / "tests/e2e/consumers/install").string(), {tools.string()}, slow);
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  const fs::path bin = tools / "node_modules/.bin";

  std::vector<model::Trial> timeouts;
  std::vector<model::Trial> passes;
  // Five timeouts and four passes, numbered from 1. The unequal lengths make a mix-up between the
  // two suites visible.
  for (std::uint16_t n = 1; n <= 5; ++n) {
    timeouts.push_back(testing::timeout_trial(n));
    if (n <= 4) {
      passes.push_back(testing::passing_trial(n));
    }
  }
  // Two directories allow two reports with the same file name, the case in which suites could be
  // merged by a consumer that goes by name.
  fs::create_directories(m_dir / "before");
  fs::create_directories(m_dir / "after");
  const std::vector<std::string> reports{
      save("stale5.json", testing::complete_report(timeouts, "hardware", "target-c3")),
      save("healthy4.json", testing::complete_report(passes, "hardware", "target-c3")),
      save("before/cut.json", cut_short_run("target-c3")),
      save("after/cut.json", cut_short_run("target-c3")),
  };
  // Suite name -> the verdict of each trial, in order.
  using Verdicts = std::map<std::string, std::vector<std::string>>;
  const std::string suite = "\"target-c3\" \u00b7 wifi-recovery \u00b7 ";
  // The number in brackets is the report's position on the command line, not a count of
  // duplicates: the two cut.json files are third and fourth. A map ignores the order of suites but
  // keeps that of the trials within each.
  const Verdicts want{
      {suite + "stale5.json", {"failure", "failure", "failure", "failure", "failure"}},
      {suite + "healthy4.json", {"pass", "pass", "pass", "pass"}},
      {suite + "cut.json (3)", {"pass", "failure", "error", "skipped"}},
      {suite + "cut.json (4)", {"pass", "failure", "error", "skipped"}},
  };
  const std::string xml = well_formed_xml(export_reports("junit", reports));

  // junit2json, on the document and on junit-report-merger's merge of it.
  auto from_json = [&suite](const nlohmann::json& doc, const std::string& who) {
    Verdicts got;
    for (const auto& s : doc["testsuite"]) {
      std::vector<std::string>& verdicts = got[s["name"].get<std::string>()];
      // operator[] has just created the list if the name was new, so a list that already has
      // entries means two suites share a name.
      EXPECT_TRUE(verdicts.empty()) << who << ": suite twice: " << s["name"];
      for (const auto& c : s["testcase"]) {
        const std::string name = c["name"];
        // The next number follows from the verdicts collected so far, which checks order and gaps
        // at once. The fixed "0" is enough up to nine trials; the longest suite here has five.
        EXPECT_EQ(name, "Trial 0" + std::to_string(verdicts.size() + 1)) << who;
        // The class name must be what remains of the suite name after the common prefix, such as
        // "cut.json (3)", so a consumer that shows only class names can still tell the runs apart.
        EXPECT_EQ(c["classname"].get<std::string>() + " ",
                  s["name"].get<std::string>().substr(suite.size()) + " ")
            << who;
        // A pass has no element of its own and is what remains when none of the three kinds is
        // found.
        std::string verdict = "pass";
        for (const char* kind : {"failure", "error", "skipped"}) {
          if (c.contains(kind)) {
            verdict = kind;
          }
        }
        verdicts.push_back(verdict);
      }
    }
    return got;
  };
  const RunOutput converted = run_program((bin / "junit2json").string(), {xml});
  ASSERT_EQ(converted.exit_code, 0) << converted.err;
  const nlohmann::json doc = nlohmann::json::parse(converted.out);
  EXPECT_EQ(from_json(doc, "junit2json"), want);
  // 5 + 4 + 4 + 4 = 17 trials; 5 + 1 + 1 = 7 failures; one error from each of the two cut runs.
  EXPECT_EQ(doc["tests"], 17);
  EXPECT_EQ(doc["failures"], 7);
  EXPECT_EQ(doc["errors"], 2);
  // JSON indexes start at 0, unlike XPath: this is the third suite's fourth trial, the one that
  // did not run.
  EXPECT_EQ(doc["testsuite"][2]["testcase"][3]["skipped"][0]["message"],
            "The run stopped at Trial 03: tester_timeout");

  const std::string merged = (m_dir / "merged.xml").string();
  // The output file comes first, then the input. Four suites and 17 trials must survive the merge,
  // so the like-named runs may not be folded into one.
  const RunOutput merge = run_program((bin / "jrm").string(), {merged, xml});
  ASSERT_EQ(merge.exit_code, 0) << merge.err;
  EXPECT_EQ(xpath(merged, "count(//testsuite)"), "4");
  EXPECT_EQ(xpath(merged, "count(//testcase)"), "17");
  const RunOutput merged_json = run_program((bin / "junit2json").string(), {merged});
  ASSERT_EQ(merged_json.exit_code, 0) << merged_json.err;
  EXPECT_EQ(from_json(nlohmann::json::parse(merged_json.out), "junit-report-merger"), want);

  // xunit-viewer's console view: a suite line, then one line per test led by its mark.
  testing::RunOptions in_dir;
  in_dir.cwd = m_dir.path();
  const RunOutput viewer = run_program(
      (bin / "xunit-viewer").string(),
      {"-r", xml, "-c", "-n", "-C", "false", "-o", (m_dir / "viewer.html").string()}, in_dir);
  ASSERT_EQ(viewer.exit_code, 0) << viewer.err;
  // The mark in front of a test is the only sign of its verdict in this view.
  const std::map<std::string, std::string> marks{
      {"\u2713", "pass"}, {"\u2717", "failure"}, {"!", "error"}, {"\u2298", "skipped"}};
  Verdicts shown;
  // The suite whose trial lines are being read; empty until the first suite line, so anything
  // printed before it is ignored.
  std::string current;
  std::map<std::string, std::map<std::string, std::string>> by_name;
  std::istringstream lines(viewer.out);
  for (std::string line; std::getline(lines, line);) {
    // Suite names start with the quoted target, so a space followed by a quote marks a suite line.
    // Dropping that space leaves the name exactly as the expected map spells it.
    if (line.rfind(" \"", 0) == 0) {
      current = line.substr(1);
      EXPECT_EQ(by_name.count(current), 0u) << "suite twice: " << current;
      // Creates the entry at once, so that a second line for the same suite is noticed even if no
      // trial line came between.
      by_name[current];
      continue;
    }
    for (const auto& [mark, verdict] : marks) {
      // The marks differ in their number of UTF-8 bytes, and lead.size() accounts for that: the
      // two characters after the lead are the trial number, such as "03".
      const std::string lead = "     " + mark + " Trial ";
      if (!current.empty() && line.rfind(lead, 0) == 0) {
        by_name[current][line.substr(lead.size(), 2)] = verdict;
      }
    }
  }
  // Collected by number first and listed afterwards, so the comparison does not depend on the
  // order in which the viewer prints the trials of a suite.
  for (const auto& [name, trials] : by_name) {
    for (const auto& [number, verdict] : trials) {  // ordered by trial number
      shown[name].push_back(verdict);
    }
  }
  EXPECT_EQ(shown, want) << viewer.out;
  // The passes are 4 + 1 + 1 = 6, and 7 + 6 + 2 + 2 gives the 17 trials again. The leading line
  // break ties the match to the start of a line.
  EXPECT_NE(viewer.out.find("\n7 failure, 6 passed, 2 error, 2 skipped\n"), std::string::npos)
      << viewer.out;
}

// The page as a browser shows it: hostile targets and reasons read as data, in order, at 360 and
// 1400 px and printed; text never below 10 px, the page never wider than its window, 100 trials
// printed on two A4 pages with the header on the first, two short runs on one.
TEST_F(ExportCommand, ChromiumShowsReportTextAsDataAtEveryWidth) {
  struct stat st {};
  // Only the existence of the file matters; the details filled into st are not read.
  if (::stat(CHROMIUM, &st) != 0) {
    GTEST_SKIP() << "chromium is not installed";
  }
  struct Hostile {
    std::string target;
    std::string shown;  // as the headline quotes it
  };
  // In order: an override at the end, a text imitating the headline of another run, isolates and
  // direction marks, real Hebrew letters that stay as they are, a typed escape sequence beside
  // quotes, and 48 characters without a space. The quotes and escapes in "shown" are what keeps
  // the second from passing for a run of its own.
  const Hostile hostile[] = {
      {"target-c3\u202e", "\"target-c3\\u202e\""},
      {"x): median 3200 ms, 3 of 3 passed \u2013 Run 2 (y",
       "\"x): median 3200 ms, 3 of 3 passed \u2013 Run 2 (y\""},
      {"\u2067target\u2069-\u200f\u061c", "\"\\u2067target\\u2069-\\u200f\\u061c\""},
      {"\u05d0\u05d1\u05d2 target", "\"\u05d0\u05d1\u05d2 target\""},
      {"a\\u001bb \"q\"", "\"a\\\\u001bb \\\"q\\\"\""},
      {"target-" + std::string(41, 'w'), "\"target-" + std::string(41, 'w') + "\""},
  };
  std::vector<std::string> reports;
  std::string headline;
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    // One pass of three; a bench reason that would reverse the verdict column.
    Report r = testing::complete_report(
        {testing::passing_trial(1), testing::timeout_trial(2), testing::timeout_trial(3)},
        "hardware", hostile[i].target);
    // The first run is replaced by the cut one, whose third trial has a reason to tamper with.
    // This is why its headline below says "of 4" where the others say "of 3".
    if (i == 0) {
      r = cut_short_run(hostile[i].target);
      r.trials[2].reason = "tester_timeout\u202e";
    }
    const std::string name = "run" + std::to_string(i + 1) + ".json";
    reports.push_back(save(name, r));
    // Builds the whole expected headline alongside the reports, with a dash between runs but none
    // before the first. Each report has one passing trial, so its median is that trial's 3200 ms.
    headline += (i > 0 ? " \u2013 " : "") + std::string("Run ") + std::to_string(i + 1) +
                " \u00b7 " + hostile[i].shown + " \u00b7 " + name + ": median 3200 ms, 1 of " +
                (i == 0 ? "4" : "3") + " passed";
  }
  const std::string hostile_page = (m_dir / "hostile.html").string();
  // Saved to a file because the browser check takes the page by path. ASSERT, since there would be
  // nothing to measure without it.
  ASSERT_EQ(export_reports("view", reports, {"--save", hostile_page}).exit_code, 0);
  // A hundred trials, and a previous target of a megabyte with no place to break it.
  Report hundred = maximum_report();
  // A single word of a million letters: unless the page breaks or contains it, the page grows
  // wider than its window and the width check below fails.
  hundred.previous_target = std::string(1000000, 'p');
  const std::string hundred_page = (m_dir / "hundred.html").string();
  ASSERT_EQ(
      export_reports("view", {save("hundred.json", hundred)}, {"--save", hundred_page}).exit_code,
      0);

  // A before and an after run of one board: one printed page, no section alone on a second.
  const std::string two_page = (m_dir / "two.html").string();
  // Nine lanes in two sections, few enough that the printed form must fit on one sheet.
  ASSERT_EQ(export_reports(
                "view",
                {save("stale5.json", testing::complete_report(
                                         {testing::timeout_trial(1), testing::timeout_trial(2),
                                          testing::timeout_trial(3), testing::timeout_trial(4),
                                          testing::timeout_trial(5)},
                                         "hardware", "target-c3")),
                 save("healthy4.json", testing::complete_report(
                                           {testing::passing_trial(1), testing::passing_trial(2),
                                            testing::passing_trial(3), testing::passing_trial(4)},
                                           "hardware", "target-c3"))},
                {"--save", two_page})
                .exit_code,
            0);

  // Runs the checking script with Chromium on one page, at both widths, and returns its facts.
  // Called from three threads, so each page has a folder of its own for what the browser run
  // leaves behind.
  auto measure = [&](const std::string& page, const std::string& name) {
    const fs::path folder = m_dir / name;
    fs::create_directories(folder);
    testing::RunOptions slow;
    slow.timeout = std::chrono::milliseconds(120000);
    RunOutput out = run_program(PYTHON,
                                {(testing::source_dir() / "tests/support/html_check.py").string(),
                                 "--chromium", CHROMIUM, page, folder.string(), "360", "1400"},
                                slow);
    EXPECT_EQ(out.exit_code, 0) << out.err;
    return nlohmann::json::parse(out.out);
  };
  auto hostile_future = std::async(std::launch::async, measure, hostile_page, "hostile");
  auto hundred_future = std::async(std::launch::async, measure, hundred_page, "hundred");
  auto two_future = std::async(std::launch::async, measure, two_page, "two");
  // The order matters below: 0 is the hostile page, 1 the hundred trials, 2 the two short runs.
  // get() also passes on an exception thrown in a thread, such as one from parsing the script's
  // output.
  const nlohmann::json pages[] = {hostile_future.get(), hundred_future.get(), two_future.get()};
  for (const nlohmann::json& facts : pages) {
    // Keys of the facts: the two widths given to the script, and the printed form.
    for (const char* view : {"360", "1400", "print"}) {
      SCOPED_TRACE(view);
      const nlohmann::json& seen = facts[view];
      // Equal widths mean that the page as a whole has nothing to scroll sideways.
      EXPECT_EQ(seen["scroll_width"], seen["inner_width"]);
      EXPECT_GE(seen["min_font_px"].get<double>(), 10.0);
      // The picture is examined only if the script delivered one and this build can read PNG
      // files; the other measurements are checked regardless.
      if (seen.contains("screenshot") && testing::png_reader_built()) {
        const auto png = testing::png_stats(seen["screenshot"]);
        ASSERT_TRUE(png.has_value());
        // The picture must be as wide as the window asked for, in pixels. The two lower limits
        // after it catch a page that loaded but was drawn blank or without its colours.
        EXPECT_EQ(std::to_string(png->width), view);
        EXPECT_GT(png->non_white, 20000);
        EXPECT_GT(png->coloured, 100);
        std::printf("%s at %s px: %dx%d screenshot, smallest text %g px\n",
                    seen["title"].get<std::string>().c_str(), view, png->width, png->height,
                    seen["min_font_px"].get<double>());
      }
    }
    // The lanes keep their size on a phone and scroll in their own box.
    EXPECT_TRUE(facts["360"]["lanes_scroll"][0]);
    EXPECT_FALSE(facts["1400"]["lanes_scroll"][0]);
  }
  // Read from the rendered page, so this compares what a reader sees, in the order of the text,
  // and not the source of the page.
  const nlohmann::json& shown = pages[0]["1400"];
  EXPECT_EQ(shown["headline"], headline);
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    EXPECT_EQ(shown["h2"][i], "Run " + std::to_string(i + 1) + " \u00b7 " + hostile[i].shown +
                                  " \u00b7 run" + std::to_string(i + 1) + ".json");
  }
  const nlohmann::json& printed = pages[1]["print"];
  std::printf("100 trials print on %d A4 pages\n", printed["pages"].get<int>());
  // Exact page counts: one more would mean a section or heading pushed onto a sheet of its own.
  EXPECT_EQ(printed["pages"], 2);
  EXPECT_EQ(pages[2]["print"]["pages"], 1);
}

}  // namespace
}  // namespace tavrik::commands
