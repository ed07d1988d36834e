/*
 * Reads JSON text from front to back through one position, m_at: strings with their escapes,
 * optional values, named variants, and the closing of arrays and objects. Each reading method
 * returns false on failure, and the first failure recorded keeps its wording, so callers can
 * return at once and let message() add line and column. Failures about a whole record may be
 * recorded without a position, which end_sequence or end_map then supplies. Decoded strings share
 * the buffer m_scratch, so a view from parse_string must be used or copied before the next string
 * is read.
 */
#include "report/json_reader.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "model/text.hpp"
#include "report/json_reader_inline.hpp"
#include "report/json_text.hpp"

namespace tavrik::report {

namespace {

// How the string scanner treats each byte: plain, the end of a plain run, or non-ASCII.
constexpr std::uint8_t STOP = 1;
// Does not end a run; it only notes that the finished string needs a UTF-8 check, which pure ASCII
// strings skip.
constexpr std::uint8_t HIGH = 2;
constexpr std::array<std::uint8_t, 256> STRING_BYTE = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t b = 0; b < 0x20; ++b) {
    t[b] = STOP;
  }
  t['"'] = STOP;
  t['\\'] = STOP;
  for (std::size_t b = 0x80; b < 0x100; ++b) {
    t[b] = HIGH;
  }
  return t;
}();

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 2) {
    return out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  }
  if (names.size() > 2) {
    out.append("one of ");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.append(i == 0 ? "`" : ", `").append(names[i]).append("`");
  }
  return out;
}

}  // namespace

std::string JsonReader::message() const {
  const std::size_t at = std::min(m_error_at, m_text.size());
  const std::string_view before = m_text.substr(0, at);
  const std::size_t last_lf = before.rfind('\n');
  const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  std::size_t line = 1;
  for (std::size_t k = 0; k < line_start; ++k) {
    line += before[k] == '\n' ? 1u : 0u;
  }
  return m_error + " at line " + std::to_string(line) + " column " +
         std::to_string(at - line_start);
}

// Keeps only the first failure, so a caller further out cannot overwrite the precise cause. The
// position is m_at, just behind the last byte consumed. The constant false lets callers write
// `return fail_here(...)`.
bool JsonReader::fail_here(std::string description) {
  if (!m_failed) {
    m_failed = true;
    m_placed = true;
    m_error_at = m_at;
    m_error = std::move(description);
  }
  return false;
}

// For a fault in a byte that was looked at but not consumed: the position is moved one on to
// include that byte, or stays at the end of the text when there is none.
bool JsonReader::fail_peek(std::string description) {
  // Must be read before fail_here sets m_failed; otherwise an older failure's position would be
  // moved.
  const bool first = !m_failed;
  fail_here(std::move(description));
  if (first) {
    m_error_at = std::min(m_text.size(), m_at + 1);
  }
  return false;
}

// For faults that belong to a record and not to one byte. The position stays open until
// fix_position sets it at the end of the enclosing array or object.
bool JsonReader::fail_unplaced(std::string description) {
  fail_here(std::move(description));
  m_placed = false;
  return false;
}

void JsonReader::fix_position() {
  if (m_failed && !m_placed) {
    m_placed = true;
    m_error_at = m_at;
  }
}

// Call after the outermost value: only whitespace may follow it.
bool JsonReader::end() {
  if (peek_ws() >= 0) {
    return fail_peek("trailing characters");
  }
  return true;
}

// ---- strings -------------------------------------------------------------------------------

