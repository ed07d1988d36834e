// What a person sees of a run at the bench, through the binary against the simulator: the status
// line on a terminal, the --log transcript, and "Saved {path}".
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/sim.hpp"
#include "support/transcript_lines.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Line = TranscriptLine;

// One second of outage and of recovery window, two trials; at time scale 0.2 each phase lasts
// 200 ms, so every phase lives through a few redraws.
class AtTheBench : public SimulatorTest {
 protected:
  AtTheBench() : SimulatorTest({.outage_ms = 1000, .deadline_ms = 1000, .trials = 2}) {}
};

TEST_F(AtTheBench, TerminalShowsTheStatusLineThroughThePhasesAndWhereTheReportWent) {
  BenchSim sim("healthy", 0.2, 1000);
  const std::string save = (dir / "r.json").string();
  RunOptions on_terminal;
  on_terminal.terminal_columns = 100;
  const RunOutput out = run(sim, {"--save", save}, on_terminal);
  sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_TRUE(out.out.starts_with("tavrik  /  hardware  /  target-c3\n"));
  EXPECT_TRUE(out.out.ends_with("2 passed · 0 failed · 0 invalid · 0 unrun\n"));

  // The header, then status frames ("\r", the line, erase to its end), then the line erased
  // before the closing notice.
  ASSERT_TRUE(out.err.starts_with(header("2", sim)));
  const std::string tail = "\r\x1b[KSaved " + save + "\n";
  ASSERT_TRUE(out.err.ends_with(tail)) << out.err;
  const std::string frames = out.err.substr(header("2", sim).size(),
                                            out.err.size() - header("2", sim).size() - tail.size());
  std::vector<std::string> lines;
  const std::regex frame("\r([^\r\x1b]*)\x1b\\[K");
  for (auto it = std::sregex_iterator(frames.begin(), frames.end(), frame);
       it != std::sregex_iterator(); ++it) {
    lines.push_back((*it)[1]);
  }
  ASSERT_FALSE(lines.empty());
  // Nothing but frames between the header and the end.
  EXPECT_EQ(std::regex_replace(frames, frame, ""), "");
  // The steps a run goes through, in order; every frame shows one of them, none goes back.
  const std::vector<std::string> steps = {
      "identifying boards",          "Trial 1/2 · baseline", "Trial 1/2 · AP cut",
      "Trial 1/2 · recovery window", "Trial 2/2 · baseline", "Trial 2/2 · AP cut",
      "Trial 2/2 · recovery window"};
  std::size_t step = 0;
  std::vector<bool> shown(steps.size(), false);
  for (const std::string& l : lines) {
    std::size_t found = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (l.starts_with(steps[i]) ||
          (steps[i].ends_with("AP cut") && l.starts_with(steps[i].substr(0, 10) + "waiting"))) {
        found = i;
      }
    }
    ASSERT_LT(found, steps.size()) << l;
    EXPECT_GE(found, step) << l;
    step = found;
    shown[found] = true;
    EXPECT_LT(l.size() - 2 * static_cast<std::size_t>(std::count(l.begin(), l.end(), '\xC2')), 100u)
        << l;
    EXPECT_TRUE(l.ends_with("Ctrl-C stops and saves")) << l;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(shown[i]) << steps[i];
  }
}

TEST_F(AtTheBench, CheckShowsItsCyclesOnATerminal) {
  BenchSim sim("healthy");  // real time: check compares the outage with its own clock
  const std::string save = (dir / "c.json").string();
  RunOptions on_terminal;
  on_terminal.terminal_columns = 100;
  const RunOutput out = run_tavrik(
      {"check", "--tester", sim.tester(), "--outage-ms", "1000", "--arm", "--save", save},
      on_terminal);
  sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out.substr(0, out.out.find('\n')), "One-board AP + MQTT loopback · ESP32C3");
  const std::string head = "1 tester cycle(s) · 1000 ms offline · port " + sim.tester() + "\n";
  ASSERT_TRUE(out.err.starts_with(head));
  EXPECT_TRUE(out.err.ends_with("\r\x1b[KSaved " + save + "\n"));
  // Every frame is one of the check's steps, in order; the outage lasts long enough to be seen.
  const std::regex steps(
      "\r(identifying boards|probing|Cycle 1/1 · AP cut [0-9.]+/1\\.0 s|Cycle "
      "1/1 · waiting for UP|Cycle 1/1 · probing) · [^\r]*\x1b\\[K");
  const std::string frames = out.err.substr(
      head.size(), out.err.size() - head.size() - ("\r\x1b[KSaved " + save + "\n").size());
  EXPECT_EQ(std::regex_replace(frames, steps, ""), "");
  EXPECT_NE(frames.find("\rCycle 1/1 · AP cut 0."), std::string::npos);
}

TEST_F(AtTheBench, AfterCtrlCTheTerminalIsToldTheCancelledTrialWasSaved) {
  BenchSim sim("never-up", 0.001, 1000);
  const std::string save = (dir / "r.json").string();
  RunOptions options;
  options.terminal_columns = 60;
  options.interrupt_after = 700ms;
  const RunOutput out = run(sim, {"--save", save}, options);
  sim.stop();
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_TRUE(out.out.ends_with("0 passed · 0 failed · 1 invalid · 1 unrun\n"));
  // Interrupted during the outage, which lasts its real second whatever the simulator's scale.
  const std::regex ending(
      "\rTrial 1/2 · AP cut 0\\.[0-9]/1\\.0 s · Ctrl-C stops and saves\x1b\\[K"
      "\r\x1b\\[KSaved [^\n]*\n$");
  EXPECT_TRUE(std::regex_search(out.err, ending)) << out.err;
  EXPECT_TRUE(out.err.ends_with("\r\x1b[KSaved " + save + " with the cancelled trial\n"));
}

