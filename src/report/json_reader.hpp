#pragma once
// A strict reader for JSON documents of a fixed, known shape: it reads typed values straight from
// the bytes and never builds a document tree, so nesting depth costs nothing and unknown
// structure is refused where it appears instead of being walked.
//
//   value kinds read      u8 / u16 / u32, string, optional of either (null = absent),
//                         struct (object of named members, or array of the values in order),
//                         sequence, map of string keys, enumerated spelling ("pass" or
//                         {"pass": null})
//   whitespace            space, tab, LF, CR
//   failure message       "{description} at line {line} column {column}"; line counts from 1,
//                         column counts the bytes of that line before the point reading stopped
//
// Descriptions (the file format relies on their wording):
//   unknown field `{}`, expected one of `a`, `b`, ...   (two members: `a` or `b`)
//   duplicate field `{}`          missing field `{}`
//   invalid type: {found}, expected {wanted}            invalid value: integer `{}`, expected u16
//   invalid length {}, expected struct Trial with 7 elements
//   unknown variant `{}`, expected one of `pass`, `fail`, `inconclusive`
//   found: null, boolean `true`, integer `5`, floating point `1.5`, string "x", sequence, map
//   syntax: EOF while parsing an object / a list / a string / a value, expected value,
//   expected `:`, expected `,` or `}`, expected `,` or `]`, expected ident, trailing comma,
//   trailing characters, key must be a string, invalid number, number out of range,
//   invalid escape, invalid unicode code point,
//   control character (\u0000-\u001F) found while parsing a string
//
// Every read_* returns false once the reader has failed; the first failure is kept.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrik::report {

// A record's JSON shape: its name for messages and its member names in declared order.
struct StructShape {
  std::string_view name;  // "Report": "struct Report", "struct Report with 12 elements"
  std::span<const std::string_view> members;  // at most 32
  std::uint32_t optional_members = 0;         // bit i set: member i may be missing (then absent)
};

// An enumeration's spellings in ordinal order.
struct VariantShape {
  std::span<const std::string_view> spellings;
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : m_text(text) {}

  bool failed() const { return m_failed; }
  // The first failure with its position suffix.
  std::string message() const;

  // Nothing but whitespace may remain.
  bool end();

  bool read_u8(std::uint8_t& out);
  bool read_u16(std::uint16_t& out);
  bool read_u32(std::uint32_t& out);
  bool read_string(std::string& out);
  bool read_optional_string(std::optional<std::string>& out);
  bool read_optional_u32(std::optional<std::uint32_t>& out);
  // Sets `index` to the ordinal of the spelling read.
  bool read_variant(const VariantShape& shape, std::size_t& index);

  // A record: `member(i)` reads the value of member i (in either form) into the record.
  template <class Member>
  bool read_struct(const StructShape& shape, Member&& member);
  // An array: `element()` reads one more element each time it is called.
  template <class Element>
  bool read_sequence(Element&& element);
  // An object with free string keys: `entry(key)` reads the value for that key.
  template <class Entry>
  bool read_map(Entry&& entry);

