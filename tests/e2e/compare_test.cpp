// `compare` through the built binary, from hand-written report files: both summaries, the exit
// code of AFTER, the refusals in the order the reports are loaded, and two maximum reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using model::EventKind;
using model::Outcome;
using model::Report;
using testing::complete_report;
using testing::INCOMPLETE;
using testing::maximum_report;
using testing::mixed_report;
using testing::passing_trial;
using testing::reboot_trial;
using testing::report_json;
using testing::report_text;
using testing::run_tavrik;
using testing::TempDir;
using testing::TIMELINE;
using testing::timeout_trial;
using testing::TOTALS;
using testing::VERDICT;

// One message covers each kind of mismatch, so the tests below tell them apart by trace name and
// not by text.
const std::string SAME = "Use identical cases, origins and CLI versions for comparison";

class CompareCommand : public ::testing::Test {
 protected:
  // An ordered document keeps its keys in the order they were put in, so an edited report still
  // has the layout of a written one. This overload is for edits made directly to the JSON; the
  // other one takes a Report.
  std::string save(const std::string& name, const nlohmann::ordered_json& doc) {
    return m_dir.write(name, doc.dump(2) + "\n");
  }
  std::string save(const std::string& name, const Report& r) {
    return m_dir.write(name, report_text(r) + "\n");
  }
  testing::RunOutput compare(const std::string& before, const std::string& after,
                             bool json = false) {
    std::vector<std::string> args{"compare", before, after};
    if (json) {
      // The flag goes in front of the subcommand.
      args.insert(args.begin(), "--json");
    }
    return run_tavrik(args);
  }
  // Checks a refusal in both modes: as text the message goes to standard error and standard output
  // stays empty, and with --json it is the other way round. The exit code is 2 in both.
  void expect_refused(const std::string& before, const std::string& after,
                      const std::string& message) {
    auto text = compare(before, after);
    EXPECT_EQ(text.exit_code, 2);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "tavrik: " + message + "\n");
    auto json = compare(before, after, true);
    EXPECT_EQ(json.exit_code, 2);
    EXPECT_EQ(json.out,
              nlohmann::json({{"error", message}, {"outcome", "inconclusive"}}).dump() + "\n");
    EXPECT_EQ(json.err, "");
  }

  // GoogleTest builds a new fixture for each test, so equal file names in different tests do not
  // collide.
  TempDir m_dir;
};

TEST_F(CompareCommand, ReportWithItself) {
  const auto path = save("r.json", mixed_report());
  auto text = compare(path, path);
  // The exit code follows AFTER, which has a failed trial here, so even a report compared with
  // itself gives 1.
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out,
            "hardware \u00b7 30000 ms outage \u00b7 10000 ms deadline\n"
            "Before  \"target-a1\" \u00b7 2 passed \u00b7 1 failed \u00b7 slowest pass 4100 ms\n"
            "After   \"target-a1\" \u00b7 2 passed \u00b7 1 failed \u00b7 slowest pass 4100 ms\n");

  auto json = compare(path, path, true);
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(json.err, "");
  // Both sides come from the same file, so one summary serves twice. The keys are in alphabetical
  // order at each level, which puts after in front of before.
  const std::string summary =
      R"({"failed":1,"outcome":"fail","passed":2,"slowest_pass_ms":4100,"target":"target-a1"})";
  EXPECT_EQ(json.out, R"({"after":)" + summary + R"(,"before":)" + summary +
                          R"(,"case":{"deadline_ms":10000,"experiment":"wifi-recovery",)"
                          R"("freshness":"sample-token-v1","outage_ms":30000,)"
                          R"("receiver":"local-mqtt","trials":3,"version":1},)"
                          R"("cli":"0.1.0-alpha.1","origin":"hardware","outcome":"fail",)"
                          R"("version":1})"
                          "\n");
}

