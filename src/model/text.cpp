#include "model/text.hpp"

#include <charconv>
#include <utility>

namespace tavrik::model {

namespace {

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

struct Range {
  std::uint32_t lo;
  std::uint32_t hi;
};

// Characters a message shows as \u{..} rather than printing them, because a reader could not see
// or tell them apart, or because they act on the terminal instead of being shown:
//   controls (C0, DEL, C1) and line or paragraph separators, which move the cursor or end lines;
//   spaces other than U+0020 and the soft hyphen, which look like nothing or like a plain space;
//   format characters (bidirectional marks and isolates, joiners, the byte order mark, Arabic and
//   Syriac marks, interlinear annotation), which reorder or hide what follows;
//   combining marks and variation selectors, which would attach to the quote before them;
//   surrogates, private use and noncharacters, and the planes without assigned characters.
constexpr Range ESCAPED_IN_MESSAGES[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},
    {0x0300, 0x036F},   {0x0483, 0x0489},    {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x0591, 0x05BD},   {0x0600, 0x0605},    {0x0610, 0x061A},   {0x061C, 0x061C},
    {0x064B, 0x065F},   {0x06DD, 0x06DD},    {0x070F, 0x070F},   {0x1680, 0x1680},
    {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},   {0x205F, 0x206F},
    {0x20D0, 0x20FF},   {0x3000, 0x3000},    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},    {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},
    {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD},  {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},  {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF},
    {0x323B0, 0xEFFFF}, {0xF0000, 0x10FFFF},
};

constexpr std::string_view HEX = "0123456789abcdef";

void append_hex_byte_escape(std::string& out, std::uint32_t cp) {
  out += "\\u00";
  out += HEX[(cp >> 4) & 0xF];
  out += HEX[cp & 0xF];
}

// The two-character escapes of JSON strings; false, writing nothing, for any other byte.
bool append_short_escape(std::string& out, unsigned char b) {
  switch (b) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\f':
      out += "\\f";
      return true;
    case '\r':
      out += "\\r";
      return true;
    default:
      return false;
  }
}

void append_hex4_escape(std::string& out, std::uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += HEX[(unit >> shift) & 0xF];
  }
}

bool bidirectional_control(std::uint32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

bool noncharacter(std::uint32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

bool append_document_escape(std::string& out, std::uint32_t cp, bool quoted) {
  if (cp < 0x80) {
    if (cp == '"' && !quoted) {
      return false;
    }
    if (append_short_escape(out, static_cast<unsigned char>(cp))) {
      return true;
    }
    if (cp < 0x20 || cp == 0x7F) {
      append_hex_byte_escape(out, cp);
      return true;
    }
    return false;
  }
  if (cp <= 0x9F) {
    append_hex_byte_escape(out, cp);
    return true;
  }
  if (!bidirectional_control(cp) && !noncharacter(cp)) {
    return false;
  }
  if (cp > 0xFFFF) {
    const std::uint32_t v = cp - 0x10000;
    append_hex4_escape(out, 0xD800 + (v >> 10));
    append_hex4_escape(out, 0xDC00 + (v & 0x3FF));
  } else {
    append_hex4_escape(out, cp);
  }
  return true;
}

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

namespace {

// Where the first byte at or after `from` that begins no well-formed sequence stands, with the
// length of its broken sequence in `bad`; npos when the rest is UTF-8.
std::size_t find_broken_utf8(std::string_view bytes, std::size_t from, std::size_t& bad) {
  std::size_t i = from;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = decode_utf8(bytes, i, cp, bad);
    if (len == 0) {
      return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t bad = 0;
  return find_broken_utf8(bytes, 0, bad) == std::string_view::npos;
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
      out.append(REPLACEMENT_CHARACTER);
      i += bad;
      run = i;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (!append_short_escape(out, b)) {
      append_hex_byte_escape(out, b);
    }
    ++i;
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t bad = 0;
  for (std::size_t at; (at = find_broken_utf8(bytes, run, bad)) != std::string_view::npos;) {
    out.append(bytes.data() + run, at - run);
    out.append(REPLACEMENT_CHARACTER);
    run = at + bad;
  }
  out.append(bytes.data() + run, bytes.size() - run);
  return out;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Appends `text` to `out` character by character through show(out, code point, its bytes); a
// maximal ill-formed subpart is shown as \u{fffd}.
template <class Show>
void append_shown(std::string& out, std::string_view text, Show show) {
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
    show(out, cp, text.substr(i, len));
    i += len;
  }
}

}  // namespace

std::string message_text(std::string_view text, bool quoted) {
  std::string out = quoted ? "\"" : "";
  append_shown(out, text, [quoted](std::string& o, std::uint32_t cp, std::string_view bytes) {
    if (quoted && (cp == '"' || cp == '\\')) {
      o += '\\';
      o += static_cast<char>(cp);
    } else if (cp == 0) {
      o += "\\0";
    } else if (cp == '\t') {
      o += "\\t";
    } else if (cp == '\r') {
      o += "\\r";
    } else if (cp == '\n') {
      o += "\\n";
    } else if (escaped_in_messages(cp)) {
      append_brace_escape(o, cp);
    } else {
      o.append(bytes);
    }
  });
  if (quoted) {
    out += '"';
  }
  return out;
}

std::string debug_quoted(std::string_view text) { return message_text(text, true); }

std::string echo_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_shown(out, text, [](std::string& o, std::uint32_t cp, std::string_view bytes) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      append_brace_escape(o, cp);
    } else {
      o.append(bytes);
    }
  });
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (append_short_escape(out, byte)) {
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      append_hex_byte_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080–U+009F, the C1 controls: an 8-bit CSI among them starts a terminal command.
      append_hex_byte_escape(out, static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

std::string dot_joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (const std::string_view part : parts) {
    if (!std::exchange(first, false)) {
      out += ' ';
      out += MIDDLE_DOT;
      out += ' ';
    }
    out += part;
  }
  return out;
}

std::string zero_padded(std::uint64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) {
    digits.insert(0, width - digits.size(), '0');
  }
  return digits;
}

std::string right_aligned(std::uint64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) {
    digits.insert(0, width - digits.size(), ' ');
  }
  return digits;
}

std::size_t columns_of(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) {
    columns += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  }
  return columns;
}

std::string left_aligned(std::string_view text, std::size_t width) {
  const std::size_t columns = columns_of(text);
  std::string out(text);
  if (columns < width) {
    out.append(width - columns, ' ');
  }
  return out;
}

std::string tenths_text(std::chrono::nanoseconds d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  const auto t = ms > 0 ? ms / 100 : 0;
  return std::to_string(t / 10) + "." + std::to_string(t % 10);
}

std::string hex4(std::uint16_t value) {
  std::string out(4, '0');
  for (std::size_t k = 0; k < 4; ++k) {
    out[3 - k] = HEX[(value >> (4 * k)) & 0xF];
  }
  return out;
}

}  // namespace tavrik::model
