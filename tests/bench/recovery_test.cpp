#include "bench/recovery.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/progress.hpp"
#include "bench/protocol.hpp"
#include "support/fake_bench.hpp"

namespace tavrik::bench {
namespace {

using namespace std::chrono_literals;
using model::Event;
using model::EventKind;
using model::Outcome;
using testing::FakeHost;
using testing::FakeLocator;
using testing::FakePort;

constexpr const char* TESTER_BOOT = "00112233aabbccdd";
constexpr const char* TARGET_BOOT = "8899aabbccddeeff";
constexpr const char* OTHER_BOOT = "0123456789abcdef";
constexpr std::uint32_t MARKER = 2864434397u;
constexpr const char* MARK_OUTAGE = "MARK 2864434397";
constexpr const char* JOIN = "JOIN 00112233aabbccdd";

using Lines = std::vector<std::string>;
// A line the tester sends, `after` the target received the outage marker.
struct Scripted {
  std::chrono::milliseconds after;
  std::string line;
};

model::Case bench_case(std::uint16_t trials = 1) {
  model::Case c;
  c.version = 1;
  c.experiment = "wifi-recovery";
  c.outage_ms = 2000;
  c.deadline_ms = 3000;
  c.trials = trials;
  c.receiver = "local-mqtt";
  c.freshness = "sample-token-v1";
  return c;
}

std::string rx(std::uint32_t at, const std::string& boot, const std::string& seq,
               const std::string& marker) {
  return "RX " + std::to_string(at) + " " + boot + " " + seq + " " + marker;
}

// A fresh bench of two identified boards, for tables whose rows must not share a host.
struct Boards {
  explicit Boards(const std::string& tester_name = "tester",
                  const std::string& target_name = "target-c3") {
    tester.repeat("TV1 " + tester_name + " " + TESTER_BOOT, 1s);
    target.repeat("TV1 " + target_name + " " + TARGET_BOOT, 1s);
  }
  FakeHost host;
  FakePort& tester = host.add_port("/dev/tester");
  FakePort& target = host.add_port("/dev/target");
};

// The least a target needs to pass one trial: it confirms both markers, the tester reports two
// baseline readings and, once the outage marker is out, one fresh reading and the closing CLOCK
// (or, given `after_outage`, whatever that does instead).
void answer_marks(FakePort& tester, FakePort& target, std::function<void()> after_outage = {}) {
  target.on_line = [&tester, &target,
                    after_outage = std::move(after_outage)](const std::string& line) {
    if (line == "MARK 1") {
      target.feed("ACK 1\n");
      tester.feed_after(100ms, rx(1, TARGET_BOOT, "1", "1") + "\n");
      tester.feed_after(200ms, rx(2, TARGET_BOOT, "2", "1") + "\n");
    } else if (line == MARK_OUTAGE) {
      target.feed("ACK 2864434397\n");
      if (after_outage) {
        after_outage();
        return;
      }
      tester.feed_after(100ms, rx(100, TARGET_BOOT, "3", std::to_string(MARKER)) + "\n");
      tester.feed_after(200ms, "CLOCK 3001\n");
    }
  };
}

// Two boards running a scripted tester firmware: identities every second, "ACK" for every
// "MARK", a two-sample baseline, "DOWN" and "UP" after "CUT", then `recovery` after the outage
// marker reached the target. "{seq}" in a recovery line becomes the target's next sequence
// number, so a scripted fresh reading stays fresh in every trial.
class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cancel_requested = false;
    tester.repeat(std::string("TV1 tester ") + TESTER_BOOT, 1s);
    target.repeat(target_identity(), 1s);
    target.on_line = [this](const std::string& line) { target_heard(line); };
    tester.on_line = [this](const std::string& line) { tester_heard(line); };
  }
  void TearDown() override { cancel_requested = false; }

  std::string target_identity(const std::string& name = "target-c3",
                              const std::string& boot = TARGET_BOOT) {
    return "TV1 " + name + " " + boot;
  }

  void target_heard(const std::string& line) {
    if (!line.starts_with("MARK ")) {
      return;
    }
    const std::uint32_t m = static_cast<std::uint32_t>(std::stoul(line.substr(5)));
    if (m < OUTAGE_MARKER_MIN) {
      if (ack_trial) {
        target.feed_after(5ms, "ACK " + std::to_string(m) + "\n");
      }
      for (std::size_t i = 0; i < baseline_samples; ++i) {
        tester.feed_after(std::chrono::milliseconds{300 + 500 * i},
                          rx(500, TARGET_BOOT, std::to_string(++seq), std::to_string(m)) + "\n");
      }
      return;
    }
    if (write_delay > 0ms) {
      host.advance(write_delay);
    }
    if (ack_outage) {
      target.feed_after(ack_delay, "ACK " + std::to_string(m) + "\n");
    }
    for (const Scripted& s : recovery) {
      std::string text = s.line;
      if (auto at = text.find("{seq}"); at != std::string::npos) {
        text.replace(at, 5, std::to_string(++seq));
      }
      tester.feed_after(s.after, text + "\n");
    }
  }

  void tester_heard(const std::string& line) {
    if (line.starts_with("CUT ")) {
      const auto outage = std::chrono::milliseconds{std::stoul(line.substr(4))};
      for (const std::string& l : cut_reply) {
        tester.feed_after(l == "DOWN" ? 10ms : outage + 12ms, l + "\n");
      }
    }
  }

