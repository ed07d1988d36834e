#pragma once
// What the engines tell whoever watches an experiment: a status line on a terminal, a
// transcript of both boards. The engines call it from their own poll loop and never wait for
// it; it must not write to the boards, and nothing it does changes the experiment or its report.
//
//   started   once, when the engine starts (transcript times count from here)
//   phase     a new step: identifying, baseline, cut, recovery, probing, with its trial or
//             cycle number (0 before the first) at the instant it began
//   event     an event was recorded in the current trial
//   recorded  a trial was recorded into the report, with its verdict
//   received  every line a board sent, as framed (without its LF and a CR before it), before
//             anything else is done with it, at the instant it was taken
//   sent      every line the host wrote to a board (without its LF), once written
//   note      what became of a board's port: the device a selector named, the port going away,
//             the board found again or not, a line not sent while it was away
//   tick      every poll of a board, so the observer can redraw at its own pace
//
// Every call is on the engine's thread; instants come from the bench's monotonic clock.

#include <cstdint>
#include <string_view>

#include "bench/link.hpp"
#include "model/progress.hpp"
#include "model/records.hpp"

namespace tavrik::bench {

class ProgressObserver {
 public:
  ProgressObserver() = default;
  ProgressObserver(const ProgressObserver&) = delete;
  ProgressObserver& operator=(const ProgressObserver&) = delete;
  virtual ~ProgressObserver() = default;

  virtual void started(Instant) {}
  virtual void phase(model::Phase, std::uint16_t /*number*/, Instant) {}
  virtual void event(model::EventKind) {}
  virtual void recorded(const model::Trial&) {}
  virtual void received(model::Board, std::string_view /*frame*/, Instant) {}
  virtual void sent(model::Board, std::string_view /*line*/, Instant) {}
  virtual void note(model::Board, std::string_view /*text*/, Instant) {}
  virtual void tick(Instant) {}
};

// Attaches an observer (or none) to a link: its polls and writes report to it as `board`. A
// port opened through a selector is noted at once with the device it named.
void watch_link(BoardLink& link, ProgressObserver* observer, model::Board board);

// Tells the link's observer, if it has one, that a step began at `at`.
void tell_phase(const BoardLink& link, model::Phase phase, std::uint16_t number, Instant at);

}  // namespace tavrik::bench
