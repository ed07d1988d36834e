#include "bench/ap_check.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fake_bench.hpp"

namespace tavrik::bench {
namespace {

using namespace std::chrono_literals;
using model::CheckCycle;
using model::CheckReport;
using testing::FakeHost;
using testing::FakePort;

constexpr const char* PATH = "/dev/ttyACM0";
constexpr const char* IDENTITY = "TV1 tester 00112233aabbccdd";
// The default wall clock reads ...123456789 ns past the second.
constexpr std::uint32_t BASE = 123456790;

struct Timed {
  std::chrono::microseconds after;  // since the command was written
  std::string line;
};

// A tester on the fake bench. By default it answers every probe 1 ms later with its chip, and
// every cut with "DOWN" after 5 ms and "UP {outage+4} 3000000001" after outage + 4 ms, so the
// host measures exactly outage + 4 ms. Tests replace single answers.
class ApCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port.repeat(IDENTITY, 1s);
    port.on_line = [this](const std::string& line) { answer(line); };
  }
  void TearDown() override { cancel_requested = false; }

  void answer(const std::string& line) {
    if (line.starts_with("PROBE ")) {
      const std::string id = line.substr(6);
      const int n = probes++;
      probe_sent_at.push_back(host.now());
      auto custom = probe_replies.find(n);
      play(custom != probe_replies.end() ? custom->second
                                         : std::vector<Timed>{{1ms, "ECHO " + id + " " + chip}},
           id);
    } else if (line.starts_with("CUT ")) {
      const int n = cuts++;
      auto custom = cut_scripts.find(n);
      if (custom != cut_scripts.end()) {
        play(custom->second, "");
      } else {
        const std::uint32_t ms = static_cast<std::uint32_t>(std::stoul(line.substr(4)));
        play({{5ms, "DOWN"},
              {std::chrono::milliseconds{ms + 4}, "UP " + std::to_string(ms + 4) + " 3000000001"}},
             "");
      }
      if (on_cut) {
        on_cut(n);
      }
    }
  }

  // "{id}" in a scripted line stands for the probe id being answered.
  void play(const std::vector<Timed>& script, const std::string& id) {
    for (const Timed& t : script) {
      std::string text = t.line;
      if (auto at = text.find("{id}"); at != std::string::npos) {
        text.replace(at, 4, id);
      }
      port.feed_after(t.after, text + "\n");
    }
  }

  CheckReport run(std::uint32_t outage_ms = 2000, std::uint16_t cycles = 1) {
    return check_access_point(host, PATH, outage_ms, cycles);
  }

  CheckReport expected(std::uint32_t outage_ms, std::uint16_t cycles, std::vector<CheckCycle> done,
                       std::string reason) {
    CheckReport r = model::new_check_report(outage_ms, cycles);
    r.chip = chip;
    r.baseline_echo_ms = 1;
    r.cycles = std::move(done);
    r.outcome =
        reason == "ap_and_mqtt_loopback" ? model::Outcome::Pass : model::Outcome::Inconclusive;
    r.reason = std::move(reason);
    return r;
  }

  const std::vector<std::string>& sent() const { return port.written_lines(); }

  FakeHost host;
  FakePort& port = host.add_port(PATH);
  std::string chip = "ESP32C3";
  std::map<int, std::vector<Timed>> probe_replies;  // by probe number, 0 = the first probe
  std::map<int, std::vector<Timed>> cut_scripts;    // by cycle, 0 = the first
  std::function<void(int)> on_cut;
  std::vector<Instant> probe_sent_at;
  int probes = 0;
  int cuts = 0;
};

const std::string B0 = std::to_string(BASE);
const std::string B1 = std::to_string(BASE + 1);
const std::string B2 = std::to_string(BASE + 2);
const std::string B3 = std::to_string(BASE + 3);

TEST_F(ApCheckTest, PassesAfterEveryRequestedCycle) {
  const CheckReport r = run(2000, 3);
  EXPECT_EQ(r, expected(2000, 3, {{2004, 2004, 1}, {2004, 2004, 1}, {2004, 2004, 1}},
                        "ap_and_mqtt_loopback"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"PROBE " + B0, "CUT 2000", "PROBE " + B1, "CUT 2000",
                                              "PROBE " + B2, "CUT 2000", "PROBE " + B3}));
  EXPECT_FALSE(port.is_open());
}

