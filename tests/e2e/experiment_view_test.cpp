// What a person sees of a run at the bench, through the binary against the simulator: the status
// line on a terminal, the --log transcript, and "Saved {path}".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/regex.hpp"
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

// The frames of a status line ("\r", the line, erase to its end) and, between them, the lines
// printed above it ("\r", erase, the line, LF), in the order the terminal got them.
struct Screen {
  std::vector<std::string> frames;
  std::vector<std::string> above;
  std::string rest;  // what is neither
};

Screen split_screen(const std::string& bytes) {
  Screen screen;
  const std::regex piece("\r\x1b\\[K([^\r\x1b\n]*)\n|\r([^\r\x1b\n]*)\x1b\\[K");
  screen.rest = std::regex_replace(bytes, piece, "");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), piece);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) {
      screen.above.push_back((*it)[1]);
    } else {
      screen.frames.push_back((*it)[2]);
    }
  }
  return screen;
}

std::size_t columns_of(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }));
}

// A 3-trial run in an interactive shell (standard output and error on one terminal): the status
// line goes through the phases with the tally so far, each trial's summary line stays above it
// as the trial ends, and the summary and where the report went come last.
TEST_F(AtTheBench, TerminalShowsTheTallyAndEveryFinishedTrial) {
  BenchSim sim("healthy", 0.2, 1000);
  const std::string save = (dir / "r.json").string();
  RunOptions on_terminal;
  on_terminal.terminal_columns = 100;
  on_terminal.stdout_on_terminal = true;
  const RunOutput out = run(sim, {"--save", save, "--repeat", "3"}, on_terminal);
  sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, "");
  ASSERT_TRUE(out.err.starts_with(header("3", sim)));
  const std::size_t summary = out.err.find("tavrik  /  hardware  /  target-c3\n");
  ASSERT_NE(summary, std::string::npos) << out.err;
  EXPECT_TRUE(out.err.ends_with("3 passed · 0 failed · 0 invalid · 0 unrun\nSaved " + save + "\n"));

  const std::size_t from = header("3", sim).size();
  const Screen screen = split_screen(out.err.substr(from, summary - from));
  EXPECT_EQ(screen.rest, "");  // nothing but frames and the trials' lines before the summary
  EXPECT_EQ(screen.above, (std::vector<std::string>{"Trial 01  Pass  fresh_sample",
                                                    "Trial 02  Pass  fresh_sample",
                                                    "Trial 03  Pass  fresh_sample"}));
  ASSERT_FALSE(screen.frames.empty());
  // The steps a run goes through, in order, each trial counting those before it; none goes back.
  std::vector<std::string> steps = {"identifying boards"};
  for (const std::string tally :
       {"Trial 1/3 · 0 passed · 0 failed · ", "Trial 2/3 · 1 passed · 0 failed · ",
        "Trial 3/3 · 2 passed · 0 failed · "}) {
    for (const char* step : {"baseline", "AP cut", "recovery window"}) {
      steps.push_back(tally + step);
    }
  }
  std::size_t step = 0;
  std::vector<bool> shown(steps.size(), false);
  for (const std::string& l : screen.frames) {
    std::size_t found = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const bool waiting = steps[i].ends_with("AP cut") &&
                           l.starts_with(steps[i].substr(0, steps[i].size() - 6) + "waiting");
      if (l.starts_with(steps[i]) || waiting) {
        found = i;
      }
    }
    ASSERT_LT(found, steps.size()) << l;
    EXPECT_GE(found, step) << l;
    step = found;
    shown[found] = true;
    EXPECT_LT(columns_of(l), 100u) << l;
    EXPECT_TRUE(l.ends_with("Ctrl-C stops and saves")) << l;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(shown[i]) << steps[i];
  }
}

// `tavrik run ... --save r.json | tee run.txt`: standard output is not the terminal, so the line
// about the report would land above the summary tee prints; it is left out. The terminal gets
// the frames and the trials' lines, erased and ended before the summary is written.
TEST_F(AtTheBench, SavedIsNotToldWhenTheSummaryGoesElsewhere) {
  BenchSim sim("healthy", 0.001, 1000);
  const std::string save = (dir / "r.json").string();
  RunOptions options;
  options.terminal_columns = 100;
  const RunOutput out = run(sim, {"--save", save}, options);
  sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_TRUE(out.out.ends_with("2 passed · 0 failed · 0 invalid · 0 unrun\n"));
  EXPECT_TRUE(out.err.ends_with("\r\x1b[KTrial 02  Pass  fresh_sample\n")) << out.err;
  EXPECT_EQ(out.err.find("Saved"), std::string::npos);
  EXPECT_TRUE(fs::exists(save));
}