bool JsonReader::parse_string(std::string_view& out) {
  // The opening quote has already been consumed. Without escapes the result is a view straight
  // into m_text; the first escape switches to m_scratch, where plain runs and decoded characters
  // are joined. For `a\nb` the run "a" is copied, the escape adds a line feed, and "b" is added at
  // the closing quote.
  std::size_t start = m_at;
  bool copied = false;
  bool high = false;
  const std::size_t n = m_text.size();
  const char* p = m_text.data();
  for (;;) {
    while (m_at < n) {
      const auto b = static_cast<unsigned char>(p[m_at]);
      if (STRING_BYTE[b] != 0) {
        if (STRING_BYTE[b] == STOP) {
          break;
        }
        high = true;
      }
      ++m_at;
    }
    if (m_at == n) {
      return fail_here("EOF while parsing a string");
    }
    const char b = p[m_at];
    if (b == '"') {
      if (!copied) {
        out = m_text.substr(start, m_at - start);
      } else {
        m_scratch.append(p + start, m_at - start);
        out = m_scratch;
      }
      // Consumed before the UTF-8 check, so a malformed string is reported just after its closing
      // quote.
      ++m_at;
      // Escapes always decode to whole characters, so only raw bytes can be malformed.
      if (high && !model::is_valid_utf8(out)) {
        return fail_here("invalid unicode code point");
      }
      return true;
    }
    if (b == '\\') {
      if (!copied) {
        // Cleared only at the first escape of a string; later escapes must keep what has been
        // gathered so far.
        m_scratch.clear();
        copied = true;
      }
      m_scratch.append(p + start, m_at - start);
      ++m_at;
      if (!parse_escape()) {
        return false;
      }
      // The next plain run begins behind the escape, so its raw bytes are never copied.
      start = m_at;
      continue;
    }
    // Steps over the control byte so that the reported position includes it.
    ++m_at;
    return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// Starts behind the backslash and appends to m_scratch, so parse_string has to copy the preceding
// run first to keep the order.
bool JsonReader::parse_escape() {
  if (m_at == m_text.size()) {
    return fail_here("EOF while parsing a string");
  }
  const char c = m_text[m_at++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
      m_scratch.push_back(c);
      return true;
    case 'b':
      m_scratch.push_back('\b');
      return true;
    case 'f':
      m_scratch.push_back('\f');
      return true;
    case 'n':
      m_scratch.push_back('\n');
      return true;
    case 'r':
      m_scratch.push_back('\r');
      return true;
    case 't':
      m_scratch.push_back('\t');
      return true;
    case 'u':
      return parse_unicode_escape();
    default:
      return fail_here("invalid escape");
  }
}

bool JsonReader::parse_hex4(std::uint32_t& out) {
  // The subtraction cannot wrap, as m_at never passes the end here. With fewer than four bytes
  // left the position jumps to the end of the text, even if one of those bytes is no hex digit.
  if (m_text.size() - m_at < 4) {
    m_at = m_text.size();
    return fail_here("EOF while parsing a string");
  }
  std::uint32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = model::hex_digit_value(m_text[m_at++]);
    if (v < 0) {
      return fail_here("invalid escape");
    }
    // Each digit shifts the earlier ones up four bits: "00e9" ends as 0xE9.
    n = (n << 4) | static_cast<std::uint32_t>(v);
  }
  out = n;
  return true;
}

bool JsonReader::parse_unicode_escape() {
  std::uint32_t n = 0;
  if (!parse_hex4(n)) {
    return false;
  }
  // A trailing surrogate with no leading one before it stands for no character.
  if (n >= 0xDC00 && n <= 0xDFFF) {
    return fail_here("invalid unicode code point");
  }
  if (n >= 0xD800 && n <= 0xDBFF) {
    // A leading surrogate must be followed at once by an escaped trailing one.
    for (const char want : {'\\', 'u'}) {
      if (m_at == m_text.size()) {
        return fail_here("EOF while parsing a string");
      }
      if (m_text[m_at] != want) {
        return fail_here("invalid unicode code point");
      }
      ++m_at;
    }
    std::uint32_t low = 0;
    if (!parse_hex4(low)) {
      return false;
    }
    if (low < 0xDC00 || low > 0xDFFF) {
      return fail_here("invalid unicode code point");
    }
    // Each surrogate carries ten bits. For D83D DE00: 0x3D shifted by ten is 0xF400, or-ed with
    // 0x200 is 0xF600, plus 0x10000 is 0x1F600.
    n = (((n - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
  }
  model::append_utf8(m_scratch, n);
  return true;
}

// The caller has consumed the first letter, hence "ull" for null. What follows the word is not
// examined here.
bool JsonReader::parse_ident(std::string_view rest) {
  for (const char want : rest) {
    if (m_at == m_text.size()) {
      return fail_here("EOF while parsing a value");
    }
    if (m_text[m_at++] != want) {
      return fail_here("expected ident");
    }
  }
  return true;
}

// ---- typed values --------------------------------------------------------------------------

bool JsonReader::invalid_type_here(std::string_view expected) {
  // Reads the offending value just to name it, and returns false in every case. If that value is
  // itself malformed, its own syntax error is reported instead of the type mismatch. Whitespace
  // must already be skipped, since this uses peek().
  std::string found;
  const int c = peek();
  switch (c) {
    case 'n':
      ++m_at;
      if (!parse_ident("ull")) {
        return false;
      }
      found = "null";
      break;
    case 't':
      ++m_at;
      if (!parse_ident("rue")) {
        return false;
      }
      found = "boolean `true`";
      break;
    case 'f':
      ++m_at;
      if (!parse_ident("alse")) {
        return false;
      }
      found = "boolean `false`";
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      if (!describe_number_here(found)) {
        return false;
      }
      break;
    }
    case '"': {
      ++m_at;
      std::string_view s;
      if (!parse_string(s)) {
        return false;
      }
      found = "string " + model::debug_quoted(s);
      break;
    }
    case '[':
      // Arrays and objects are named by their opening bracket alone; the bracket is not consumed,
      // so the position lies before it.
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      return fail_peek("expected value");
  }
  return fail_here("invalid type: " + found + ", expected " + std::string(expected));
}

bool JsonReader::read_string(std::string& out) {
  const int c = peek_ws();
  if (c < 0) {
    return fail_peek("EOF while parsing a value");
  }
  if (c != '"') {
    return invalid_type_here("a string");
  }
  ++m_at;
  std::string_view s;
  if (!parse_string(s)) {
    return false;
  }
  // Copied because the view may point into m_scratch, which a later string overwrites.
  out.assign(s);
  return true;
}

bool JsonReader::read_optional_string(std::optional<std::string>& out) {
  // An "n" can only begin null, so anything else goes to read_string, whose message then asks for
  // a string.
  if (peek_ws() == 'n') {
    ++m_at;
    out.reset();
    return parse_ident("ull");
  }
  std::string value;
  if (!read_string(value)) {
    return false;
  }
  out = std::move(value);
  return true;
}

bool JsonReader::read_optional_u32(std::optional<std::uint32_t>& out) {
  if (peek_ws() == 'n') {
    ++m_at;
    out.reset();
    return parse_ident("ull");
  }
  // Read into a local first, so a failed number leaves the caller's value as it was.
  std::uint32_t value = 0;
  if (!read_u32(value)) {
    return false;
  }
  out = value;
  return true;
}

// Accepts the bare string or a one-member object holding null, and yields the position of the name
// in shape.spellings. The index is set before the rest of the object form is checked, so use it
// only when the result is true.
bool JsonReader::read_variant_in_full(const VariantShape& shape, std::size_t& index) {
  auto spelling = [&]() -> bool {
    const int c = peek_ws();
    if (c < 0) {
      return fail_peek("EOF while parsing a value");
    }
    if (c != '"') {
      return invalid_type_here("variant identifier");
    }
    ++m_at;
    Cursor cur = cursor();
    if (const auto found = raw_spelling(cur, shape)) {
      m_at = cur.at;
      index = *found;
      return true;
    }
    std::string_view s;
    if (!parse_string(s)) {
      return false;
    }
    for (std::size_t i = 0; i < shape.spellings.size(); ++i) {
      if (shape.spellings[i] == s) {
        index = i;
        return true;
      }
    }
    return fail_here("unknown variant `" + model::echo_name(s) + "`, expected " +
                     one_of(shape.spellings));
  };

  const int c = peek_ws();
  if (c == '"') {
    return spelling();
  }
  if (c != '{') {
    return c < 0 ? fail_peek("EOF while parsing a value") : fail_peek("expected value");
  }
  // {"pass": null}: a unit variant written as a one-member object.
  ++m_at;
  if (!spelling() || !parse_colon()) {
    return false;
  }
  const int v = peek_ws();
  if (v < 0) {
    return fail_peek("EOF while parsing a value");
  }
  if (v != 'n') {
    return invalid_type_here("unit");
  }
  ++m_at;
  if (!parse_ident("ull")) {
    return false;
  }
  const int close = peek_ws();
  if (close == '}') {
    ++m_at;
    return true;
  }
  // Any byte other than the closing brace ends up here, a comma included, so a second member is
  // refused.
  return close < 0 ? fail_here("EOF while parsing an object") : fail_here("expected value");
}

// ---- arrays and objects --------------------------------------------------------------------

int JsonReader::element_failure(int c, bool after_comma) {
  // Here c is the byte last peeked, negative at the end of the text. After a comma, anything but
  // `]` is worded as end of text, so callers should pass only those two cases. The result is
  // always -1.
  if (after_comma) {
    fail_peek(c == ']' ? "trailing comma" : "EOF while parsing a value");
  } else {
    fail_peek(c >= 0 ? "expected `,` or `]`" : "EOF while parsing a list");
  }
  return -1;
}

int JsonReader::key_failure(int c, bool after_separator) {
  // The order of the tests matters: a missing separator is reported before the key is judged, and
  // a closing brace after a separator counts as a trailing comma, not as a bad key.
  if (!after_separator) {
    fail_peek(c >= 0 ? "expected `,` or `}`" : "EOF while parsing an object");
  } else if (c == '}') {
    fail_peek("trailing comma");
  } else if (c >= 0) {
    fail_peek("key must be a string");
  } else {
    fail_peek("EOF while parsing a value");
  }
  return -1;
}

bool JsonReader::parse_colon() {
  const int c = peek_ws();
  if (c == ':') {
    ++m_at;
    return true;
  }
  return c < 0 ? fail_peek("EOF while parsing an object") : fail_peek("expected `:`");
}

bool JsonReader::end_sequence(bool ok) {
  // The flag ok says whether the elements were read without failure. If they were not, the closing
  // bracket is still taken when it is next, so that an open position lands behind it; a failure
  // already placed stays where it was.
  const int c = peek_ws();
  if (!ok) {
    // A record-level fault found at the closing bracket is placed just after it.
    if (c == ']') {
      ++m_at;
    }
    fix_position();
    return false;
  }
  if (c == ']') {
    ++m_at;
    return true;
  }
  if (c == ',') {
    ++m_at;
    // Looks past the comma to tell `[1,2,]`, a trailing comma, from `[1,2,3]`, where more elements
    // follow than were wanted.
    return peek_ws() == ']' ? fail_peek("trailing comma") : fail_peek("trailing characters");
  }
  return c < 0 ? fail_peek("EOF while parsing a list") : fail_peek("trailing characters");
}

bool JsonReader::end_map(bool ok) {
  const int c = peek_ws();
  if (!ok) {
    if (c == '}') {
      ++m_at;
    }
    fix_position();
    return false;
  }
  if (c == '}') {
    ++m_at;
    return true;
  }
  if (c == ',') {
    // Unlike in end_sequence, the comma is not consumed and what follows it is not looked at.
    return fail_peek("trailing comma");
  }
  return c < 0 ? fail_peek("EOF while parsing an object") : fail_peek("trailing characters");
}

std::optional<std::size_t> JsonReader::member_index(const StructShape& shape,
                                                    std::string_view key) {
  // The index is the member's place in shape.members, so the order of that list matters to whoever
  // uses the result.
  for (std::size_t i = 0; i < shape.members.size(); ++i) {
    if (shape.members[i] == key) {
      return i;
    }
  }
  return std::nullopt;
}

bool JsonReader::unknown_field(const StructShape& shape, std::string_view key) {
  // Left unplaced: the position is settled when the enclosing object or array is closed, not at
  // the key.
  return fail_unplaced("unknown field `" + model::echo_name(key) + "`, expected " +
                       one_of(shape.members));
}

bool JsonReader::invalid_length(const StructShape& shape, std::size_t count) {
  return fail_unplaced("invalid length " + std::to_string(count) + ", expected struct " +
                       std::string(shape.name) + " with " + std::to_string(shape.members.size()) +
                       " elements");
}

}  // namespace tavrik::report