TEST_F(ApCheckTest, EchoTimeIsTakenWhenTheLineArrives) {
  probe_replies[0] = {{2999ms, "ECHO {id} ESP32C3"}};
  probe_replies[1] = {{250ms, "ECHO {id} ESP32C3"}};
  const CheckReport r = run(1000, 1);
  ASSERT_EQ(r.reason, "ap_and_mqtt_loopback");
  EXPECT_EQ(r.baseline_echo_ms, 2999u);
  EXPECT_EQ(r.cycles, (std::vector<CheckCycle>{{1004, 1004, 250}}));
}

struct TimingCase {
  std::chrono::microseconds up_after;  // since "CUT"
  std::uint32_t observed;
  bool accepted;
  std::uint32_t host_elapsed;  // recorded when accepted
};

TEST_F(ApCheckTest, ObservedOutageMustFitTheRequestAndTheHostClock) {
  const TimingCase cases[] = {
      {2004ms, 1999, false, 0},       // shorter than requested
      {2004ms, 2000, true, 2004},     // exactly the request
      {4001ms, 4000, true, 4001},     // exactly request + 2000
      {4005ms, 4001, false, 0},       // beyond request + 2000
      {2004ms, 2005, true, 2004},     // host elapsed + 1
      {2004ms, 2006, false, 0},       // host elapsed + 2
      {2004900us, 2005, true, 2004},  // elapsed counts whole ms: 2004.9 -> 2004
      {2004900us, 2006, false, 0},
  };
  for (const TimingCase& c : cases) {
    FakeHost fresh_host;
    FakePort& p = fresh_host.add_port(PATH);
    p.repeat(IDENTITY, 1s);
    p.on_line = [&](const std::string& line) {
      if (line.starts_with("PROBE ")) {
        p.feed_after(1ms, "ECHO " + line.substr(6) + " ESP32C3\n");
      } else if (line.starts_with("CUT ")) {
        p.feed_after(5ms, "DOWN\n");
        p.feed_after(c.up_after, "UP " + std::to_string(c.observed) + " 3000000001\n");
      }
    };
    const CheckReport r = check_access_point(fresh_host, PATH, 2000, 1);
    SCOPED_TRACE(std::to_string(c.up_after.count()) + " us, observed " +
                 std::to_string(c.observed));
    if (c.accepted) {
      EXPECT_EQ(r.reason, "ap_and_mqtt_loopback");
      EXPECT_EQ(r.cycles, (std::vector<CheckCycle>{{c.observed, c.host_elapsed, 1}}));
    } else {
      EXPECT_EQ(r.reason, "outage_timing");
      EXPECT_EQ(r.outcome, model::Outcome::Inconclusive);
      EXPECT_TRUE(r.cycles.empty());
      EXPECT_EQ(p.written_lines().back(), "RESTORE");
    }
  }
}

struct CutCase {
  const char* name;
  std::vector<Timed> script;
  const char* reason;
};

