#include "model/evaluate.hpp"

#include <gtest/gtest.h>

namespace tavrik::model {
namespace {

using E = EventKind;
constexpr auto ABSENT = std::nullopt;

Case example_case() {
  return Case{1, "wifi-recovery", 30000, 10000, 1, "local-mqtt", "sample-token-v1"};
}

struct Row {
  const char* what;
  std::vector<Event> events;
  std::optional<std::uint32_t> observed_outage_ms = 30000;
  std::optional<std::uint32_t> ack_ms = 8;
  std::uint32_t deadline_ms = 10000;
  // Expected
  Outcome outcome;
  std::string_view reason;
  std::optional<std::uint32_t> first_fresh;
};

const std::vector<Event> FIXED = {{1420, E::Associated}, {1910, E::Stale}, {3200, E::Fresh},
                                  {5200, E::Fresh},      {7200, E::Fresh}, {9200, E::Fresh}};
const std::vector<Event> ONE_FRESH = {{3200, E::Fresh}};
const std::vector<Event> REBOOT = {{780, E::Reboot}, {2410, E::Associated}};

const std::vector<Row> ROWS = {
    {"stale trace",
     {{1420, E::Associated}, {1910, E::Stale}},
     30000,
     8,
     10000,
     Outcome::Fail,
     REASON_FRESH_SAMPLE_TIMEOUT,
     ABSENT},
    {"fixed trace", FIXED, 30000, 8, 10000, Outcome::Pass, REASON_FRESH_SAMPLE, 3200},
    {"reboot trace", REBOOT, 30000, 8, 10000, Outcome::Fail, REASON_TARGET_REBOOT, ABSENT},
    {"fresh exactly at the deadline",
     {{10000, E::Fresh}},
     30000,
     8,
     10000,
     Outcome::Pass,
     REASON_FRESH_SAMPLE,
     10000},
    {"fresh one past the deadline", ONE_FRESH, 30000, 8, 3199, Outcome::Fail,
     REASON_FRESH_SAMPLE_TIMEOUT, 3200},
    {"no events", {}, 30000, 8, 10000, Outcome::Fail, REASON_FRESH_SAMPLE_TIMEOUT, ABSENT},
    {"first fresh in list order, not the earliest",
     {{5000, E::Fresh}, {100, E::Fresh}},
     30000,
     8,
     4000,
     Outcome::Fail,
     REASON_FRESH_SAMPLE_TIMEOUT,
     5000},
    // Outage timing: inclusive bounds, no tolerance below the request.
    {"outage at the request", ONE_FRESH, 30000, 8, 10000, Outcome::Pass, REASON_FRESH_SAMPLE, 3200},
    {"outage at the upper bound", ONE_FRESH, 32000, 8, 10000, Outcome::Pass, REASON_FRESH_SAMPLE,
     3200},
    {"outage 1 ms short", ONE_FRESH, 29999, 8, 10000, Outcome::Inconclusive, REASON_OUTAGE_TIMING,
     3200},
    {"outage 1 ms long", ONE_FRESH, 32001, 8, 10000, Outcome::Inconclusive, REASON_OUTAGE_TIMING,
     3200},
    {"outage absent", ONE_FRESH, ABSENT, 8, 10000, Outcome::Inconclusive, REASON_OUTAGE_TIMING,
     3200},
    {"outage at the 32-bit limit", ONE_FRESH, 4294967295u, 8, 10000, Outcome::Inconclusive,
     REASON_OUTAGE_TIMING, 3200},
    // Marker confirmation.
    {"ack at the limit", ONE_FRESH, 30000, 500, 10000, Outcome::Pass, REASON_FRESH_SAMPLE, 3200},
    {"ack 1 ms late", ONE_FRESH, 30000, 501, 10000, Outcome::Inconclusive,
     REASON_MARKER_NOT_CONFIRMED, 3200},
    {"ack absent", ONE_FRESH, 30000, ABSENT, 10000, Outcome::Inconclusive,
     REASON_MARKER_NOT_CONFIRMED, 3200},
    // Precedence.
    {"reboot beats a missing ack", REBOOT, 30000, ABSENT, 10000, Outcome::Fail,
     REASON_TARGET_REBOOT, ABSENT},
    {"outage timing beats a reboot", REBOOT, ABSENT, 8, 10000, Outcome::Inconclusive,
     REASON_OUTAGE_TIMING, ABSENT},
    {"reboot after a fresh reading",
     {{3200, E::Fresh}, {4000, E::Reboot}},
     30000,
     8,
     10000,
     Outcome::Fail,
     REASON_TARGET_REBOOT,
     3200},
    {"missing ack beats a fresh reading", FIXED, 30000, ABSENT, 10000, Outcome::Inconclusive,
     REASON_MARKER_NOT_CONFIRMED, 3200},
};

Case case_of(const Row& row) {
  Case c = example_case();
  c.deadline_ms = row.deadline_ms;
  return c;
}

Trial evidence_of(const Row& row) {
  Trial t = new_trial(4);
  t.events = row.events;
  t.observed_outage_ms = row.observed_outage_ms;
  t.ack_ms = row.ack_ms;
  return t;
}

TEST(EvaluateTrial, VerdictTable) {
  for (const Row& row : ROWS) {
    Trial t = evidence_of(row);
    evaluate_trial(t, case_of(row));
    EXPECT_EQ(t.outcome, row.outcome) << row.what;
    EXPECT_EQ(t.reason, row.reason) << row.what;
    EXPECT_EQ(t.first_fresh_sample_ms, row.first_fresh) << row.what;
    // Evidence and the trial number are left alone.
    EXPECT_EQ(t.trial, 4) << row.what;
    EXPECT_EQ(t.events, row.events) << row.what;
    EXPECT_EQ(t.observed_outage_ms, row.observed_outage_ms) << row.what;
    EXPECT_EQ(t.ack_ms, row.ack_ms) << row.what;
  }
}

TEST(EvaluateTrial, EvaluatingAgainChangesNothing) {
  for (const Row& row : ROWS) {
    Trial t = evidence_of(row);
    evaluate_trial(t, case_of(row));
    const Trial once = t;
    evaluate_trial(t, case_of(row));
    EXPECT_EQ(t, once) << row.what;
  }
}

TEST(EvaluateTrial, StaleFirstFreshTimeIsReplaced) {
  Trial t = new_trial(1);
  t.observed_outage_ms = 30000;
  t.ack_ms = 8;
  t.first_fresh_sample_ms = 1;  // left over from earlier evidence
  evaluate_trial(t, example_case());
  EXPECT_EQ(t.first_fresh_sample_ms, std::nullopt);
  EXPECT_EQ(t.reason, REASON_FRESH_SAMPLE_TIMEOUT);
}

// A saved case is only range-checked on loading; a huge outage_ms must not wrap the upper bound.
TEST(EvaluateTrial, UpperOutageBoundDoesNotWrap) {
  Case c = example_case();
  c.outage_ms = 4294967295u;
  Trial t = new_trial(1);
  t.observed_outage_ms = 4294967295u;
  t.ack_ms = 8;
  t.events = {{3200, E::Fresh}};
  evaluate_trial(t, c);
  EXPECT_EQ(t.reason, REASON_FRESH_SAMPLE);
  t.observed_outage_ms = 5;
  evaluate_trial(t, c);
  EXPECT_EQ(t.reason, REASON_OUTAGE_TIMING);
}

}  // namespace
}  // namespace tavrik::model
