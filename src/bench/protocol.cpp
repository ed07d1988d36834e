#include "bench/protocol.hpp"

namespace tavrik::bench {

namespace {

// Length of the White_Space character starting at s[i], or 0 if there is none there.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) {
    return 1;
  }
  if (b0 == 0xC2 && i + 1 < s.size()) {
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
  }
  if ((b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3) && i + 2 < s.size()) {
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    const std::uint32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
      return 0;
    }
    const bool ws = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                    cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return ws ? 3 : 0;
  }
  return 0;
}

// Length of the White_Space character ending just before s[end], or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (white_space_at(s, end - len) == len) {
      return len;
    }
  }
  return 0;
}

}  // namespace

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < line.size()) {
    if (std::size_t ws = white_space_at(line, i); ws > 0) {
      if (start != std::string_view::npos) {
        fields.push_back(line.substr(start, i - start));
        start = std::string_view::npos;
      }
      i += ws;
    } else {
      if (start == std::string_view::npos) {
        start = i;
      }
      ++i;
    }
  }
  if (start != std::string_view::npos) {
    fields.push_back(line.substr(start));
  }
  return fields;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t ws = white_space_at(text, begin);
    if (ws == 0) {
      break;
    }
    begin += ws;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t ws = white_space_before(text, end);
    if (ws == 0) {
      break;
    }
    end -= ws;
  }
  return text.substr(begin, end - begin);
}

BenchResult<std::uint32_t> parse_decimal_field(std::string_view field) {
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
  }
  if (field.empty()) {
    return BenchFailure{BenchReason::InvalidEvent};
  }
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') {
      return BenchFailure{BenchReason::InvalidEvent};
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) {
      return BenchFailure{BenchReason::InvalidEvent};
    }
  }
  return static_cast<std::uint32_t>(value);
}

std::string join_command(std::string_view tester_boot_id) {
  return "JOIN " + std::string(tester_boot_id);
}
std::string mark_command(std::uint32_t marker) { return "MARK " + std::to_string(marker); }
std::string cut_command(std::uint32_t outage_ms) { return "CUT " + std::to_string(outage_ms); }
std::string probe_command(std::uint32_t probe_id) { return "PROBE " + std::to_string(probe_id); }
std::string ack_line(std::uint32_t marker) { return "ACK " + std::to_string(marker); }
std::string echo_prefix(std::uint32_t probe_id) { return "ECHO " + std::to_string(probe_id) + " "; }

}  // namespace tavrik::bench
