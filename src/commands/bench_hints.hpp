#pragma once
// What a person at the bench is told after the summary of a run or check that a bench failure
// ended: one line that names the board, what the host saw of it and what to do, built from what
// the engine told its observer. The report and the summary are not touched.
//
//   wrong_board_roles: --tester /dev/ttyACM0 answered as "target-c3" and --target /dev/ttyACM1
//     as "tester"; swap --tester and --target
//   heartbeat_lost: the tester on /dev/ttyACM0 sent nothing for 4.0 s; is the tavrik tester
//     firmware running there, at 115200 baud?
//   serial_disconnected: the target's port /dev/ttyACM1 went away; was the board unplugged or
//     reset?
//   port_unavailable: the tester's port /dev/ttyACM0 · access denied: join group dialout, then
//     log in again (crw-rw---- root dialout) · held by "ModemManager" (pid 977)
//
// Every text from a board or the system is shown escaped and quoted; paths as messages show them.

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/reason.hpp"
#include "model/progress.hpp"
#include "ports/details.hpp"

namespace tavrik::commands {

// What the engine told of one board.
struct BoardSeen {
  std::string path;                   // as the header shows it: as typed, with a selector's device
  std::optional<std::string> device;  // the node the port text led to; none if it led nowhere
  std::optional<std::string> name;    // from its first identity line
  std::size_t lines = 0;              // lines it sent, identity lines included
  std::string last_line;              // the latest of them, as framed
};

struct LinkFailure {
  model::Board board = model::Board::Tester;
  bench::BenchReason reason = bench::BenchReason::SerialRead;
  std::chrono::nanoseconds silent_for{};  // since its last identity line, or since opening
};

struct BenchSeen {
  bool check = false;                 // one tester board only
  std::array<BoardSeen, 2> boards{};  // by model::Board
  std::vector<LinkFailure> failures;  // in the order they happened, the first few
};

// Looks up a port that would not open: ports::node_facts on this host.
using NodeDescriber = std::function<ports::NodeFacts(const std::string& path)>;

// The hint for an experiment that ended with `reason` (a trial's or the check's), beginning
// "{reason}: "; nothing when it did not end with a bench failure this knows more about, or when
// nothing was seen that would say more than the code (a remote port's failure is already told
// by its "Cannot open" line).
std::optional<std::string> bench_hint(std::string_view reason, const BenchSeen& seen,
                                      const NodeDescriber& describe);

}  // namespace tavrik::commands
