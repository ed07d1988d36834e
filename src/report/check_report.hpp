#pragma once
// The check report's JSON text (write-only: nothing reads a check report back) and its console
// form. The record itself is model::CheckReport.
//
// Written in the pretty form of the run report (report/pretty_json.hpp), members in the record's
// order, `[]` for no cycles, null for an absent value, no trailing newline.

#include <string>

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

}  // namespace tavrik::report