TEST_F(ApCheckTest, LinesDuringTheOutageFollowTheTransitionRules) {
  const std::string up = "UP 2004 3000000001";
  const CutCase cases[] = {
      {"DOWN twice", {{5ms, "DOWN"}, {6ms, "DOWN"}, {2004ms, up}}, "invalid_transition"},
      {"DOWN with a field", {{5ms, "DOWN now"}, {2004ms, up}}, "invalid_transition"},
      {"UP before DOWN", {{2004ms, up}}, "invalid_transition"},
      {"UP with two fields", {{5ms, "DOWN"}, {2004ms, "UP 2004"}}, "invalid_transition"},
      {"UP with four fields", {{5ms, "DOWN"}, {2004ms, up + " 1"}}, "invalid_transition"},
      {"marker with the high bit clear",
       {{5ms, "DOWN"}, {2004ms, "UP 2004 2147483647"}},
       "invalid_transition"},
      {"lowest outage marker",
       {{5ms, "DOWN"}, {2004ms, "UP 2004 2147483648"}},
       "ap_and_mqtt_loopback"},
      {"marker not a number", {{5ms, "DOWN"}, {2004ms, "UP 2004 30000x"}}, "invalid_event"},
      {"marker checked before the outage",
       {{5ms, "DOWN"}, {2004ms, "UP 1 2147483647"}},
       "invalid_transition"},
      {"observed not a number", {{5ms, "DOWN"}, {2004ms, "UP -2004 3000000001"}}, "invalid_event"},
      {"CLOCK while offline",
       {{5ms, "DOWN"}, {100ms, "CLOCK 5"}, {2004ms, up}},
       "clock_while_offline"},
      {"CLOCK before DOWN",
       {{1ms, "CLOCK 5"}, {5ms, "DOWN"}, {2004ms, up}},
       "ap_and_mqtt_loopback"},
      {"CLOCK with two numbers",
       {{5ms, "DOWN"}, {100ms, "CLOCK 5 6"}, {2004ms, up}},
       "ap_and_mqtt_loopback"},
      {"BUSY and other lines while waiting",
       {{1ms, "BUSY"}, {2ms, ""}, {3ms, "ECHO 1 X"}, {5ms, "DOWN"}, {6ms, "down"}, {2004ms, up}},
       "ap_and_mqtt_loopback"},
      {"UP spread by white space",
       {{5ms, " DOWN\r"}, {2004ms, "UP\t2004  3000000001"}},
       "ap_and_mqtt_loopback"},
      {"no UP", {{5ms, "DOWN"}, {7000ms, "noise at the limit"}}, "tester_timeout"},
      {"nothing at all", {}, "tester_timeout"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fresh_host;
    FakePort& p = fresh_host.add_port(PATH);
    p.repeat(IDENTITY, 1s);
    Instant cut_at{};
    p.on_line = [&](const std::string& line) {
      if (line.starts_with("PROBE ")) {
        p.feed_after(1ms, "ECHO " + line.substr(6) + " ESP32C3\n");
      } else if (line.starts_with("CUT ")) {
        cut_at = fresh_host.now();
        for (const Timed& t : c.script) {
          p.feed_after(t.after, t.line + "\n");
        }
      }
    };
    const CheckReport r = check_access_point(fresh_host, PATH, 2000, 1);
    EXPECT_EQ(r.reason, c.reason);
    if (r.reason == "ap_and_mqtt_loopback") {
      EXPECT_EQ(r.cycles, (std::vector<CheckCycle>{{2004, 2004, 1}}));
      EXPECT_NE(p.written_lines().back(), "RESTORE");
    } else {
      EXPECT_TRUE(r.cycles.empty());
      EXPECT_EQ(p.written_lines().back(), "RESTORE");
      EXPECT_EQ(p.written_lines().size(), 3u);  // PROBE, CUT, RESTORE
    }
    if (std::string(c.reason) == "tester_timeout") {
      // The limit is outage + 5000 ms from the cut, tested before every 10 ms poll.
      EXPECT_GE(fresh_host.now() - cut_at, 7000ms);
      EXPECT_LT(fresh_host.now() - cut_at, 7010ms);
    }
  }
}

struct ProbeCase {
  const char* reply;
  const char* reason;
};

const ProbeCase PROBE_CASES[] = {
    {"BUSY", "tester_busy"},
    {"  BUSY\r", "tester_busy"},
    {"PROBE_RX_FAILED", "mqtt_receipt_failed"},
    {"PROBE_ACK_FAILED", "mqtt_ack_failed"},
    {"PROBE_CONNECT_FAILED", "mqtt_connect_failed"},
    {"BUSY now", "mqtt_probe_timeout"},
    {"ECHO 7 ESP32C3", "mqtt_probe_timeout"},  // another id
    {"ECHO {id}", "mqtt_probe_timeout"},
    {"ECHO {id} ", "mqtt_probe_timeout"},  // the trailing space is trimmed away
    {"ECHO {id}0 ESP32C3", "mqtt_probe_timeout"},
    {"ECHO {id} ESP32-C3", "invalid_chip"},
    {"ECHO {id} ESP32 C3", "invalid_chip"},
    {"ECHO {id}  ESP32C3", "invalid_chip"},
    {"ECHO {id} ESP32\xc3\xa9", "invalid_chip"},
    {"ECHO {id} 123456789012345678901234567890123", "invalid_chip"},
    {"", "mqtt_probe_timeout"},
};

TEST_F(ApCheckTest, FirstProbeFailureEndsTheCheckWithoutRestore) {
  for (const ProbeCase& c : PROBE_CASES) {
    SCOPED_TRACE(c.reply);
    FakeHost fresh_host;
    FakePort& p = fresh_host.add_port(PATH);
    p.repeat(IDENTITY, 1s);
    Instant probe_at{};
    p.on_line = [&](const std::string& line) {
      probe_at = fresh_host.now();
      std::string text = c.reply;
      if (auto at = text.find("{id}"); at != std::string::npos) {
        text.replace(at, 4, line.substr(6));
      }
      p.feed_after(1ms, text + "\n");
    };
    const CheckReport r = check_access_point(fresh_host, PATH, 2000, 2);
    CheckReport want = model::new_check_report(2000, 2);
    want.reason = c.reason;
    EXPECT_EQ(r, want);
    EXPECT_EQ(p.written_lines(), (std::vector<std::string>{"PROBE " + B0}));
    EXPECT_FALSE(p.is_open());
    if (std::string(c.reason) == "mqtt_probe_timeout") {
      EXPECT_GE(fresh_host.now() - probe_at, 3s);
      EXPECT_LT(fresh_host.now() - probe_at, 3010ms);
    }
  }
}

TEST_F(ApCheckTest, LongestChipIsAccepted) {
  chip = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  const CheckReport r = run(2000, 1);
  EXPECT_EQ(r, expected(2000, 1, {{2004, 2004, 1}}, "ap_and_mqtt_loopback"));
}

TEST_F(ApCheckTest, ProbeFailureAfterAnOutageRestoresAndKeepsEarlierCycles) {
  probe_replies[2] = {{1ms, "PROBE_ACK_FAILED"}};
  const CheckReport r = run(2000, 3);
  EXPECT_EQ(r, expected(2000, 3, {{2004, 2004, 1}}, "mqtt_ack_failed"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"PROBE " + B0, "CUT 2000", "PROBE " + B1, "CUT 2000",
                                              "PROBE " + B2, "RESTORE"}));
}