  model::Report run(const model::Case& c = bench_case()) {
    return run_recovery(host, c, std::nullopt, "/dev/tester", "/dev/target");
  }

  FakeHost host;
  FakePort& tester = host.add_port("/dev/tester");
  FakePort& target = host.add_port("/dev/target");
  bool ack_trial = true;
  bool ack_outage = true;
  std::chrono::milliseconds ack_delay = 0ms;
  std::chrono::milliseconds write_delay = 0ms;
  std::size_t baseline_samples = 2;
  std::uint32_t seq = 40;
  Lines cut_reply = {"DOWN", "UP 2012 2864434397"};
  bench::Instant start_of_recovery{};
  std::vector<Scripted> recovery = {
      {400ms, "AP 400"},
      {900ms, "RX 900 8899aabbccddeeff {seq} 2864434397"},
      {3001ms, "CLOCK 3001"},
  };
};

TEST_F(RecoveryTest, PassingTrialRecordsItsEvidence) {
  const model::Report r = run();
  EXPECT_EQ(r.origin, "hardware");
  EXPECT_EQ(r.target, "target-c3");
  EXPECT_FALSE(r.previous_target.has_value());
  EXPECT_EQ(r.outcome, Outcome::Pass);
  EXPECT_EQ(r.passed, 1);
  EXPECT_EQ(r.unrun, 0);
  ASSERT_EQ(r.trials.size(), 1u);
  const model::Trial& t = r.trials[0];
  EXPECT_EQ(t.trial, 1);
  EXPECT_EQ(t.reason, "fresh_sample");
  EXPECT_EQ(t.observed_outage_ms, 2012u);
  EXPECT_EQ(t.ack_ms, 0u);
  EXPECT_EQ(t.first_fresh_sample_ms, 900u);
  EXPECT_EQ(t.events, (std::vector<Event>{{400, EventKind::Associated}, {900, EventKind::Fresh}}));
  EXPECT_EQ(target.written_lines(), (Lines{JOIN, "MARK 1", MARK_OUTAGE}));
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000"}));
  EXPECT_EQ(host.opened, (Lines{"/dev/tester", "/dev/target"}));
  EXPECT_FALSE(tester.is_open());
  EXPECT_FALSE(target.is_open());
  // Every read waited for data or for the 10 ms time-out: no read asked for more than 256 bytes.
  EXPECT_EQ(tester.oversized_reads() + target.oversized_reads(), 0u);
}

TEST_F(RecoveryTest, AckIsTimedFromTheMomentUpWasTaken) {
  // Sending the marker takes 50 ms; the confirmation then comes at once, and once more later
  // (only the first counts).
  write_delay = 50ms;
  target.on_line = [this](const std::string& line) {
    target_heard(line);
    if (line == MARK_OUTAGE) {
      target.feed_after(300ms, "ACK 2864434397\n");
    }
  };
  EXPECT_EQ(run().trials[0].ack_ms, 50u);
}

// Whatever an observer does with a line (a transcript written out to a slow disk) happens after
// the line was taken: the confirmation's time is the instant its line came off the buffer.
TEST_F(RecoveryTest, ASlowObserverDoesNotMoveTheTimeOfALine) {
  struct SlowObserver : bench::ProgressObserver {
    explicit SlowObserver(FakeHost& h) : host(h) {}
    void received(model::Board, std::string_view frame, bench::Instant) override {
      if (frame == "ACK 2864434397") {
        host.advance(40ms);
      }
    }
    FakeHost& host;
  } slow{host};
  const model::Report r =
      run_recovery(host, bench_case(), std::nullopt, "/dev/tester", "/dev/target", &slow);
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
  EXPECT_EQ(r.trials[0].ack_ms, 0u);
}

// A chatty board must not starve the other: 1000 lines a second on one board while the other is
// silent are taken as they arrive, so the heartbeat behind them holds and every time is read
// when its line comes in.
TEST_F(RecoveryTest, ChattyTesterDoesNotDelayTheOutageMarker) {
  bench::Instant up_due{};
  bench::Instant marked{};
  tester.on_line = [this, &up_due](const std::string& line) {
    if (line.starts_with("CUT ")) {
      tester.feed_after(10ms, "DOWN\n");
      for (int i = 0; i < 2000; ++i) {
        tester.feed_after(11ms + i * 1ms, "NOISE " + std::to_string(i) + "\n");
      }
      up_due = host.now() + 2012ms;
      tester.feed_at(up_due, "UP 2012 2864434397\n");
    }
  };
  target.on_line = [this, &marked](const std::string& line) {
    if (line == MARK_OUTAGE) {
      marked = host.now();
    }
    target_heard(line);
  };
  const model::Report r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
  EXPECT_GE(marked, up_due);
  EXPECT_LE(marked - up_due, 1ms);
}

