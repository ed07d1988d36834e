#pragma once
// The reader's steps that run for every value of a report, inline, and its member templates.
// Only the reader's own .cpp files include this.
//
// Each step takes the common case (a byte, a name or a short integer where the grammar expects
// one) in a few instructions; everything else, failures included, is decided out of line from
// the same reading point, so the messages and positions come from one place.

#include <bit>
#include <cstring>
#include <limits>

#include "report/json_reader.hpp"

namespace tavrik::report {

namespace reader_detail {

template <class Word>
Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Eight digit values 0-9, the first in the lowest byte, as one number.
inline std::uint32_t eight_digits(std::uint64_t v) {
  v = v * 10 + (v >> 8);  // pairs in bytes 0, 2, 4, 6
  v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

}  // namespace reader_detail

struct JsonReader::Cursor {
  static constexpr std::uint64_t SPACES = 0x2020202020202020u;

  const char* data;
  std::size_t size;
  std::size_t at;

  int peek_ws() {
    if (at < size) {
      const auto c = static_cast<unsigned char>(data[at]);
      if (c > ' ') {
        return c;
      }
    }
    return skip_whitespace();
  }

  // Pretty text puts one space after a colon, and an LF and a run of indentation before most
  // other tokens. The run is stepped over eight spaces at a time and then byte by byte, a branch
  // for each step rather than a count worked out from the bytes: the processor runs ahead on
  // predicted branches, where a computed count would make every later step wait for the load.
  int skip_whitespace() {
    for (;;) {
      if (at == size) {
        return -1;
      }
      const auto c = static_cast<unsigned char>(data[at]);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) {
        return c;
      }
      at = spaces_end(at + 1);
    }
  }

  // The end of the run of spaces from `i`.
  std::size_t spaces_end(std::size_t i) const {
    while (size - i >= 8) {
      if (reader_detail::load<std::uint64_t>(data + i) != SPACES) {
        while (data[i] == ' ') {  // ends within these eight
          ++i;
        }
        return i;
      }
      i += 8;
    }
    while (i < size && data[i] == ' ') {
      ++i;
    }
    return i;
  }

  // The bytes of `name` at the reading point (a member name's colon included); on a match the
  // name and its quote are taken. A name that is not held never matches.
  bool name_is(const RawName& name) {
    using reader_detail::load;
    const std::size_t left = size - at;
    const char* const p = data + at;
    if (name.size <= 8) {
      if (left < 8 || name.size == 0 || (load<std::uint64_t>(p) & name.head_mask) != name.head) {
        return false;
      }
    } else if (left < name.size || load<std::uint64_t>(p) != name.head ||
               load<std::uint64_t>(p + name.size - 8) != name.tail) {
      return false;
    }
    at += name.length;
    return true;
  }

