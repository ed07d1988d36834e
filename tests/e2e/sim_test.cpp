// The bench simulator, driven through the real serial link: every scenario plays as announced.
#include "support/sim.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "bench/link.hpp"
#include "bench/protocol.hpp"
#include "model/version.hpp"
#include "support/process.hpp"

namespace tavrik::testing {
namespace {

using namespace std::chrono_literals;
using bench::BenchReason;
using bench::BoardLink;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// Several expectations below spell this marker out as 2864434397, so the constant and those
// literals have to change together. It is larger than 2147483647 and would not fit a signed 32-bit
// integer.
constexpr std::uint32_t MARKER = SIM_FIRST_OUTAGE_MARKER;
// The last field of a reading that carries the outage marker.
const std::string MARKER_FIELD = " " + std::to_string(MARKER);

// What a host saw while playing one compressed trial and two probes against the simulator.
struct Transcript {
  std::vector<std::string> tester;  // tester lines, in order
  std::vector<std::string> target;
  // Holds the first failure only. Once it is set, Host::until polls no more, so the lines above
  // end where the trouble began.
  std::optional<BenchReason> failure;
  std::string failed_board;
  std::string tester_name;
  std::string target_name;
  // Stays empty if no confirmation came, or if it was not exactly the expected line: "ACK
  // 02864434397" is kept in the target's lines but sets no delay.
  std::optional<Clock::duration> ack_delay;  // outage MARK sent -> its ACK taken
  // The commands as the simulator logged them, filled in only after it has stopped. Comparing them
  // with the lines above tells a command that never arrived from a board that did not answer.
  SimLog sent;

