#include "commands/experiment_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/process.hpp"
#include "support/string_sink.hpp"

namespace tavrik::commands {
namespace {

using namespace std::chrono_literals;
using testing::StringSink;

model::Progress plan() {
  model::Progress p;
  p.total = 2;
  p.outage_ms = 30000;
  p.deadline_ms = 10000;
  return p;
}

std::size_t frames(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\x1b[K"); at != std::string::npos;
       at = text.find("\x1b[K", at + 1)) {
    ++n;
  }
  return n;
}

TEST(StatusLineView, RedrawsAtMostTenTimesASecondAndErasesItsLine) {
  StringSink err;
  err.columns = 80;
  ExperimentView view(err, plan(), std::nullopt);
  ASSERT_TRUE(view.active());
  const bench::Instant t0{};
  view.started(t0);
  view.phase(model::Phase::Baseline, 1, t0);
  for (int i = 0; i <= 100; ++i) {  // a poll every 10 ms for a second
    view.tick(t0 + i * 10ms);
  }
  EXPECT_EQ(frames(err.text()), 11u);  // at 0, 100, ..., 1000 ms
  EXPECT_TRUE(
      err.text().starts_with("\rTrial 1/2 · 0 passed · 0 failed · baseline · 0:00 elapsed"));
  view.erase();
  EXPECT_TRUE(err.text().ends_with("\x1b[K\r\x1b[K"));
  const std::size_t size = err.text().size();
  view.erase();  // nothing left to erase
  EXPECT_EQ(err.text().size(), size);
}

TEST(StatusLineView, NothingForAPipeAndNoWaitingForAStoppedTerminal) {
  StringSink pipe;
  ExperimentView quiet(pipe, plan(), std::nullopt);
  EXPECT_FALSE(quiet.active());
  quiet.started(bench::Instant{});
  quiet.tick(bench::Instant{} + 1s);
  quiet.erase();
  EXPECT_EQ(pipe.text(), "");

  StringSink stopped;
  stopped.columns = 80;
  stopped.ready = false;
  ExperimentView view(stopped, plan(), std::nullopt);
  view.started(bench::Instant{});
  view.tick(bench::Instant{} + 1s);
  view.erase();
  EXPECT_EQ(stopped.text(), "");
  stopped.ready = true;  // Ctrl-Q: drawing resumes at the next poll
  view.tick(bench::Instant{} + 1010ms);
  EXPECT_EQ(frames(stopped.text()), 1u);
}

TEST(StatusLineView, WhatWasSeenBelongsToItsTrial) {
  StringSink err;
  err.columns = 200;
  ExperimentView view(err, plan(), std::nullopt);
  const bench::Instant t0{};
  view.started(t0);
  view.phase(model::Phase::Recovery, 1, t0);
  view.event(model::EventKind::Associated);
  view.tick(t0 + 1s);
  EXPECT_NE(err.text().find("recovery window 1.0/10.0 s · Wi-Fi connected · 0:01 elapsed"),
            std::string::npos);
  view.phase(model::Phase::Baseline, 2, t0 + 2s);
  view.tick(t0 + 2s);
  EXPECT_TRUE(
      err.text().ends_with("\rTrial 2/2 · 0 passed · 0 failed · baseline · 0:02 elapsed · ~0:41 "
                           "left · Ctrl-C stops\x1b[K"));
}

model::Trial finished(std::uint16_t n, model::Outcome outcome, const char* reason) {
  model::Trial t = model::new_trial(n);
  t.outcome = outcome;
  t.reason = reason;
  return t;
}

// Each finished trial's summary line stays above the status line, which counts it.
TEST(StatusLineView, FinishedTrialsStayAboveTheStatusLineAndAreCounted) {
  StringSink err;
  err.columns = 200;
  model::Progress three = plan();
  three.total = 3;
  ExperimentView view(err, three, std::nullopt);
  const bench::Instant t0{};
  view.started(t0);
  view.phase(model::Phase::Recovery, 1, t0);
  view.tick(t0);
  view.recorded(finished(1, model::Outcome::Pass, "fresh_sample"));
  view.phase(model::Phase::Baseline, 2, t0 + 1s);
  view.tick(t0 + 1s);
  view.recorded(finished(2, model::Outcome::Fail, "fresh_sample_timeout"));
  view.phase(model::Phase::Baseline, 3, t0 + 2s);
  view.tick(t0 + 2s);
  const std::string& text = err.text();
  const auto first = text.find("\r\x1b[KTrial 01  Pass  fresh_sample\n");
  const auto second = text.find("\r\x1b[KTrial 02  Fail  fresh_sample_timeout\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, text.find("\rTrial 2/3 · 1 passed · 0 failed · baseline"));
  EXPECT_TRUE(
      text.ends_with("\rTrial 3/3 · 1 passed · 1 failed · baseline · 0:02 elapsed · "
                     "~0:41 left · Ctrl-C stops\x1b[K"))
      << text;

  // A check's cycles alike; nothing of it for a pipe.
  StringSink terminal;
  terminal.columns = 100;
  model::Progress cycles = plan();
  cycles.check = true;
  ExperimentView check(terminal, cycles, std::nullopt);
  check.started(t0);
  check.cycle_done(1, {1004, 1005, 15});
  EXPECT_EQ(terminal.text(), "Cycle 01 · AP offline 1004 ms · MQTT echo 15 ms\n");
  StringSink pipe;
  ExperimentView piped(pipe, three, std::nullopt);
  piped.recorded(finished(1, model::Outcome::Pass, "fresh_sample"));
  EXPECT_EQ(pipe.text(), "");
  // A failure while the boards were set up began no trial: the summary alone shows it.
  StringSink setup_err;
  setup_err.columns = 100;
  ExperimentView setup(setup_err, three, std::nullopt);
  setup.started(t0);
  setup.recorded(finished(1, model::Outcome::Inconclusive, "port_unavailable"));
  EXPECT_EQ(setup_err.text(), "");
}

// Narrowed from 100 to 40 columns, a terminal that rewraps shows the old 90-odd characters on
// three rows with the cursor on the last: the redraw goes up two rows and erases to the end of
// the screen; at an unchanged width it goes on redrawing in place.
TEST(StatusLineView, RedrawAfterTheTerminalNarrowedClearsEveryRowTheOldLineTakes) {
  StringSink err;
  err.columns = 100;
  model::Progress saving = plan();
  saving.saving = true;
  ExperimentView view(err, saving, std::nullopt);
  const bench::Instant t0{};
  view.started(t0);
  view.phase(model::Phase::Recovery, 1, t0);
  view.event(model::EventKind::Associated);
  view.tick(t0);
  const std::string wide = err.text();
  ASSERT_TRUE(wide.starts_with("\r") && wide.ends_with("\x1b[K"));
  std::size_t length = 0;
  for (char c : wide.substr(1, wide.size() - 4)) {
    length += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }
  ASSERT_GT(length, 80u);
  ASSERT_LE(length, 99u);

  err.columns = 40;
  view.tick(t0 + 100ms);
  const std::string narrowed = err.text().substr(wide.size());
  EXPECT_TRUE(narrowed.starts_with("\r\x1b[2A\x1b[JTrial 1/2 · ")) << narrowed;
  view.tick(t0 + 200ms);
  const std::string again = err.text().substr(wide.size() + narrowed.size());
  EXPECT_TRUE(again.starts_with("\rTrial 1/2 · ")) << again;

  // Erasing after a change of width goes up just as far: 39 characters take two rows of 20.
  err.columns = 20;
  view.erase();
  EXPECT_TRUE(err.text().ends_with("\x1b[K\r\x1b[1A\x1b[J")) << err.text();
}

TEST(StatusLineView, AfterTheSummaryWhereTheReportWentAndWhatCtrlCDid) {
  struct Row {
    const char* name;
    bool saving;
    bool restored;
    bool summary_here;
    const char* reason;
    std::string want;
  };
  const Row rows[] = {
      {"saved", true, false, true, "fresh_sample", "Saved r.json\n"},
      // Standard output went elsewhere (`| tee`): the line would land above the summary.
      {"saved elsewhere", true, false, false, "fresh_sample", ""},
      {"ctrl-c saved", true, true, true, "cancelled",
       "Saved r.json with the cancelled trial\nStopped by Ctrl-C: the access point was "
       "restored\n"},
      {"ctrl-c unsaved", false, true, true, "cancelled",
       "Stopped by Ctrl-C: the access point was restored; nothing was saved\n"},
      {"ctrl-c before any cut", false, false, true, "cancelled",
       "Stopped by Ctrl-C: nothing was saved\n"},
      {"ctrl-c saved before any cut", true, false, true, "cancelled",
       "Saved r.json with the cancelled trial\n"},
      {"bench failure", false, false, true, "serial_disconnected",
       "serial_disconnected: the target's port /dev/b went away; was the board unplugged or "
       "reset?\n"},
  };
  for (const Row& row : rows) {
    StringSink err;
    err.columns = 80;
    model::Progress p = plan();
    p.saving = row.saving;
    ExperimentView view(err, p, std::nullopt, {"/dev/a", "/dev/b"});
    view.started(bench::Instant{});
    if (row.restored) {
      view.sent(model::Board::Tester, "RESTORE", bench::Instant{});
    }
    view.failed(model::Board::Target, bench::BenchReason::SerialDisconnected, 0ns);
    const std::optional<std::string> save =
        row.saving ? std::optional<std::string>("r.json") : std::nullopt;
    EXPECT_EQ(view.after_summary(row.reason, save, row.summary_here, true, nullptr), row.want)
        << row.name;
    // With --json only where the report went.
    const std::string saved =
        row.summary_here && row.saving
            ? saved_line("r.json", std::string_view(row.reason) == "cancelled", false)
            : std::string();
    EXPECT_EQ(view.after_summary(row.reason, save, row.summary_here, false, nullptr), saved)
        << row.name;
  }
  StringSink pipe;
  ExperimentView quiet(pipe, plan(), std::nullopt);
  EXPECT_EQ(quiet.after_summary("cancelled", std::nullopt, false, true, nullptr), "");
}

// What a board sent that no poll took ends the transcript: whole lines as lines, the bytes after
// the last LF marked as never ended.
TEST(TranscriptView, BytesLeftUnreadEndTheTranscript) {
  testing::TempDir dir;
  const std::string path = (dir / "t.log").string();
  auto transcript = report::Transcript::create(path);
  ASSERT_TRUE(transcript.ok());
  StringSink pipe;
  ExperimentView view(pipe, plan(), std::move(transcript).value());
  const bench::Instant t0{};
  view.started(t0);
  view.received(model::Board::Tester, "CLOCK 1", t0 + 5ms);
  view.left_over(model::Board::Tester, "CLOCK 2\r\nCLO\x1b", t0 + 1500ms);
  EXPECT_EQ(view.finish_transcript(), std::nullopt);
  EXPECT_EQ(testing::read_file(path),
            "+0.005 tester < CLOCK 1\n"
            "+1.500 tester < CLOCK 2\n"
            "+1.500 tester <~ CLO\\u001b\n");
}

// The same file named two ways is still one file: refused before anything is left behind.
TEST(ExperimentFiles, SameFileNamedTwoWaysIsRefused) {
  testing::TempDir dir;
  std::filesystem::create_directory_symlink(dir.path(), dir / "again");
  const std::string save = (dir / "r.json").string();
  for (const std::string& log :
       {save, (dir / "." / "r.json").string(), (dir / "again" / "r.json").string()}) {
    auto files = create_experiment_files(save, log);
    ASSERT_FALSE(files.ok()) << log;
    EXPECT_EQ(files.error(), "Select two different files for --save and --log") << log;
    EXPECT_FALSE(std::filesystem::exists(save)) << log;
  }
  auto files = create_experiment_files(save, (dir / "r.log").string());
  EXPECT_TRUE(files.ok());
}

TEST(SavedLine, NamesThePathAndACancelledTrialOrCycle) {
  EXPECT_EQ(saved_line("run.json", false, false), "Saved run.json\n");
  EXPECT_EQ(saved_line("run.json", true, false), "Saved run.json with the cancelled trial\n");
  EXPECT_EQ(saved_line("c.json", true, true), "Saved c.json with the cancelled cycle\n");
}

}  // namespace
}  // namespace tavrik::commands
