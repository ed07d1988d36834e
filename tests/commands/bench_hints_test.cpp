#include "commands/bench_hints.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "model/os_error.hpp"

namespace tavrik::commands {
namespace {

using namespace std::chrono_literals;
using bench::BenchReason;
using model::Board;

BenchSeen run_seen(std::optional<std::string> tester, std::optional<std::string> target) {
  BenchSeen seen;
  seen.boards[0] = {"/dev/ttyACM0", "/dev/ttyACM0", std::move(tester), 3, "TV1 x 0123456789abcdef"};
  seen.boards[1] = {"/dev/ttyACM1", "/dev/ttyACM1", std::move(target), 3, "TV1 y 0123456789abcdef"};
  return seen;
}

BenchSeen with_failure(BenchSeen seen, Board board, BenchReason reason,
                       std::chrono::nanoseconds silent = 0ns) {
  seen.failures.push_back({board, reason, silent});
  return seen;
}

ports::NodeFacts facts(std::uint32_t mode, const char* group, bool may_open, bool join,
                       std::vector<ports::Holder> holders) {
  ports::NodeFacts f;
  f.access = ports::NodeAccess{mode, "root", group, {may_open, join}};
  f.held_by = std::move(holders);
  return f;
}

TEST(BenchHint, NamesTheBoardWhatItShowedAndWhatToDo) {
  const BenchSeen identified = run_seen("tester", "target-c3");
  BenchSeen never_spoke = run_seen(std::nullopt, "target-c3");
  never_spoke.boards[0].lines = 0;
  BenchSeen check_seen;
  check_seen.check = true;
  check_seen.boards[0] = {"/dev/ttyACM0", "/dev/ttyACM0", "target-c3", 2, ""};
  const struct {
    const char* reason;
    BenchSeen seen;
    std::optional<std::string> want;
  } rows[] = {
      {"wrong_board_roles", run_seen("target-c3", "tester"),
       "wrong_board_roles: --tester /dev/ttyACM0 answered as \"target-c3\" and --target "
       "/dev/ttyACM1 as \"tester\"; swap --tester and --target"},
      {"wrong_board_roles", run_seen("ap-board", "node-7"),
       "wrong_board_roles: --tester /dev/ttyACM0 answered as \"ap-board\" and --target "
       "/dev/ttyACM1 as \"node-7\"; the tester must name itself \"tester\", the target "
       "\"target-\" and a suffix"},
      {"wrong_board_roles", run_seen("tester", "target-"),
       "wrong_board_roles: --tester /dev/ttyACM0 answered as \"tester\" and --target "
       "/dev/ttyACM1 as \"target-\"; the target must name itself \"target-\" and a suffix"},
      {"wrong_board_roles", check_seen,
       "wrong_board_roles: --tester /dev/ttyACM0 answered as \"target-c3\"; that is a target "
       "board: give --tester the tester's port"},
      {"heartbeat_lost",
       with_failure(never_spoke, Board::Tester, BenchReason::HeartbeatLost, 4012ms),
       "heartbeat_lost: the tester on /dev/ttyACM0 sent nothing for 4.0 s; is the tavrik tester "
       "firmware running there, at 115200 baud?"},
      {"heartbeat_lost",
       with_failure(run_seen(std::nullopt, "target-c3"), Board::Tester, BenchReason::HeartbeatLost,
                    4001ms),
       "heartbeat_lost: the tester on /dev/ttyACM0 sent 3 line(s) but no identity line in 4.0 "
       "s; is the tavrik tester firmware running there, at 115200 baud?"},
      {"heartbeat_lost",
       with_failure(identified, Board::Target, BenchReason::HeartbeatLost, 4350ms),
       "heartbeat_lost: the target on /dev/ttyACM1 sent no identity line for 4.3 s; did it "
       "hang or lose power?"},
      {"missing_tavrik_firmware", run_seen("tester", std::nullopt),
       "missing_tavrik_firmware: the target on /dev/ttyACM1 sent no identity line within 4 s; "
       "is the tavrik tester firmware running there, at 115200 baud?"},
      {"missing_tavrik_firmware", run_seen(std::nullopt, std::nullopt),
       "missing_tavrik_firmware: neither the tester on /dev/ttyACM0 nor the target on "
       "/dev/ttyACM1 sent an identity line within 4 s; is the tavrik tester firmware running on "
       "both, at 115200 baud?"},
      // The first failure with the run's reason is the one: the RESTORE after a target went away
      // may fail on the tester too.
      {"serial_disconnected",
       with_failure(with_failure(identified, Board::Target, BenchReason::SerialDisconnected),
                    Board::Tester, BenchReason::SerialWrite),
       "serial_disconnected: the target's port /dev/ttyACM1 went away; was the board unplugged "
       "or reset?"},
      {"serial_disconnected",
       with_failure(identified, Board::Tester, BenchReason::SerialDisconnected),
       "serial_disconnected: the tester's port /dev/ttyACM0 went away; was the board unplugged "
       "or reset?"},
      {"bad_identity", with_failure(identified, Board::Target, BenchReason::BadIdentity),
       "bad_identity: the target on /dev/ttyACM1 sent an identity line that does not read as "
       "one: \"TV1 y 0123456789abcdef\""},
      {"instrument_fault", with_failure(identified, Board::Tester, BenchReason::InstrumentFault),
       "instrument_fault: the tester on /dev/ttyACM0 sent FAULT: its instrument failed"},
      // Nothing more to say: a verdict of the evidence, a failure no link told of, Ctrl-C.
      {"fresh_sample_timeout", identified, std::nullopt},
      {"serial_disconnected", identified, std::nullopt},
      {"cancelled", with_failure(identified, Board::Tester, BenchReason::Cancelled), std::nullopt},
      {"baseline_timeout", identified, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(bench_hint(row.reason, row.seen, nullptr), row.want) << row.reason;
  }
}

// The facts `doctor --verbose` gives for the port that would not open.
TEST(BenchHint, PortThatWouldNotOpenGetsItsAccessAndHolders) {
  const BenchSeen seen = with_failure(run_seen(std::nullopt, std::nullopt), Board::Target,
                                      BenchReason::PortUnavailable);
  const struct {
    ports::NodeFacts facts;
    std::string want;
  } rows[] = {
      {facts(020660, "dialout", false, true, {}),
       "port_unavailable: the target's port /dev/ttyACM1 · access denied: join group dialout, "
       "then log in again (crw-rw---- root dialout)"},
      {facts(020660, "dialout", true, false, {{977, "ModemManager"}, {4242, "minicom"}}),
       "port_unavailable: the target's port /dev/ttyACM1 · access read and write (crw-rw---- "
       "root dialout) · held by \"ModemManager\" (pid 977), \"minicom\" (pid 4242)"},
      {ports::NodeFacts{Failure{model::os_error_text(ENOENT)}, std::nullopt},
       "port_unavailable: the target's port /dev/ttyACM1 does not exist; tavrik doctor lists "
       "the serial ports"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> asked;
    const auto hint = bench_hint("port_unavailable", seen, [&](const std::string& path) {
      asked.push_back(path);
      return row.facts;
    });
    EXPECT_EQ(hint, row.want);
    EXPECT_EQ(asked, std::vector<std::string>{"/dev/ttyACM1"});
  }
  // A selected port is described as the device it named, and shown as the header shows it.
  BenchSeen selected = seen;
  selected.boards[1].path = "usb:serial=D3 (/dev/ttyACM1)";
  std::vector<std::string> asked;
  EXPECT_EQ(bench_hint("port_unavailable", selected,
                       [&](const std::string& path) {
                         asked.push_back(path);
                         return rows[0].facts;
                       }),
            "port_unavailable: the target's port usb:serial=D3 (/dev/ttyACM1) · access denied: "
            "join group dialout, then log in again (crw-rw---- root dialout)");
  EXPECT_EQ(asked, std::vector<std::string>{"/dev/ttyACM1"});
  // A remote port's "Cannot open" line already says why, and so does a selector's that named
  // no port.
  BenchSeen remote = seen;
  remote.boards[1].path = "RFC2217://bench-7:4001";
  BenchSeen unselected = seen;
  unselected.boards[1].path = "usb:serial=D4";
  unselected.boards[1].device.reset();
  for (const BenchSeen& told : {remote, unselected}) {
    EXPECT_EQ(bench_hint("port_unavailable", told,
                         [](const std::string&) -> ports::NodeFacts { throw 0; }),
              std::nullopt)
        << told.boards[1].path;
  }
}

}  // namespace
}  // namespace tavrik::commands