  bool tester_has(const std::string& line) const {
    // Compares the whole line, unlike the two methods below, which compare only its beginning.
    return std::find(tester.begin(), tester.end(), line) != tester.end();
  }
  // A prefix without a trailing space also counts longer numbers: "CLOCK 1000" matches "CLOCK
  // 10000" and "CLOCK 10001" too. Add the space to pin the field, as in "RX 1910 ".
  std::size_t tester_count(std::string_view prefix) const {
    return static_cast<std::size_t>(std::count_if(
        tester.begin(), tester.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  // Index of the first tester line equal to / starting with `prefix`, or npos.
  std::size_t index_of(std::string_view prefix) const {
    for (std::size_t i = 0; i < tester.size(); ++i) {
      if (tester[i].starts_with(prefix)) {
        return i;
      }
    }
    // This is the largest std::size_t, so a caller must rule it out before using the result as an
    // index or an iterator offset.
    return std::string::npos;
  }
};

// Plays the computer's side of a trial and writes what it hears into the caller's Transcript. The
// steps in play() run through until(), which polls both boards, records their lines and shows the
// newest one to the step's condition. Failures are not thrown: fail() notes the first, and later
// waits then return at once. The simulator and the transcript are held by reference and must
// outlive the object.
class Host {
 public:
  Host(BenchSim& sim, Transcript& t) : m_sim(sim), m_t(t) {}

  // Plays: identify, JOIN, MARK 1 and a baseline, PROBE 4, CUT 2000, MARK <outage marker>,
  // recovery until CLOCK past 10000, PROBE 5, RESTORE.
  void play() {
    if (!open()) {
      return;
    }
    // The limit is longer than the one second between identity lines, so missing the first one is
    // not fatal. If a board stays silent, the play ends with empty names and no failure recorded.
    if (!until(1500ms, [&] { return m_tester->identified() && m_target->identified(); })) {
      return;
    }
    m_t.tester_name = m_tester->name;
    m_t.target_name = m_target->name;
    // JOIN carries the tester's boot id, which is why both boards must have identified themselves
    // before anything is sent.
    send(*m_target, bench::join_command(m_tester->boot_id));
    send(*m_target, "MARK 1");
    int baseline = 0;
    // Waits for two readings that carry marker 1. The space in " 1" keeps a marker such as 11 from
    // matching. The result is not checked, so a scenario without baseline readings still goes on
    // to the probe and the cut after 800 ms.
    until(800ms, [&] {
      const auto& l = m_last_tester;
      if (l && l->starts_with("RX ") && l->ends_with(" 1")) {
        ++baseline;
      }
      return baseline >= 2;
    });
    if (m_t.failure) {
      return;
    }
    probe(4);
    send(*m_tester, "CUT 2000");
    bool up = false;
    Clock::time_point marked_at{};
    // Until the clock passes the deadline, or the tester has nothing more to say.
    auto heard = Clock::now();
    // This wait ends in one of four ways: the clock passes 10000, the tester has been quiet for
    // 400 ms, a poll fails, or five seconds are up. Only the failure stops the rest of the play.
    until(5s, [&] {
      if (m_last_tester) {
        heard = Clock::now();
        const auto f = bench::split_fields(*m_last_tester);
        // Only the first UP line with three fields is answered, and its marker is sent back as it
        // was received: "UP 2004 2147483648" leads to "MARK 2147483648". "UP 2004" has two fields,
        // so no MARK follows it.
        if (!up && f.size() == 3 && f[0] == "UP") {
          up = true;
          marked_at = Clock::now();
          send(*m_target, "MARK " + std::string(f[2]));
        }
        if (f.size() == 2 && f[0] == "CLOCK") {
          const auto v = bench::parse_decimal_field(f[1]);
          // The comparison is strict because a reading stamped exactly 10000 still belongs to the
          // trial. "CLOCK 10000" keeps the wait going and "CLOCK 10001" ends it. A number that
          // does not parse is passed over.
          if (v.has_value() && v.value() > 10000) {
            return true;
          }
        }
      }
      // The check on `up` matters because marked_at has no meaning before the MARK is sent. Once a
      // delay is stored, a repeated ACK does not overwrite it.
      if (m_last_target && up && *m_last_target == bench::ack_line(MARKER) && !m_t.ack_delay) {
        m_t.ack_delay = Clock::now() - marked_at;
      }
      // Only tester lines renew `heard`. Scenarios in which the tester falls silent, such as
      // never-up, therefore finish after 400 ms of quiet and not after the full five seconds.
      return Clock::now() - heard > 400ms;
    });
    if (m_t.failure) {
      return;
    }
    // Let a late confirmation arrive.
    until(up ? 800ms : 0ms, [&] {
      if (m_last_target && *m_last_target == bench::ack_line(MARKER) && !m_t.ack_delay) {
        m_t.ack_delay = Clock::now() - marked_at;
      }
      // If no UP was seen, the limit is zero and no poll is made, as there is no confirmation to
      // wait for. If the ACK was already taken, this is true after the first poll.
      return m_t.ack_delay.has_value();
    });
    probe(5);
    send(*m_tester, "RESTORE");
  }

 private:
  // The tester is opened first, so if neither port opens the failure is put down to the tester.
  // The play must not go on after a false result, because until() and send() use both links
  // without checking that they exist.
  bool open() {
    auto tester = bench::open_board(bench::system_host(), m_sim.tester());
    if (!tester.has_value()) {
      fail("tester", tester.error());
      return false;
    }
    m_tester = std::move(tester).value();
    auto target = bench::open_board(bench::system_host(), m_sim.target());
    if (!target.has_value()) {
      fail("target", target.error());
      return false;
    }
    m_target = std::move(target).value();
    return true;
  }

  void fail(const std::string& board, BenchReason r) {
    // A later failure is often a consequence of the first, so it must not replace it. The reason
    // and the board are set together and belong to the same event.
    if (!m_t.failure) {
      m_t.failure = r;
      m_t.failed_board = board;
    }
  }

  void send(BoardLink& link, const std::string& line) {
    // The board is told by the address of the link, so `link` has to be one of this object's two
    // members and not a copy. A failed send is only noted here, and the next until() then returns
    // without polling.
    if (auto r = bench::send_line(link, line); !r) {
      fail(&link == &*m_tester ? "tester" : "target", r.error());
    }
  }

  void probe(std::uint32_t id) {
    const std::string prefix = bench::echo_prefix(id);
    send(*m_tester, bench::probe_command(id));
    // A probe that gets no answer is not an error: after 200 ms the play simply goes on, and
    // probe-never shows up as a transcript without replies. Other lines that arrive meanwhile are
    // recorded by until() as usual.
    until(200ms, [&] {
      const auto& l = m_last_tester;
      return l && (l->starts_with(prefix) || *l == "BUSY" || l->starts_with("PROBE_"));
    });
  }

  // Polls both boards until `done` holds (checked after every poll), a poll fails, or `limit`.
  template <class Done>
  bool until(Clock::duration limit, Done done) {
    // The result is true only if `done` held. Reaching the limit and a failed poll both give
    // false, and m_t.failure tells them apart. The time is checked between rounds, so a round that
    // has begun still polls the second board unless `done` holds or a poll fails.
    const auto end = Clock::now() + limit;
    while (!m_t.failure && Clock::now() < end) {
      for (auto* link : {&*m_target, &*m_tester}) {
        // Both are cleared before each poll, so `done` sees at most one new line and never the
        // same line twice. Without this the baseline counter would count one reading again on
        // every later poll.
        m_last_tester.reset();
        m_last_target.reset();
        const bench::PollResult r = bench::poll_line(*link);
        const bool is_tester = link == &*m_tester;
        if (!r) {
          fail(is_tester ? "tester" : "target", r.error());
          return false;
        }
        if (const auto* l = bench::line_of(r)) {
          (is_tester ? m_t.tester : m_t.target).push_back(l->text);
          (is_tester ? m_last_tester : m_last_target) = l->text;
        }
        // Asked even when the poll brought no line. Conditions that depend on time, such as the
        // 400 ms of quiet, need this to come true while the boards say nothing.
        if (done()) {
          return true;
        }
      }
    }
    return false;
  }

  BenchSim& m_sim;
  Transcript& m_t;
  std::optional<BoardLink> m_tester;
  std::optional<BoardLink> m_target;
  // The line taken by the latest poll, for the conditions passed to until(). At most one of the
  // two is set at a time, and both are empty when the poll brought nothing.
  std::optional<std::string> m_last_tester;
  std::optional<std::string> m_last_target;
};

Transcript play(const std::string& scenario) {
  // The scale shortens the scenario's own times, so a trial of 10000 ms does not take ten seconds.
  // The limits in Host are real time and are not scaled with it.
  BenchSim sim(scenario, 0.001);
  Transcript t;
  // The Host is a temporary, so its links are gone at the end of this statement, before the
  // simulator is stopped.
  Host(sim, t).play();
  std::this_thread::sleep_for(20ms);  // let the last command reach the log
  t.sent = sim.stop();
  return t;
}

void expect_no_failure(const Transcript& t) {
  // The message reads *t.failure, which is fine because the streamed part is evaluated only if the
  // expectation fails, and then a reason is present.
  EXPECT_FALSE(t.failure) << t.failed_board << " " << bench::reason_code(*t.failure);
}

// Builds a reading as the tester reports it, with the fields in the order time, boot id, sequence
// number, marker. For example, rx(3200, 44, 7) gives "RX 3200 <boot id> 44 7". The boot id is the
// target's own unless a test names another.
std::string rx(std::uint32_t at, std::uint32_t seq, std::uint32_t marker,
               const std::string& boot = SIM_TARGET_BOOT_ID) {
  return "RX " + std::to_string(at) + " " + boot + " " + std::to_string(seq) + " " +
         std::to_string(marker);
}

// The seq of the last baseline reading before the cut.
std::uint32_t last_baseline_seq(const Transcript& t) {
  std::uint32_t seq = 0;
  // Without a DOWN line index_of gives npos, and the second condition then ends the loop at the
  // last line. Each reading overwrites the one before, so the last one stays. With no reading at
  // all the result is 0.
  for (std::size_t i = 0; i < t.index_of("DOWN") && i < t.tester.size(); ++i) {
    const auto f = bench::split_fields(t.tester[i]);
    if (f.size() == 5 && f[0] == "RX") {
      seq = bench::parse_decimal_field(f[3]).value();
    }
  }
  return seq;
}

TEST(Sim, HealthyTrialPlaysTheExampleTimeline) {
  const Transcript t = play("healthy");
  expect_no_failure(t);
  EXPECT_EQ(t.tester_name, "tester");
  EXPECT_EQ(t.target_name, "target-c3");
  const std::uint32_t seq = last_baseline_seq(t);
  // How many readings come before the cut varies from run to run, so only a lower bound is
  // checked. The timeline below is written relative to this number.
  EXPECT_GE(seq, 43u);
  const std::size_t down = t.index_of("DOWN");
  ASSERT_NE(down, std::string::npos);
  const std::size_t end = t.index_of("CLOCK 10001");
  ASSERT_NE(end, std::string::npos);
  // Cuts out the lines from DOWN to "CLOCK 10001", both included, and allows nothing else among
  // them. The reading at 1910 repeats the last baseline one, with the same number and marker 1.
  // From 3200 on, each reading is one number higher and carries the outage marker.
  EXPECT_THAT(std::vector(t.tester.begin() + static_cast<std::ptrdiff_t>(down),
                          t.tester.begin() + static_cast<std::ptrdiff_t>(end + 1)),
              ElementsAre("DOWN", "UP 2004 2864434397", "CLOCK 1000", "AP 1420", rx(1910, seq, 1),
                          "CLOCK 2000", "CLOCK 3000", rx(3200, seq + 1, MARKER), "CLOCK 4000",
                          "CLOCK 5000", rx(5200, seq + 2, MARKER), "CLOCK 6000", "CLOCK 7000",
                          rx(7200, seq + 3, MARKER), "CLOCK 8000", "CLOCK 9000",
                          rx(9200, seq + 4, MARKER), "CLOCK 10000", "CLOCK 10001"));
  // The echoes fall outside the slice above, since probe 4 is sent before the cut and probe 5
  // after the clock has run out. They are looked up separately for that reason.
  EXPECT_TRUE(t.tester_has("ECHO 5 ESP32C3"));
  EXPECT_TRUE(t.tester_has("ECHO 4 ESP32C3"));
  // The list is complete, so this also shows that identity lines are taken in by the link and do
  // not reach the caller as ordinary lines.
  EXPECT_THAT(t.target, ElementsAre("ACK 1", "ACK 2864434397"));
  ASSERT_TRUE(t.ack_delay);
  EXPECT_LT(*t.ack_delay, 200ms);
  // The simulator's log proves the order of the commands and that no others were sent. The second
  // MARK repeats the marker from the UP line.
  EXPECT_THAT(t.sent.target, ElementsAre("JOIN 3f9a0c11d2e4b587", "MARK 1", "MARK 2864434397"));
  EXPECT_THAT(t.sent.tester, ElementsAre("PROBE 4", "CUT 2000", "PROBE 5", "RESTORE"));
}

void expect_failure(const Transcript& t, BenchReason reason, const std::string& board) {
  // A fatal check, because the next line reads the optional. It leaves only this function if there
  // was no failure.
  ASSERT_TRUE(t.failure);
  EXPECT_EQ(*t.failure, reason);
  EXPECT_EQ(t.failed_board, board);
}

// The tester's replies to the two probes (ECHO, BUSY and PROBE_* lines).
std::vector<std::string> probe_replies(const Transcript& t) {
  // The replies stay in the order they came, so a scenario that answers only the first probe
  // normally can be told from one that refuses both.
  std::vector<std::string> replies;
  for (const auto& l : t.tester) {
    if (l.starts_with("ECHO") || l == "BUSY" || l.starts_with("PROBE_")) {
      replies.push_back(l);
    }
  }
  return replies;
}

// Lines from the first one starting with `from`, `count` of them.
std::vector<std::string> after(const Transcript& t, std::string_view from, std::size_t count) {
  const std::size_t i = t.index_of(from);
  if (i == std::string::npos) {
    return {};
  }
  const auto begin = t.tester.begin() + static_cast<std::ptrdiff_t>(i);
  // The count is cut down to the lines that are left: with 10 lines, a match at index 8 and a
  // count of 3, two come back. The comparison in the test then fails with a readable list instead
  // of reading past the end.
  return {begin, begin + static_cast<std::ptrdiff_t>(std::min(count, t.tester.size() - i))};
}

// A scenario and what its transcript must show. The check gets the finished transcript, after the
// simulator has stopped, so it can look at both sides of the conversation.
struct ScenarioCheck {
  const char* scenario;
  std::function<void(const Transcript&)> check;
};

// GoogleTest finds this function by the argument's type and uses it to print the parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const ScenarioCheck& c, std::ostream* os) { *os << c.scenario; }

std::function<void(const Transcript&)> has_up(std::string up) {
  // The text is moved into the lambda because the table keeps the function long after this call
  // has returned; a reference to the parameter would dangle. The next two helpers do the same.
  return [up = std::move(up)](const Transcript& t) {
    expect_no_failure(t);
    EXPECT_TRUE(t.tester_has(up));
  };
}

std::function<void(const Transcript&)> replies(std::vector<std::string> want) {
  return [want = std::move(want)](const Transcript& t) {
    expect_no_failure(t);
    // Compares the whole list in order, so an extra reply fails as well, and an empty list demands
    // that neither probe was answered.
    EXPECT_EQ(probe_replies(t), want);
  };
}

std::function<void(const Transcript&)> fails(BenchReason reason, std::string board) {
  return
      [reason, board = std::move(board)](const Transcript& t) { expect_failure(t, reason, board); };
}

// Scenarios played by Host in full, one test for each row. Those that need other handling, such as
// boards that never identify themselves or a port in use, have their own tests further down.
const ScenarioCheck SCENARIO_CHECKS[] = {
    {"stale",
     [](const Transcript& t) {
       expect_no_failure(t);
       const std::size_t end = t.index_of("CLOCK 10001");
       ASSERT_NE(end, std::string::npos);
       // The reading from before the cut is still delivered once after it. The loop below then
       // makes sure that no reading up to the end of the clock carries the outage marker.
       EXPECT_EQ(t.tester_count("RX 1910 "), 1u);
       for (std::size_t i = t.index_of("UP "); i < end; ++i) {
         EXPECT_FALSE(t.tester[i].starts_with("RX ") &&
                      t.tester[i].ends_with(std::to_string(MARKER)))
             << t.tester[i];
       }
     }},
    {"reboot", fails(BenchReason::TargetReboot, "target")},
    {"reboot-foreign",
     [](const Transcript& t) {
       expect_no_failure(t);
       // A reading with the right marker but another boot id and a sequence number that starts
       // again at 1. It passes through the link unchanged, so judging it is left to whoever reads
       // the lines.
       EXPECT_TRUE(t.tester_has(rx(2000, 1, MARKER, "7766554433221100")));
     }},
    {"flood",
     [](const Transcript& t) {
       expect_no_failure(t);
       EXPECT_EQ(t.tester_count("AP "), 300u);
     }},
    {"clock-never",
     [](const Transcript& t) {
       expect_no_failure(t);
       // "CLOCK 10000" does not end the main wait in Host::play, so this scenario leaves it
       // through the 400 ms of quiet.
       EXPECT_TRUE(t.tester_has("CLOCK 10000"));
       EXPECT_EQ(t.tester_count("CLOCK 1000"), 2u);  // 1000 and 10000, never 10001
     }},
    {"fresh-too-late",
     [](const Transcript& t) {
       expect_no_failure(t);
       // The reading comes 100 ms past the deadline, and the next clock line confirms it. A
       // reading does not end the wait in Host::play, only a CLOCK line above 10000 does, so both
       // lines are in the transcript.
       EXPECT_THAT(after(t, "RX 10100 ", 2),
                   ElementsAre(::testing::EndsWith(MARKER_FIELD), "CLOCK 10200"));
     }},
    {"fresh-at-deadline",
     [](const Transcript& t) {
       expect_no_failure(t);
       // The counterpart of fresh-too-late: the same kind of reading, stamped exactly at the
       // deadline.
       EXPECT_THAT(after(t, "RX 10000 ", 1), ElementsAre(::testing::EndsWith(MARKER_FIELD)));
     }},
    {"rx-bad-number",
     [](const Transcript& t) {
       expect_no_failure(t);
       // The sequence field "4x2" is not a number, yet the line arrives as it was sent and the
       // link reports no failure.
       EXPECT_TRUE(t.tester_has("RX 2000 8899aabbccddeeff 4x2 2864434397"));
     }},
    {"stale-seq",
     [](const Transcript& t) {
       expect_no_failure(t);
       const std::uint32_t seq = last_baseline_seq(t);
       // The marker is new but the number is still that of the last baseline reading. In a healthy
       // trial these two would be seq + 1 and seq + 2.
       EXPECT_TRUE(t.tester_has(rx(3200, seq, MARKER)));
       EXPECT_TRUE(t.tester_has(rx(5200, seq, MARKER)));
     }},
    {"unplug", fails(BenchReason::SerialDisconnected, "target")},
    {"unplug-tester", fails(BenchReason::SerialDisconnected, "tester")},
    // Over the bare pseudo-terminals the port closing is all a host sees; native_usb_test finds
    // the board again behind its link.
    {"usb-restart", fails(BenchReason::SerialDisconnected, "target")},
    {"usb-glitch", fails(BenchReason::SerialDisconnected, "target")},
    {"usb-restart-tester", fails(BenchReason::SerialDisconnected, "tester")},
    {"fault", fails(BenchReason::InstrumentFault, "tester")},
    {"fault-target", fails(BenchReason::InstrumentFault, "target")},
    {"oversized", fails(BenchReason::SerialFrameTooLong, "tester")},
    // Half a line, then nothing: no line reaches the host (tavrik's transcript keeps the half).
    {"hang-mid-line",
     [](const Transcript& t) {
       // The cut did begin, so the hang comes after DOWN. The rest of the play runs into its time
       // limits.
       EXPECT_TRUE(t.tester_has("DOWN"));
       EXPECT_EQ(t.tester_count("UP"), 0u);
       EXPECT_EQ(t.tester.back(), "DOWN");  // not even an answer to the last probe
     }},
    {"up-before-down",
     [](const Transcript& t) {
       expect_no_failure(t);
       // Host answers the first UP it sees, here the early one, so the MARK it sends carries
       // 3000000001. The later UP is recorded but not answered.
       EXPECT_THAT(after(t, "UP 0 ", 3),
                   ElementsAre("UP 0 3000000001", "DOWN", "UP 2004 2864434397"));
     }},
    {"up-without-down",
     [](const Transcript& t) {
       expect_no_failure(t);
       EXPECT_EQ(t.index_of("DOWN"), std::string::npos);
       EXPECT_TRUE(t.tester_has("UP 2004 2864434397"));
     }},
    {"down-twice",
     [](const Transcript& t) {
       expect_no_failure(t);
       // Taking three lines from the first DOWN also proves that nothing came between them. The
       // two scenarios below use the same window to place the odd line between DOWN and UP.
       EXPECT_THAT(after(t, "DOWN", 3), ElementsAre("DOWN", "DOWN", "UP 2004 2864434397"));
     }},
    {"clock-while-offline",
     [](const Transcript& t) {
       expect_no_failure(t);
       EXPECT_THAT(after(t, "DOWN", 3), ElementsAre("DOWN", "CLOCK 5", "UP 2004 2864434397"));
     }},
    {"busy-while-down",
     [](const Transcript& t) {
       expect_no_failure(t);
       EXPECT_THAT(after(t, "DOWN", 3), ElementsAre("DOWN", "BUSY", "UP 2004 2864434397"));
     }},
    {"never-up",
     [](const Transcript& t) {
       expect_no_failure(t);
       EXPECT_TRUE(t.tester_has("DOWN"));
       // With no UP there is no marker to send, so Host sends no second MARK and skips the wait
       // for a late confirmation.
       EXPECT_EQ(t.tester_count("UP"), 0u);
       EXPECT_EQ(t.tester_count("CLOCK"), 0u);
     }},
    {"up-short-fields", has_up("UP 2004")},
    {"up-bad-number", has_up("UP 20x0 2864434397")},
    {"early-up", has_up("UP 1504 2864434397")},
    {"late-up", has_up("UP 4504 2864434397")},
    {"overstated-up", has_up("UP 3504 2864434397")},
    {"marker-2147483647", has_up("UP 2004 2147483647")},
    {"marker-2147483648", has_up("UP 2004 2147483648")},
    {"busy", replies({"BUSY", "BUSY"})},
    {"busy-after-outage", replies({"ECHO 4 ESP32C3", "BUSY"})},
    {"probe-rx-failed", replies({"PROBE_RX_FAILED", "PROBE_RX_FAILED"})},
    {"probe-ack-failed", replies({"PROBE_ACK_FAILED", "PROBE_ACK_FAILED"})},
    {"probe-connect-failed", replies({"PROBE_CONNECT_FAILED", "PROBE_CONNECT_FAILED"})},
    {"probe-never", replies({})},
    {"echo-no-chip", replies({"ECHO 4", "ECHO 5"})},
    {"echo-long-chip",
     replies({"ECHO 4 " + std::string(33, 'C'), "ECHO 5 " + std::string(33, 'C')})},
    {"echo-bad-chip", replies({"ECHO 4 ESP32-C3", "ECHO 5 ESP32-C3"})},
    {"echo-other-id",
     replies({"ECHO 1004 ESP32C3", "ECHO 4 ESP32C3", "ECHO 1005 ESP32C3", "ECHO 5 ESP32C3"})},
    {"changed-chip", replies({"ECHO 4 ESP32C3", "ECHO 5 ESP32S3"})},
    {"ack-late",
     [](const Transcript& t) {
       ASSERT_TRUE(t.ack_delay);
       // Well above the 200 ms allowed in the healthy trial, so the two cannot be confused. The
       // extra 800 ms wait in Host::play is there to catch this ACK if the clock has already run
       // out.
       EXPECT_GE(*t.ack_delay, 600ms);
       EXPECT_THAT(t.target, ElementsAre("ACK 1", "ACK 2864434397"));
     }},
    {"ack-never",
     [](const Transcript& t) {
       EXPECT_THAT(t.target, ElementsAre("ACK 1"));
       // The missing confirmation does not hold up the tester: its clock still runs to the end.
       EXPECT_TRUE(t.tester_has("CLOCK 10001"));
     }},
    {"ack-padded",
     [](const Transcript& t) { EXPECT_THAT(t.target, ElementsAre("ACK 1", "ACK 02864434397")); }},
    {"ack-never-baseline",
     [](const Transcript& t) {
       EXPECT_THAT(t.target, ElementsAre());
       // The simulator did receive the command, so the empty list above means that the board kept
       // quiet, not that the MARK was lost.
       EXPECT_THAT(t.sent.target, Contains("MARK 1"));
     }},
};

class ScenarioTest : public ::testing::TestWithParam<ScenarioCheck> {};

TEST_P(ScenarioTest, PlaysAsAnnounced) { GetParam().check(play(GetParam().scenario)); }

INSTANTIATE_TEST_SUITE_P(Sim, ScenarioTest, ::testing::ValuesIn(SCENARIO_CHECKS),
                         [](const ::testing::TestParamInfo<ScenarioCheck>& param_info) {
                           std::string name = param_info.param.scenario;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "ack-late" becomes ack_late. Two scenarios that differ only
                           // in "-" and "_" would clash.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// These scenarios are about the names alone, so the boards are opened and polled directly, without
// Host. The names must be exactly what the boards say: in "swapped" the tester's port reports
// target-c3, and "target-" is accepted as an identity without a suffix.
TEST(Sim, IdentityScenarios) {
  struct Case {
    const char* scenario;
    std::string tester_name;  // empty: never identifies
    std::string target_name;
  } cases[] = {
      {"silent", "tester", ""},
      {"silent-target", "tester", ""},
      {"silent-tester", "", "target-c3"},
      {"wrong-names", "ap-board", "node-7"},
      {"bare-target", "tester", "target-"},
      {"swapped", "target-c3", "tester"},
  };
  for (const auto& c : cases) {
    BenchSim sim(c.scenario, 0.001);
    auto tester = bench::open_board(bench::system_host(), sim.tester()).value();
    auto target = bench::open_board(bench::system_host(), sim.target()).value();
    // Identity lines come at once when a port is opened, then every second.
    const auto end = Clock::now() + 1200ms;
    // Stops early once both boards are known. Where one stays silent the full 1200 ms pass, longer
    // than the one-second interval, so an identity line sent late would still be caught.
    while (Clock::now() < end && !(tester.identified() && target.identified())) {
      for (auto* link : {&tester, &target}) {
        const bench::PollResult r = bench::poll_line(*link);
        ASSERT_TRUE(r.ok()) << c.scenario;
      }
    }
    EXPECT_EQ(tester.name, c.tester_name) << c.scenario;
    EXPECT_EQ(tester.identified(), !c.tester_name.empty()) << c.scenario;
    EXPECT_EQ(target.name, c.target_name) << c.scenario;
    EXPECT_EQ(target.identified(), !c.target_name.empty()) << c.scenario;
  }
}

TEST(Sim, PortInUseIsRefused) {
  BenchSim sim("in-use", 0.001);
  ::testing::internal::CaptureStderr();
  auto tester = bench::open_board(bench::system_host(), sim.tester());
  // Fetching the text also ends the capture, so it is done before the assertions that could leave
  // the test. The open itself prints the message, which is why the capture starts ahead of it.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open " + sim.tester() + " (port is in use by another program)\n");
  ASSERT_FALSE(tester.ok());
  // Only the tester's port is held in this scenario, so the refusal has to be tied to that port
  // and not to the simulator as a whole.
  EXPECT_TRUE(bench::open_board(bench::system_host(), sim.target()).ok());
}

TEST(Sim, GarbageIsInterleavedWithAHealthyTrial) {
  const Transcript t = play("garbage");
  expect_no_failure(t);
  // The noise lies between the real lines, so the checks look for single lines and not for a fixed
  // sequence. Both the trial's own lines and samples of the noise must come through.
  EXPECT_TRUE(t.tester_has("UP 2004 2864434397"));
  EXPECT_TRUE(t.tester_has("CLOCK 10001"));
  EXPECT_TRUE(t.tester_has("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"));
  EXPECT_THAT(t.target, Contains("ACK 2864434397"));
  EXPECT_THAT(t.target, Contains("ACK 007"));
  EXPECT_GE(t.tester_count("RX 3200 "), 1u);
}

TEST(Sim, EveryCatalogueScenarioIsListedAndCovered) {
  const RunOutput out = run_program(sim_binary(), {"--list"});
  EXPECT_EQ(out.exit_code, 0);
  std::vector<std::string> names;
  std::istringstream lines(out.out);
  std::string line;
  while (std::getline(lines, line)) {
    // The name is the part of a line before the first space; the rest describes the scenario.
    names.push_back(line.substr(0, line.find(' ')));
  }
  // Kept by hand and compared in order. A scenario that is added, renamed or moved in the
  // simulator's catalogue fails the test until this list is changed in the same way.
  const std::vector<std::string> covered = {"healthy",
                                            "stale",
                                            "reboot",
                                            "reboot-foreign",
                                            "silent",
                                            "silent-target",
                                            "silent-tester",
                                            "wrong-names",
                                            "bare-target",
                                            "swapped",
                                            "fault",
                                            "fault-target",
                                            "marker-2147483647",
                                            "marker-2147483648",
                                            "up-before-down",
                                            "up-without-down",
                                            "down-twice",
                                            "clock-while-offline",
                                            "never-up",
                                            "up-short-fields",
                                            "up-bad-number",
                                            "early-up",
                                            "late-up",
                                            "overstated-up",
                                            "flood",
                                            "oversized",
                                            "garbage",
                                            "unplug",
                                            "unplug-tester",
                                            "usb-restart",
                                            "usb-glitch",
                                            "usb-restart-tester",
                                            "hang-mid-line",
                                            "in-use",
                                            "busy",
                                            "busy-after-outage",
                                            "busy-while-down",
                                            "probe-rx-failed",
                                            "probe-ack-failed",
                                            "probe-connect-failed",
                                            "probe-never",
                                            "echo-no-chip",
                                            "echo-long-chip",
                                            "echo-bad-chip",
                                            "echo-other-id",
                                            "changed-chip",
                                            "ack-late",
                                            "ack-never",
                                            "ack-never-baseline",
                                            "ack-padded",
                                            "clock-never",
                                            "fresh-too-late",
                                            "fresh-at-deadline",
                                            "rx-bad-number",
                                            "flaky",
                                            "fault-third",
                                            "stale-seq"};
  EXPECT_EQ(names, covered);
}

// Each error names what was wrong on its first line, then shows the usage.
TEST(Sim, UsageErrorsNameTheArgumentAndExitWithTwo) {
  // Most number rows sit just outside the range: 0 is excluded while 1000 is allowed, 4294967296
  // is one more than a 32-bit unsigned integer can hold, and 60001 is one past the limit. Changing
  // a limit or a message in the simulator means changing its row here.
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"--scenario", "nope"}, "tavrik-sim: --scenario: Unknown scenario nope (see --list)"},
      {{"--time-scale", "0"}, "tavrik-sim: --time-scale: Value 0 is not a number in (0, 1000]"},
      {{"--time-scale", "fast"},
       "tavrik-sim: --time-scale: Value fast is not a number in (0, 1000]"},
      {{"--time-scale", "1001"},
       "tavrik-sim: --time-scale: Value 1001 is not a number in (0, 1000]"},
      {{"--deadline-ms", "-1"}, "tavrik-sim: --deadline-ms: Value -1 is not a decimal number"},
      {{"--deadline-ms", "4294967296"},
       "tavrik-sim: --deadline-ms: Value 4294967296 is not a decimal number"},
      {{"--bogus"}, "tavrik-sim: The following argument was not expected: --bogus"},
      {{"stray"}, "tavrik-sim: The following argument was not expected: stray"},
      {{"--list=1"}, "tavrik-sim: list was given a disallowed flag override"},
      {{"--log"}, "tavrik-sim: --log: 1 required FILE missing"},
      {{"--reenumerate-ms", "60001"},
       "tavrik-sim: --reenumerate-ms: Value 60001 is not a decimal number up to 60000"},
  };
  for (const auto& c : cases) {
    const RunOutput out = run_program(sim_binary(), c.args);
    EXPECT_EQ(out.exit_code, 2) << c.args[0];
    EXPECT_EQ(out.err.substr(0, out.err.find('\n')), c.first_line);
    EXPECT_THAT(out.err, HasSubstr("\nusage: tavrik-sim")) << c.args[0];
    // Standard output must stay empty on an error, because a caller reads the names of the two
    // ports from there.
    EXPECT_EQ(out.out, "") << c.args[0];
  }
}

TEST(Sim, HelpAndVersionAnswerOnStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    const RunOutput out = run_program(sim_binary(), {flag});
    EXPECT_EQ(out.exit_code, 0) << flag;
    EXPECT_EQ(out.err, "") << flag;
    EXPECT_THAT(out.out, HasSubstr("usage: tavrik-sim [--scenario NAME]")) << flag;
    // The defaults are part of the text looked for, so a changed default has to be changed here
    // too.
    for (const char* option :
         {"--scenario NAME=healthy", "--time-scale X=1", "--deadline-ms N=10000", "--log FILE",
          "--tester-link PATH", "--target-link PATH", "--reenumerate-ms N=800", "--ignore-stdin",
          "--list", "--version"}) {
      EXPECT_THAT(out.out, HasSubstr(option)) << flag;
    }
  }
  for (const char* flag : {"--version", "-V"}) {
    const RunOutput out = run_program(sim_binary(), {flag});
    EXPECT_EQ(out.exit_code, 0) << flag;
    EXPECT_EQ(out.out, "tavrik-sim " + std::string(CLI_VERSION) + "\n") << flag;
    EXPECT_EQ(out.err, "") << flag;
  }
}

// Options keep their meaning when repeated (the last one counts) and in any order.
TEST(Sim, RepeatedOptionTakesTheLastValue) {
  const RunOutput out =
      run_program(sim_binary(), {"--scenario", "nope", "--scenario", "stale", "--time-scale",
                                 "fast", "--time-scale", "0.5", "--list", "--ignore-stdin"});
  // "nope" and "fast" are refused when given alone, as the usage test shows. Success here means
  // that only the last value of each option is checked.
  EXPECT_EQ(out.exit_code, 0);
  // The list is the whole catalogue from its beginning, whichever scenario was selected.
  EXPECT_THAT(out.out, ::testing::StartsWith("healthy "));
}

TEST(Sim, RealTimeOutageReportsWhatTheSimulatorMeasured) {
  // No time scale is given, so the outage takes real time and can be held against the host's
  // clock.
  BenchSim sim("healthy");
  auto tester = bench::open_board(bench::system_host(), sim.tester()).value();
  // Read before the command is sent, so the host's span encloses the whole outage and can serve as
  // an upper bound for it.
  const auto start = Clock::now();
  ASSERT_TRUE(bench::send_line(tester, "CUT 1000").ok());
  std::optional<std::uint32_t> observed;
  Clock::duration host_elapsed{};
  while (!observed && Clock::now() - start < 3s) {
    const auto r = bench::poll_line(tester);
    ASSERT_TRUE(r.ok());
    if (const auto* l = bench::line_of(r)) {
      const auto f = bench::split_fields(l->text);
      if (f.size() == 3 && f[0] == "UP") {
        host_elapsed = Clock::now() - start;
        observed = bench::parse_decimal_field(f[1]).value();
      }
    }
  }
  ASSERT_TRUE(observed);
  EXPECT_GE(*observed, 1000u);
  EXPECT_LE(*observed,
            std::chrono::duration_cast<std::chrono::milliseconds>(host_elapsed).count() + 1);
  // The outage may run over the requested 1000 ms by less than 100 ms, which leaves room for a
  // busy machine but not for a wrong scale.
  EXPECT_LT(*observed, 1100u);
}

TEST(Sim, SurvivesTheHostLeavingAndDropsWhatWasMeantForIt) {
  BenchSim sim("healthy", 0.001);
  {
    auto target = bench::open_board(bench::system_host(), sim.target()).value();
    ASSERT_TRUE(bench::send_line(target, "JOIN 3f9a0c11d2e4b587").ok());
    ASSERT_TRUE(bench::send_line(target, "MARK 9").ok());
    // Gives the simulator time to take both commands while the port is still open. The ACK is then
    // waiting unread when the link goes away.
    std::this_thread::sleep_for(50ms);
  }  // the ACK and everything after it is never read
  std::this_thread::sleep_for(300ms);
  auto target = bench::open_board(bench::system_host(), sim.target()).value();
  auto tester = bench::open_board(bench::system_host(), sim.tester()).value();
  std::vector<std::string> target_lines;
  std::vector<std::string> tester_lines;
  const auto end = Clock::now() + 400ms;
  // Both boards are polled for the full time and not just until the first line, since the test has
  // to show that the old ACK does not turn up later either.
  while (Clock::now() < end) {
    const bench::PollResult from_target = bench::poll_line(target);
    if (const auto* l = bench::line_of(from_target)) {
      target_lines.push_back(l->text);
    }
    const bench::PollResult from_tester = bench::poll_line(tester);
    if (const auto* l = bench::line_of(from_tester)) {
      tester_lines.push_back(l->text);
    }
  }
  EXPECT_TRUE(target.identified());
  EXPECT_THAT(target_lines, Not(Contains("ACK 9")));
  ASSERT_FALSE(tester_lines.empty());
  // The marker set over the first connection is still in the readings, although the second one
  // sent neither JOIN nor MARK. The first line is enough to show it.
  EXPECT_THAT(tester_lines.front(), ::testing::EndsWith(" 9"));  // still joined and marked
  EXPECT_THAT(sim.stop().target, ElementsAre("JOIN 3f9a0c11d2e4b587", "MARK 9"));
}

TEST(Sim, LinksAreMadeAndRemovedAndStdinEndOfFileStopsIt) {
  TempDir dir;
  const std::string link = (dir / "tester").string();
  {
    BenchSim sim({.scenario = "healthy", .extra_args = {"--tester-link", link}});
    char target[256] = {};
    // readlink does not add a terminating zero. The buffer is filled with zeros and one byte is
    // held back, so the text is always terminated.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(target), sim.tester());
    auto opened = bench::open_board(bench::system_host(), link);
    EXPECT_TRUE(opened.has_value());
  }
  struct stat st {};
  // lstat looks at the link itself. stat would follow it and also fail on a link that was left
  // behind but pointed to a port that no longer exists.
  EXPECT_NE(lstat(link.c_str(), &st), 0);

  RunOptions options;
  options.timeout = 5000ms;  // no stdin text: the child's stdin is closed at once
  const RunOutput out = run_program(sim_binary(), {"--scenario", "healthy"}, options);
  EXPECT_EQ(out.exit_code, 0);
  // The expression has to match the whole output, so a normal run prints exactly these two lines,
  // the tester first.
  EXPECT_THAT(out.out, ::testing::MatchesRegex("tester /dev/[^\n]+\ntarget /dev/[^\n]+\n"));
}

}  // namespace
}  // namespace tavrik::testing