  // `name` and its closing quote at the reading point, compared byte by byte (taken if so).
  bool key_is(std::string_view name) {
    const std::size_t len = name.size();
    if (size - at <= len || data[at + len] != '"' ||
        (len > 0 && std::memcmp(data + at, name.data(), len) != 0)) {
      return false;
    }
    at += len + 1;
    return true;
  }
};

inline JsonReader::Cursor JsonReader::cursor() const {
  return Cursor{m_text.data(), m_text.size(), m_at};
}

inline int JsonReader::peek_ws() {
  Cursor cur = cursor();
  const int c = cur.peek_ws();
  m_at = cur.at;
  return c;
}

inline std::optional<std::size_t> JsonReader::raw_spelling(Cursor& cur, const VariantShape& shape) {
  // Tried in turn: which one matches is a branch, so the reading point after it does not wait
  // for the text to be read. Only one spelling can match, since the closing quote is part of it.
  for (std::size_t i = 0; i < shape.spellings.size(); ++i) {
    if (cur.name_is(shape.raw_spellings[i])) {
      return i;
    }
  }
  for (std::size_t i = 0; i < shape.spellings.size(); ++i) {
    if (shape.raw_spellings[i].size == 0 || cur.size - cur.at < 8) {
      if (cur.key_is(shape.spellings[i])) {
        return i;
      }
    }
  }
  return std::nullopt;
}

inline bool JsonReader::read_unsigned(std::uint64_t max, std::string_view width,
                                      std::uint64_t& out) {
  Cursor cur = cursor();
  const int c = cur.peek_ws();
  // The common case, a short plain integer within the range, is read here in one pass; anything
  // else (a leading zero, a sign, a fraction, an exponent, too many digits, out of range) is read
  // again from the same point by the full number grammar, which names it.
  if (c >= '0' && c <= '9') {
    const char* const begin = cur.data + cur.at;
    const std::size_t left = cur.size - cur.at;
    std::size_t count = 0;
    std::uint64_t value = 0;
    if (std::endian::native == std::endian::little && left >= 8) {
      // Up to seven digits read as one word, without a branch on their count.
      const std::uint64_t t = reader_detail::load<std::uint64_t>(begin) ^ 0x3030303030303030u;
      // Marks every byte from the first that is not a digit on: a high nibble other than 3, or a
      // low one above 9 (adding 6 carries it into the high nibble).
      const std::uint64_t other = (t | (t + 0x0606060606060606u)) & 0xF0F0F0F0F0F0F0F0u;
      count = static_cast<std::size_t>(std::countr_zero(other)) / 8;  // 8 when all are digits
      if (count < 8) {
        value = reader_detail::eight_digits(t << (8 * (8 - count)));
      }
    }
    if (count == 0 || count == 8) {
      // Nineteen digits cannot overflow 64 bits.
      const std::size_t limit = left > 19 ? 19 : left;
      value = 0;
      for (count = 0; count < limit && static_cast<unsigned char>(begin[count] - '0') < 10;
           ++count) {
        value = value * 10 + static_cast<std::uint64_t>(begin[count] - '0');
      }
    }
    const bool plain =
        (c != '0' || count == 1) &&
        (count == left || (static_cast<unsigned char>(begin[count] - '0') >= 10 &&
                           begin[count] != '.' && begin[count] != 'e' && begin[count] != 'E'));
    if (plain && value <= max) {
      m_at = cur.at + count;
      out = value;
      return true;
    }
  }
  m_at = cur.at;
  return read_unsigned_in_full(c, max, width, out);
}

template <class Int>
bool JsonReader::read_uint(Int& out, std::string_view width) {
  std::uint64_t v = 0;
  if (!read_unsigned(std::numeric_limits<Int>::max(), width, v)) {
    return false;
  }
  out = static_cast<Int>(v);
  return true;
}

inline bool JsonReader::read_u8(std::uint8_t& out) { return read_uint(out, "u8"); }
inline bool JsonReader::read_u16(std::uint16_t& out) { return read_uint(out, "u16"); }
inline bool JsonReader::read_u32(std::uint32_t& out) { return read_uint(out, "u32"); }

inline bool JsonReader::read_variant(const VariantShape& shape, std::size_t& index) {
  Cursor cur = cursor();
  if (cur.peek_ws() == '"') {
    ++cur.at;
    if (const auto found = raw_spelling(cur, shape)) {
      m_at = cur.at;
      index = *found;
      return true;
    }
  }
  return read_variant_in_full(shape, index);
}

inline int JsonReader::next_element(Cursor& cur, bool& first) {
  const int c = cur.peek_ws();
  if (c == ']') {
    return 0;
  }
  if (c == ',' && !first) {
    ++cur.at;
    const int after = cur.peek_ws();
    if (after >= 0 && after != ']') {
      return 1;
    }
    m_at = cur.at;
    return element_failure(after, true);
  }
  if (first && c >= 0) {
    first = false;
    return 1;
  }
  m_at = cur.at;
  return element_failure(c, false);
}

inline int JsonReader::next_key(Cursor& cur, bool& first) {
  int c = cur.peek_ws();
  if (c == '}') {
    return 0;
  }
  if (c == ',' && !first) {
    ++cur.at;
    c = cur.peek_ws();
  } else if (first && c >= 0) {
    first = false;
  } else {
    m_at = cur.at;
    return key_failure(c, false);
  }
  if (c == '"') {
    return 1;
  }
  m_at = cur.at;
  return key_failure(c, true);
}

inline bool JsonReader::open_bracket(Cursor& cur, int bracket, std::string_view expected) {
  const int c = cur.peek_ws();
  if (c == bracket) {
    ++cur.at;
    return true;
  }
  m_at = cur.at;
  return c < 0 ? fail_peek("EOF while parsing a value") : invalid_type_here(expected);
}

inline bool JsonReader::take_colon(Cursor& cur) {
  if (cur.peek_ws() == ':') {
    ++cur.at;
    return true;
  }
  m_at = cur.at;
  return parse_colon();
}

inline bool JsonReader::close_sequence(Cursor& cur, bool ok) {
  if (ok) {
    if (cur.peek_ws() == ']') {
      m_at = cur.at + 1;
      return true;
    }
    m_at = cur.at;
  }
  return end_sequence(ok);
}

inline bool JsonReader::close_map(Cursor& cur, bool ok) {
  if (ok) {
    if (cur.peek_ws() == '}') {
      m_at = cur.at + 1;
      return true;
    }
    m_at = cur.at;
  }
  return end_map(ok);
}

template <class Member>
bool JsonReader::read_struct(const StructShape& shape, Member&& member) {
  Cursor cur = cursor();
  const int c = cur.peek_ws();
  if (c == '{') {
    ++cur.at;
    return close_map(cur, struct_members(cur, shape, member));
  }
  if (c == '[') {
    ++cur.at;
    return close_sequence(cur, struct_elements(cur, shape, member));
  }
  m_at = cur.at;
  if (c < 0) {
    return fail_peek("EOF while parsing a value");
  }
  return invalid_type_here(std::string("struct ").append(shape.name));
}

template <class Member>
bool JsonReader::struct_elements(Cursor& cur, const StructShape& shape, Member& member) {
  bool first = true;
  for (std::size_t i = 0; i < shape.members.size(); ++i) {
    const int step = next_element(cur, first);
    if (step < 0) {
      return false;
    }
    m_at = cur.at;
    if (step == 0) {
      return invalid_length(shape, i);
    }
    if (!member(i)) {
      return false;
    }
    cur.at = m_at;
  }
  return true;
}

template <class Member>
bool JsonReader::struct_members(Cursor& cur, const StructShape& shape, Member& member) {
  std::uint32_t seen = 0;
  std::size_t expected = 0;  // members usually come in declared order
  bool first = true;
  for (;;) {
    const int step = next_key(cur, first);
    if (step < 0) {
      return false;
    }
    if (step == 0) {
      break;
    }
    ++cur.at;
    std::size_t index = expected;
    // The expected name with its colon, or the expected name, or any name.
    const bool colon_next =
        expected < shape.members.size() && cur.name_is(shape.raw_members[expected]);
    if (!colon_next && (expected >= shape.members.size() || !cur.key_is(shape.members[expected]))) {
      m_at = cur.at;
      std::string_view key;
      if (!parse_string(key)) {
        return false;
      }
      const std::optional<std::size_t> found = member_index(shape, key);
      if (!found) {
        return unknown_field(shape, key);
      }
      cur.at = m_at;
      index = *found;
    }
    expected = index + 1;
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((seen & bit) != 0) {
      m_at = cur.at;
      return fail_unplaced(
          std::string("duplicate field `").append(shape.members[index]).append("`"));
    }
    seen |= bit;
    if (colon_next) {
      ++cur.at;
    } else if (!take_colon(cur)) {
      return false;
    }
    m_at = cur.at;
    if (!member(index)) {
      return false;
    }
    cur.at = m_at;
  }
  const std::size_t count = shape.members.size();
  const std::uint32_t all = count >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
  const std::uint32_t missing = all & ~shape.optional_members & ~seen;
  if (missing != 0) {
    m_at = cur.at;
    const std::string_view name =
        shape.members[static_cast<std::size_t>(std::countr_zero(missing))];
    return fail_unplaced(std::string("missing field `").append(name).append("`"));
  }
  return true;
}

template <class Element>
bool JsonReader::read_sequence(Element&& element) {
  Cursor cur = cursor();
  if (!open_bracket(cur, '[', "a sequence")) {
    return false;
  }
  bool ok = true;
  bool first = true;
  for (;;) {
    const int step = next_element(cur, first);
    if (step <= 0) {
      ok = step == 0;
      break;
    }
    m_at = cur.at;
    if (!element()) {
      ok = false;
      break;
    }
    cur.at = m_at;
  }
  return close_sequence(cur, ok);
}

template <class Entry>
bool JsonReader::read_map(Entry&& entry) {
  Cursor cur = cursor();
  if (!open_bracket(cur, '{', "a map")) {
    return false;
  }
  bool ok = true;
  bool first = true;
  for (;;) {
    const int step = next_key(cur, first);
    if (step <= 0) {
      ok = step == 0;
      break;
    }
    m_at = cur.at + 1;
    std::string_view key;
    if (!parse_string(key)) {
      ok = false;
      break;
    }
    std::string owned(key);
    cur.at = m_at;
    if (!take_colon(cur)) {
      ok = false;
      break;
    }
    m_at = cur.at;
    if (!entry(std::move(owned))) {
      ok = false;
      break;
    }
    cur.at = m_at;
  }
  return close_map(cur, ok);
}

}  // namespace tavrik::report
