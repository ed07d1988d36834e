#include "model/progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrik::model {
namespace {

using namespace std::chrono_literals;

Progress run_at(Phase phase, std::uint16_t number, std::chrono::nanoseconds phase_elapsed) {
  Progress p;
  p.number = number;
  p.total = 5;
  p.phase = phase;
  p.phase_elapsed = phase_elapsed;
  p.run_elapsed = 83s;
  p.outage_ms = 30000;
  p.deadline_ms = 10000;
  p.saving = true;
  return p;
}

std::size_t columns_of(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) {
    n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }
  return n;
}

TEST(StatusLine, ShowsEachPhaseWithItsTimes) {
  Progress recovery = run_at(Phase::Recovery, 2, 3250ms);
  recovery.last_seen = EventKind::Fresh;
  recovery.passed = 1;
  Progress check;
  check.check = true;
  check.number = 1;
  check.total = 3;
  check.phase = Phase::Cut;
  check.phase_elapsed = 800ms;
  check.run_elapsed = 2s;
  check.outage_ms = 1000;
  const struct {
    Progress progress;
    std::string want;
  } rows[] = {
      {run_at(Phase::Identifying, 0, 1s),
       "identifying boards · 1:23 elapsed · ~3:25 left · Ctrl-C stops and saves"},
      {run_at(Phase::Baseline, 1, 0s),
       "Trial 1/5 · 0 passed · 0 failed · baseline · 1:23 elapsed · ~3:25 left · Ctrl-C stops "
       "and saves"},
      {run_at(Phase::Cut, 2, 12340ms),
       "Trial 2/5 · 0 passed · 0 failed · AP cut 12.3/30.0 s · 1:23 elapsed · ~2:30 left · "
       "Ctrl-C stops and saves"},
      {run_at(Phase::Cut, 2, 31s),
       "Trial 2/5 · 0 passed · 0 failed · waiting for UP · 1:23 elapsed · ~2:13 left · Ctrl-C "
       "stops and saves"},
      {recovery,
       "Trial 2/5 · 1 passed · 0 failed · recovery window 3.2/10.0 s · Fresh reading · 1:23 "
       "elapsed · ~2:09 left · Ctrl-C stops and saves"},
      // A check has no tally (a cycle that fails ends it), and saves nothing here.
      {check, "Cycle 1/3 · AP cut 0.8/1.0 s · 0:02 elapsed · ~0:05 left · Ctrl-C stops"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(status_line(row.progress, 200), row.want);
  }
}

// The words of the summary, and the Ctrl-C hint true to whether anything is being saved.
TEST(StatusLine, SaysWhatTheSummarySaysAndWhatCtrlCDoes) {
  const std::pair<EventKind, const char*> rows[] = {
      {EventKind::Associated, "Wi-Fi connected"},
      {EventKind::Fresh, "Fresh reading"},
      {EventKind::Stale, "Ignored queued or duplicate reading"},
      {EventKind::Reboot, "Target restarted"}};
  for (const auto& [kind, words] : rows) {
    Progress p = run_at(Phase::Recovery, 1, 0s);
    p.last_seen = kind;
    EXPECT_NE(status_line(p, 200).find(std::string(" · ") + words + " · "), std::string::npos)
        << words;
  }
  Progress unsaved = run_at(Phase::Baseline, 3, 0s);
  unsaved.saving = false;
  unsaved.passed = 1;
  unsaved.failed = 1;
  EXPECT_EQ(status_line(unsaved, 200),
            "Trial 3/5 · 1 passed · 1 failed · baseline · 1:23 elapsed · ~2:03 left · Ctrl-C "
            "stops");
}

// Narrower terminals lose the estimate first, then what was seen, the elapsed time, the hint and
// the tally; the line never reaches the last column.
TEST(StatusLine, FitsTheTerminalByLeavingOutTheLeastNeeded) {
  Progress p = run_at(Phase::Recovery, 2, 3250ms);
  p.last_seen = EventKind::Associated;
  p.passed = 1;
  const struct {
    std::uint16_t columns;
    std::string want;
  } rows[] = {
      {140,
       "Trial 2/5 · 1 passed · 0 failed · recovery window 3.2/10.0 s · Wi-Fi connected · 1:23 "
       "elapsed · ~2:09 left · Ctrl-C stops and saves"},
      {120,
       "Trial 2/5 · 1 passed · 0 failed · recovery window 3.2/10.0 s · Wi-Fi connected · 1:23 "
       "elapsed · Ctrl-C stops and saves"},
      {105,
       "Trial 2/5 · 1 passed · 0 failed · recovery window 3.2/10.0 s · 1:23 elapsed · Ctrl-C "
       "stops and saves"},
      {90, "Trial 2/5 · 1 passed · 0 failed · recovery window 3.2/10.0 s · Ctrl-C stops and saves"},
      {70, "Trial 2/5 · 1 passed · 0 failed · recovery window 3.2/10.0 s"},
      {50, "Trial 2/5 · recovery window 3.2/10.0 s"},
      {20, "Trial 2/5 · recover"},
      {1, ""},
  };
  for (const auto& row : rows) {
    const std::string line = status_line(p, row.columns);
    EXPECT_EQ(line, row.want) << row.columns;
    EXPECT_LT(columns_of(line), row.columns);
  }
}

TEST(StatusLine, LongRunsCountHours) {
  Progress p = run_at(Phase::Baseline, 1, 0s);
  p.total = 100;
  p.run_elapsed = 3723s;
  EXPECT_EQ(status_line(p, 200),
            "Trial 1/100 · 0 passed · 0 failed · baseline · 1:02:03 elapsed · ~1:08:20 left · "
            "Ctrl-C stops and saves");
}

TEST(EstimatedRemaining, FollowsThePhaseOfTheCurrentTrial) {
  // 41 s a trial: a second of baseline, the outage and the deadline.
  EXPECT_EQ(estimated_remaining(run_at(Phase::Identifying, 0, 0s)), 5 * 41s);
  EXPECT_EQ(estimated_remaining(run_at(Phase::Baseline, 5, 0s)), 41s);
  EXPECT_EQ(estimated_remaining(run_at(Phase::Cut, 5, 10s)), 30s);
  EXPECT_EQ(estimated_remaining(run_at(Phase::Cut, 5, 50s)), 10s);
  EXPECT_EQ(estimated_remaining(run_at(Phase::Recovery, 5, 4s)), 6s);
  EXPECT_EQ(estimated_remaining(run_at(Phase::Recovery, 5, 12s)), 0s);
}

// A run of a soak shows the soak: its run, the tally so far, the soak's time and what is left
// of it, and keeps those longest.
TEST(StatusLine, ARunOfASoakShowsTheSoak) {
  Progress p = run_at(Phase::Recovery, 2, 3250ms);
  p.last_seen = EventKind::Fresh;
  SoakProgress soak;
  soak.run = 3;
  soak.runs = 10;
  soak.elapsed_before = 410s;
  soak.trials = 12;
  soak.passed = 11;
  soak.failed = 1;
  p.soak = soak;
  // This run: 2:09.75 left; seven runs to come of 5 x 41 s.
  EXPECT_EQ(estimated_remaining(p), 129750ms + 7 * 205s);
  EXPECT_EQ(status_line(p, 200),
            "Run 3/10 · Trial 2/5 · recovery window 3.2/10.0 s · 12 trials · pass rate 91.66 % · "
            "Fresh reading · 8:13 elapsed · ~26:04 left · Ctrl-C stops and saves");
  EXPECT_EQ(status_line(p, 110),
            "Run 3/10 · Trial 2/5 · recovery window 3.2/10.0 s · 12 trials · pass rate 91.66 % · "
            "~26:04 left");
  // --for: what is left of it, unless the run in progress ends later.
  soak.runs.reset();
  soak.time_left = 3600s;
  p.soak = soak;
  EXPECT_EQ(estimated_remaining(p), 3600s - 83s);
  soak.time_left = 100s;
  p.soak = soak;
  EXPECT_EQ(estimated_remaining(p), 129750ms);
  // Before anything was judged there is no rate.
  soak.trials = 1;
  soak.passed = soak.failed = 0;
  p.soak = soak;
  EXPECT_TRUE(status_line(p, 200).starts_with(
      "Run 3 · Trial 2/5 · recovery window 3.2/10.0 s · 1 trial · Fresh reading"));
}

}  // namespace
}  // namespace tavrik::model