TEST_F(ApCheckTest, AnotherChipAfterAnOutageIsATesterChange) {
  probe_replies[1] = {{1ms, "ECHO {id} ESP32S3"}};
  const CheckReport r = run(2000, 2);
  EXPECT_EQ(r, expected(2000, 2, {}, "tester_changed"));
  EXPECT_EQ(sent().back(), "RESTORE");
}

TEST_F(ApCheckTest, ThreeCyclesFailingInTheSecondKeepOne) {
  cut_scripts[1] = {{5ms, "DOWN"}, {1500ms, "UP 1500 3000000001"}};
  const CheckReport r = run(2000, 3);
  EXPECT_EQ(r, expected(2000, 3, {{2004, 2004, 1}}, "outage_timing"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"PROBE " + B0, "CUT 2000", "PROBE " + B1, "CUT 2000",
                                              "RESTORE"}));
}

TEST_F(ApCheckTest, CancelDuringACycleRestores) {
  on_cut = [](int) { cancel_requested = true; };
  const CheckReport r = run(2000, 2);
  EXPECT_EQ(r, expected(2000, 2, {}, "cancelled"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"PROBE " + B0, "CUT 2000", "RESTORE"}));
}

TEST_F(ApCheckTest, HeartbeatLostDuringACycleRestores) {
  on_cut = [this](int) { port.stop_repeating(); };
  cut_scripts[0] = {{5ms, "DOWN"}};
  const CheckReport r = run(10000, 1);
  EXPECT_EQ(r, expected(10000, 1, {}, "heartbeat_lost"));
  EXPECT_EQ(sent().back(), "RESTORE");
}

TEST_F(ApCheckTest, DisconnectDuringACycleRestores) {
  on_cut = [this](int) { port.hang_up = true; };
  const CheckReport r = run(2000, 1);
  EXPECT_EQ(r, expected(2000, 1, {}, "serial_disconnected"));
  EXPECT_EQ(sent().back(), "RESTORE");
}

TEST_F(ApCheckTest, CutThatCannotBeWrittenIsACycleFailure) {
  probe_replies[0] = {{1ms, "ECHO {id} ESP32C3"}};
  port.on_line = [this](const std::string& line) {
    answer(line);
    port.write_error = true;  // everything after the first probe fails to write
  };
  const CheckReport r = run(2000, 1);
  EXPECT_EQ(r, expected(2000, 1, {}, "serial_write"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"PROBE " + B0}));
}

TEST_F(ApCheckTest, ProbeThatCannotBeWrittenEndsTheCheck) {
  port.write_error = true;
  const CheckReport r = run(2000, 1);
  CheckReport want = model::new_check_report(2000, 1);
  want.reason = "serial_write";
  EXPECT_EQ(r, want);
}

