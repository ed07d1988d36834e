#pragma once
// The run report's JSON text, both directions.
//
// Written (pretty form): two-space indent, members in declared order, one per line, "key": value,
// `[]` for an empty array, null for an absent value, no trailing newline.
// Read (strict): members in any order, matched exactly; unknown, duplicate and missing members,
// wrong types, out-of-range integers and unknown spellings are refused with a message that ends
// in " at line {} column {}". Records may also be written as arrays of their member values, and
// enumerated values as one-member objects {"pass": null}.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/records.hpp"
#include "model/result.hpp"

namespace tavrik::report {

// The pretty form, without a trailing LF. Never fails: text that is not UTF-8 is written with
// U+FFFD.
std::string write_report_text(const model::Report& report);

// One report from the whole text; nothing but whitespace may follow it.
Result<model::Report> parse_report_text(std::string_view text);

// An object of event lists keyed by name, each event read under the report's event rules:
// {"stale": [{"at_ms": 1420, "kind": "associated"}, ...], ...}. Keys in document order.
using EventMap = std::vector<std::pair<std::string, std::vector<model::Event>>>;
Result<EventMap> parse_event_map(std::string_view text);

}  // namespace tavrik::report
