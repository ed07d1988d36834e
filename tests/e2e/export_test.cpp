// `junit` and `view` through the built binary: every document checked by a real parser (libxml2's
// xmllint for the XML, Python's HTML parser for the page, headless Chromium for the picture where
// it is installed), from demo reports, simulated runs and hand-built reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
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

constexpr const char* XMLLINT = "/usr/bin/xmllint";
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* CHROMIUM = "/usr/bin/chromium";

// The XPath value as xmllint prints it, without the LF it adds.
std::string xpath(const std::string& file, const std::string& expression) {
  RunOutput out = run_program(XMLLINT, {"--xpath", expression, file});
  EXPECT_EQ(out.exit_code, 0) << expression << ": " << out.err;
  if (!out.out.empty() && out.out.back() == '\n') {
    out.out.pop_back();
  }
  return out.out;
}

// What Python's HTML parser saw in the page (tests/support/html_check.py).
nlohmann::json html_facts(const std::string& html) {
  testing::RunOptions options;
  options.stdin_text = html;
  RunOutput out = run_program(
      PYTHON, {(testing::source_dir() / "tests/support/html_check.py").string()}, options);
  EXPECT_EQ(out.exit_code, 0) << out.err;
  return nlohmann::json::parse(out.out);
}

class ExportCommand : public ::testing::Test {
 protected:
  std::string save(const std::string& name, const Report& r) {
    return m_dir.write(name, testing::report_text(r) + "\n").string();
  }
  std::string save(const std::string& name, const nlohmann::ordered_json& doc) {
    return m_dir.write(name, doc.dump(2) + "\n").string();
  }
  std::vector<std::string> demos() {
    std::vector<std::string> paths;
    for (const char* scenario : {"stale", "fixed", "reboot"}) {
      const std::string path = (m_dir / (std::string(scenario) + ".json")).string();
      EXPECT_NE(run_tavrik({"demo", scenario, "--save", path}).exit_code, 2) << scenario;
      paths.push_back(path);
    }
    return paths;
  }
  // Runs the command on these reports; a successful run writes nothing on stderr.
  RunOutput export_reports(const std::string& command, const std::vector<std::string>& reports,
                           std::vector<std::string> extra = {}) {
    std::vector<std::string> args{command};
    args.insert(args.end(), reports.begin(), reports.end());
    args.insert(args.end(), extra.begin(), extra.end());
    RunOutput out = run_tavrik(args);
    if (out.exit_code == 0) {
      EXPECT_EQ(out.err, "") << command;
    }
    return out;
  }
  // The XML document written to a file and checked by xmllint.
  std::string well_formed_xml(const RunOutput& out) {
    EXPECT_EQ(out.exit_code, 0) << out.err;
    const std::string path = m_dir.write("out-" + std::to_string(m_files++) + ".xml", out.out);
    RunOutput lint = run_program(XMLLINT, {"--noout", path});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    EXPECT_EQ(lint.err, "");
    return path;
  }
  // The page parsed, with the checks every page must pass.
  nlohmann::json sound_page(const RunOutput& out) {
    EXPECT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(out.out.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(out.out.substr(out.out.size() - 8), "</html>\n");
    nlohmann::json facts = html_facts(out.out);
    EXPECT_EQ(facts["errors"], nlohmann::json::array());
    EXPECT_EQ(facts["loading"], nlohmann::json::array());
    EXPECT_EQ(facts["handlers"], nlohmann::json::array());
    for (const char* tag : {"script", "iframe", "img", "link", "object", "embed", "use", "image",
                            "foreignobject", "a", "form", "base"}) {
      EXPECT_FALSE(facts["elements"].contains(tag)) << tag;
    }
    EXPECT_EQ(facts["elements"]["style"], 1);
    return facts;
  }

  TempDir m_dir;
  int m_files = 0;
};

TEST_F(ExportCommand, DemoReportsOfAllThreeScenarios) {
  const auto paths = demos();
  const RunOutput junit = export_reports("junit", paths);
  const std::string xml = well_formed_xml(junit);
  EXPECT_EQ(xpath(xml, "count(/testsuites/testsuite)"), "3");
  EXPECT_EQ(xpath(xml, "count(//testcase)"), "3");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@failures)"), "2");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@time)"), "13.200");
  EXPECT_EQ(xpath(xml, "string(/testsuites/testsuite[2]/@name)"), "fixed \u00b7 wifi-recovery");
  EXPECT_EQ(xpath(xml, "string(//testsuite[1]//failure/@message)"), "fresh_sample_timeout");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]//failure/@message)"), "target_reboot");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]//failure)"),
            "  +   780 ms  Target restarted\n  +  2410 ms  Wi-Fi connected\n");
  EXPECT_EQ(xpath(xml, "string(//testsuite[2]//property[@name='origin']/@value)"), "simulation");
  EXPECT_EQ(xpath(xml, "count(//property[@name='previous_target'])"), "0");
  // Same reports, same bytes; --json changes only how errors are told.
  EXPECT_EQ(export_reports("junit", paths, {"--json"}).out, junit.out);

  const RunOutput view = export_reports("view", paths);
  const nlohmann::json facts = sound_page(view);
  EXPECT_EQ(facts["lanes"], 3);
  EXPECT_EQ(facts["h2"],
            (nlohmann::json{"Run 1 \u00b7 simulation / stale", "Run 2 \u00b7 simulation / fixed",
                            "Run 3 \u00b7 simulation / reboot"}));
  EXPECT_EQ(facts["comparison"][0],
            "Run 1 (stale): no pass, 0 of 1 passed \u2013 Run 2 (fixed): median 3200 ms, 1 of 1 "
            "passed \u2013 Run 3 (reboot): no pass, 0 of 1 passed");
  EXPECT_EQ(export_reports("view", paths, {"--json"}).out, view.out);
}

