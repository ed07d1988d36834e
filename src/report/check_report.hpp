#pragma once
// The check report's JSON text (write-only: nothing reads a check report back) and its console
// form. The record itself is model::CheckReport.
//
// Written in the pretty form of the run report (report/pretty_json.hpp), members in the record's
// order, `[]` for no cycles, null for an absent value, no trailing newline.

#include <cstddef>
#include <string>
#include <string_view>

#include "model/check_report.hpp"
#include "model/result.hpp"

namespace tavrik::report {

// The pretty form, without a trailing LF. Never fails: text that is not UTF-8 is written with
// U+FFFD, as in the run report.
std::string write_check_report_text(const model::CheckReport& report);

// The console form of a check report:
//   "One-board AP + MQTT loopback · {chip or unidentified}"
//   "Cycle {:02} · AP offline {observed} ms · MQTT echo {echo} ms"   one per completed cycle
//   "{Outcome} · {reason} · target recovery untested"
// each line ending in LF.
std::string check_summary_text(const model::CheckReport& report);

// "Cycle {:02} · AP offline {observed} ms · MQTT echo {echo} ms", without LF: cycle `number`
// (from 1) as the console form lists it.
std::string cycle_line(std::size_t number, const model::CheckCycle& cycle);

// Whether `text` looks like what write_check_report_text writes (a JSON object with origin
// "fixture" and the check's own members): a reader of run reports tells the user so.
bool is_check_report_text(std::string_view text);

}  // namespace tavrik::report
