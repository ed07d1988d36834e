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
//   identified  a board's first valid identity line, as read: its name and boot id
//   failed    a board's link failed (a poll, a write, or its port would not open), with how
//             long the board had then gone without an identity line (since its port opened, if
//             it never sent one); every failure of a link is told, the one that ended the
//             experiment among them
//   cycle_done  a check cycle completed, numbered from 1
//   left_over   as the engine ends, the bytes a board sent that no poll took as a line (the last
//             of them without a LF): once per board that has any
//
// Every call is on the engine's thread; instants come from the bench's monotonic clock.

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "bench/link.hpp"
#include "model/check_report.hpp"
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
  virtual void identified(model::Board, std::string_view /*name*/, std::string_view /*boot_id*/) {}
  virtual void failed(model::Board, BenchReason, std::chrono::nanoseconds /*silent_for*/) {}
  virtual void cycle_done(std::uint16_t /*number*/, const model::CheckCycle&) {}
  virtual void left_over(model::Board, std::string_view /*bytes*/, Instant) {}
};

// Attaches an observer (or none) to a link: its polls and writes report to it as `board`. A
// port opened through a selector is noted at once with the device it named.
void watch_link(BoardLink& link, ProgressObserver* observer, model::Board board);

// Tells the link's observer, if it has one, that a step began at `at`.
void tell_phase(const BoardLink& link, model::Phase phase, std::uint16_t number, Instant at);

// Tells the observer, if there is one, that the port of `board` could not be opened.
void tell_unopened(ProgressObserver* observer, model::Board board);

// For the span of an engine's run after its ports opened: when it ends, tells each link's
// observer what the board sent that no poll took (ProgressObserver::left_over).
class LeftOverWatch {
 public:
  explicit LeftOverWatch(std::initializer_list<const BoardLink*> links);
  LeftOverWatch(const LeftOverWatch&) = delete;
  LeftOverWatch& operator=(const LeftOverWatch&) = delete;
  ~LeftOverWatch();

 private:
  std::array<const BoardLink*, 2> m_links{};
};

}  // namespace tavrik::bench