  // Exact steps, for a caller that knows how its own writer lays a value out. Each consumes its
  // bytes only on a match and never fails the reader; a caller that meets anything else goes
  // back to where it began and reads that value with the full grammar, which accepts all these
  // accept and gives the same values.
  std::size_t position() const { return m_at; }
  void rewind(std::size_t at) { m_at = at; }
  void skip_whitespace() { peek_ws(); }
  // The run of spaces at the reading point; its length.
  std::size_t take_spaces() {
    const std::size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] == ' ') {
      ++m_at;
    }
    return m_at - start;
  }
  bool take(std::string_view exact) {
    if (m_text.size() - m_at < exact.size() || !same_bytes(m_text.data() + m_at, exact)) {
      return false;
    }
    m_at += exact.size();
    return true;
  }
  // A plain integer of 32 bits: digits without a leading zero, none after them. What follows
  // is the caller's to check (a fraction or an exponent would make it another number).
  bool take_u32(std::uint32_t& out) {
    const char* const p = m_text.data() + m_at;
    const std::size_t left = m_text.size() - m_at;
    if constexpr (std::endian::native == std::endian::little) {
      // Up to seven digits read as one word, without a branch on their count.
      if (left >= 8) {
        const std::uint64_t t = load<std::uint64_t>(p) ^ 0x3030303030303030u;
        // Marks every byte from the first that is not a digit on: a high nibble other than 3, or
        // a low one above 9 (adding 6 carries it into the high nibble).
        const std::uint64_t other = (t | (t + 0x0606060606060606u)) & 0xF0F0F0F0F0F0F0F0u;
        const int count = std::countr_zero(other) / 8;  // 8 when all eight are digits
        if (count > 0 && count < 8) {
          if (p[0] == '0' && count > 1) {
            return false;
          }
          out = eight_digits(t << (8 * (8 - count)));
          m_at += static_cast<std::size_t>(count);
          return true;
        }
        if (count == 0) {
          return false;
        }
      }
    }
    std::size_t k = 0;
    std::uint64_t value = 0;
    // Eleven digits are more than 32 bits hold.
    for (; k < left && k < 11 && static_cast<unsigned char>(p[k] - '0') < 10; ++k) {
      value = value * 10 + static_cast<std::uint64_t>(p[k] - '0');
    }
    if (k == 0 || value > 0xFFFFFFFFu || (p[0] == '0' && k > 1)) {
      return false;
    }
    m_at += k;
    out = static_cast<std::uint32_t>(value);
    return true;
  }
  // A spelling of `shape` in quotes, the opening one already taken.
  bool take_spelling(const VariantShape& shape, std::size_t& index) {
    if (m_at == m_text.size()) {
      return false;
    }
    // The spelling that begins with this byte, picked without a branch on which one it is;
    // spellings that share a first byte are then tried in turn.
    const char first = m_text[m_at];
    std::size_t candidate = shape.spellings.size();
    for (std::size_t i = 0; i < shape.spellings.size(); ++i) {
      const std::string_view spelling = shape.spellings[i];
      candidate = !spelling.empty() && spelling.front() == first ? i : candidate;
    }
    if (candidate < shape.spellings.size() && raw_key_is(shape.spellings[candidate])) {
      index = candidate;
      return true;
    }
    for (std::size_t i = 0; i < shape.spellings.size(); ++i) {
      if (i != candidate && raw_key_is(shape.spellings[i])) {
        index = i;
        return true;
      }
    }
    return false;
  }

 private:
  int peek_ws() {
    const char* const data = m_text.data();
    const std::size_t n = m_text.size();
    std::size_t at = m_at;
    if (at<n&& static_cast<unsigned char>(data[at])> ' ') {
      return static_cast<unsigned char>(data[at]);
    }
    // Pretty text puts an LF and a run of indentation before most tokens: step over eight bytes
    // at a time, to the first one that is not a space.
    while (n - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, 8);
      word ^= 0x2020202020202020u;
      if (word == 0) {
        at += 8;
        continue;
      }
      at += static_cast<std::size_t>(std::countr_zero(word)) / 8;
      const auto c = static_cast<unsigned char>(data[at]);
      if (c != '\n' && c != '\t' && c != '\r') {
        m_at = at;
        return c;
      }
      ++at;
    }
    for (; at < n; ++at) {
      const auto c = static_cast<unsigned char>(data[at]);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) {
        m_at = at;
        return c;
      }
    }
    m_at = at;
    return -1;
  }
  int peek() const { return m_at < m_text.size() ? static_cast<unsigned char>(m_text[m_at]) : -1; }

  // Failures positioned at the reading point, just after the next byte, or later (see
  // fix_position: record-level faults are placed once the record's closing bracket is read).
  bool fail_here(std::string description);
  bool fail_peek(std::string description);
  bool fail_unplaced(std::string description);
  void fix_position();

  // After the opening quote: the decoded contents, borrowed from the text or from m_scratch.
  bool parse_string(std::string_view& out);
  bool parse_escape();
  bool parse_unicode_escape();
  bool parse_hex4(std::uint32_t& out);
  bool parse_ident(std::string_view rest);

  struct Number {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };
  bool parse_integer(bool positive, Number& out);
  bool parse_number_tail(bool positive, std::uint64_t significand, Number& out);
  bool parse_long_integer(bool positive, std::uint64_t significand, double& out);
  bool parse_decimal(bool positive, std::uint64_t significand, std::int64_t exponent, double& out);
  bool parse_exponent(bool positive, std::uint64_t significand, std::int64_t exponent, double& out);
  bool float_from_parts(bool positive, std::uint64_t significand, std::int64_t exponent,
                        double& out);
  bool read_unsigned(std::uint64_t max, std::string_view width, std::uint64_t& out);
  // Any number at the reading point, whose first byte is `c` (-1 at the end): the value if it
  // is an integer up to `max`, otherwise the failure that names it.
  bool read_unsigned_in_full(int c, std::uint64_t max, std::string_view width, std::uint64_t& out);
  // The number at the reading point, named for a message ("integer `-5`", "floating point ...").
  bool describe_number_here(std::string& found);

  // The value at the reading point is not what `expected` wants: read it far enough to name it.
  bool invalid_type_here(std::string_view expected);

  // Array and object stepping: 1 = another element/key follows (not consumed), 0 = closing
  // bracket (not consumed), -1 = failed.
  // The common steps are inline; every other case, failures included, is decided out of line
  // from the same reading point.
  int next_element(bool& first);
  int next_key(bool& first);
  bool parse_colon();
  bool end_sequence(bool ok);
  bool end_map(bool ok);
  int element_failure(int c, bool after_comma);
  int key_failure(int c, bool after_separator);
  bool parse_colon_in_full();
  bool end_sequence_in_full(bool ok);
  bool end_map_in_full(bool ok);
  bool read_variant_in_full(const VariantShape& shape, std::size_t& index);

  bool struct_elements(const StructShape& shape, auto& member);
  bool struct_members(const StructShape& shape, auto& member);

  // The text at the reading point is `name` and its closing quote (consumed if so). Member
  // names and spellings are plain ASCII without escapes, so this is the whole string.
  bool raw_key_is(std::string_view name) {
    const std::size_t len = name.size();
    if (m_text.size() - m_at <= len || m_text[m_at + len] != '"') {
      return false;
    }
    // Names are short: compared as two overlapping words (the first and the last bytes), never
    // reading outside either text.
    const char* at = m_text.data() + m_at;
    const char* want = name.data();
    bool same = true;
    if (len >= 8 && len <= 16) {
      same = load<std::uint64_t>(at) == load<std::uint64_t>(want) &&
             load<std::uint64_t>(at + len - 8) == load<std::uint64_t>(want + len - 8);
    } else if (len >= 4 && len < 8) {
      same = load<std::uint32_t>(at) == load<std::uint32_t>(want) &&
             load<std::uint32_t>(at + len - 4) == load<std::uint32_t>(want + len - 4);
    } else {
      for (std::size_t k = 0; same && k < len; ++k) {
        same = at[k] == want[k];
      }
    }
    if (same) {
      m_at += len + 1;
    }
    return same;
  }
  // Whether `at` begins with `want`, compared a word at a time (the last words overlap).
  static bool same_bytes(const char* at, std::string_view want) {
    const char* w = want.data();
    std::size_t n = want.size();
    if (n < 8) {
      for (std::size_t k = 0; k < n; ++k) {
        if (at[k] != w[k]) {
          return false;
        }
      }
      return true;
    }
    std::uint64_t differ = 0;
    for (std::size_t k = 0; k + 8 < n; k += 8) {
      differ |= load<std::uint64_t>(at + k) ^ load<std::uint64_t>(w + k);
    }
    differ |= load<std::uint64_t>(at + n - 8) ^ load<std::uint64_t>(w + n - 8);
    return differ == 0;
  }
  // Eight digit values 0-9, the first in the lowest byte, as one number.
  static std::uint32_t eight_digits(std::uint64_t v) {
    v = v * 10 + (v >> 8);  // pairs in bytes 0, 2, 4, 6
    v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<std::uint32_t>(v);
  }
  template <class Word>
  static Word load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static std::optional<std::size_t> member_index(const StructShape& shape, std::string_view key);
  bool unknown_field(const StructShape& shape, std::string_view key);
  bool invalid_length(const StructShape& shape, std::size_t count);

  std::string_view m_text;
  std::size_t m_at = 0;
  std::string m_scratch;

  bool m_failed = false;
  bool m_placed = false;
  std::size_t m_error_at = 0;
  std::string m_error;
};