TEST_F(RecoveryTest, ChattyTargetDoesNotDelayTheTesterOrTheConfirmation) {
  ack_delay = 5ms;
  bench::Instant up_taken{};
  tester.on_line = [this](const std::string& line) {
    tester_heard(line);
    if (line.starts_with("CUT ")) {
      for (int i = 0; i < 3000; ++i) {
        target.feed_after(i * 1ms, "CHATTER " + std::to_string(i) + "\n");
      }
    }
  };
  target.on_line = [this, &up_taken](const std::string& line) {
    if (line == MARK_OUTAGE) {
      up_taken = host.now();
    }
    target_heard(line);
  };
  const bench::Instant start = host.now();
  const model::Report r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
  EXPECT_EQ(r.trials[0].ack_ms, 5u);
  EXPECT_GT(up_taken, start);
}

TEST_F(RecoveryTest, InconclusiveTrialEndsTheRunWithoutRestore) {
  ack_delay = 700ms;
  const model::Report r = run(bench_case(3));
  ASSERT_EQ(r.trials.size(), 1u);
  const model::Trial& t = r.trials[0];
  ASSERT_TRUE(t.ack_ms.has_value());
  EXPECT_GE(*t.ack_ms, 700u);
  EXPECT_LE(*t.ack_ms, 710u);
  EXPECT_EQ(t.reason, "marker_not_confirmed");
  EXPECT_EQ(r.invalid, 1);
  EXPECT_EQ(r.unrun, 2);
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000"}));
}

TEST_F(RecoveryTest, FailedTrialsDoNotStopTheRun) {
  recovery = {{400ms, "AP 400"},
              {900ms, "RX 900 8899aabbccddeeff {seq} 1"},  // the old marker: stale
              {3001ms, "CLOCK 3001"}};
  const model::Report r = run(bench_case(2));
  EXPECT_EQ(r.outcome, Outcome::Fail);
  EXPECT_EQ(r.failed, 2);
  EXPECT_EQ(r.unrun, 0);
  ASSERT_EQ(r.trials.size(), 2u);
  for (const model::Trial& t : r.trials) {
    EXPECT_EQ(t.reason, "fresh_sample_timeout");
    EXPECT_EQ(t.events,
              (std::vector<Event>{{400, EventKind::Associated}, {900, EventKind::Stale}}));
  }
  EXPECT_EQ(r.trials[1].trial, 2);
  EXPECT_EQ(target.written_lines(), (Lines{JOIN, "MARK 1", MARK_OUTAGE, "MARK 2", MARK_OUTAGE}));
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000", "CUT 2000"}));
}

TEST_F(RecoveryTest, ReadingFromAnotherBootIsAReboot) {
  // The other boot's marker field is not even read.
  recovery = {{780ms, rx(780, OTHER_BOOT, "1", "x")},
              {900ms, "RX 900 8899aabbccddeeff {seq} 2864434397"},
              {3001ms, "CLOCK 3001"}};
  const model::Report r = run(bench_case(2));
  EXPECT_EQ(r.outcome, Outcome::Fail);
  ASSERT_EQ(r.trials.size(), 2u);
  EXPECT_EQ(r.trials[0].reason, "target_reboot");
  EXPECT_EQ(r.trials[0].events,
            (std::vector<Event>{{780, EventKind::Reboot}, {900, EventKind::Fresh}}));
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000", "CUT 2000"}));
}

TEST_F(RecoveryTest, TargetIdentityChangeFailsTheTrialAndRestores) {
  recovery = {{400ms, "AP 400"}};
  // The new identity arrives on the target's own port.
  target.on_line = [this](const std::string& line) {
    target_heard(line);
    if (line == MARK_OUTAGE) {
      target.feed_after(1500ms, target_identity("target-c3", OTHER_BOOT) + "\n");
    }
  };
  const model::Report r = run(bench_case(2));
  ASSERT_EQ(r.trials.size(), 1u);
  const model::Trial& t = r.trials[0];
  EXPECT_EQ(t.outcome, Outcome::Fail);
  EXPECT_EQ(t.reason, "target_reboot");
  EXPECT_EQ(t.events, (std::vector<Event>{{400, EventKind::Associated}}));
  EXPECT_EQ(t.observed_outage_ms, 2012u);
  EXPECT_FALSE(t.first_fresh_sample_ms.has_value());
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.unrun, 1);
  EXPECT_EQ(r.outcome, Outcome::Inconclusive);
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000", "RESTORE"}));
}

struct RolesCase {
  const char* tester_name;
  const char* target_name;
  const char* reason;  // of trial 1
};

TEST_F(RecoveryTest, BoardRoles) {
  const RolesCase cases[] = {
      {"target-c3", "tester", "wrong_board_roles"},  // boards on each other's ports
      {"tester", "target-", "wrong_board_roles"},   {"tester", "targetx", "wrong_board_roles"},
      {"Tester", "target-x", "wrong_board_roles"},  {"tester", "tester", "wrong_board_roles"},
      {"tester", "target-x", "fresh_sample"},
  };
  for (const RolesCase& rc : cases) {
    SCOPED_TRACE(std::string(rc.tester_name) + " / " + rc.target_name);
    Boards b(rc.tester_name, rc.target_name);
    FakeHost& h = b.host;
    FakePort& t = b.tester;
    FakePort& g = b.target;
    answer_marks(t, g);
    t.on_line = [&](const std::string& line) {
      if (line == "CUT 2000") {
        t.feed("DOWN\n");
        t.feed_after(2000ms, "UP 2000 2864434397\n");
      }
    };
    const model::Report r =
        run_recovery(h, bench_case(), std::nullopt, "/dev/tester", "/dev/target");
    ASSERT_EQ(r.trials.size(), 1u);
    EXPECT_EQ(r.trials[0].reason, rc.reason);
    if (std::string(rc.reason) == "wrong_board_roles") {
      EXPECT_EQ(r.target, "unknown");
      EXPECT_EQ(r.trials[0].outcome, Outcome::Inconclusive);
      EXPECT_TRUE(r.trials[0].events.empty());
      EXPECT_TRUE(t.written_lines().empty());
      EXPECT_TRUE(g.written_lines().empty());
    } else {
      EXPECT_EQ(r.target, rc.target_name);
    }
    EXPECT_FALSE(t.is_open());
    EXPECT_FALSE(g.is_open());
  }
}

