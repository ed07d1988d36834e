#pragma once
// The two-board recovery experiment behind `run` and `replay`.
//
//   setup      Ctrl-C notification; open tester then target; both identity lines within 4 s of
//              both ports being open; roles "tester" and "target-<suffix>"; "JOIN <tester boot>"
//   per trial  baseline  "MARK <n>" -> "ACK <n>", then two RX of the target carrying n with an
//                        increasing seq, within 25 s
//              cut       "CUT <outage_ms>"; "DOWN", "UP <observed> <marker>" (marker >= 2^31),
//                        "MARK <marker>" to the target (its "ACK" is timed from the UP), then
//                        AP / RX events until "CLOCK" passes deadline_ms, all within
//                        outage_ms + deadline_ms + 5000 ms of the CUT; events keep arrival
//                        order, and one stamped earlier than the last recorded ends the trial
//                        with "invalid_event"
//
// A failure during setup becomes trial 1 with that code and nothing is sent; a failure inside a
// trial becomes that trial's reason ("target_reboot" makes it fail), "RESTORE" is sent to the
// tester and the run ends. A completed inconclusive trial also ends the run.

#include <optional>
#include <string>

#include "bench/link.hpp"
#include "bench/progress.hpp"
#include "model/records.hpp"

namespace tavrik::bench {

// Runs the experiment and returns its complete report (origin "hardware", target the target
// board's name or "unknown"). Never fails: every bench failure is a trial's reason. The links
// are closed before it returns. An observer, if given, hears of every step and line (see
// bench/progress.hpp), from the moment both ports are open. `ports` says how the port texts are
// found and how long a busy port is waited for (see open_board); a board that goes away and is
// looked for again ends the trial with what its link says, and a time limit reached, or a trial
// that ends, while it is away ends it with "serial_disconnected".
model::Report run_recovery(BenchHost& host, const model::Case& c,
                           std::optional<std::string> previous_target,
                           const std::string& tester_path, const std::string& target_path,
                           ProgressObserver* observer = nullptr, const PortOptions& ports = {});

}  // namespace tavrik::bench