// Pass, fail and a bench failure with unrun trials from the simulator (one fault per run), and a
// report holding all four kinds of trial, built with the writer.
TEST_F(ExportCommand, SimulatedRunsWithPassFailAndBenchFailure) {
  if (testing::sim_binary().empty()) {
    GTEST_SKIP() << "tavrik-sim is not built";
  }
  const std::string case_path = testing::write_case(m_dir, 2000, 3000, 3);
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
  ASSERT_EQ(healthy_code, 0);
  ASSERT_EQ(stale_code, 1);
  ASSERT_EQ(fault_code, 2);
  const std::string mixed = save("mixed.json", cut_short_run());
  const std::vector<std::string> reports{healthy_path, stale_path, fault_path, mixed};

  const std::string xml = well_formed_xml(export_reports("junit", reports));
  EXPECT_EQ(xpath(xml, "string(/testsuites/@tests)"), "13");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@failures)"), "4");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@errors)"), "2");
  EXPECT_EQ(xpath(xml, "string(/testsuites/@skipped)"), "3");
  EXPECT_EQ(xpath(xml, "count(//testcase)"), "13");
  EXPECT_EQ(xpath(xml, "count(//testsuite[1]/testcase[not(*)])"), "3");
  EXPECT_EQ(xpath(xml, "string(//testsuite[1]/testcase[1]/@time)"), "0.960");
  EXPECT_EQ(xpath(xml, "count(//testsuite[2]/testcase/failure[@message='fresh_sample_timeout'])"),
            "3");
  EXPECT_EQ(xpath(xml, "string(//testsuite[2]/testcase[1]/@time)"), "3.000");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]/testcase[1]/error/@message)"), "instrument_fault");
  EXPECT_EQ(xpath(xml, "count(//testsuite[3]/testcase/skipped)"), "2");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]/testcase[3]/@name)"), "Trial 03");
  EXPECT_EQ(xpath(xml, "string(//testsuite[3]/testcase[1]/@classname)"), "target-c3");
  EXPECT_EQ(xpath(xml, "string(//testsuite[4]/@errors)"), "1");
  EXPECT_EQ(xpath(xml, "string(//testsuite[4]/testcase[3]/error)"),
            "  +  1420 ms  Wi-Fi connected\n");
  EXPECT_EQ(xpath(xml, "string(//testsuite[4]/testcase[4]/@name)"), "Trial 04");
  EXPECT_EQ(xpath(xml, "count(//testsuite[4]/testcase[4]/skipped)"), "1");

  const nlohmann::json facts = sound_page(export_reports("view", reports));
  EXPECT_EQ(facts["lanes"], 13);
  EXPECT_EQ(facts["not_run"], 3);
  EXPECT_EQ(facts["comparison"][0],
            "Run 1 (target-c3): median 960 ms, 3 of 3 passed \u2013 Run 2 (target-c3): no pass, 0 "
            "of 3 passed \u2013 Run 3 (target-c3): no pass, 0 of 3 passed \u2013 Run 4 "
            "(target-a1): median 3200 ms, 1 of 4 passed");
  const auto& texts = facts["svg_text"];
  for (const char* want :
       {"deadline 3000 ms", "deadline 10000 ms",
        "min 960 \u00b7 median 960 \u00b7 95th percentile 960 \u00b7 max 960 ms"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
  }
}