// A transcript that cannot be written is noted once, after the summary; the verdict stands.
TEST_F(AtTheBench, FailedTranscriptWriteIsNotedOnceAndChangesNothingElse) {
  BenchSim sim("healthy", 0.001, 1000);
  const fs::path log = dir / "t.log";
  std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"",
                                   tavrik_binary()};
  for (const std::string& a : run_args(sim, {"--log", log.string()})) {
    args.push_back(a);
  }
  const RunOutput out = run_program("/bin/sh", args);
  sim.stop();
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_TRUE(out.out.ends_with("2 passed · 0 failed · 0 invalid · 0 unrun\n"));
  EXPECT_EQ(out.err, header("2", sim) + "Cannot write log " + log.string() +
                         " (File too large (os error 27))\n");
  EXPECT_EQ(fs::file_size(log), 512u);  // what fitted under the limit stays
}

TEST_F(AtTheBench, TranscriptHoldsEveryLineBothWaysInOrder) {
  BenchSim sim("healthy", 0.001, 1000);
  const fs::path log = dir / "t.log";
  const RunOutput out = run(sim, {"--log", log.string()});
  const SimLog seen = sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.err, header("2", sim));  // not a terminal: nothing but the header
  const std::vector<Line> lines = parse_transcript(read_file(log));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_LE(lines[i - 1].at, lines[i].at);
  }
  EXPECT_EQ(texts(lines, "tester", ">"), seen.tester);
  EXPECT_EQ(texts(lines, "target", ">"), seen.target);
  // What the boards said, as far as the host read it before closing its ports: the rest of
  // what the simulator queued (a last identity line) was still in flight.
  for (const auto& [board, said] :
       {std::pair{"tester", seen.from_tester}, std::pair{"target", seen.from_target}}) {
    const std::vector<std::string> got = texts(lines, board, "<");
    ASSERT_LE(got.size(), said.size()) << board;
    EXPECT_LE(said.size() - got.size(), 2u) << board;
    EXPECT_EQ(got, std::vector<std::string>(said.begin(),
                                            said.begin() + static_cast<std::ptrdiff_t>(got.size())))
        << board;
  }
  EXPECT_EQ(texts(lines, "tester", "<").front(), "TV1 tester 3f9a0c11d2e4b587");
}

// The transcript is complete and on disk however the run ends: Ctrl-C during the outage, or a
// board that goes away.
TEST_F(AtTheBench, TranscriptSurvivesCtrlCAndAnUnpluggedBoard) {
  const struct {
    const char* scenario;
    std::chrono::milliseconds interrupt_after;
    const char* reason;
  } rows[] = {{"never-up", 700ms, "cancelled"}, {"unplug", 0ms, "serial_disconnected"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scenario);
    BenchSim sim(row.scenario, 0.001, 1000);
    const fs::path log = dir / (std::string(row.scenario) + ".log");
    const fs::path save = dir / (std::string(row.scenario) + ".json");
    RunOptions options;
    options.interrupt_after = row.interrupt_after;
    const RunOutput out =
        run(sim, {"--log", log.string(), "--save", save.string(), "--repeat", "1"}, options);
    const SimLog seen = sim.stop();
    EXPECT_EQ(out.exit_code, 2) << out.err;
    EXPECT_EQ(out.err, header("1", sim));
    EXPECT_NE(read_file(save).find(std::string("\"reason\": \"") + row.reason + "\""),
              std::string::npos);
    const std::vector<Line> lines = parse_transcript(read_file(log));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(texts(lines, "tester", ">"), (std::vector<std::string>{"CUT 1000", "RESTORE"}));
    EXPECT_EQ(texts(lines, "target", ">"), seen.target);
    EXPECT_EQ(lines.back().text, "RESTORE");
  }
}

TEST_F(AtTheBench, RefusedLogLeavesNothingBehindAndOpensNoPort) {
  BenchSim sim("healthy", 0.001, 1000);
  const fs::path existing = dir.write("old.log", "earlier\n");
  const fs::path save = dir / "r.json";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {run_args(sim, {"--log", existing.string(), "--save", save.string()}),
       "tavrik: Cannot create log: File exists (os error 17)\n"},
      {run_args(sim, {"--log", save.string(), "--save", save.string()}),
       "tavrik: Select two different files for --save and --log\n"},
      {{"check", "--tester", sim.tester(), "--arm", "--log", existing.string(), "--save",
        save.string()},
       "tavrik: Cannot create log: File exists (os error 17)\n"},
      {{"replay", "missing.json", "--tester", sim.tester(), "--target", sim.target(), "--arm",
        "--log", (dir / "new.log").string()},
       "tavrik: Expected a local file\n"},
  };
  for (const auto& row : rows) {
    const RunOutput out = run_tavrik(row.args);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, row.err);
    EXPECT_FALSE(fs::exists(save));
    EXPECT_FALSE(fs::exists(dir / "new.log"));
  }
  EXPECT_EQ(read_file(existing), "earlier\n");
  const SimLog seen = sim.stop();
  // No port was opened: the boards never said a word to a host.
  EXPECT_TRUE(seen.from_tester.empty());
  EXPECT_TRUE(seen.from_target.empty());
  EXPECT_TRUE(seen.tester.empty() && seen.target.empty());
}

}  // namespace
}  // namespace tavrik::testing