inline bool JsonReader::read_unsigned(std::uint64_t max, std::string_view width,
                                      std::uint64_t& out) {
  const int c = peek_ws();
  // The common case, a short plain integer within the range, is read here in one pass; anything
  // else (a leading zero, a sign, a fraction, an exponent, too many digits, out of range) is read
  // again from the same point by the full number grammar, which names it.
  if (c >= '0' && c <= '9') {
    const char* const begin = m_text.data() + m_at;
    const char* const end = m_text.data() + m_text.size();
    const char* p = begin + 1;
    auto value = static_cast<std::uint64_t>(c - '0');
    if (c != '0') {
      // Nineteen digits cannot overflow 64 bits.
      const char* const limit = end - begin > 19 ? begin + 19 : end;
      for (; p < limit && static_cast<unsigned char>(*p - '0') < 10; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
      }
    }
    if (value <= max && (p == end || (static_cast<unsigned char>(*p - '0') >= 10 && *p != '.' &&
                                      *p != 'e' && *p != 'E'))) {
      m_at += static_cast<std::size_t>(p - begin);
      out = value;
      return true;
    }
  }
  return read_unsigned_in_full(c, max, width, out);
}

inline bool JsonReader::read_u8(std::uint8_t& out) {
  std::uint64_t v = 0;
  if (!read_unsigned(0xFF, "u8", v)) {
    return false;
  }
  out = static_cast<std::uint8_t>(v);
  return true;
}

