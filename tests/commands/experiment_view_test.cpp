#include "commands/experiment_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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
  EXPECT_TRUE(err.text().starts_with("\rTrial 1/2 · baseline · 0:00 elapsed"));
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
      err.text().ends_with("\rTrial 2/2 · baseline · 0:02 elapsed · ~0:41 left · Ctrl-C "
                           "stops and saves\x1b[K"));
}

TEST(SavedLine, NamesThePathAndACancelledTrialOrCycle) {
  EXPECT_EQ(saved_line("run.json", false, false), "Saved run.json\n");
  EXPECT_EQ(saved_line("run.json", true, false), "Saved run.json with the cancelled trial\n");
  EXPECT_EQ(saved_line("c.json", true, true), "Saved c.json with the cancelled cycle\n");
}

}  // namespace
}  // namespace tavrik::commands