TEST_F(AtTheBench, CheckShowsItsCyclesOnATerminal) {
  BenchSim sim("healthy");  // real time: check compares the outage with its own clock
  const std::string save = (dir / "c.json").string();
  RunOptions on_terminal;
  on_terminal.terminal_columns = 100;
  on_terminal.stdout_on_terminal = true;
  const RunOutput out = run_tavrik({"check", "--tester", sim.tester(), "--outage-ms", "1000",
                                    "--repeat", "2", "--arm", "--save", save},
                                   on_terminal);
  sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  const std::string head = "2 tester cycle(s) · 1000 ms offline · port " + sim.tester() + "\n";
  ASSERT_TRUE(out.err.starts_with(head));
  const std::size_t summary = out.err.find("One-board AP + MQTT loopback · ESP32C3\n");
  ASSERT_NE(summary, std::string::npos) << out.err;
  EXPECT_TRUE(out.err.ends_with("Pass · ap_and_mqtt_loopback · target recovery untested\nSaved " +
                                save + "\n"));
  const Screen screen = split_screen(out.err.substr(head.size(), summary - head.size()));
  EXPECT_EQ(screen.rest, "");
  ASSERT_EQ(screen.above.size(), 2u);
  const std::regex cycle("Cycle 0[12] · AP offline 10[0-9][0-9] ms · MQTT echo [0-9]+ ms");
  for (const std::string& l : screen.above) {
    EXPECT_TRUE(std::regex_match(l, cycle)) << l;
  }
  // The cycles above are the summary's own lines.
  EXPECT_NE(out.err.find(screen.above[0] + "\n" + screen.above[1] + "\n", summary),
            std::string::npos);
  // Every frame is one of the check's steps, in order; the outage lasts long enough to be seen.
  const std::regex steps(
      "(identifying boards|probing|Cycle [12]/2 · AP cut [0-9.]+/1\\.0 s|Cycle [12]/2 · waiting "
      "for UP|Cycle [12]/2 · probing) · .* · Ctrl-C stops and saves");
  for (const std::string& l : screen.frames) {
    EXPECT_TRUE(std::regex_match(l, steps)) << l;
  }
  EXPECT_NE(
      std::find_if(screen.frames.begin(), screen.frames.end(),
                   [](const std::string& l) { return l.starts_with("Cycle 1/2 · AP cut 0."); }),
      screen.frames.end());
}

// Ctrl-C during the outage: the status line has said whether anything would be saved; after the
// summary the terminal is told that the access point was restored and, without --save, that
// nothing was saved.
TEST_F(AtTheBench, CtrlCWordsAreTrueWithAndWithoutSave) {
  const std::string save = (dir / "r.json").string();
  const struct {
    std::vector<std::string> extra;
    std::string hint;
    std::string ending;
  } rows[] = {
      {{"--save", save},
       "Ctrl-C stops and saves",
       "Saved " + save +
           " with the cancelled trial\nStopped by Ctrl-C: the access point was "
           "restored\n"},
      {{}, "Ctrl-C stops", "Stopped by Ctrl-C: the access point was restored; nothing was saved\n"},
  };
  for (const auto& row : rows) {
    BenchSim sim("never-up", 0.001, 1000);
    RunOptions options;
    options.terminal_columns = 100;
    options.stdout_on_terminal = true;
    options.interrupt_after = 700ms;
    const RunOutput out = run(sim, row.extra, options);
    const SimLog seen = sim.stop();
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(seen.tester.back(), "RESTORE");
    EXPECT_TRUE(out.err.ends_with("0 passed · 0 failed · 1 invalid · 1 unrun\n" + row.ending))
        << out.err;
    // Interrupted during the outage, which lasts its real second whatever the simulator's scale.
    const Screen screen = split_screen(out.err.substr(0, out.err.find("tavrik  /  ")));
    ASSERT_FALSE(screen.frames.empty());
    const std::regex last("Trial 1/2 · 0 passed · 0 failed · AP cut 0\\.[0-9]/1\\.0 s · .*");
    EXPECT_TRUE(std::regex_match(screen.frames.back(), last)) << screen.frames.back();
    for (const std::string& l : screen.frames) {
      EXPECT_TRUE(l.ends_with(" · " + row.hint)) << l;
    }
    EXPECT_EQ(screen.above, (std::vector<std::string>{"Trial 01  Inconclusive  cancelled"}));
  }
  EXPECT_TRUE(fs::exists(save));
}