TEST_F(RecoveryTest, SilentBoardEndsIdentificationAfterFourSeconds) {
  target.stop_repeating();
  const bench::Instant start = host.now();
  const model::Report r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "missing_tavrik_firmware");
  EXPECT_EQ(r.target, "unknown");
  EXPECT_GE(host.now() - start, 4s);
  EXPECT_LE(host.now() - start, 4s + 30ms);
  EXPECT_TRUE(target.written_lines().empty());
  EXPECT_TRUE(tester.written_lines().empty());
}

// Opening the target takes a second.
class SlowOpeningHost : public FakeHost {
 public:
  Result<std::unique_ptr<SerialPort>> open_port(const std::string& path) override {
    if (path == "/dev/target") {
      advance(1s);
    }
    return FakeHost::open_port(path);
  }
};

TEST_F(RecoveryTest, SilentTesterLosesItsHeartbeatBeforeTheIdentificationDeadline) {
  // The tester's heartbeat counts from its own opening, the identification deadline from the
  // moment both ports are open.
  SlowOpeningHost h;
  FakePort& t = h.add_port("/dev/tester");
  FakePort& g = h.add_port("/dev/target");
  g.repeat(target_identity(), 1s);
  const bench::Instant start = h.now();
  const model::Report r = run_recovery(h, bench_case(), std::nullopt, "/dev/tester", "/dev/target");
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "heartbeat_lost");
  EXPECT_GT(h.now() - start, 4s);
  EXPECT_LE(h.now() - start, 4s + 30ms);
  EXPECT_TRUE(t.written_lines().empty());
  EXPECT_TRUE(g.written_lines().empty());
}

// What a watcher hears of the boards, for telling a person which board failed and how.
struct Heard : bench::ProgressObserver {
  void identified(model::Board board, std::string_view name, std::string_view boot) override {
    lines.push_back(std::string(model::board_name(board)) + " is " + std::string(name) + " " +
                    std::string(boot));
  }
  void failed(model::Board board, BenchReason reason, std::chrono::nanoseconds silent) override {
    lines.push_back(
        std::string(model::board_name(board)) + " failed " + std::string(reason_code(reason)) +
        " unheard for " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(silent).count()) +
        " ms");
  }
  void recorded(const model::Trial& trial) override {
    lines.push_back("trial " + std::to_string(trial.trial) + " " + trial.reason);
  }
  void left_over(model::Board board, std::string_view bytes, bench::Instant) override {
    lines.push_back(std::string(model::board_name(board)) + " left " + std::string(bytes));
  }
  Lines lines;
};

TEST_F(RecoveryTest, WatcherHearsIdentitiesFailuresTrialsAndWhatWasLeftUnread) {
  // The target stops mid-line after confirming the outage marker, then its port goes away;
  // RESTORE still reaches the tester.
  bench::Instant gone{bench::Instant::max()};
  target.on_line = [this, &gone](const std::string& line) {
    target_heard(line);
    if (line == MARK_OUTAGE) {
      target.feed("ACK 2864434397\nhalf a li");
      gone = host.now() + 50ms;
    }
  };
  target.on_read = [this, &gone] { target.hang_up = host.now() >= gone; };
  Heard heard;
  const model::Report r =
      run_recovery(host, bench_case(2), std::nullopt, "/dev/tester", "/dev/target", &heard);
  ASSERT_EQ(r.trials.size(), 1u);
  ASSERT_EQ(heard.lines.size(), 5u);
  EXPECT_EQ(heard.lines[0], "tester is tester 00112233aabbccdd");
  EXPECT_EQ(heard.lines[1], "target is target-c3 8899aabbccddeeff");
  EXPECT_TRUE(heard.lines[2].starts_with("target failed serial_disconnected unheard for "));
  EXPECT_EQ(heard.lines[3], "trial 1 serial_disconnected");
  EXPECT_EQ(heard.lines[4], "target left half a li");
  EXPECT_EQ(tester.written_lines().back(), "RESTORE");

  // A board that never speaks: its failure says how long it was silent, counted from its
  // opening; then the setup failure is recorded as trial 1.
  SlowOpeningHost slow;
  slow.add_port("/dev/tester");
  slow.add_port("/dev/target").repeat(target_identity(), 1s);
  Heard quiet;
  run_recovery(slow, bench_case(), std::nullopt, "/dev/tester", "/dev/target", &quiet);
  ASSERT_EQ(quiet.lines.size(), 3u);
  EXPECT_EQ(quiet.lines[0], "target is target-c3 8899aabbccddeeff");
  EXPECT_TRUE(quiet.lines[1].starts_with("tester failed heartbeat_lost unheard for 40"))
      << quiet.lines[1];
  EXPECT_EQ(quiet.lines[2], "trial 1 heartbeat_lost");

  // A port that does not open is told of too, before any watching starts.
  Boards closed;
  closed.host.fail_open("/dev/target", "Permission denied");
  Heard refused;
  ::testing::internal::CaptureStderr();
  run_recovery(closed.host, bench_case(), std::nullopt, "/dev/tester", "/dev/target", &refused);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.lines,
            (Lines{"target failed port_unavailable unheard for 0 ms", "trial 1 port_unavailable"}));
}

