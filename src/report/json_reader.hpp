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

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrik::report {

// A member name or a spelling as the text spells it, followed by its closing quote and, for a
// member name, the colon that usually comes right after it: those bytes as the first and the last
// eight of them, so that the reader compares them with the text in a word or two. Only names of
// up to 16 such bytes are held (size 0 otherwise).
struct RawName {
  constexpr RawName() = default;
  constexpr RawName(std::string_view spelled, bool with_colon);

  std::uint64_t head = 0;  // bytes 0-7 (as many as there are, the rest masked off)
  std::uint64_t head_mask = 0;
  std::uint64_t tail = 0;    // bytes size-8 .. size-1, when size is 9 to 16
  std::uint32_t size = 0;    // bytes compared
  std::uint32_t length = 0;  // bytes taken on a match: the name and its quote
};

// A record's JSON shape: its name for messages and its member names in declared order.
struct StructShape {
  constexpr StructShape(std::string_view record, std::span<const std::string_view> names,
                        std::uint32_t optional);

  std::string_view name;  // "Report": "struct Report", "struct Report with 12 elements"
  std::span<const std::string_view> members;  // at most 32
  std::uint32_t optional_members = 0;         // bit i set: member i may be missing (then absent)
  std::array<RawName, 32> raw_members{};
};

// An enumeration's spellings in ordinal order.
struct VariantShape {
  constexpr explicit VariantShape(std::span<const std::string_view> ordered);

  std::span<const std::string_view> spellings;  // at most 16
  std::array<RawName, 16> raw_spellings{};
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : m_text(text) {}

  bool failed() const { return m_failed; }
  // The first failure with its position suffix.
  std::string message() const;

  // Nothing but whitespace may remain.
  bool end();

  // The numbers, the variant and the member templates are defined inline in
  // json_reader_inline.hpp, beside the reader's sources: a .cpp that reads with this class
  // includes it.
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
  // The reading point copied into a local, so that it stays in a register while a record or an
  // array is stepped through. While all goes well the cursor is the reading point; it is written
  // back to m_at before anything else reads the reader, and once a step has failed, m_at holds
  // the reading point.
  struct Cursor;
  Cursor cursor() const;

  // The first byte at or after the reading point that is not whitespace (-1 at the end), where
  // the reading point then stands.
  int peek_ws();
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
  // An unsigned integer of Int's width, which messages call `width`.
  template <class Int>
  bool read_uint(Int& out, std::string_view width);
  // Any number at the reading point, whose first byte is `c` (-1 at the end): the value if it
  // is an integer up to `max`, otherwise the failure that names it.
  bool read_unsigned_in_full(int c, std::uint64_t max, std::string_view width, std::uint64_t& out);
  // The number at the reading point, named for a message ("integer `-5`", "floating point ...").
  bool describe_number_here(std::string& found);

  // The value at the reading point is not what `expected` wants: read it far enough to name it.
  bool invalid_type_here(std::string_view expected);

  // Array and object stepping on the cursor: 1 = another element/key follows (not consumed),
  // 0 = closing bracket (not consumed), -1 = failed. The common steps are inline; every other
  // case, failures included, is decided out of line from the same reading point.
  // The opening bracket of a sequence or a map (taken), or the failure that names what is there.
  bool open_bracket(Cursor& cur, int bracket, std::string_view expected);
  int next_element(Cursor& cur, bool& first);
  int next_key(Cursor& cur, bool& first);
  bool take_colon(Cursor& cur);
  bool close_sequence(Cursor& cur, bool ok);
  bool close_map(Cursor& cur, bool ok);
  int element_failure(int c, bool after_comma);
  int key_failure(int c, bool after_separator);
  bool parse_colon();
  bool end_sequence(bool ok);
  bool end_map(bool ok);
  bool read_variant_in_full(const VariantShape& shape, std::size_t& index);

  template <class Member>
  bool struct_elements(Cursor& cur, const StructShape& shape, Member& member);
  template <class Member>
  bool struct_members(Cursor& cur, const StructShape& shape, Member& member);

  // The ordinal of the spelling at the reading point and its closing quote (consumed if so).
  std::optional<std::size_t> raw_spelling(Cursor& cur, const VariantShape& shape);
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

constexpr RawName::RawName(std::string_view spelled, bool with_colon) {
  const std::size_t n = spelled.size() + (with_colon ? 2 : 1);
  if (n > 16) {
    return;
  }
  size = static_cast<std::uint32_t>(n);
  length = static_cast<std::uint32_t>(spelled.size() + 1);
  // The words as a load from the text gives them on this machine.
  const auto put = [](std::uint64_t& word, std::size_t i, unsigned char byte) {
    const std::size_t shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
    word |= std::uint64_t{byte} << shift;
  };
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(i < spelled.size() ? spelled[i] : "\":"[i - spelled.size()]);
  };
  for (std::size_t i = 0; i < 8 && i < n; ++i) {
    put(head, i, byte(i));
    put(head_mask, i, 0xFF);
  }
  if (n > 8) {
    for (std::size_t i = 0; i < 8; ++i) {
      put(tail, i, byte(n - 8 + i));
    }
  }
}

constexpr StructShape::StructShape(std::string_view record, std::span<const std::string_view> names,
                                   std::uint32_t optional)
    : name(record), members(names), optional_members(optional) {
  // A constexpr shape with more members than this holds does not compile.
  if (names.size() > raw_members.size()) {
    throw std::length_error("a StructShape holds at most 32 members");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    raw_members[i] = RawName(names[i], true);
  }
}

constexpr VariantShape::VariantShape(std::span<const std::string_view> ordered)
    : spellings(ordered) {
  if (ordered.size() > raw_spellings.size()) {
    throw std::length_error("a VariantShape holds at most 16 spellings");
  }
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    raw_spellings[i] = RawName(ordered[i], false);
  }
}

}  // namespace tavrik::report
