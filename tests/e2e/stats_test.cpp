// `stats` through the built binary: its figures against a computation of their own in this test
// (support/stats_reference), the text as printed, OpenMetrics as promtool and the OpenMetrics
// parser of the Prometheus client read it, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/report_texts.hpp"
#include "support/stats_reference.hpp"

namespace tavrik::testing {
namespace {

// Each test writes reports built from short lists of readings into a temporary folder, runs
// `stats` on them as a separate process and checks the exit code and both output streams. The same
// lists also go through `expected_of`, which pools and sorts them, and on to `rank_of` and the
// reference functions, so the wanted figures never come from the binary under test. Sorting has to
// come before ranking, since ranks and the maximum are read by position. `expect_figures` applies
// the same checks to a single report and to a pooled group.
constexpr const char* PROMTOOL = "/usr/bin/promtool";
constexpr const char* PYTHON = "/usr/bin/python3";

// A run's trials: a first fresh reading for a pass, nullopt for a trial that timed out.
using Trials = std::vector<std::optional<std::uint32_t>>;

model::Report report_of(const Trials& trials, const std::string& target = "target-c3") {
  std::vector<model::Trial> recorded;
  for (const auto& t : trials) {
    // Trials are numbered from 1 in list order: the size is read before the push, so the first
    // trial gets 0 + 1.
    const auto n = static_cast<std::uint16_t>(recorded.size() + 1);
    recorded.push_back(t ? passing_trial(n, *t) : timeout_trial(n));
  }
  return complete_report(recorded, "hardware", target);
}

// GoogleTest builds a new fixture for every test, so the folder and its file names are not shared
// between tests. Within one test, calls to `save` that start at the same number write the same
// names again.
class Stats : public ::testing::Test {
 protected:
  // Saves the runs as r{first}.json, r{first+1}.json ...; gives their paths.
  std::vector<std::string> save(const std::vector<Trials>& runs, int first = 1) {
    std::vector<std::string> paths;
    for (const Trials& run : runs) {
      const std::string name = "r" + std::to_string(first++) + ".json";
      paths.push_back(dir.write(name, report_text(report_of(run)) + "\n").string());
    }
    return paths;
  }

