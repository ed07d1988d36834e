#pragma once
// What every harness shares: a violated invariant aborts (so libFuzzer keeps the input), the
// table of reason codes a record may carry, and small reference implementations that the
// harnesses compare tavrik's own code with.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/reason.hpp"
#include "model/records.hpp"

namespace tavrik::fuzz {

// Aborts with the broken invariant named on stderr.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
  }
}

// A bench reason code, an evaluation reason, or "incomplete".
inline bool known_trial_reason(std::string_view reason) {
  constexpr std::string_view EVALUATION[] = {
      model::REASON_INCOMPLETE,           model::REASON_FRESH_SAMPLE,
      model::REASON_FRESH_SAMPLE_TIMEOUT, model::REASON_TARGET_REBOOT,
      model::REASON_MARKER_NOT_CONFIRMED, model::REASON_OUTAGE_TIMING};
  return std::find(std::begin(EVALUATION), std::end(EVALUATION), reason) != std::end(EVALUATION) ||
         std::find(bench::BENCH_REASON_CODES.begin(), bench::BENCH_REASON_CODES.end(), reason) !=
             bench::BENCH_REASON_CODES.end();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One line of text: a message meant for the error line must not break it.
inline bool one_line(std::string_view message) {
  return !message.empty() && message.find('\n') == std::string_view::npos &&
         message.find('\r') == std::string_view::npos;
}

// " at line N column M" at the very end: N from 1, M from 0 (reading stopped at a line's start),
// decimals without leading zeros.
inline bool ends_with_position(std::string_view message) {
  auto take_number = [&](std::string_view& s, bool zero_allowed) {
    std::size_t digits = 0;
    while (digits < s.size() && s[s.size() - 1 - digits] >= '0' &&
           s[s.size() - 1 - digits] <= '9') {
      ++digits;
    }
    if (digits == 0) {
      return false;
    }
    const std::string_view number = s.substr(s.size() - digits);
    if (number.front() == '0' && !(zero_allowed && number.size() == 1)) {
      return false;
    }
    s.remove_suffix(digits);
    return true;
  };
  std::string_view s = message;
  if (!take_number(s, true) || !s.ends_with(" column ")) {
    return false;
  }
  s.remove_suffix(8);
  return take_number(s, false) && s.ends_with(" at line ");
}

// Reference UTF-8 decoding: each maximal subpart of an ill-formed sequence becomes U+FFFD
// (the well-formed byte table of Unicode, chapter 3).
inline std::string reference_decode(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char b = at(i);
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b == 0xE0) {
      need = 2;
      lo = 0xA0;
    } else if (b >= 0xE1 && b <= 0xEC) {  // NOLINT(bugprone-branch-clone): a row of the table
      need = 2;
    } else if (b == 0xED) {
      need = 2;
      hi = 0x9F;
    } else if (b >= 0xEE && b <= 0xEF) {
      need = 2;
    } else if (b == 0xF0) {
      need = 3;
      lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      need = 3;
    } else if (b == 0xF4) {
      need = 3;
      hi = 0x8F;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t got = 0;
    while (got < need && j < bytes.size()) {
      const unsigned char c = at(j);
      const unsigned char l = got == 0 ? lo : 0x80;
      const unsigned char h = got == 0 ? hi : 0xBF;
      if (c < l || c > h) {
        break;
      }
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i = j;
  }
  return out;
}

// Code points of valid UTF-8 text (the output of reference_decode).
inline std::vector<std::pair<std::uint32_t, std::size_t>> code_points(std::string_view text) {
  std::vector<std::pair<std::uint32_t, std::size_t>> cps;  // code point, byte length
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    n = std::min(n, text.size() - i);
    std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < n; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    cps.emplace_back(cp, n);
    i += n;
  }
  return cps;
}

// Unicode White_Space.
inline bool reference_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

inline std::string reference_trim(std::string_view text) {
  const auto cps = code_points(text);
  std::size_t begin = 0;
  std::size_t first = 0;
  while (first < cps.size() && reference_white_space(cps[first].first)) {
    begin += cps[first].second;
    ++first;
  }
  std::size_t end = text.size();
  std::size_t last = cps.size();
  while (last > first && reference_white_space(cps[last - 1].first)) {
    end -= cps[last - 1].second;
    --last;
  }
  return std::string(text.substr(begin, end - begin));
}

inline std::vector<std::string> reference_split(std::string_view text) {
  std::vector<std::string> fields;
  std::string current;
  bool in_field = false;
  std::size_t i = 0;
  for (const auto& [cp, len] : code_points(text)) {
    if (reference_white_space(cp)) {
      if (in_field) {
        fields.push_back(current);
        current.clear();
        in_field = false;
      }
    } else {
      current.append(text.substr(i, len));
      in_field = true;
    }
    i += len;
  }
  if (in_field) {
    fields.push_back(current);
  }
  return fields;
}

// "+"? digit+ with a value of at most 2^32 - 1, by arbitrary-length arithmetic on the digits.
inline std::optional<std::uint32_t> reference_decimal(std::string_view field) {
  if (field.starts_with('+')) {
    field.remove_prefix(1);
  }
  if (field.empty() ||
      !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  while (field.size() > 1 && field.front() == '0') {
    field.remove_prefix(1);
  }
  constexpr std::string_view MAX = "4294967295";
  if (field.size() > MAX.size() || (field.size() == MAX.size() && field > MAX)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoull(std::string(field)));
}

}  // namespace tavrik::fuzz