TEST_F(RecoveryTest, BaselineTimesOutAfter25Seconds) {
  struct BaselineCase {
    const char* name;
    bool ack;
    std::size_t samples;
  };
  for (const BaselineCase bc :
       {BaselineCase{"no ack", false, 2}, BaselineCase{"one sample", true, 1}}) {
    SCOPED_TRACE(bc.name);
    Boards b;
    FakeHost& h = b.host;
    FakePort& t = b.tester;
    FakePort& g = b.target;
    bench::Instant marked{};
    g.on_line = [&](const std::string& line) {
      if (line == "MARK 1") {
        marked = h.now();
        if (bc.ack) {
          g.feed("ACK 1\n");
        }
        for (std::size_t i = 0; i < bc.samples; ++i) {
          t.feed_after(std::chrono::milliseconds{100 * (i + 1)},
                       rx(1, TARGET_BOOT, std::to_string(i + 1), "1") + "\n");
        }
      }
    };
    const model::Report r =
        run_recovery(h, bench_case(), std::nullopt, "/dev/tester", "/dev/target");
    ASSERT_EQ(r.trials.size(), 1u);
    EXPECT_EQ(r.trials[0].reason, "baseline_timeout");
    EXPECT_GE(h.now() - marked, 25s);
    EXPECT_LE(h.now() - marked, 25s + 30ms);
    EXPECT_EQ(t.written_lines(), (Lines{"RESTORE"}));
    EXPECT_EQ(g.written_lines(), (Lines{JOIN, "MARK 1"}));
  }
}

TEST_F(RecoveryTest, BaselineNeedsTheAckFirstAndAnIncreasingSequence) {
  // Readings before the confirmation, from another board, with another marker, or with a
  // sequence number that does not increase do not complete the baseline; a lower one replaces
  // the previous number.
  target.on_line = [this](const std::string& line) {
    if (line == "MARK 1") {
      tester.feed(rx(1, TARGET_BOOT, "10", "1") + "\n");  // before the ACK
      target.feed_after(50ms, "ACK 1\n");
      tester.feed_after(100ms, rx(2, OTHER_BOOT, "x", "x") + "\n");
      tester.feed_after(150ms, rx(3, TARGET_BOOT, "50", "1") + "\n");
      tester.feed_after(200ms, rx(4, TARGET_BOOT, "60", "7") + "\n");
      tester.feed_after(250ms, rx(5, TARGET_BOOT, "50", "1") + "\n");
      tester.feed_after(300ms, rx(6, TARGET_BOOT, "45", "1") + "\n");
      tester.feed_after(350ms, rx(7, TARGET_BOOT, "46", "1") + "\n");  // complete: last_seq 46
    } else if (line == MARK_OUTAGE) {
      tester.feed_after(100ms, rx(100, TARGET_BOOT, "46", std::to_string(MARKER)) + "\n");
      tester.feed_after(200ms, rx(200, TARGET_BOOT, "47", std::to_string(MARKER)) + "\n");
      tester.feed_after(300ms, "CLOCK 3001\n");
      target.feed("ACK 2864434397\n");
    }
  };
  const model::Report r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].events,
            (std::vector<Event>{{100, EventKind::Stale}, {200, EventKind::Fresh}}));
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
}

TEST_F(RecoveryTest, TesterTimeoutWithoutTheOutage) {
  struct CutCase {
    const char* name;
    Lines reply;
    const char* reason;
  };
  const CutCase cases[] = {
      {"silent", {}, "tester_timeout"},
      {"UP before DOWN", {"UP 2012 2864434397"}, "tester_timeout"},
      {"UP with two fields", {"DOWN", "UP 2012"}, "tester_timeout"},
      {"UP before DOWN, then both",
       {"UP 2012 2864434397", "DOWN", "UP 2012 2864434397"},
       "fresh_sample"},
  };
  for (const CutCase& cc : cases) {
    SCOPED_TRACE(cc.name);
    Boards b;
    FakeHost& h = b.host;
    FakePort& t = b.tester;
    FakePort& g = b.target;
    bench::Instant cut{};
    answer_marks(t, g);
    t.on_line = [&](const std::string& line) {
      if (line == "CUT 2000") {
        cut = h.now();
        std::chrono::milliseconds at = 100ms;
        for (const std::string& l : cc.reply) {
          t.feed_after(at, l + "\n");
          at += 1000ms;
        }
      }
    };
    const model::Report r =
        run_recovery(h, bench_case(), std::nullopt, "/dev/tester", "/dev/target");
    ASSERT_EQ(r.trials.size(), 1u);
    EXPECT_EQ(r.trials[0].reason, cc.reason);
    if (std::string(cc.reason) == "tester_timeout") {
      // outage 2000 + deadline 3000 + 5000
      EXPECT_GE(h.now() - cut, 10s);
      EXPECT_LE(h.now() - cut, 10s + 30ms);
      EXPECT_EQ(t.written_lines(), (Lines{"CUT 2000", "RESTORE"}));
      EXPECT_EQ(g.written_lines(), (Lines{JOIN, "MARK 1"}));
      EXPECT_FALSE(r.trials[0].observed_outage_ms.has_value());
    }
  }
}

