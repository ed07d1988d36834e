// `soak` through the built binary against the bench simulator: runs saved one by one in the
// folder, the verdict from its criterion, a bench failure and the boards opened again, the
// inconclusive limit, Ctrl-C, and a thousand trials whose reports all hold up in `compare`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/regex.hpp"
#include "support/sim.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* ARM_MESSAGE =
    "Review the case and ports, then pass --arm to run a physical outage";

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) {
    return names;
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Outage 2000 ms, deadline 3000 ms, 5 trials a run.
class SoakOnSimulator : public SimulatorTest {
 protected:
  SoakOnSimulator() : SimulatorTest({.outage_ms = 2000, .deadline_ms = 3000, .trials = 5}) {}

  std::string runs_dir() const { return (dir / "runs").string(); }

  RunOutput soak(const BenchSim& sim, const std::vector<std::string>& extra,
                 const RunOptions& options = {}) const {
    std::vector<std::string> args = {"soak",       case_path,  "--tester",
                                     sim.tester(), "--target", sim.target(),
                                     "--save-dir", runs_dir(), "--arm"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_tavrik(args, options);
  }

  // "Run {n}/{N} · {path}" and the header of `run`, for each run.
  std::string run_lines(const BenchSim& sim, int runs, const std::string& of,
                        int first_number = 1) const {
    std::string err;
    for (int n = 1; n <= runs; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "run-%04d.json", first_number + n - 1);
      err += "Run " + std::to_string(n) + of + " \u00b7 " + runs_dir() + "/" + name + "\n";
      err += header("5", sim);
    }
    return err;
  }
};

// One trial in five fails; three runs of five trials; any failure fails the soak.
TEST_F(SoakOnSimulator, FlakyTargetFailsTheSoakAndEveryRunIsAReportOfItsOwn) {
  BenchSim sim("flaky", 0.001, 3000);
  const RunOutput out = soak(sim, {"--runs", "3"});
  sim.stop();
  EXPECT_EQ(out.exit_code, 1) << out.err;
  EXPECT_EQ(out.err, run_lines(sim, 3, "/3"));
  // Each run's summary, then the soak's block.
  EXPECT_EQ(count_of(out.out, "tavrik  /  hardware  /  target-c3\n"), 3u);
  EXPECT_EQ(count_of(out.out, "4 passed \u00b7 1 failed \u00b7 0 invalid \u00b7 0 unrun\n"), 3u);
  const std::string block =
      "4 passed \u00b7 1 failed \u00b7 0 invalid \u00b7 0 unrun\n"
      "\n"
      "Soak \u00b7 3 runs \u00b7 15 trials \u00b7 12 passed \u00b7 3 failed \u00b7 0 inconclusive\n"
      "pass rate 80.00 % (95 % interval 54.81\u201392.95 %) \u00b7 first fresh reading median "
      "960 ms \u00b7 95th percentile 960 ms \u00b7 max 960 ms\n"
      "Ended: all 3 runs\n"
      "Verdict: Fail \u00b7 3 trials failed (any failed trial fails the soak)\n";
  EXPECT_TRUE(out.out.ends_with(block)) << out.out;
  EXPECT_EQ(files_in(runs_dir()),
            (std::vector<std::string>{"run-0001.json", "run-0002.json", "run-0003.json"}));
  // Every report holds up in compare, which re-judges each trial: the fifth failed.
  for (const std::string& name : files_in(runs_dir())) {
    const std::string path = runs_dir() + "/" + name;
    const RunOutput compared = run_tavrik({"compare", path, path, "--json"});
    EXPECT_EQ(compared.exit_code, 1) << name << compared.err;
    const auto doc = nlohmann::json::parse(compared.out);
    EXPECT_EQ(doc["after"]["passed"], 4) << name;
    EXPECT_EQ(doc["after"]["failed"], 1) << name;
  }
  // The boards were opened anew for every run: three JOINs, fifteen cuts, no RESTORE.
  const SimLog log = sim.stop();
  EXPECT_EQ(
      std::count(log.target.begin(), log.target.end(), "JOIN " + std::string(SIM_TESTER_BOOT_ID)),
      3);
  EXPECT_EQ(std::count(log.tester.begin(), log.tester.end(), "CUT 2000"), 15);
  EXPECT_EQ(std::count(log.tester.begin(), log.tester.end(), "RESTORE"), 0);
}

// The allowed failure rate is compared with the observed rate; a second soak into the same
// folder goes on numbering after the first; --json prints only the verdict's document.
TEST_F(SoakOnSimulator, FailureRateCriterionAndNumberingThatGoesOn) {
  BenchSim sim("flaky", 0.001, 3000);
  const RunOutput at_limit = soak(sim, {"--runs", "1", "--max-failure-rate", "20", "--json"});
  EXPECT_EQ(at_limit.exit_code, 0) << at_limit.err;
  const auto doc = nlohmann::json::parse(at_limit.out);
  EXPECT_EQ(at_limit.out, doc.dump() + "\n");
  EXPECT_EQ(doc["outcome"], "pass");
  EXPECT_EQ(doc["passed"], 4);
  EXPECT_EQ(doc["failed"], 1);
  EXPECT_EQ(doc["criterion"]["max_failure_rate"], 20.0);
  EXPECT_EQ(doc["reports"], nlohmann::json::array({runs_dir() + "/run-0001.json"}));

  // A stray transcript numbered 7 in the log folder: numbering goes on after it.
  fs::create_directories(dir / "logs");
  dir.write("logs/run-0007.log", "");
  const RunOutput below = soak(
      sim, {"--runs", "1", "--max-failure-rate", "19.999", "--log-dir", (dir / "logs").string()});
  sim.stop();
  EXPECT_EQ(below.exit_code, 1) << below.err;
  EXPECT_TRUE(
      below.out.ends_with("Ended: the 1 run\n"
                          "Verdict: Fail \u00b7 20.00 % failed, more than the 19.999 % allowed\n"))
      << below.out;
  EXPECT_EQ(files_in(runs_dir()), (std::vector<std::string>{"run-0001.json", "run-0008.json"}));
  EXPECT_EQ(files_in(dir / "logs"), (std::vector<std::string>{"run-0007.log", "run-0008.log"}));
  EXPECT_NE(read_file(dir / "logs/run-0008.log").find("tester > CUT 2000"), std::string::npos);
}

// The third cut gets FAULT: that run ends inconclusive and is saved; after a pause the boards
// are opened again and the soak goes on to the end.
TEST_F(SoakOnSimulator, BenchFailureMidSoakIsSavedAndTheBoardsAreOpenedAgain) {
  BenchSim sim("fault-third", 0.001, 3000);
  const auto started = std::chrono::steady_clock::now();
  const RunOutput out = soak(sim, {"--runs", "3", "--repeat", "2", "--json"});
  const auto took = std::chrono::steady_clock::now() - started;
  const SimLog log = sim.stop();
  EXPECT_EQ(out.exit_code, 0) << out.err;  // no failed trial; one inconclusive run is allowed
  const auto doc = nlohmann::json::parse(out.out);
  EXPECT_EQ(doc["runs"], 3);
  EXPECT_EQ(doc["trials"], 5);  // 2, then 1 (the bench failure), then 2
  EXPECT_EQ(doc["passed"], 4);
  EXPECT_EQ(doc["inconclusive"], 1);
  EXPECT_EQ(doc["inconclusive_runs"], 1);
  EXPECT_EQ(doc["ended"], "runs");
  EXPECT_GE(took, 3s) << "the boards get a pause to come back";
  EXPECT_EQ(std::count(log.tester.begin(), log.tester.end(), "RESTORE"), 1);
  EXPECT_EQ(
      std::count(log.target.begin(), log.target.end(), "JOIN " + std::string(SIM_TESTER_BOOT_ID)),
      3);
  const std::string second = read_file(runs_dir() + "/run-0002.json");
  EXPECT_NE(second.find("\"reason\": \"instrument_fault\""), std::string::npos);
  // The folder's reports hold up as saved, the cut-short run included.
  const RunOutput junit =
      run_tavrik({"junit", runs_dir() + "/run-0001.json", runs_dir() + "/run-0002.json",
                  runs_dir() + "/run-0003.json"});
  EXPECT_EQ(junit.exit_code, 0) << junit.err;
  EXPECT_NE(junit.out.find("<error message=\"instrument_fault\"/>"), std::string::npos);
}

// Every cut faults: the soak ends at the second inconclusive run, inconclusive.
TEST_F(SoakOnSimulator, InconclusiveRunsEndTheSoakAtTheLimit) {
  BenchSim sim("fault", 0.001, 3000);
  const RunOutput out = soak(sim, {"--runs", "10", "--max-inconclusive", "2"});
  sim.stop();
  EXPECT_EQ(out.exit_code, 2) << out.err;
  EXPECT_EQ(out.err, run_lines(sim, 2, "/10"));
  EXPECT_TRUE(out.out.ends_with(
      "\nSoak \u00b7 2 runs \u00b7 2 trials \u00b7 0 passed \u00b7 0 failed \u00b7 2 "
      "inconclusive\n"
      "no trial judged \u00b7 no passing trial\n"
      "Ended: 2 inconclusive runs (--max-inconclusive 2)\n"
      "Verdict: Inconclusive \u00b7 2 inconclusive runs end the soak\n"))
      << out.out;
  EXPECT_EQ(files_in(runs_dir()), (std::vector<std::string>{"run-0001.json", "run-0002.json"}));
}

// --for: runs start until the time has passed, and the run in progress then is not cut short.
TEST_F(SoakOnSimulator, ForEndsTheSoakOnceItsTimeHasPassed) {
  BenchSim sim("healthy", 0.001, 3000);
  const auto started = std::chrono::steady_clock::now();
  const RunOutput out = soak(sim, {"--for", "2s", "--repeat", "1"});
  const auto took = std::chrono::steady_clock::now() - started;
  sim.stop();
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_GE(took, 2s);
  EXPECT_TRUE(
      out.out.ends_with("Ended: --for 2s has passed\n"
                        "Verdict: Pass \u00b7 no trial failed (any failed trial fails the "
                        "soak)\n"))
      << out.out;
  const std::vector<std::string> saved = files_in(runs_dir());
  ASSERT_GE(saved.size(), 1u);
  // Every run is named without a total, and every one ran to its end.
  EXPECT_EQ(count_of(out.err, "Run "), saved.size()) << out.err;
  EXPECT_TRUE(out.err.starts_with("Run 1 \u00b7 " + runs_dir() + "/run-0001.json\n")) << out.err;
  EXPECT_EQ(count_of(out.out, "1 passed \u00b7 0 failed \u00b7 0 invalid \u00b7 0 unrun\n"),
            saved.size());
  EXPECT_NE(out.out.find("\nSoak \u00b7 " + std::to_string(saved.size()) +
                         (saved.size() == 1 ? " run \u00b7 " : " runs \u00b7 ") +
                         std::to_string(saved.size()) + " trials"),
            std::string::npos)
      << out.out;
}

// A tester port that another program holds for good: every run waits for it as long as
// --wait-for-ports says, then ends inconclusive, and the limit ends the soak.
TEST_F(SoakOnSimulator, EveryRunWaitsForABusyPortAsLongAsItIsTold) {
  BenchSim sim("in-use", 0.001, 3000);
  const std::string holder = std::to_string(sim.pid());
  const auto started = std::chrono::steady_clock::now();
  const RunOutput out =
      soak(sim, {"--runs", "5", "--max-inconclusive", "2", "--wait-for-ports", "1", "--json"});
  const auto took = std::chrono::steady_clock::now() - started;
  sim.stop();
  EXPECT_EQ(out.exit_code, 2) << out.err;
  const std::string waited = "Waiting up to 1 s for " + sim.tester() +
                             " (port is in use by another program; held by \"tavrik-sim\" (pid " +
                             holder + "))\n";
  const std::string refused =
      "Cannot open " + sim.tester() + " (port is in use by another program)\n";
  std::string err;
  for (const char* n : {"1", "2"}) {
    err += "Run " + std::string(n) + "/5 \u00b7 " + runs_dir() + "/run-000" + n + ".json\n" +
           header("5", sim) + waited + refused;
  }
  EXPECT_EQ(out.err, err);
  EXPECT_GE(took, 2s) << "each run waited its second";
  const auto doc = nlohmann::json::parse(out.out);
  EXPECT_EQ(doc["ended"], "inconclusive_runs");
  EXPECT_EQ(doc["inconclusive"], 2);
  for (const char* name : {"run-0001.json", "run-0002.json"}) {
    EXPECT_NE(read_file(runs_dir() + "/" + name).find("\"reason\": \"port_unavailable\""),
              std::string::npos)
        << name;
  }
}

// Ctrl-C ends the run in progress, which is saved with its cancelled trial, and then the soak.
TEST_F(SoakOnSimulator, CtrlCEndsTheRunSavedAndThenTheSoak) {
  BenchSim sim("healthy", 0.1, 3000);
  RunOptions options;
  options.interrupt_after = 1500ms;
  const RunOutput out = soak(sim, {"--runs", "50"}, options);
  const SimLog log = sim.stop();
  EXPECT_EQ(out.exit_code, 2) << out.err;
  EXPECT_TRUE(out.out.ends_with("Ended: Ctrl-C\nVerdict: Inconclusive \u00b7 stopped by Ctrl-C\n"))
      << out.out;
  const std::vector<std::string> saved = files_in(runs_dir());
  ASSERT_FALSE(saved.empty());
  const std::string last = read_file(runs_dir() + "/" + saved.back());
  EXPECT_NE(last.find("\"reason\": \"cancelled\""), std::string::npos) << last;
  EXPECT_EQ(log.tester.back(), "RESTORE");
  std::vector<std::string> args = {"stats", "--json"};
  for (const std::string& name : saved) {
    args.push_back(runs_dir() + "/" + name);
  }
  const RunOutput stats = run_tavrik(args);
  EXPECT_EQ(stats.exit_code, 0) << stats.err;
  EXPECT_EQ(nlohmann::json::parse(stats.out)["all"]["runs"], saved.size());
}

// On a terminal the status line carries the soak: the run, the tally so far, time left.
TEST_F(SoakOnSimulator, TerminalShowsTheSoaksProgress) {
  BenchSim sim("flaky", 0.05, 3000);
  RunOptions on_terminal;
  on_terminal.terminal_columns = 160;
  const RunOutput out = soak(sim, {"--runs", "2"}, on_terminal);
  sim.stop();
  EXPECT_EQ(out.exit_code, 1) << out.err;
  EXPECT_TRUE(std::regex_search(
      out.err, std::regex("\rRun 1/2 \u00b7 Trial 1/5 \u00b7 [^\r]* \u00b7 0 trials \u00b7 "
                          "[0-9:]+ elapsed \u00b7 ~[0-9:]+ left \u00b7 Ctrl-C stops and saves")))
      << out.err;
  EXPECT_TRUE(std::regex_search(
      out.err, std::regex("\rRun 2/2 \u00b7 Trial [1-5]/5 \u00b7 [^\r]* \u00b7 [5-9] trials "
                          "\u00b7 pass rate 80\\.00 % \u00b7")))
      << out.err;
  // Each finished trial stays above the status line; the run's last one is followed by where
  // the run went.
  EXPECT_TRUE(
      std::regex_search(out.err, std::regex("\r\x1b\\[KTrial 05  (Pass|Fail)  [a-z_]+\nSaved " +
                                            runs_dir() + "/run-0002\\.json\n")))
      << out.err;
}
// On a terminal a run ended by a bench failure or by Ctrl-C is followed, as after `run`, by
// which board and what to do, or by what became of the access point.
TEST_F(SoakOnSimulator, TerminalIsToldWhatEndedARunAsAfterRun) {
  {
    BenchSim sim("fault-third", 0.001, 3000);
    RunOptions on_terminal;
    on_terminal.terminal_columns = 160;
    const RunOutput out = soak(sim, {"--runs", "2", "--repeat", "2"}, on_terminal);
    sim.stop();
    EXPECT_EQ(out.exit_code, 0) << out.err;
    EXPECT_NE(
        out.err.find("Saved " + runs_dir() + "/run-0002.json\ninstrument_fault: the tester on " +
                     sim.tester() + " sent FAULT: its instrument failed\n"),
        std::string::npos)
        << out.err;
    EXPECT_EQ(count_of(out.err, "instrument_fault: "), 1) << out.err;
  }
  {
    BenchSim sim("healthy", 0.1, 3000);
    RunOptions on_terminal;
    on_terminal.terminal_columns = 160;
    on_terminal.interrupt_after = 1500ms;
    const RunOutput out = soak(sim, {"--runs", "50"}, on_terminal);
    sim.stop();
    EXPECT_EQ(out.exit_code, 2) << out.err;
    EXPECT_TRUE(std::regex_search(
        out.err, std::regex("Saved " + runs_dir() +
                            "/run-[0-9]{4}\\.json with the cancelled trial\nStopped by Ctrl-C: the "
                            "access point was restored\n")))
        << out.err;
  }
}

TEST_F(SoakOnSimulator, RefusalsComeBeforeAnyPortOrFolder) {
  BenchSim sim("healthy", 0.001, 3000);
  dir.write("file", "x");
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string base_case = case_path;
  const Row rows[] = {
      {{"soak", base_case, "--tester", sim.tester(), "--target", sim.target(), "--save-dir",
        runs_dir(), "--runs", "2"},
       std::string("tavrik: ") + ARM_MESSAGE + "\n"},
      {{"soak", base_case, "--tester", sim.tester(), "--target", sim.target(), "--save-dir",
        runs_dir(), "--arm"},
       "tavrik: Give either --runs N or --for DURATION\n"},
      {{"soak", base_case, "--tester", sim.tester(), "--target", sim.tester(), "--save-dir",
        runs_dir(), "--arm", "--for", "1h30m"},
       "tavrik: Select two different ports\n"},
      {{"soak", base_case, "--tester", sim.tester(), "--target", sim.target(), "--save-dir",
        runs_dir(), "--arm", "--for", "90x"},
       "--for: Value 90x is not a duration such as 90s, 45m, 8h or 1h30m\nUsage: tavrik soak "
       "[OPTIONS] CASE\nRun with --help for more information.\n"},
      {{"soak", base_case, "--tester", sim.tester(), "--target", sim.target(), "--save-dir",
        runs_dir(), "--arm", "--max-failure-rate", "100.5", "--runs", "1"},
       "--max-failure-rate: Value 100.5 is not a percentage from 0 to 100\nUsage: tavrik soak "
       "[OPTIONS] CASE\nRun with --help for more information.\n"},
      {{"soak", base_case, "--tester", sim.tester(), "--target", sim.target(), "--save-dir",
        runs_dir(), "--arm", "--runs", "2", "--for", "1m"},
       "tavrik: Give either --runs N or --for DURATION\n"},
      {{"soak", base_case, "--tester", sim.tester(), "--target", sim.target(), "--save-dir",
        (dir / "file").string(), "--arm", "--runs", "1"},
       "tavrik: Cannot use folder " + (dir / "file").string() +
           ": Not a directory (os error 20)\n"},
  };
  for (const Row& row : rows) {
    const RunOutput out = run_tavrik(row.args);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, row.err);
    EXPECT_FALSE(fs::exists(runs_dir()));
  }
  EXPECT_TRUE(sim.stop().tester.empty());
}

