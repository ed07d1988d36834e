#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/records.hpp"
#include "model/result.hpp"
#include "report/storage.hpp"

namespace tavrik::report {

// Renders the report, saves it to the file if one is open (saving before printing), then prints
// the JSON text or the summary on stdout. Returns the report's outcome or an error message;
// nothing is printed on failure.
Result<model::Outcome> finish_report(model::Report report, std::optional<ReportFile> file,
                                     bool json);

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

// "Trial {:02}": how the summary names a trial ("Trial 07", "Trial 100").
std::string trial_label(std::uint32_t number);

// "  +{at_ms:>6} ms  {event label}" and LF: one event as the summary lists it.
void append_event_line(std::string& out, const model::Event& event);

// "{outage_ms} ms outage · {deadline_ms} ms deadline", shared by the summary and compare.
std::string case_timing_text(const model::Case& c);

// The text between double quotes, with the JSON string escapes for '"', '\\' and every control
// character; other bytes (UTF-8 included) unchanged.
std::string quoted_text(std::string_view text);

}  // namespace tavrik::report