TEST_F(ExportCommand, HostileTextsStayText) {
  const std::string target =
      "<b onclick=\"x()\">t</b>'&amp;</script><!--\x01\x1b\x7f\r\n\t\u00e9\u2713\U0001f600\ufffe";
  Report r = cut_short_run(target);
  r.previous_target = "</style><style>*{x:url(http://x/)}</style>\"";
  r.trials[2].reason = "<i>\"bench\"</i>&\x02";
  const std::string path = save("hostile.json", r);
  const std::string shown_target =
      "<b onclick=\"x()\">t</b>'&amp;</script><!--\\u{1}\\u{1b}\\u{7f}\r\n\t\u00e9\u2713\U0001f600"
      "\\u{fffe}";

  const std::string xml = well_formed_xml(export_reports("junit", {path}));
  // Only the document's own elements, each where it belongs.
  EXPECT_EQ(xpath(xml, "count(//*)"), "16");
  EXPECT_EQ(xpath(xml, "count(/testsuites/testsuite/properties/property)"), "6");
  EXPECT_EQ(xpath(xml, "count(//testcase)"), "4");
  EXPECT_EQ(xpath(xml, "string(//testcase[1]/@classname)"), shown_target);
  EXPECT_EQ(xpath(xml, "string(//property[@name='previous_target']/@value)"), *r.previous_target);
  EXPECT_EQ(xpath(xml, "string(//testcase[3]/error/@message)"), "<i>\"bench\"</i>&\\u{2}");

  const nlohmann::json facts = sound_page(export_reports("view", {path}));
  EXPECT_EQ(facts["h2"][0], "Run 1 \u00b7 hardware / " + shown_target);
  EXPECT_EQ(facts["dd"][2], shown_target);
  EXPECT_EQ(facts["dd"][3], *r.previous_target);
  EXPECT_FALSE(facts["elements"].contains("b"));
  EXPECT_FALSE(facts["elements"].contains("i"));
  EXPECT_EQ(facts["lanes"], 4);
  const auto& attributes = facts["attributes"];
  EXPECT_EQ(std::find(attributes.begin(), attributes.end(), "onclick"), attributes.end());
}

