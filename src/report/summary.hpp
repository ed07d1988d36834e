#pragma once

#include <string>
#include <string_view>

#include "model/records.hpp"

namespace tavrik::report {

// The human-readable summary, every line ended by LF:
//
//   tavrik  /  {origin}  /  {target}
//   {outage_ms} ms outage · {deadline_ms} ms deadline
//   Previous build: "{previous_target}"        only when present
//                                               per trial: an empty line,
//   Trial {trial:02}  {Outcome name}  {reason}     its line,
//     +{at_ms:>6} ms  {event label}             one line per event
//                                               then an empty line and
//   {passed} passed · {failed} failed · {invalid} invalid · {unrun} unrun
std::string summary_text(const model::Report& report);

// "{passed} passed · {failed} failed · {invalid} invalid · {unrun} unrun", the summary's last line
// without its LF.
std::string totals_text(const model::Report& report);

// "Trial {:02}": how the summary names a trial ("Trial 07", "Trial 100").
std::string trial_label(std::uint32_t number);

// "Trial {:02}  {Outcome name}  {reason}", without LF: a trial's own line of the summary.
std::string trial_line(const model::Trial& trial);

// "  +{at_ms:>6} ms  {event label}" and LF: one event as the summary lists it.
void append_event_line(std::string& out, const model::Event& event);

// "{outage_ms} ms outage · {deadline_ms} ms deadline", shared by the summary and compare.
std::string case_timing_text(const model::Case& c);

}  // namespace tavrik::report
