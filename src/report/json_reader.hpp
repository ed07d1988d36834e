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

 private:
  int peek_ws() {
    // Indentation comes in runs of spaces: step over eight at a time.
    while (m_text.size() - m_at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, m_text.data() + m_at, 8);
      if (word != 0x2020202020202020u) {
        break;
      }
      m_at += 8;
    }
    while (m_at < m_text.size()) {
      const auto c = static_cast<unsigned char>(m_text[m_at]);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) {
        return c;
      }
      ++m_at;
    }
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
  // The number at the reading point, named for a message ("integer `-5`", "floating point ...").
  bool describe_number_here(std::string& found);
  template <class T>
  bool read_width(T& out, std::string_view width);

  // The value at the reading point is not what `expected` wants: read it far enough to name it.
  bool invalid_type_here(std::string_view expected);

  // Array and object stepping: 1 = another element/key follows (not consumed), 0 = closing
  // bracket (not consumed), -1 = failed.
  int next_element(bool& first);
  int next_key(bool& first);
  bool parse_colon();
  bool end_sequence(bool ok);
  bool end_map(bool ok);

  bool struct_elements(const StructShape& shape, auto& member);
  bool struct_members(const StructShape& shape, auto& member);

  // The text at the reading point is `name` and its closing quote (consumed if so). Member
  // names and spellings are plain ASCII without escapes, so this is the whole string.
  bool raw_key_is(std::string_view name) {
    if (m_text.size() - m_at <= name.size() || m_text[m_at + name.size()] != '"') {
      return false;
    }
    // Names are short: a plain loop beats a library call here.
    const char* at = m_text.data() + m_at;
    for (std::size_t k = 0; k < name.size(); ++k) {
      if (at[k] != name[k]) {
        return false;
      }
    }
    m_at += name.size() + 1;
    return true;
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
