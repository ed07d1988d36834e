// The reader's numbers: JSON's number grammar read far enough to take a plain unsigned integer
// or to name any other number in a message ("integer `-5`", "floating point `1.5`", a value out
// of range), at the positions the lexer gives.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "report/json_reader_inline.hpp"
#include "report/json_text.hpp"

namespace tavrik::report {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t I32_MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t I32_MIN = std::numeric_limits<std::int32_t>::min();

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Exactly rounded powers of ten 1e0 .. 1e308, as the decimal literals would give them.
const std::array<double, 309>& powers_of_ten() {
  static const std::array<double, 309> table = [] {
    std::array<double, 309> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const std::string literal = "1e" + std::to_string(i);
      std::from_chars(literal.data(), literal.data() + literal.size(), t[i]);
    }
    return t;
  }();
  return table;
}

// The end of the integer token at `from` (a minus, digits without a leading zero, and no
// fraction or exponent after them), or npos when the number there is not written as an integer.
std::size_t integer_token_end(std::string_view text, std::size_t from) {
  std::size_t i = from < text.size() && text[from] == '-' ? from + 1 : from;
  const std::size_t digits = i;
  while (i < text.size() && is_digit(text[i])) {
    ++i;
  }
  if (i == digits || (text[digits] == '0' && i - digits > 1)) {
    return std::string_view::npos;
  }
  if (i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E')) {
    return std::string_view::npos;
  }
  return i;
}

std::string describe_number(bool is_float, double f, bool negative, std::uint64_t u,
                            std::int64_t i) {
  if (is_float) {
    return "floating point `" + format_shortest_double(f) + "`";
  }
  return "integer `" + (negative ? std::to_string(i) : std::to_string(u)) + "`";
}

}  // namespace

// ---- numbers -------------------------------------------------------------------------------
// Integers stay exact in 64 bits; anything with a fraction, an exponent or more digits becomes a
// double only so that it can be named in a message (or refused as out of range).

bool JsonReader::parse_integer(bool positive, Number& out) {
  if (m_at == m_text.size()) {
    return fail_here("EOF while parsing a value");
  }
  const char first = m_text[m_at++];
  if (first == '0') {
    if (is_digit(peek())) {
      return fail_peek("invalid number");
    }
    return parse_number_tail(positive, 0, out);
  }
  if (first < '1' || first > '9') {
    return fail_here("invalid number");
  }
  std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
  for (;;) {
    const int c = peek();
    if (!is_digit(c)) {
      return parse_number_tail(positive, significand, out);
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (significand >= U64_MAX / 10 && (significand > U64_MAX / 10 || digit > U64_MAX % 10)) {
      out.kind = Number::Kind::Float;
      return parse_long_integer(positive, significand, out.f);
    }
    ++m_at;
    significand = significand * 10 + digit;
  }
}

bool JsonReader::parse_number_tail(bool positive, std::uint64_t significand, Number& out) {
  const int c = peek();
  if (c == '.') {
    out.kind = Number::Kind::Float;
    return parse_decimal(positive, significand, 0, out.f);
  }
  if (c == 'e' || c == 'E') {
    out.kind = Number::Kind::Float;
    return parse_exponent(positive, significand, 0, out.f);
  }
  if (positive) {
    out.kind = Number::Kind::Unsigned;
    out.u = significand;
    return true;
  }
  // -0 and values below the 64-bit range are floating point, like any other non-integer.
  if (significand == 0 || significand > std::uint64_t{1} << 63) {
    out.kind = Number::Kind::Float;
    out.f = -static_cast<double>(significand);
    return true;
  }
  out.kind = Number::Kind::Signed;
  out.i = significand == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(significand);
  return true;
}

bool JsonReader::parse_long_integer(bool positive, std::uint64_t significand, double& out) {
  std::int64_t exponent = 0;
  for (;;) {
    const int c = peek();
    if (is_digit(c)) {
      ++m_at;
      ++exponent;
    } else if (c == '.') {
      return parse_decimal(positive, significand, exponent, out);
    } else if (c == 'e' || c == 'E') {
      return parse_exponent(positive, significand, exponent, out);
    } else {
      return float_from_parts(positive, significand, exponent, out);
    }
  }
}

bool JsonReader::parse_decimal(bool positive, std::uint64_t significand, std::int64_t exponent,
                               double& out) {
  ++m_at;  // '.'
  std::int64_t after_point = 0;
  bool overflowed = false;
  for (int c = peek(); is_digit(c); c = peek()) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (!overflowed && significand >= U64_MAX / 10 &&
        (significand > U64_MAX / 10 || digit > U64_MAX % 10)) {
      overflowed = true;  // further digits no longer change the value
    }
    ++m_at;
    if (!overflowed) {
      significand = significand * 10 + digit;
      --after_point;
    }
  }
  if (after_point == 0 && !overflowed) {
    return peek() >= 0 ? fail_peek("invalid number") : fail_peek("EOF while parsing a value");
  }
  const int c = peek();
  if (c == 'e' || c == 'E') {
    return parse_exponent(positive, significand, exponent + after_point, out);
  }
  return float_from_parts(positive, significand, exponent + after_point, out);
}

