#pragma once
// Whether a saved run report holds up: its trial timeline, every trial's verdict re-judged from
// its own evidence, and its totals recounted. `compare` and the exports (`junit`, `view`) trust a
// report only through this one check, so a hand-edited file is refused by all of them with the
// same message.
//
//   message                                        when
//   "Cannot compare an incomplete run"             complete runs only: trial count other than the
//                                                  case's, or invalid / unrun not 0
//   "Invalid trial timeline"                       trial n not at position n, more than 256 events,
//                                                  an event after the deadline, decreasing times
//   "Trial verdict does not match the evidence"    a re-judged trial differs from what is stored
//   "Report totals do not match its trials"        counters or overall outcome differ from the
//                                                  recount
//
// Checks go trial by trial in list order (timeline, then verdict), so the message names the first
// offending trial; the totals come last. Each message comes with a hint that says what did not
// hold, for a person ("trial 2 says pass (fresh_sample), its events give fail
// (fresh_sample_timeout)"); a caller that knows the file puts its name in front.

#include <cstdint>
#include <optional>
#include <string>

#include "model/error.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace tavrik::report {

enum class Completeness : std::uint8_t {
  // Every trial of the case ran, none inconclusive: what `compare` needs.
  Complete,
  // The run as it was recorded: a run cut short by the bench keeps its inconclusive last trial
  // and its unrun trials.
  AsRecorded,
};

// The recount of a report that holds up.
struct EvidenceTally {
  std::uint16_t passed = 0;
  std::uint16_t failed = 0;
  std::uint16_t invalid = 0;
  std::uint16_t unrun = 0;
  std::optional<std::uint32_t> slowest_pass_ms;  // the largest first fresh reading of a pass

  friend bool operator==(const EvidenceTally&, const EvidenceTally&) = default;
};

// The timeline rule on its own: trial number `position` (from 1), at most 256 events, none after
// `deadline_ms`, times never decreasing (equal allowed).
bool valid_timeline(const model::Trial& trial, std::size_t position, std::uint32_t deadline_ms);

// A trial that failed with "target_reboot" stands as stored (the run engine gives that verdict
// without evaluation). Under AsRecorded, an inconclusive trial whose reason is not one that only
// the evaluation gives (a bench failure code, "target_reboot" from the setup, or "incomplete")
// also stands as stored: nothing in its evidence can confirm or refute it. Every other trial is
// re-judged and must come out with the stored outcome, reason and first fresh reading; under
// Complete it must not come out inconclusive either.
//
// Under AsRecorded nothing is shown as measured that the evidence does not give: a trial that
// stands as stored was never evaluated, so it holds no first fresh reading, except a restart,
// which the evaluation may have given too and whose reading is then the one its events give
// (absent or equal to the first fresh event is accepted). Otherwise "Trial verdict does not
// match the evidence". The first fresh reading is the one stored measure the evidence decides:
// the marker acknowledgement and the measured outage are the bench's own readings.
Result<EvidenceTally, model::Error> check_evidence(const model::Report& report,
                                                   Completeness completeness);

// The loader of `compare` (size limit, schema, version, origin, target and case checks) followed
// by check_evidence(AsRecorded): a saved run as the exports show it. The first failure's message
// is returned unchanged, the evidence hint headed "{path}: ".
Result<model::Report, model::Error> load_recorded_report(const std::string& path);

// "{file}: {hint}": a hint of check_evidence with the file it is about in front.
model::Error in_file(model::Error error, std::string_view file);

}  // namespace tavrik::report