TEST_F(ApCheckTest, OnlyABoardNamedTesterIsChecked) {
  for (const char* identity : {"TV1 target-c3 00112233aabbccdd", "TV1 Tester 00112233aabbccdd",
                               "TV1 tester2 00112233aabbccdd", "TV1  00112233aabbccdd"}) {
    SCOPED_TRACE(identity);
    FakeHost fresh_host;
    FakePort& p = fresh_host.add_port(PATH);
    p.repeat(identity, 1s);
    const CheckReport r = check_access_point(fresh_host, PATH, 2000, 1);
    CheckReport want = model::new_check_report(2000, 1);
    want.reason = "wrong_board_roles";
    EXPECT_EQ(r, want);
    EXPECT_TRUE(p.written_lines().empty());
    EXPECT_FALSE(p.is_open());
  }
}

TEST_F(ApCheckTest, IdentificationWaitsForTheHeartbeatOnly) {
  port.stop_repeating();
  port.feed("PROBE_RX_FAILED\nsome noise\n");
  port.feed_after(3990ms, std::string(IDENTITY) + "\n");
  port.repeat(IDENTITY, 1s, 4990ms);
  const CheckReport r = run(2000, 1);
  EXPECT_EQ(r.reason, "ap_and_mqtt_loopback");
}

TEST_F(ApCheckTest, SilentBoardLosesTheHeartbeatFourSecondsAfterOpening) {
  port.stop_repeating();
  port.feed("noise\n");
  const Instant opened = host.now();
  const CheckReport r = run(2000, 1);
  CheckReport want = model::new_check_report(2000, 1);
  want.reason = "heartbeat_lost";
  EXPECT_EQ(r, want);
  EXPECT_TRUE(sent().empty());
  EXPECT_GT(host.now() - opened, 4s);
  EXPECT_LE(host.now() - opened, 4010ms);
}

TEST_F(ApCheckTest, BadIdentityEndsIdentification) {
  port.stop_repeating();
  port.feed("TV1 tester 00112233AABBCCDD\n");
  const CheckReport r = run(2000, 1);
  EXPECT_EQ(r.reason, "bad_identity");
  EXPECT_TRUE(sent().empty());
}

TEST_F(ApCheckTest, PortThatCannotBeOpened) {
  host.fail_open(PATH, "Permission denied");
  ::testing::internal::CaptureStderr();
  const CheckReport r = run(2000, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open /dev/ttyACM0 (Permission denied)\n");
  CheckReport want = model::new_check_report(2000, 1);
  want.reason = "port_unavailable";
  EXPECT_EQ(r, want);
}

struct WallCase {
  std::optional<std::chrono::nanoseconds> wall;
  std::uint32_t base;
};

TEST_F(ApCheckTest, ProbeIdsCountUpFromTheWallClocksSubSecond) {
  const WallCase cases[] = {
      {std::chrono::seconds{1767225600} + 999999999ns, 1000000000u},
      {std::chrono::seconds{1767225600}, 1u},
      {0ns, 1u},
      {std::nullopt, 1u},  // before 1970
      {std::chrono::seconds{4102444800} + 41ns, 42u},
  };
  for (const WallCase& c : cases) {
    FakeHost fresh_host;
    fresh_host.set_wall_clock(c.wall);
    FakePort& p = fresh_host.add_port(PATH);
    p.repeat(IDENTITY, 1s);
    p.on_line = [&](const std::string& line) {
      if (line.starts_with("PROBE ")) {
        p.feed_after(1ms, "ECHO " + line.substr(6) + " ESP32C3\n");
      } else {
        p.feed_after(5ms, "DOWN\n");
        p.feed_after(1004ms, "UP 1004 3000000001\n");
      }
    };
    const CheckReport r = check_access_point(fresh_host, PATH, 1000, 2);
    SCOPED_TRACE(c.base);
    EXPECT_EQ(r.reason, "ap_and_mqtt_loopback");
    std::vector<std::string> probe_lines;
    for (const std::string& line : p.written_lines()) {
      if (line.starts_with("PROBE ")) {
        probe_lines.push_back(line);
      }
    }
    EXPECT_EQ(probe_lines, (std::vector<std::string>{"PROBE " + std::to_string(c.base),
                                                     "PROBE " + std::to_string(c.base + 1),
                                                     "PROBE " + std::to_string(c.base + 2)}));
  }
}

}  // namespace
}  // namespace tavrik::bench