  TempDir dir;
};

// The pooled figures of one or more runs. Each pass adds one reading, so `readings.size()` equals
// `passed`, and a group without passes has no readings.
struct Expected {
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::vector<std::uint32_t> readings;  // sorted
};

Expected expected_of(const std::vector<Trials>& runs) {
  Expected e;
  for (const Trials& run : runs) {
    for (const auto& t : run) {
      t ? (e.readings.push_back(*t), ++e.passed) : ++e.failed;
    }
  }
  // `rank_of` and the maximum taken with `back()` both need ascending order across all pooled
  // runs, not just within each run.
  std::sort(e.readings.begin(), e.readings.end());
  return e;
}

// The reading at rank ceil(p n / 100), counted in this test.
std::uint32_t rank_of(const std::vector<std::uint32_t>& sorted, double percent) {
  // Subtracting 1e-9 keeps a product that floating point puts a hair above a whole number from
  // being rounded up to the next rank. For five readings, 50 % gives 2.5 and so rank 3, and 95 %
  // gives 4.75 and so rank 5, the largest.
  const auto rank = static_cast<std::size_t>(
      std::ceil(percent / 100 * static_cast<double>(sorted.size()) - 1e-9));
  // Ranks count from 1 and indexes from 0. The lower limit of 1 stops the subtraction from
  // wrapping around; the list itself must not be empty, which callers check first.
  return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// Checks one JSON group, either a report or a pool of reports. The group needs at least one trial,
// as the pass rate divides by passed + failed.
void expect_figures(const nlohmann::json& got, const Expected& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got["passed"], want.passed);
  EXPECT_EQ(got["failed"], want.failed);
  EXPECT_EQ(got["trials"], want.passed + want.failed);
  const auto [low, high] = wilson_by_quadratic(want.passed, want.passed + want.failed);
  // 5e-7 is half a unit in the sixth decimal place, so a rate rounded to six places still agrees.
  EXPECT_NEAR(got["pass_rate"]["value"].get<double>(),
              static_cast<double>(want.passed) / static_cast<double>(want.passed + want.failed),
              5e-7);
  EXPECT_NEAR(got["pass_rate"]["low"].get<double>(), low, 5e-7);
  EXPECT_NEAR(got["pass_rate"]["high"].get<double>(), high, 5e-7);
  // With no pass there is nothing to rank, so the member must be null. Returning here also keeps
  // `rank_of` and `back()` away from an empty list.
  if (want.readings.empty()) {
    EXPECT_TRUE(got["recovery_ms"].is_null());
    return;
  }
  EXPECT_EQ(got["recovery_ms"]["count"], want.readings.size());
  EXPECT_EQ(got["recovery_ms"]["median"], rank_of(want.readings, 50));
  EXPECT_EQ(got["recovery_ms"]["p95"], rank_of(want.readings, 95));
  EXPECT_EQ(got["recovery_ms"]["max"], want.readings.back());
}

TEST_F(Stats, FiguresAgreeWithAComputationOfTheirOwn) {
  struct Row {
    std::string name;
    std::vector<Trials> before;  // the only group when `after` is empty
    std::vector<Trials> after;
  };
  // In "two runs" the pool is 1000, 1500, 2000, 3000 with two failures. The median is rank 2, so
  // 1500: the lower middle reading, not an average of the two. The 95th percentile is rank
  // ceil(3.8) = 4, so 3000.
  const Row rows[] = {
      {"one run", {{3200, 3400, 3900, 2800, 5100, std::nullopt}}, {}},
      {"two runs", {{1000, 2000, 3000, std::nullopt, std::nullopt}, {1500}}, {}},
      {"a faster fix",
       {{3200, 3400, 3100, 3900, 3300, std::nullopt, std::nullopt, std::nullopt}},
       {{2900, 3000, 3100}, {2800, 3500}}},
      {"nothing passes after", {{3000, 3100, 3200}}, {{std::nullopt, std::nullopt}}},
      {"the same", {{1000, 1000, 1000}, {1000}}, {{1000, 1000}, {1000, 1000}}},
      {"many",
       {{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, std::nullopt}},
       {{150, 250, 350, 450, 550, 650, 750, 850, 950, 1050, 1150, 1250}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> before = save(row.before, 1);
    // Numbering from 100 keeps these names apart from the `before` files, which must still be
    // there when the binary reads both groups.
    const std::vector<std::string> after = save(row.after, 100);
    std::vector<std::string> args = {"stats", "--json"};
    if (row.after.empty()) {
      args.insert(args.end(), before.begin(), before.end());
    } else {
      args.push_back("--before");
      args.insert(args.end(), before.begin(), before.end());
      args.push_back("--after");
      args.insert(args.end(), after.begin(), after.end());
    }
    const RunOutput out = run_tavrik(args);
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(out.err, "");
    const auto doc = nlohmann::json::parse(out.out);
    if (row.after.empty()) {
      expect_figures(doc["all"], expected_of(row.before), "all");
      EXPECT_EQ(doc["all"]["runs"], row.before.size());
      // The reports must come back in argument order, each with its own figures beside the pooled
      // ones; `path` is the argument as given and `name` only its last part.
      for (std::size_t i = 0; i < row.before.size(); ++i) {
        expect_figures(doc["reports"][i], expected_of({row.before[i]}), "report");
        EXPECT_EQ(doc["reports"][i]["path"], before[i]);
        EXPECT_EQ(doc["reports"][i]["name"], "r" + std::to_string(i + 1) + ".json");
      }
      continue;
    }
    const Expected b = expected_of(row.before);
    const Expected a = expected_of(row.after);
    expect_figures(doc["before"]["all"], b, "before");
    expect_figures(doc["after"]["all"], a, "after");
    // Fisher's test on the passes and failures of both groups. For "a faster fix", 5 of 8 against
    // 5 of 5, the three failures fall as they did in 56 of 286 ways and at least as unlikely in 10
    // more, so p = 66 / 286 = 0.2308.
    const double p = fisher_by_enumeration(b.passed, b.failed, a.passed, a.failed);
    const auto& rate = doc["change"]["pass_rate"];
    // The tolerance scales with p, so a very small p is held to the same relative precision as a
    // large one.
    EXPECT_NEAR(rate["p_value"].get<double>(), p, p * 1e-5);
    EXPECT_EQ(rate["beyond_chance"], p < 0.05);
    EXPECT_EQ(rate["method"], "fisher_exact_two_sided");
    const auto& shift = doc["change"]["recovery_ms"];
    // A shift needs readings on both sides; "nothing passes after" takes this way out.
    if (a.readings.empty() || b.readings.empty()) {
      EXPECT_TRUE(shift.is_null());
      continue;
    }
    // Differences are after minus before, so a faster group gives a negative shift. "A faster fix"
    // has 5 × 5 = 25 differences: the 13th in order is -300, and the third from each end gives the
    // interval -900 to 200.
    const ShiftReference want = shift_by_enumeration(b.readings, a.readings);
    EXPECT_EQ(shift["shift"].get<double>(), want.estimate);
    EXPECT_EQ(shift["method"], "hodges_lehmann_exact_mann_whitney");
    EXPECT_EQ(shift["before_median"], rank_of(b.readings, 50));
    EXPECT_EQ(shift["after_median"], rank_of(a.readings, 50));
    // Too few readings can leave no 95 % interval: with three against three, even the most extreme
    // order has a two-sided probability of 2 / 20 = 0.1. Both ends must then be null together.
    if (want.bounds) {
      EXPECT_EQ(shift["low"].get<double>(), want.bounds->first);
      EXPECT_EQ(shift["high"].get<double>(), want.bounds->second);
    } else {
      EXPECT_TRUE(shift["low"].is_null());
      EXPECT_TRUE(shift["high"].is_null());
    }
  }
}

TEST_F(Stats, TextShowsEachRunEachGroupAndTheChange) {
  const std::vector<std::string> before =
      save({{3200, 3400, 3100, 3900, 3300, std::nullopt, std::nullopt, std::nullopt}}, 1);
  const std::vector<std::string> after = save({{2900, 3000, 3100}, {2800, 3500}}, 2);
  const RunOutput out = run_tavrik({"stats", "--before", before[0], "--after", after[0], after[1]});
  ASSERT_EQ(out.exit_code, 0) << out.err;
  // Each group lists its runs first and then its pooled line, and the changes come last. The
  // median of r3.json is 2800 because rank ceil(1.0) = 1 picks the lower of its two readings.
  EXPECT_EQ(out.out,
            "r1.json · \"target-c3\" · 8 trials · 5 passed · 3 failed · 0 inconclusive\n"
            "  pass rate 62.50 % (95 % interval 30.57–86.32 %) · first fresh reading median "
            "3300 ms · 95th percentile 3900 ms · max 3900 ms\n"
            "Before 1 run · 8 trials · 5 passed · 3 failed · 0 inconclusive\n"
            "  pass rate 62.50 % (95 % interval 30.57–86.32 %) · first fresh reading median "
            "3300 ms · 95th percentile 3900 ms · max 3900 ms\n"
            "r2.json · \"target-c3\" · 3 trials · 3 passed · 0 failed · 0 inconclusive\n"
            "  pass rate 100.00 % (95 % interval 43.85–100.00 %) · first fresh reading median "
            "3000 ms · 95th percentile 3100 ms · max 3100 ms\n"
            "r3.json · \"target-c3\" · 2 trials · 2 passed · 0 failed · 0 inconclusive\n"
            "  pass rate 100.00 % (95 % interval 34.24–100.00 %) · first fresh reading median "
            "2800 ms · 95th percentile 3500 ms · max 3500 ms\n"
            "After 2 runs · 5 trials · 5 passed · 0 failed · 0 inconclusive\n"
            "  pass rate 100.00 % (95 % interval 56.55–100.00 %) · first fresh reading median "
            "3000 ms · 95th percentile 3500 ms · max 3500 ms\n"
            "Change in the first fresh reading: median 3300 ms → 3000 ms · shift -300 ms (95 % "
            "interval -900 to 200 ms; Hodges–Lehmann, exact Mann–Whitney ranks)\n"
            "Change in the pass rate: 62.50 % → 100.00 % · p = 0.2308 (Fisher's exact test, "
            "two-sided) · no change beyond chance\n");
}

// What promtool lints and what the strict OpenMetrics parser reads, the hostile texts of a
// report included.
TEST_F(Stats, OpenMetricsIsReadByPromtoolAndTheOpenMetricsParser) {
  // A quote, a backslash, a line break and an escape character: each would break a label value or
  // the line structure if written out raw. The file name below carries a quote as well.
  const std::string hostile = "tgt \"q\" \\b\n\x1b";
  const std::string one =
      dir.write("a\"b.json", report_text(report_of({3200, 3400, std::nullopt}, hostile)) + "\n")
          .string();
  // This run has no passes and the default target, so the pool spans two targets and gains a
  // failure but no reading.
  const std::string two = save({{std::nullopt}}, 2)[0];
  const RunOutput out = run_tavrik({"stats", one, two, "--openmetrics"});
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_TRUE(out.out.ends_with("# EOF\n"));

  RunOptions input;
  input.stdin_text = out.out;
  const RunOutput lint = run_program(PROMTOOL, {"check", "metrics"}, input);
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err << out.out;
  // Silence is required besides exit code 0, so a mere lint remark fails the test too.
  EXPECT_EQ(lint.out + lint.err, "");

  const RunOutput parsed =
      run_program(PYTHON, {(source_dir() / "tests/support/openmetrics_check.py").string()}, input);
  ASSERT_EQ(parsed.exit_code, 0) << parsed.err << out.out;
  const auto families = nlohmann::json::parse(parsed.out);
  EXPECT_EQ(families["tavrik_trials"]["type"], "gauge");
  EXPECT_EQ(families["tavrik_recovery_seconds"]["type"], "summary");
  EXPECT_EQ(families["tavrik_recovery_seconds"]["unit"], "seconds");
  // Report texts keep the documents' visible escapes under the format's own.
  const nlohmann::json first = {{"report", "a\"b.json"}, {"target", "tgt \"q\" \\\\b\\n\\u001b"}};
  const nlohmann::json whole = nlohmann::json::object();  // two targets: no target label
  // Finds a sample by its name and its exact label set, so a surplus label counts as a mismatch. A
  // missing sample records a failure and gives -1, which lets the remaining checks run.
  auto value = [&](const std::string& family, const std::string& name,
                   const nlohmann::json& labels) {
    for (const auto& s : families[family]["samples"]) {
      if (s[0] == name && s[1] == labels) {
        return s[2].get<double>();
      }
    }
    ADD_FAILURE() << family << " " << name << " " << labels.dump();
    return -1.0;
  };
  // Takes the labels by value, so `first` and `whole` stay unchanged between calls.
  auto with = [](nlohmann::json labels, const char* name, const char* v) {
    labels[name] = v;
    return labels;
  };
  EXPECT_EQ(value("tavrik_trials", "tavrik_trials", with(first, "verdict", "pass")), 2);
  EXPECT_EQ(value("tavrik_trials", "tavrik_trials", with(first, "verdict", "fail")), 1);
  EXPECT_EQ(value("tavrik_trials", "tavrik_trials", with(whole, "verdict", "fail")), 2);
  EXPECT_EQ(value("tavrik_runs", "tavrik_runs", whole), 2);
  // Two passes out of the four trials of both reports.
  EXPECT_NEAR(value("tavrik_pass_ratio", "tavrik_pass_ratio", whole), 0.5, 1e-9);
  EXPECT_EQ(
      value("tavrik_recovery_seconds", "tavrik_recovery_seconds", with(first, "quantile", "0.5")),
      3.2);
  // Times are exported in seconds: 3200 ms + 3400 ms = 6.6 s.
  EXPECT_EQ(value("tavrik_recovery_seconds", "tavrik_recovery_seconds_sum", first), 6.6);
  EXPECT_EQ(value("tavrik_recovery_seconds", "tavrik_recovery_seconds_count", whole), 2);
  EXPECT_EQ(value("tavrik_recovery_max_seconds", "tavrik_recovery_max_seconds", whole), 3.4);
}

TEST_F(Stats, RefusalsPrintNothing) {
  const std::vector<std::string> paths = save({{3200}, {3200}});
  model::Report forged = report_of({3200, 3300});
  // The second trial is turned into a failure while its passing data stays. The counts and the
  // overall outcome are changed to match, which leaves the trial's verdict at odds with its own
  // record.
  forged.trials[1].outcome = model::Outcome::Fail;
  forged.passed = 1;
  forged.failed = 1;
  forged.outcome = model::Outcome::Fail;
  const std::string bad = dir.write("forged.json", report_text(forged) + "\n").string();
  struct Row {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  // A good report ahead of a bad one must not lead to partial output. With `--json` the error goes
  // to standard output as a JSON object and standard error stays empty; in the other rows it is
  // the reverse.
  const Row rows[] = {
      {{"stats"}, "", "tavrik: Give at least one REPORT\n"},
      {{"stats", paths[0], "--before", paths[1], "--after", paths[0]},
       "",
       "tavrik: Give the reports either as REPORT... or as --before A... --after B...\n"},
      {{"stats", "--before", paths[0]}, "", "tavrik: Give both --before and --after\n"},
      {{"stats", paths[0], bad}, "", "tavrik: " + VERDICT + "\n"},
      {{"stats", paths[0], "--json", "--openmetrics"},
       "{\"error\":\"Choose --json or --openmetrics\",\"outcome\":\"inconclusive\"}\n",
       ""},
      {{"stats", (dir / "missing.json").string()}, "", "tavrik: Expected a local file\n"},
  };
  for (const Row& row : rows) {
    const RunOutput out = run_tavrik(row.args);
    EXPECT_EQ(out.exit_code, 2) << row.args.size();
    EXPECT_EQ(out.out, row.out);
    EXPECT_EQ(out.err, row.err);
  }
}

}  // namespace
}  // namespace tavrik::testing