// Narrowed from 100 to 40 columns mid-run: a terminal that rewraps now shows the old line on
// several rows with the cursor on the last, so the next redraw goes up to the first of them and
// erases from there; every line after fits the new width.
TEST_F(AtTheBench, NarrowingTheTerminalClearsEveryRowOfTheOldLine) {
  BenchSim sim("healthy", 1.0, 1000);  // a second of outage and of recovery window
  RunOptions options;
  options.terminal_columns = 100;
  ChildProcess child(tavrik_binary(), run_args(sim, {"--repeat", "1"}), options);
  std::this_thread::sleep_for(1000ms);  // into the outage of trial 1
  child.resize_terminal(40);
  const RunOutput out = child.wait();
  sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  const std::regex piece("\r(\x1b\\[([0-9]+)A\x1b\\[J)?([^\r\x1b\n]*)\x1b\\[K");
  std::vector<std::pair<int, std::string>> frames;  // rows gone up (0: none), the line
  for (auto it = std::sregex_iterator(out.err.begin(), out.err.end(), piece);
       it != std::sregex_iterator(); ++it) {
    frames.emplace_back((*it)[2].matched ? std::stoi((*it)[2]) : 0, (*it)[3]);
  }
  const auto moved =
      std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.first > 0; });
  ASSERT_NE(moved, frames.end()) << out.err;
  ASSERT_NE(moved, frames.begin());
  const std::size_t old_length = columns_of(std::prev(moved)->second);
  EXPECT_GT(old_length, 40u);
  EXPECT_EQ(static_cast<std::size_t>(moved->first), (old_length + 39) / 40 - 1);
  for (auto f = moved; f != frames.end(); ++f) {
    EXPECT_LT(columns_of(f->second), 40u) << f->second;
    EXPECT_EQ(f == moved ? f->first : 0, f->first) << f->second;  // only the first goes up
  }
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

// A board that hangs in the middle of a line: the half it sent ends the transcript, marked as
// never ended, and the terminal hears which board went silent.
TEST_F(AtTheBench, TranscriptEndsWithWhatAHungBoardLeftUnended) {
  BenchSim sim("hang-mid-line", 0.001, 1000);
  const fs::path log = dir / "t.log";
  RunOptions options;
  options.terminal_columns = 200;
  options.stdout_on_terminal = true;
  const RunOutput out = run(sim, {"--log", log.string(), "--repeat", "1"}, options);
  sim.stop();
  EXPECT_EQ(out.exit_code, 2);
  const std::string transcript = read_file(log);
  const std::size_t last = transcript.rfind('\n', transcript.size() - 2);
  ASSERT_NE(last, std::string::npos);
  EXPECT_TRUE(std::regex_match(transcript.substr(last + 1),
                               std::regex("\\+[0-9]+\\.[0-9]{3} tester <~ UP 20\n")))
      << transcript;
  EXPECT_TRUE(std::regex_search(
      out.err, std::regex("Trial 01  Inconclusive  heartbeat_lost\n\n0 passed · 0 failed · 1 "
                          "invalid · 0 unrun\nheartbeat_lost: the tester on " +
                          sim.tester() +
                          " sent no identity line for 4\\.[0-9] s; did it hang or lose "
                          "power\\?\n$")))
      << out.err;
}

TEST_F(AtTheBench, RefusedLogLeavesNothingBehindAndOpensNoPort) {
  BenchSim sim("healthy", 0.001, 1000);
  fs::create_directory_symlink(dir.path(), dir / "again");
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
      // The same file named another way, or through a link to its folder.
      {run_args(sim, {"--save", save.string(), "--log", (dir / "." / "r.json").string()}),
       "tavrik: Select two different files for --save and --log\n"},
      {run_args(sim, {"--save", save.string(), "--log", (dir / "again" / "r.json").string()}),
       "tavrik: Select two different files for --save and --log\n"},
      {{"check", "--tester", sim.tester(), "--arm", "--save", save.string(), "--log",
        (dir / "again" / "r.json").string()},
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
