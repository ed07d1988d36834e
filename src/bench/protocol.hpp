#pragma once
// The tester firmware's line protocol.
//
// Host -> board (one command a line, fields separated by one space, LF-terminated):
//   JOIN <tester boot id>   target   join that tester's access point
//   MARK <marker>           target   tag samples with the marker; confirmed by "ACK <marker>"
//   CUT <outage ms>         tester   take the AP offline for that long, then bring it back
//   RESTORE                 tester   bring the AP back at once
//   PROBE <id>              tester   MQTT loopback probe; answered by "ECHO <id> <chip>"
// Board -> host (fields split at runs of Unicode White_Space; the field count is part of the
// message):
//   ACK <marker> | DOWN | UP <observed ms> <outage marker> | AP <at> | RX <at> <boot id> <seq>
//   <marker> | CLOCK <at> | ECHO <id> <chip> | BUSY | PROBE_RX_FAILED | PROBE_ACK_FAILED |
//   PROBE_CONNECT_FAILED
// Times in AP, RX and CLOCK count from the moment the AP came back. An outage marker has its
// highest bit set (>= 2147483648); a trial marker is the trial number.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/reason.hpp"

namespace tavrik::bench {

inline constexpr std::uint32_t OUTAGE_MARKER_MIN = 2147483648u;

// The fields of a received line, split at runs of Unicode White_Space. An empty or all-space
// line has no fields.
std::vector<std::string_view> split_fields(std::string_view line);

// Strips leading and trailing Unicode White_Space from UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// An optional "+" and one or more ASCII digits, at most 4294967295 (leading zeros allowed);
// anything else is InvalidEvent.
BenchResult<std::uint32_t> parse_decimal_field(std::string_view field);

std::string join_command(std::string_view tester_boot_id);
std::string mark_command(std::uint32_t marker);
std::string cut_command(std::uint32_t outage_ms);
std::string probe_command(std::uint32_t probe_id);
inline constexpr std::string_view RESTORE_COMMAND = "RESTORE";
// "ACK {}": what the target sends to confirm a marker, compared with the whole line.
std::string ack_line(std::uint32_t marker);
// "ECHO {} ", trailing space included.
std::string echo_prefix(std::uint32_t probe_id);

}  // namespace tavrik::bench