TEST_F(RecoveryTest, OutageMarkerNeedsItsHighestBit) {
  cut_reply = {"DOWN", "UP 2012 2147483647"};
  model::Report r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "bad_marker");
  EXPECT_EQ(r.trials[0].outcome, Outcome::Inconclusive);
  EXPECT_FALSE(r.trials[0].observed_outage_ms.has_value());
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000", "RESTORE"}));
  EXPECT_EQ(target.written_lines(), (Lines{JOIN, "MARK 1"}));
}

TEST_F(RecoveryTest, LowestOutageMarkerIsAccepted) {
  cut_reply = {"DOWN", "UP 2012 2147483648"};
  recovery = {{900ms, "RX 900 8899aabbccddeeff {seq} 2147483648"}, {3001ms, "CLOCK 3001"}};
  const model::Report r = run();
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
  EXPECT_EQ(target.written_lines(), (Lines{JOIN, "MARK 1", "MARK 2147483648"}));
}

TEST_F(RecoveryTest, ClockMustPassTheDeadline) {
  recovery = {{900ms, "RX 900 8899aabbccddeeff {seq} 2864434397"},
              {1000ms, "AP 900"},  // the same time as the last event: kept
              {2999ms, "CLOCK 3000"},
              {3000ms, "AP 3000"},
              {3001ms, "AP 3001"},  // after the deadline: dropped
              {3002ms, "CLOCK 3001"},
              {3003ms, "AP 2000"}};  // after the trial ended
  const model::Report r = run();
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
  EXPECT_EQ(r.trials[0].events, (std::vector<Event>{{900, EventKind::Fresh},
                                                    {900, EventKind::Associated},
                                                    {3000, EventKind::Associated}}));
}

TEST_F(RecoveryTest, DroppedReadingStillRaisesTheSequence) {
  recovery = {{100ms, "RX 3001 8899aabbccddeeff 43 2864434397"},  // dropped, last_seq 43
              {200ms, "RX 2500 8899aabbccddeeff 43 2864434397"},  // not newer: stale
              {300ms, "RX 2600 0123456789abcdef 99 1"},           // reboot, last_seq 99
              {400ms, "RX 2700 8899aabbccddeeff 50 2864434397"},  // stale
              {500ms, "CLOCK 3001"}};
  const model::Report r = run();
  EXPECT_EQ(r.trials[0].events,
            (std::vector<Event>{
                {2500, EventKind::Stale}, {2600, EventKind::Reboot}, {2700, EventKind::Stale}}));
  EXPECT_EQ(r.trials[0].reason, "target_reboot");
}

TEST_F(RecoveryTest, EventLimit) {
  for (const std::size_t count : {std::size_t{256}, std::size_t{257}}) {
    SCOPED_TRACE(count);
    recovery.clear();
    for (std::size_t i = 0; i < count; ++i) {
      recovery.push_back({std::chrono::milliseconds{10 + i}, "AP " + std::to_string(i)});
    }
    recovery.push_back({3001ms, "CLOCK 3001"});
    const model::Report r = run();
    ASSERT_FALSE(r.trials.empty());
    const model::Trial& t = r.trials.back();
    ASSERT_EQ(t.events.size(), 256u);
    EXPECT_EQ(t.events.back(), (Event{255, EventKind::Associated}));
    if (count == 257) {
      EXPECT_EQ(t.reason, "event_limit");
      EXPECT_EQ(tester.written_lines().back(), "RESTORE");
    } else {
      EXPECT_EQ(t.reason, "fresh_sample_timeout");
      EXPECT_EQ(tester.written_lines().back(), "CUT 2000");
    }
  }
}

struct FailureCase {
  const char* name;
  std::string tester_line;  // sent by the tester after the outage marker
  const char* reason;
};

