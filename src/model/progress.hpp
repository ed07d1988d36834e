#pragma once
// Where a physical experiment stands, for a person watching it, and the one status line that
// shows it on a terminal.
//
//   Trial 3/5 · 2 passed · 0 failed · recovery window 3.2/10.0 s · Fresh reading · 1:23 elapsed
//     · ~2:40 left · Ctrl-C stops and saves
//   Cycle 1/3 · AP cut 0.8/1.0 s · 0:02 elapsed · ~0:05 left · Ctrl-C stops
//   Run 3/10 · Trial 2/5 · baseline · 12 trials · pass rate 91.67 % · 4:10 elapsed · ~9:02 left
//     · Ctrl-C stops and saves                   (a soak: its tally, its elapsed time and left)
//
// Phases as shown: "identifying boards", "baseline", "AP cut {elapsed}/{outage} s" (then
// "waiting for UP" once the outage is over), "recovery window {elapsed}/{deadline} s",
// "probing". A run counts its finished trials as its summary does; the last thing seen is named
// as the summary names events ("Ignored queued or duplicate reading"). The hint says "Ctrl-C
// stops and saves" only when a report is being saved. The estimate of what remains comes from
// the case's own durations.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/records.hpp"

namespace tavrik::model {

enum class Phase : std::uint8_t {
  Identifying,  // waiting for the boards' identity lines
  Baseline,     // run: the trial marker is out, waiting for two fresh baseline readings
  Cut,          // "CUT" sent: the access point is offline, then awaited back ("UP")
  Recovery,     // run: "UP" taken, recording the target's recovery until the deadline
  Probing,      // check: the MQTT loopback probe
};

// The two boards, as the transcript names them.
enum class Board : std::uint8_t { Tester, Target };
std::string_view board_name(Board board);  // "tester", "target"

// Where a soak stands around the run in progress.
struct SoakProgress {
  std::uint32_t run = 0;                              // the run in progress, from 1
  std::optional<std::uint32_t> runs;                  // --runs; none with --for
  std::chrono::nanoseconds elapsed_before{};          // soak time before this run began
  std::optional<std::chrono::nanoseconds> time_left;  // --for: what was left as this run began
  std::uint64_t trials = 0;                           // recorded so far, this run's included
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
};

struct Progress {
  bool check = false;        // `check` counts cycles, `run` and `replay` trials
  std::uint16_t number = 0;  // the current trial or cycle, from 1; 0 before the first
  std::uint16_t total = 0;   // trials or cycles asked for
  Phase phase = Phase::Identifying;
  std::chrono::nanoseconds phase_elapsed{};  // since the phase began
  std::chrono::nanoseconds run_elapsed{};    // since the experiment began
  std::uint32_t outage_ms = 0;
  std::uint32_t deadline_ms = 0;       // run only
  std::optional<EventKind> last_seen;  // the latest event of the current trial
  std::optional<SoakProgress> soak;    // when the run is one of a soak
  std::uint16_t passed = 0;            // run only: finished trials, as the summary counts them
  std::uint16_t failed = 0;
  bool saving = false;  // a report file is being written (--save, or a soak's run files)
};

// What is left, estimated from the durations: each trial to come takes its outage and its
// deadline (plus a second of baseline), each cycle its outage (plus a second of probing); the
// current one what its phase has left of that. Of a soak: with --runs, each run to come as many
// trials; with --for, what is left of it, or of the run in progress if that ends later.
std::chrono::nanoseconds estimated_remaining(const Progress& p);

// The status line for a terminal `columns` wide: never more than columns - 1 characters (the
// last column would make some terminals wrap). Parts are left out from the least needed (the
// estimate, the last thing seen, the elapsed time, the hint, the tally; of a soak: the last thing
// seen, the elapsed time, the hint, the estimate, the tally) until it fits; at last it is cut.
std::string status_line(const Progress& p, std::uint16_t columns);

}  // namespace tavrik::model
