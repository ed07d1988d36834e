// The demo's built-in traces, as the report reader reads them and as they are laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>

#include "demo/traces.hpp"
#include "report/report_json.hpp"

namespace tavrik::demo {
namespace {

using model::EventKind;

TEST(DemoTraces, HoldTheThreeScenariosInOrder) {
  auto traces = report::parse_event_map(DEMO_TRACES);
  ASSERT_TRUE(traces.ok()) << traces.error();
  // Times are milliseconds within a trial. The fixed trace starts with the same two events as the
  // stale one, and only the fresh events from 3200 on set them apart.
  const report::EventMap want = {
      {"stale", {{1420, EventKind::Associated}, {1910, EventKind::Stale}}},
      {"fixed",
       {{1420, EventKind::Associated},
        {1910, EventKind::Stale},
        {3200, EventKind::Fresh},
        {5200, EventKind::Fresh},
        {7200, EventKind::Fresh},
        {9200, EventKind::Fresh}}},
      {"reboot", {{780, EventKind::Reboot}, {2410, EventKind::Associated}}},
  };
  EXPECT_EQ(traces.value(), want);
}

// `    {"at_ms": 1420, "kind": "associated"}` with an optional trailing comma.
bool is_event_line(std::string_view line) {
  const std::string_view head = "    {\"at_ms\": ";
  const std::string_view middle = ", \"kind\": \"";
  if (line.substr(0, head.size()) != head) {
    return false;
  }
  line.remove_prefix(head.size());
  // For the sample line this is 4, the length of 1420. Zero means there is no number, and npos
  // means the line ends inside it; both must be ruled out before substr is called with this
  // offset.
  const std::size_t digits = line.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos ||
      line.substr(digits, middle.size()) != middle) {
    return false;
  }
  line.remove_prefix(digits + middle.size());
  // The kind must be a non-empty run of lower-case letters, so associated gives 10. What is left
  // must then be exactly the closing quote and brace, with or without a comma, so trailing spaces
  // fail.
  const std::size_t letters = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
  return letters > 0 && letters != std::string_view::npos &&
         (line.substr(letters) == "\"}" || line.substr(letters) == "\"},");
}

TEST(DemoTraces, OneEventObjectPerLineWithTwoSpaceIndentation) {
  // Asserted rather than expected, because back() on an empty view is undefined.
  ASSERT_FALSE(DEMO_TRACES.empty());
  EXPECT_EQ(DEMO_TRACES.back(), '\n');
  // This list is closed: a blank line, a tab or different indentation matches nothing here and
  // fails.
  const std::string_view other_lines[] = {
      "{", "}", "  \"stale\": [", "  \"fixed\": [", "  \"reboot\": [", "  ],", "  ]"};
  std::istringstream lines{std::string(DEMO_TRACES)};
  int events = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("at_ms") != std::string::npos) {
      EXPECT_TRUE(is_event_line(line)) << line;
      ++events;
    } else {
      EXPECT_NE(std::find(std::begin(other_lines), std::end(other_lines), line),
                std::end(other_lines))
          << line;
    }
  }
  // Two stale, six fixed and two reboot events make 10. The count also catches an event line that
  // was lost or joined to another.
  EXPECT_EQ(events, 10);
}

}  // namespace
}  // namespace tavrik::demo