TEST_F(RecoveryTest, BadLinesDuringRecovery) {
  const FailureCase cases[] = {
      {"fault", "FAULT", "instrument_fault"},
      {"AP time", "AP 12a", "invalid_event"},
      {"CLOCK time", "CLOCK -1", "invalid_event"},
      {"RX seq", "RX 100 8899aabbccddeeff 4294967296 2864434397", "invalid_event"},
      {"RX marker", "RX 100 8899aabbccddeeff 43 +", "invalid_event"},
      {"RX time", "RX 1.5 8899aabbccddeeff 43 2864434397", "invalid_event"},
      {"RX seq of another boot", "RX 100 0123456789abcdef x 1", "invalid_event"},
      // The tester's clock running backwards: below the last recorded event's time.
      {"AP time going back", "AP 399", "invalid_event"},
      {"RX time going back", "RX 399 8899aabbccddeeff 43 2864434397", "invalid_event"},
      {"RX of another boot going back", "RX 0 0123456789abcdef 50 1", "invalid_event"},
      {"tester restarted", "TV1 tester 99112233aabbccdd", "tester_reboot"},
      {"bad identity", "TV1 tester 00112233AABBCCDD", "bad_identity"},
  };
  for (const FailureCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    recovery = {{400ms, "AP 400"}, {500ms, fc.tester_line}, {3001ms, "CLOCK 3001"}};
    tester.repeat(std::string("TV1 tester ") + TESTER_BOOT, 1s);
    const std::size_t written = tester.written_lines().size();
    const model::Report r = run();
    ASSERT_EQ(r.trials.size(), 1u);
    EXPECT_EQ(r.trials[0].reason, fc.reason);
    EXPECT_EQ(r.trials[0].outcome, Outcome::Inconclusive);
    EXPECT_EQ(r.trials[0].events, (std::vector<Event>{{400, EventKind::Associated}}));
    EXPECT_EQ(r.trials[0].observed_outage_ms, 2012u);
    EXPECT_EQ(Lines(tester.written_lines().begin() + static_cast<std::ptrdiff_t>(written),
                    tester.written_lines().end()),
              (Lines{"CUT 2000", "RESTORE"}));
  }
}

TEST_F(RecoveryTest, BadNumbersInUpAndBaseline) {
  const FailureCase cases[] = {
      {"UP marker", "UP 2012 abc", "invalid_event"},
      {"UP observed", "UP -5 2864434397", "invalid_event"},
  };
  for (const FailureCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    cut_reply = {"DOWN", fc.tester_line};
    const std::size_t written = tester.written_lines().size();
    const model::Report r = run();
    EXPECT_EQ(r.trials[0].reason, fc.reason);
    EXPECT_EQ(tester.written_lines().size(), written + 2);
    EXPECT_EQ(tester.written_lines().back(), "RESTORE");
  }
  target.on_line = [this](const std::string& line) {
    if (line == "MARK 1") {
      target.feed("ACK 1\n");
      tester.feed_after(100ms, rx(1, TARGET_BOOT, "1", "01x") + "\n");
    }
  };
  const model::Report r = run();
  EXPECT_EQ(r.trials[0].reason, "invalid_event");
  EXPECT_EQ(tester.written_lines().back(), "RESTORE");
}

TEST_F(RecoveryTest, UnpluggedTargetEndsTheTrial) {
  target.on_line = [this](const std::string& line) {
    target_heard(line);
    if (line == MARK_OUTAGE) {
      target.hang_up = true;
    }
  };
  const model::Report r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "serial_disconnected");
  EXPECT_EQ(r.trials[0].observed_outage_ms, 2012u);
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000", "RESTORE"}));
}

// A native-USB target that restarts drops off the bus and comes back as another node; found
// again through the locator, its new identity fails the trial as a restart announced over a port
// that stayed does. Found again only after the tester's clock passed the deadline, it leaves the
// trial to the bench: nothing can say what it did while away.
TEST_F(RecoveryTest, TargetFoundAgainAfterARestartFailsTheTrial) {
  const struct {
    std::chrono::milliseconds back_after;  // from the outage marker
    const char* reason;
    Outcome outcome;
  } rows[] = {{500ms, "target_reboot", Outcome::Fail},
              {2500ms, "serial_disconnected", Outcome::Inconclusive}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    FakeHost h;
    FakePort& t = h.add_port("/dev/tester");
    FakePort& old_node = h.add_port("/dev/target");
    FakePort& new_node = h.add_port("/dev/ttyACM1");
    FakeLocator locator(h);
    t.repeat(std::string("TV1 tester ") + TESTER_BOOT, 1s);
    old_node.repeat(target_identity(), 1s);
    // The outage is 2 s here and the deadline closes 1.5 s after the marker.
    t.on_line = [&t](const std::string& line) {
      if (line == "CUT 2000") {
        t.feed_after(10ms, "DOWN\n");
        t.feed_after(2012ms, "UP 2012 2864434397\n");
      }
    };
    answer_marks(t, old_node, [&, back_after = row.back_after] {
      t.feed_after(100ms, "AP 100\n");
      // The restart, 200 ms on: the port goes away.
      old_node.on_read = [&old_node, &h, gone = h.now() + 200ms] {
        old_node.hang_up = old_node.hang_up || h.now() >= gone;
      };
      locator.returns["/dev/target"].at = h.now() + back_after;
      new_node.feed_after(back_after + 50ms, "TV1 target-c3 " + std::string(OTHER_BOOT) + "\n");
      t.feed_after(1500ms, "CLOCK 3001\n");
    });
    locator.returns["/dev/target"] = {std::nullopt, "/dev/ttyACM1"};
    const model::Report r = run_recovery(h, bench_case(), std::nullopt, "/dev/tester",
                                         "/dev/target", nullptr, {&locator, 0s});
    ASSERT_EQ(r.trials.size(), 1u);
    EXPECT_EQ(r.trials[0].reason, row.reason);
    EXPECT_EQ(r.trials[0].outcome, row.outcome);
    EXPECT_EQ(r.trials[0].events, (std::vector<Event>{{100, EventKind::Associated}}));
    EXPECT_EQ(t.written_lines(), (Lines{"CUT 2000", "RESTORE"}));
    EXPECT_TRUE(new_node.written_lines().empty());
  }
}