inline bool JsonReader::read_u16(std::uint16_t& out) {
  std::uint64_t v = 0;
  if (!read_unsigned(0xFFFF, "u16", v)) {
    return false;
  }
  out = static_cast<std::uint16_t>(v);
  return true;
}

inline bool JsonReader::read_u32(std::uint32_t& out) {
  std::uint64_t v = 0;
  if (!read_unsigned(0xFFFFFFFF, "u32", v)) {
    return false;
  }
  out = static_cast<std::uint32_t>(v);
  return true;
}

inline bool JsonReader::read_variant(const VariantShape& shape, std::size_t& index) {
  if (peek_ws() == '"') {
    ++m_at;
    for (std::size_t i = 0; i < shape.spellings.size(); ++i) {
      if (raw_key_is(shape.spellings[i])) {
        index = i;
        return true;
      }
    }
    --m_at;
  }
  return read_variant_in_full(shape, index);
}

inline int JsonReader::next_element(bool& first) {
  const int c = peek_ws();
  if (c == ']') {
    return 0;
  }
  if (c == ',' && !first) {
    ++m_at;
    const int after = peek_ws();
    return after >= 0 && after != ']' ? 1 : element_failure(after, true);
  }
  if (first && c >= 0) {
    first = false;
    return 1;
  }
  return element_failure(c, false);
}

inline int JsonReader::next_key(bool& first) {
  int c = peek_ws();
  if (c == '}') {
    return 0;
  }
  if (c == ',' && !first) {
    ++m_at;
    c = peek_ws();
  } else if (first && c >= 0) {
    first = false;
  } else {
    return key_failure(c, false);
  }
  return c == '"' ? 1 : key_failure(c, true);
}