TEST_F(CompareCommand, DifferentTargetsAreQuotedAndAfterDecides) {
  // The name holds a quote, a backslash, a tab and a non-ASCII letter. The first three must be
  // shown escaped and the last one unchanged.
  Report failed =
      complete_report({timeout_trial(1), reboot_trial(2)}, "hardware", "target-\"old\"\\\t\u00e9");
  // An earlier target in the report must neither block the comparison nor show up in its output.
  failed.previous_target = "whatever";
  const Report fixed =
      complete_report({passing_trial(1, 3200), passing_trial(2, 9999)}, "hardware", "target-new");
  const auto before = save("before.json", failed);
  const auto after = save("after.json", fixed);

  auto forward = compare(before, after);
  EXPECT_EQ(forward.exit_code, 0);
  EXPECT_EQ(forward.err, "");
  // The slowest pass is the larger of 3200 and 9999. The side without a passing trial leaves that
  // part out.
  EXPECT_EQ(forward.out,
            "hardware \u00b7 30000 ms outage \u00b7 10000 ms deadline\n"
            "Before  \"target-\\\"old\\\"\\\\\\t\u00e9\" \u00b7 0 passed \u00b7 2 failed\n"
            "After   \"target-new\" \u00b7 2 passed \u00b7 0 failed \u00b7 slowest pass 9999 ms\n");

  auto backward = compare(after, before, true);
  EXPECT_EQ(backward.exit_code, 1);
  // Only the AFTER half is compared, cut off where before begins. With no passing trial,
  // slowest_pass_ms is null and not left out as in the text. The accented letter stands in an
  // ordinary literal because a raw string would keep its escape as plain characters.
  EXPECT_EQ(backward.out.substr(0, backward.out.find(",\"before\"")),
            R"({"after":{"failed":2,"outcome":"fail","passed":0,"slowest_pass_ms":null,)"
            R"("target":"target-\"old\"\\\t)"
            "\u00e9\"}");
  EXPECT_EQ(backward.out.back(), '\n');
}

TEST_F(CompareCommand, RefusesDifferentExperiments) {
  const Report base = mixed_report();
  const auto path = save("base.json", base);
  std::vector<std::pair<std::string, std::function<void(nlohmann::ordered_json&)>>> changes = {
      {"origin", [](auto& j) { j["origin"] = "simulation"; }},
      {"cli", [](auto& j) { j["cli"] = "0.1.0-alpha.2"; }},
      {"outage", [](auto& j) { j["case"]["outage_ms"] = 30001; }},
      {"deadline", [](auto& j) { j["case"]["deadline_ms"] = 10001; }},
      {"trials", [](auto& j) { j["case"]["trials"] = 4; }},
  };
  for (const auto& [name, change] : changes) {
    // The document is built anew for each change, so every file differs from the base in one field
    // only.
    auto doc = report_json(base);
    change(doc);
    const auto other = save(name + ".json", doc);
    SCOPED_TRACE(name);
    expect_refused(path, other, SAME);
    // The refusal must not depend on which of the two files is BEFORE.
    expect_refused(other, path, SAME);
  }
}

TEST_F(CompareCommand, DemoAgainstHardwareIsRefused) {
  auto demo = run_tavrik({"demo", "fixed", "--save", m_dir / "demo.json"});
  ASSERT_EQ(demo.exit_code, 0) << demo.err;
  // The target has the same name as the demo scenario, so a matching name does not make up for a
  // different origin.
  const auto hardware = save("hw.json", complete_report({passing_trial(1)}, "hardware", "fixed"));
  expect_refused(m_dir / "demo.json", hardware, SAME);

  // Two demo reports of the same case compare normally.
  ASSERT_EQ(run_tavrik({"demo", "stale", "--save", m_dir / "stale.json"}).exit_code, 1);
  auto both = compare(m_dir / "stale.json", m_dir / "demo.json");
  EXPECT_EQ(both.exit_code, 0);
  EXPECT_EQ(both.out,
            "simulation \u00b7 30000 ms outage \u00b7 10000 ms deadline\n"
            "Before  \"stale\" \u00b7 0 passed \u00b7 1 failed\n"
            "After   \"fixed\" \u00b7 1 passed \u00b7 0 failed \u00b7 slowest pass 3200 ms\n");
}