bool JsonReader::parse_exponent(bool positive, std::uint64_t significand, std::int64_t exponent,
                                double& out) {
  ++m_at;  // 'e'
  bool positive_exp = true;
  if (peek() == '+') {
    ++m_at;
  } else if (peek() == '-') {
    ++m_at;
    positive_exp = false;
  }
  if (m_at == m_text.size()) {
    return fail_here("EOF while parsing a value");
  }
  const char first = m_text[m_at++];
  if (!is_digit(first)) {
    return fail_here("invalid number");
  }
  std::int64_t exp = first - '0';
  for (int c = peek(); is_digit(c); c = peek()) {
    ++m_at;
    const std::int64_t digit = c - '0';
    if (exp >= I32_MAX / 10 && (exp > I32_MAX / 10 || digit > I32_MAX % 10)) {
      // An exponent this large is infinity or zero.
      if (significand != 0 && positive_exp) {
        return fail_here("number out of range");
      }
      while (is_digit(peek())) {
        ++m_at;
      }
      out = positive ? 0.0 : -0.0;
      return true;
    }
    exp = exp * 10 + digit;
  }
  std::int64_t final_exp = positive_exp ? exponent + exp : exponent - exp;
  final_exp = std::clamp(final_exp, I32_MIN, I32_MAX);
  return float_from_parts(positive, significand, final_exp, out);
}

bool JsonReader::float_from_parts(bool positive, std::uint64_t significand, std::int64_t exponent,
                                  double& out) {
  const auto& pow10 = powers_of_ten();
  double f = static_cast<double>(significand);
  for (;;) {
    const std::uint64_t magnitude =
        exponent < 0 ? static_cast<std::uint64_t>(-exponent) : static_cast<std::uint64_t>(exponent);
    if (magnitude < pow10.size()) {
      if (exponent >= 0) {
        f *= pow10[magnitude];
        if (std::isinf(f)) {
          return fail_here("number out of range");
        }
      } else {
        f /= pow10[magnitude];
      }
      break;
    }
    if (f == 0.0) {
      break;
    }
    if (exponent >= 0) {
      return fail_here("number out of range");
    }
    f /= 1e308;
    exponent += 308;
  }
  out = positive ? f : -f;
  return true;
}

bool JsonReader::describe_number_here(std::string& found) {
  const bool positive = peek() != '-';
  if (!positive) {
    ++m_at;
  }
  Number number;
  if (!parse_integer(positive, number)) {
    return false;
  }
  found = describe_number(number.kind == Number::Kind::Float, number.f,
                          number.kind == Number::Kind::Signed, number.u, number.i);
  return true;
}

bool JsonReader::read_unsigned_in_full(int c, std::uint64_t max, std::string_view width,
                                       std::uint64_t& out) {
  if (c < 0) {
    return fail_peek("EOF while parsing a value");
  }
  const std::size_t start = m_at;
  const std::size_t token_end = integer_token_end(m_text, start);
  auto out_of_range = [&] {
    return fail_here("invalid value: integer `" + std::string(m_text.substr(start, m_at - start)) +
                     "`, expected " + std::string(width));
  };
  // An integer wider than 64 bits is still an integer outside the range, named as written; it
  // is not taken for a double (which could overflow into "number out of range").
  if (token_end != std::string_view::npos && token_end - start - (c == '-' ? 1 : 0) > 20) {
    m_at = token_end;
    return out_of_range();
  }
  Number number;
  if (c == '-') {
    ++m_at;
    if (!parse_integer(false, number)) {
      return false;
    }
  } else if (is_digit(c)) {
    // The common case: a short plain integer.
    if (!parse_integer(true, number)) {
      return false;
    }
  } else {
    return invalid_type_here(width);
  }
  switch (number.kind) {
    case Number::Kind::Unsigned:
      if (number.u <= max) {
        out = number.u;
        return true;
      }
      return fail_here("invalid value: integer `" + std::to_string(number.u) + "`, expected " +
                       std::string(width));
    case Number::Kind::Signed:
      return fail_here("invalid value: integer `" + std::to_string(number.i) + "`, expected " +
                       std::string(width));
    case Number::Kind::Float:
      // -0 reads as a double, like any other number that is not a plain integer.
      if (token_end == m_at && m_text.substr(start, m_at - start) != "-0") {
        return out_of_range();
      }
      break;
  }
  return fail_here("invalid type: floating point `" + format_shortest_double(number.f) +
                   "`, expected " + std::string(width));
}

}  // namespace tavrik::report