// A thousand trials in one soak (ten runs of a hundred), time-compressed: the counts are
// right and every report in the folder loads in compare.
TEST_F(SoakOnSimulator, AThousandTrialsEndWithTheRightCounts) {
  BenchSim sim(SimOptions{.scenario = "flaky",
                          .time_scale = 0.001,
                          .deadline_ms = 3000,
                          .extra_args = {"--reading-ms", "10"}});
  RunOptions long_run;
  long_run.timeout = 240s;
  const RunOutput out = soak(
      sim, {"--runs", "10", "--repeat", "100", "--max-failure-rate", "20", "--json"}, long_run);
  sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  const auto doc = nlohmann::json::parse(out.out);
  EXPECT_EQ(doc["runs"], 10);
  EXPECT_EQ(doc["trials"], 1000);
  EXPECT_EQ(doc["passed"], 800);
  EXPECT_EQ(doc["failed"], 200);
  EXPECT_EQ(doc["inconclusive"], 0);
  EXPECT_EQ(doc["pass_rate"]["value"], 0.8);
  EXPECT_EQ(doc["recovery_ms"]["count"], 800);
  const std::vector<std::string> saved = files_in(runs_dir());
  ASSERT_EQ(saved.size(), 10u);
  std::vector<std::string> stats_args = {"stats", "--json"};
  for (const std::string& name : saved) {
    const std::string path = runs_dir() + "/" + name;
    const RunOutput compared = run_tavrik({"compare", path, path, "--json"});
    ASSERT_EQ(compared.exit_code, 1) << name << compared.err;
    EXPECT_EQ(nlohmann::json::parse(compared.out)["after"]["passed"], 80) << name;
    stats_args.push_back(path);
  }
  // stats over the folder gives the soak's own figures.
  const RunOutput stats = run_tavrik(stats_args);
  ASSERT_EQ(stats.exit_code, 0) << stats.err;
  nlohmann::json figures = doc;
  for (const char* own :
       {"criterion", "ended", "inconclusive_runs", "outcome", "reports", "save_dir", "version"}) {
    figures.erase(own);
  }
  EXPECT_EQ(nlohmann::json::parse(stats.out)["all"], figures);
}

}  // namespace
}  // namespace tavrik::testing
