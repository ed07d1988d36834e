#include "report/json_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tavrik::report {

namespace {

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

struct Range {
  std::uint32_t lo;
  std::uint32_t hi;
};

// Characters a message shows as \u{..}: controls, separators other than the space, format
// characters, combining marks that would attach to the quote, private use and unassigned planes.
constexpr Range ESCAPED_IN_MESSAGES[] = {
    {0x0000, 0x001F},    {0x007F, 0x009F},   {0x00A0, 0x00A0},   {0x00AD, 0x00AD},
    {0x0300, 0x036F},    {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x0600, 0x0605},
    {0x0610, 0x061A},    {0x061C, 0x061C},   {0x064B, 0x065F},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
    {0x2028, 0x202F},    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x20D0, 0x20FF},
    {0x3000, 0x3000},    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},    {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},
    {0x110BD, 0x110BD},  {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},  {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF}, {0x323B0, 0xEFFFF},
    {0xF0000, 0x10FFFF},
};

bool escaped_in_messages(std::uint32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) {
    return false;
  }
  for (const Range& r : ESCAPED_IN_MESSAGES) {
    if (cp >= r.lo && cp <= r.hi) {
      return true;
    }
  }
  return false;
}


constexpr std::string_view HEX = "0123456789abcdef";

}  // namespace

void append_brace_escape(std::string& out, std::uint32_t cp) {
  char buf[8];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, cp, 16);
  out.append("\\u{").append(buf, end).append("}");
}

std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (in(b0, 0xC2, 0xDF)) {
    need = 1;
    cp = b0 & 0x1Fu;
  } else if (in(b0, 0xE0, 0xEF)) {
    need = 2;
    cp = b0 & 0x0Fu;
    lo = b0 == 0xE0 ? 0xA0 : 0x80;
    hi = b0 == 0xED ? 0x9F : 0xBF;
  } else if (in(b0, 0xF0, 0xF4)) {
    need = 3;
    cp = b0 & 0x07u;
    lo = b0 == 0xF0 ? 0x90 : 0x80;
    hi = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= text.size()) {
      bad = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!in(b, k == 1 ? lo : 0x80, k == 1 ? hi : 0xBF)) {
      bad = k;
      return 0;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return need + 1;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t len = decode_utf8(bytes, i, cp, bad);
    if (len == 0) {
      return false;
    }
    i += len;
  }
  return true;
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      std::uint32_t cp = 0;
      std::size_t bad = 0;
      const std::size_t len = decode_utf8(text, i, cp, bad);
      if (len != 0) {
        i += len;
        continue;
      }
      out.append(text.data() + run, i - run);
      out.append("\xEF\xBF\xBD");
      i += bad;
      run = i;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (b) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.append("\\u00");
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 0xF]);
        break;
    }
    ++i;
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

std::string format_shortest_double(double value) {
  if (value == 0.0) {
    return std::signbit(value) ? "-0.0" : "0.0";
  }
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  }
  // Shortest round-trip digits and their decimal exponent, laid out like value = D * 10^k.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const bool negative = sci.front() == '-';
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0))) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  int sci_exp = 0;
  const std::string_view exp_text = sci.substr(e_pos + 1);
  const char* exp_begin = exp_text.data() + (exp_text.front() == '+' ? 1 : 0);
  std::from_chars(exp_begin, exp_text.data() + exp_text.size(), sci_exp);

  const int length = static_cast<int>(digits.size());
  const int kk = sci_exp + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length;
  std::string out = negative ? "-" : "";
  if (k >= 0 && kk <= 16) {
    out.append(digits).append(static_cast<std::size_t>(k), '0').append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk))
        .append(".")
        .append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-kk), '0').append(digits);
  } else if (length == 1) {
    out.append(digits).append("e").append(std::to_string(kk - 1));
  } else {
    out.append(digits, 0, 1)
        .append(".")
        .append(digits, 1)
        .append("e")
        .append(std::to_string(kk - 1));
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t len = decode_utf8(text, i, cp, bad);
    if (len == 0) {
      append_brace_escape(out, 0xFFFD);
      i += bad;
      continue;
    }
    switch (cp) {
      case 0:
        out.append("\\0");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '"':
        out.append("\\\"");
        break;
      default:
        if (escaped_in_messages(cp)) {
          append_brace_escape(out, cp);
        } else {
          out.append(text.substr(i, len));
        }
        break;
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

std::string echo_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t len = decode_utf8(text, i, cp, bad);
    if (len == 0) {
      append_brace_escape(out, 0xFFFD);
      i += bad;
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      append_brace_escape(out, cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace tavrik::report