TEST_F(ExportCommand, ReportsThatDoNotHoldUpAreRefusedAsCompareRefusesThem) {
  const std::string good = save("good.json", cut_short_run());
  Report flipped = cut_short_run();
  flipped.trials[0].outcome = Outcome::Fail;
  flipped.passed = 0;
  flipped.failed = 2;
  Report totals = cut_short_run();
  totals.unrun = 0;
  Report timeline = cut_short_run();
  timeline.trials[1].events = {{1910, EventKind::Stale}, {1420, EventKind::Stale}};
  const std::pair<std::string, std::string> rows[] = {
      {save("flipped.json", flipped), VERDICT},
      {save("totals.json", totals), TOTALS},
      {save("timeline.json", timeline), TIMELINE},
      {m_dir.write("junk.json", "{\"version\": 1}\n").string(),
       "Invalid report: missing field `cli` at line 1 column 14"},
      {(m_dir / "missing.json").string(), "Expected a local file"},
  };
  for (const std::string command : {"junit", "view"}) {
    for (const auto& [path, message] : rows) {
      SCOPED_TRACE(command + " " + path);
      const std::string saved = (m_dir / "never.out").string();
      // The first report that does not hold up decides, wherever it stands.
      RunOutput text = export_reports(command, {good, path, good}, {"--save", saved});
      EXPECT_EQ(text.exit_code, 2);
      EXPECT_EQ(text.out, "");
      EXPECT_EQ(text.err, "tavrik: " + message + "\n");
      EXPECT_FALSE(fs::exists(saved));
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

TEST_F(ExportCommand, SaveWritesANewFileAndPrintsTheSameBytes) {
  const std::string report = save("r.json", cut_short_run());
  for (const std::string command : {"junit", "view"}) {
    SCOPED_TRACE(command);
    const std::string path = (m_dir / (command + ".out")).string();
    RunOutput first = export_reports(command, {report}, {"--save", path});
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(read_file(path), first.out);
    EXPECT_EQ(first.out.back(), '\n');
    EXPECT_NE(first.out[first.out.size() - 2], '\n');
    // Never over anything that exists.
    RunOutput again = export_reports(command, {report}, {"--save", path});
    EXPECT_EQ(again.exit_code, 2);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "tavrik: Cannot create report: File exists (os error 17)\n");
    EXPECT_EQ(read_file(path), first.out);
  }
}

TEST_F(ExportCommand, MaximumReportInMilliseconds) {
  const std::string path = save("max.json", maximum_report());
  ASSERT_GT(fs::file_size(path), 1000000u);
  for (const std::string command : {"junit", "view"}) {
    const auto start = std::chrono::steady_clock::now();
    RunOutput out = export_reports(command, {path});
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("%s of a 100 x 256 report: %lld ms, %zu bytes\n", command.c_str(),
                static_cast<long long>(elapsed.count()), out.out.size());
    RecordProperty(command + "_ms", static_cast<int>(elapsed.count()));
    EXPECT_LT(elapsed.count(), 2000) << command;
    if (command == "junit") {
      const std::string xml = well_formed_xml(out);
      EXPECT_EQ(xpath(xml, "count(//testcase)"), "100");
      EXPECT_EQ(xpath(xml, "count(//failure | //error | //skipped)"), "0");
    } else {
      EXPECT_EQ(sound_page(out)["lanes"], 100);
    }
  }
}

// The page as a browser draws it: something is drawn, in colour, and every lane takes its height.
TEST_F(ExportCommand, ChromiumDrawsEveryLane) {
  struct stat st {};
  if (::stat(CHROMIUM, &st) != 0) {
    GTEST_SKIP() << "chromium is not installed";
  }
  if (!testing::png_reader_built()) {
    GTEST_SKIP() << "built without libpng";
  }
  auto screenshot = [&](const std::string& name, const Report& r) {
    const std::string page = (m_dir / (name + ".html")).string();
    EXPECT_EQ(export_reports("view", {save(name + ".json", r)}, {"--save", page}).exit_code, 0);
    const std::string png = (m_dir / (name + ".png")).string();
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--force-device-scale-factor=1",
                                     "--window-size=1100,2400",
                                     "--user-data-dir=" + (m_dir / (name + "-profile")).string(),
                                     "--screenshot=" + png,
                                     "file://" + page};
    if (::geteuid() == 0) {
      args.insert(args.begin(), "--no-sandbox");
    }
    RunOutput shot = run_program(CHROMIUM, args);
    EXPECT_EQ(shot.exit_code, 0) << shot.err;
    return testing::png_stats(png);
  };
  // Both pages have the same header and distribution; only the lanes differ.
  auto small = std::async(std::launch::async, screenshot, "small", cut_short_run());
  auto large = std::async(std::launch::async, screenshot, "large", maximum_report());
  const auto four = small.get();
  const auto hundred = large.get();
  ASSERT_TRUE(four.has_value());
  ASSERT_TRUE(hundred.has_value());
  for (const auto& stats : {*four, *hundred}) {
    EXPECT_EQ(stats.width, 1100);
    EXPECT_GT(stats.non_white, 20000);
    EXPECT_GT(stats.coloured, 500);
    EXPECT_LT(stats.last_row, stats.height - 1);  // the whole page fits the window
  }
  const int want = 100 * report::VIEW_COMPRESSED_LANE_PX - 4 * report::VIEW_LANE_PX;
  EXPECT_NEAR(hundred->last_row - four->last_row, want, 3)
      << four->last_row << " " << hundred->last_row;
}

}  // namespace
}  // namespace tavrik::commands