// The tester, opened first, keeps its lines while the target's port is waited for; its heartbeat
// counts from the end of that wait.
TEST_F(RecoveryTest, WaitingForABusyTargetKeepsTheTestersHeartbeat) {
  host.fail_open("/dev/target", "port is in use by another program", host.now() + 6s);
  ::testing::internal::CaptureStderr();
  const model::Report r = run_recovery(host, bench_case(), std::nullopt, "/dev/tester",
                                       "/dev/target", nullptr, {nullptr, 10s});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Waiting up to 10 s for /dev/target (port is in use by another program)\n");
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
}

TEST_F(RecoveryTest, WriteFailures) {
  // JOIN cannot be written: a setup failure, nothing else is sent.
  target.write_error = true;
  model::Report r = run();
  EXPECT_EQ(r.trials[0].reason, "serial_write");
  EXPECT_EQ(r.target, "unknown");
  EXPECT_TRUE(tester.written_lines().empty());

  // CUT cannot be written: a trial failure; RESTORE fails too and is ignored.
  target.write_error = false;
  tester.write_error = true;
  r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "serial_write");
  EXPECT_EQ(r.target, "target-c3");
  EXPECT_TRUE(tester.written_lines().empty());
}

TEST_F(RecoveryTest, PortThatCannotBeOpened) {
  host.fail_open("/dev/target", "Device or resource busy");
  ::testing::internal::CaptureStderr();
  const model::Report r = run();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open /dev/target (Device or resource busy)\n");
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "port_unavailable");
  EXPECT_EQ(r.target, "unknown");
  EXPECT_EQ(host.opened, (Lines{"/dev/tester", "/dev/target"}));
  EXPECT_FALSE(tester.is_open());
  EXPECT_TRUE(tester.written_lines().empty());

  host.fail_open("/dev/tester", "Permission denied");
  host.opened.clear();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run().trials[0].reason, "port_unavailable");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open /dev/tester (Permission denied)\n");
  EXPECT_EQ(host.opened, (Lines{"/dev/tester"}));
}

TEST_F(RecoveryTest, CancelDuringIdentification) {
  target.stop_repeating();
  target.repeat(target_identity(), 1s, 2s);
  const bench::Instant start = host.now();
  tester.on_read = [&] {
    if (host.now() - start >= 1s) {
      cancel_requested = true;
    }
  };
  const model::Report r = run(bench_case(3));
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "cancelled");
  EXPECT_EQ(r.target, "unknown");
  EXPECT_EQ(r.invalid, 1);
  EXPECT_EQ(r.unrun, 2);
  EXPECT_TRUE(tester.written_lines().empty());
  EXPECT_TRUE(target.written_lines().empty());
}

TEST_F(RecoveryTest, CancelDuringBaselineOfTrialTwo) {
  target.on_line = [this](const std::string& line) {
    target_heard(line);
    if (line == "MARK 2") {
      cancel_requested = true;
    }
  };
  const model::Report r = run(bench_case(4));
  ASSERT_EQ(r.trials.size(), 2u);
  EXPECT_EQ(r.trials[0].reason, "fresh_sample");
  EXPECT_EQ(r.trials[1].reason, "cancelled");
  EXPECT_EQ(r.trials[1].outcome, Outcome::Inconclusive);
  EXPECT_TRUE(r.trials[1].events.empty());
  EXPECT_EQ(r.passed, 1);
  EXPECT_EQ(r.invalid, 1);
  EXPECT_EQ(r.unrun, 2);
  EXPECT_EQ(r.outcome, Outcome::Inconclusive);
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000", "RESTORE"}));
  EXPECT_EQ(target.written_lines(), (Lines{JOIN, "MARK 1", MARK_OUTAGE, "MARK 2"}));
}

TEST_F(RecoveryTest, CancelDuringRecoveryKeepsTheEventsSoFar) {
  tester.on_read = [&] {
    if (target.written_lines().size() == 3 && host.now() >= start_of_recovery + 600ms) {
      cancel_requested = true;
    }
  };
  target.on_line = [this](const std::string& line) {
    if (line == MARK_OUTAGE) {
      start_of_recovery = host.now();
    }
    target_heard(line);
  };
  const model::Report r = run();
  ASSERT_EQ(r.trials.size(), 1u);
  EXPECT_EQ(r.trials[0].reason, "cancelled");
  EXPECT_EQ(r.trials[0].events, (std::vector<Event>{{400, EventKind::Associated}}));
  EXPECT_EQ(r.trials[0].ack_ms, 0u);
  EXPECT_EQ(tester.written_lines(), (Lines{"CUT 2000", "RESTORE"}));
}

TEST_F(RecoveryTest, PreviousTargetIsCarried) {
  const model::Report r =
      run_recovery(host, bench_case(), std::string("target-a"), "/dev/tester", "/dev/target");
  EXPECT_EQ(r.previous_target, "target-a");
  EXPECT_EQ(r.case_, bench_case());
}

}  // namespace
}  // namespace tavrik::bench