TEST_F(CompareCommand, RefusalsInOrder) {
  const auto good = save("good.json", mixed_report());
  Report flipped = mixed_report();
  // The totals are changed along with the outcome, from 2 and 1 to 1 and 2, so they still add up.
  // What remains wrong is a verdict that its own events contradict.
  flipped.trials[0].outcome = Outcome::Fail;
  flipped.passed = 1;
  flipped.failed = 2;
  const auto flipped_path = save("flipped.json", flipped);
  Report forged = complete_report({passing_trial(1), passing_trial(2), passing_trial(3)});
  // Here each trial is sound and only the overall outcome disagrees with them, so the totals are
  // what gets refused.
  forged.outcome = Outcome::Fail;
  const auto forged_path = save("forged.json", forged);
  Report crowded = mixed_report();
  crowded.trials[1].events.assign(257, {1000, EventKind::Stale});  // one more than a trial holds
  // The last event is later than the others, so the times still never go backwards.
  crowded.trials[1].events.back().at_ms = 2000;
  const auto crowded_path = save("crowded.json", crowded);
  auto incomplete_doc = report_json(mixed_report());
  incomplete_doc["unrun"] = 1;
  const auto incomplete = save("incomplete.json", incomplete_doc);

  expect_refused(good, flipped_path, VERDICT);
  expect_refused(flipped_path, good, VERDICT);
  expect_refused(good, forged_path, TOTALS);
  expect_refused(crowded_path, good, TIMELINE);
  expect_refused(good, incomplete, INCOMPLETE);
  // BEFORE is loaded first, and both are loaded before anything is compared.
  expect_refused(m_dir / "missing.json", good, "Expected a local file");
  // Against a good file the flipped report is refused for its verdict, but here the missing AFTER
  // is named instead. The verdict is therefore looked at only once both files have been loaded.
  expect_refused(flipped_path, m_dir / "missing.json", "Expected a local file");
  // This is valid JSON but not an object, so it fails as a report and not as a text that cannot be
  // parsed.
  const auto junk = m_dir.write("junk.json", "[]");
  auto junk_load = compare(junk, good);
  EXPECT_EQ(junk_load.exit_code, 2);
  // rfind with position 0 tests for a prefix. The detail that follows the prefix is not pinned.
  EXPECT_EQ(junk_load.err.rfind("tavrik: Invalid report: ", 0), 0u) << junk_load.err;
}

TEST_F(CompareCommand, TwoMaximumReportsQuickly) {
  const Report big = maximum_report();
  const auto before = save("before.json", big);
  const auto after = save("after.json", big);
  // Makes sure the input is really large, over 1000000 bytes a file; with small reports the time
  // limit below would mean nothing.
  ASSERT_GT(testing::read_file(before).size(), 1000000u);

  // The measured time covers the whole process, from its start through loading both files to the
  // output.
  const auto start = std::chrono::steady_clock::now();
  auto out = compare(before, after);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(
      out.out.substr(out.out.find("After")),
      "After   \"target-a1\" \u00b7 100 passed \u00b7 0 failed \u00b7 slowest pass 9945 ms\n");
  RecordProperty("elapsed_ms", static_cast<int>(elapsed.count()));
  std::printf("compare of two 100 x 256 reports: %lld ms\n",
              static_cast<long long>(elapsed.count()));
  // A generous ceiling of two seconds; the actual time is recorded and printed above, so a
  // slowdown can be seen before it fails the test.
  EXPECT_LT(elapsed.count(), 2000);
}

}  // namespace
}  // namespace tavrik::report
