#pragma once
// The built-in recovery traces of `demo`: what a target board would report after the access point
// comes back. One JSON object keyed by scenario name ("stale", "fixed", "reboot"), each value an
// array of events read under the report's event rules:
//
//   stale   1420 associated, 1910 stale                        -> no fresh reading
//   fixed   1420 associated, 1910 stale, fresh at 3200, 5200, 7200, 9200
//   reboot  780 reboot, 2410 associated                        -> the target restarted

#include <string_view>

namespace tavrik::demo {

// The document as written: two-space indentation, one event object per line, a final LF.
extern const std::string_view DEMO_TRACES;

}  // namespace tavrik::demo