inline bool JsonReader::parse_colon() {
  if (peek_ws() == ':') {
    ++m_at;
    return true;
  }
  return parse_colon_in_full();
}

inline bool JsonReader::end_sequence(bool ok) {
  if (ok && peek_ws() == ']') {
    ++m_at;
    return true;
  }
  return end_sequence_in_full(ok);
}

inline bool JsonReader::end_map(bool ok) {
  if (ok && peek_ws() == '}') {
    ++m_at;
    return true;
  }
  return end_map_in_full(ok);
}

template <class Member>
bool JsonReader::read_struct(const StructShape& shape, Member&& member) {
  const int c = peek_ws();
  if (c < 0) {
    return fail_peek("EOF while parsing a value");
  }
  if (c == '[') {
    ++m_at;
    return end_sequence(struct_elements(shape, member));
  }
  if (c == '{') {
    ++m_at;
    return end_map(struct_members(shape, member));
  }
  return invalid_type_here(std::string("struct ").append(shape.name));
}

bool JsonReader::struct_elements(const StructShape& shape, auto& member) {
  bool first = true;
  for (std::size_t i = 0; i < shape.members.size(); ++i) {
    const int step = next_element(first);
    if (step < 0) {
      return false;
    }
    if (step == 0) {
      return invalid_length(shape, i);
    }
    if (!member(i)) {
      return false;
    }
  }
  return true;
}

bool JsonReader::struct_members(const StructShape& shape, auto& member) {
  std::uint32_t seen = 0;
  std::size_t expected = 0;  // members usually come in declared order
  bool first = true;
  for (;;) {
    const int step = next_key(first);
    if (step < 0) {
      return false;
    }
    if (step == 0) {
      break;
    }
    ++m_at;
    std::optional<std::size_t> index;
    if (expected < shape.members.size() && raw_key_is(shape.members[expected])) {
      index = expected;
    } else {
      std::string_view key;
      if (!parse_string(key)) {
        return false;
      }
      index = member_index(shape, key);
      if (!index) {
        return unknown_field(shape, key);
      }
    }
    expected = *index + 1;
    const std::uint32_t bit = std::uint32_t{1} << *index;
    if ((seen & bit) != 0) {
      return fail_unplaced(
          std::string("duplicate field `").append(shape.members[*index]).append("`"));
    }
    seen |= bit;
    if (!parse_colon() || !member(*index)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < shape.members.size(); ++i) {
    const std::uint32_t bit = std::uint32_t{1} << i;
    if ((seen & bit) == 0 && (shape.optional_members & bit) == 0) {
      return fail_unplaced(std::string("missing field `").append(shape.members[i]).append("`"));
    }
  }
  return true;
}

template <class Element>
bool JsonReader::read_sequence(Element&& element) {
  const int c = peek_ws();
  if (c < 0) {
    return fail_peek("EOF while parsing a value");
  }
  if (c != '[') {
    return invalid_type_here("a sequence");
  }
  ++m_at;
  bool ok = true;
  bool first = true;
  for (;;) {
    const int step = next_element(first);
    if (step <= 0) {
      ok = step == 0;
      break;
    }
    if (!element()) {
      ok = false;
      break;
    }
  }
  return end_sequence(ok);
}

template <class Entry>
bool JsonReader::read_map(Entry&& entry) {
  const int c = peek_ws();
  if (c < 0) {
    return fail_peek("EOF while parsing a value");
  }
  if (c != '{') {
    return invalid_type_here("a map");
  }
  ++m_at;
  bool ok = true;
  bool first = true;
  for (;;) {
    const int step = next_key(first);
    if (step <= 0) {
      ok = step == 0;
      break;
    }
    ++m_at;
    std::string_view key;
    if (!parse_string(key)) {
      ok = false;
      break;
    }
    std::string owned(key);
    if (!parse_colon() || !entry(std::move(owned))) {
      ok = false;
      break;
    }
  }
  return end_map(ok);
}

}  // namespace tavrik::report
