#include "model/yaml_type_error.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/text.hpp"

namespace tavrik::model::yaml {

namespace {

constexpr Wide WIDE_MAX = ~Wide{0};
constexpr Wide U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr Wide I64_NEG_MAX = Wide{1} << 63;
constexpr Wide I128_NEG_MAX = Wide{1} << 127;

constexpr std::string_view BOOL_TAG = "tag:yaml.org,2002:bool";
constexpr std::string_view FLOAT_TAG = "tag:yaml.org,2002:float";
constexpr std::string_view NULL_TAG = "tag:yaml.org,2002:null";

}  // namespace

std::string wide_to_string(Wide v) {
  if (v == 0) {
    return "0";
  }
  std::string out;
  while (v != 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return out;
}

namespace {

bool starts_with_sign(std::string_view s) {
  return !s.empty() && (s.front() == '+' || s.front() == '-');
}

// At least one digit of the radix, nothing else, at most `max`.
std::optional<Wide> digits_value(std::string_view s, unsigned radix, Wide max) {
  if (s.empty()) {
    return std::nullopt;
  }
  Wide v = 0;
  for (char ch : s) {
    unsigned d = 0;
    if (ch >= '0' && ch <= '9') {
      d = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      d = static_cast<unsigned>(ch - 'a') + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      d = static_cast<unsigned>(ch - 'A') + 10;
    } else {
      return std::nullopt;
    }
    if (d >= radix || v > (max - d) / radix) {
      return std::nullopt;
    }
    v = v * radix + d;
  }
  return v;
}

// An optional sign and digits; a lone sign is no number.
struct Signed {
  bool negative = false;
  Wide magnitude = 0;
};
std::optional<Signed> signed_value(std::string_view s, unsigned radix, Wide neg_max) {
  bool negative = false;
  if (starts_with_sign(s)) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  auto v = digits_value(s, radix, negative ? neg_max : neg_max - 1);
  if (!v) {
    return std::nullopt;
  }
  return Signed{negative && *v != 0, *v};
}

// "0" followed by more digits (after an optional sign) is text, not a number.
bool digits_but_not_number(std::string_view s) {
  if (starts_with_sign(s)) {
    s.remove_prefix(1);
  }
  if (s.size() < 2 || s.front() != '0') {
    return false;
  }
  for (char ch : s.substr(1)) {
    if (ch < '0' || ch > '9') {
      return false;
    }
  }
  return true;
}

constexpr std::array<std::pair<std::string_view, unsigned>, 3> RADIX_PREFIXES = {
    {{"0x", 16}, {"0o", 8}, {"0b", 2}}};

}  // namespace

std::optional<Wide> parse_unsigned(std::string_view scalar, Wide max) {
  std::string_view unpositive = scalar;
  if (!unpositive.empty() && unpositive.front() == '+') {
    unpositive.remove_prefix(1);
  }
  for (const auto& [prefix, radix] : RADIX_PREFIXES) {
    if (unpositive.substr(0, 2) == prefix) {
      std::string_view rest = unpositive.substr(2);
      if (starts_with_sign(rest)) {
        return std::nullopt;
      }
      if (auto v = digits_value(rest, radix, max)) {
        return v;
      }
    }
  }
  if (starts_with_sign(unpositive) || digits_but_not_number(scalar)) {
    return std::nullopt;
  }
  return digits_value(unpositive, 10, max);
}

namespace {

std::optional<Signed> parse_negative(std::string_view scalar, Wide neg_max) {
  for (const auto& [prefix, radix] : RADIX_PREFIXES) {
    if (scalar.size() >= 3 && scalar[0] == '-' && scalar.substr(1, 2) == prefix) {
      std::string_view rest = scalar.substr(3);
      if (!starts_with_sign(rest)) {
        if (auto v = digits_value(rest, radix, neg_max)) {
          return Signed{*v != 0, *v};
        }
      }
    }
  }
  if (digits_but_not_number(scalar)) {
    return std::nullopt;
  }
  return signed_value(scalar, 10, neg_max);
}

// "integer `N`" for anything that reads as an integer of up to 128 bits.
std::optional<std::string> describe_integer(std::string_view v) {
  if (auto u = parse_unsigned(v, U64_MAX)) {
    return "integer `" + wide_to_string(*u) + "`";
  }
  if (auto s = parse_negative(v, I64_NEG_MAX)) {
    return std::string("integer `") + (s->negative ? "-" : "") + wide_to_string(s->magnitude) + "`";
  }
  if (auto u = parse_unsigned(v, WIDE_MAX)) {
    return "integer `" + wide_to_string(*u) + "` as u128";
  }
  if (auto s = parse_negative(v, I128_NEG_MAX)) {
    return std::string("integer `") + (s->negative ? "-" : "") + wide_to_string(s->magnitude) +
           "` as i128";
  }
  return std::nullopt;
}

// Sign? (digits | digits "." digits? | "." digits) (("e" | "E") sign? digits)?
bool float_syntax(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
    }
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (digits() == 0) {
      return false;
    }
  }
  return i == s.size();
}

std::optional<double> parse_float(std::string_view scalar) {
  std::string_view unpositive = scalar;
  if (!unpositive.empty() && unpositive.front() == '+') {
    unpositive.remove_prefix(1);
    if (starts_with_sign(unpositive)) {
      return std::nullopt;
    }
  }
  if (unpositive == ".inf" || unpositive == ".Inf" || unpositive == ".INF") {
    return std::numeric_limits<double>::infinity();
  }
  if (scalar == "-.inf" || scalar == "-.Inf" || scalar == "-.INF") {
    return -std::numeric_limits<double>::infinity();
  }
  if (scalar == ".nan" || scalar == ".NaN" || scalar == ".NAN") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (!float_syntax(unpositive)) {
    return std::nullopt;
  }
  // The syntax check leaves strtod nothing locale- or hex-dependent to decide.
  std::string text(unpositive);
  double v = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

// Shortest round-trip digits, never an exponent, always a decimal point when finite.
std::string describe_float(double v) {
  if (std::isnan(v)) {
    return "floating point `NaN`";
  }
  if (std::isinf(v)) {
    return v < 0 ? "floating point `-inf`" : "floating point `inf`";
  }
  std::array<char, 512> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  std::string text = ec == std::errc{} ? std::string(buf.data(), end) : std::to_string(v);
  if (text.find('.') == std::string::npos) {
    text += ".0";
  }
  return "floating point `" + text + "`";
}

std::optional<bool> parse_bool(std::string_view v) {
  if (v == "true" || v == "True" || v == "TRUE") {
    return true;
  }
  if (v == "false" || v == "False" || v == "FALSE") {
    return false;
  }
  return std::nullopt;
}

bool is_null(std::string_view v) { return v == "~" || v == "null" || v == "Null" || v == "NULL"; }

std::string describe_string(std::string_view v) {
  if (!is_valid_utf8(v)) {
    return "byte array";
  }
  return "string " + message_text(v, true);
}

std::string describe_untagged(std::string_view v) {
  if (v.empty() || is_null(v)) {
    return "unit value";
  }
  if (auto b = parse_bool(v)) {
    return *b ? "boolean `true`" : "boolean `false`";
  }
  if (auto i = describe_integer(v)) {
    return *i;
  }
  if (!digits_but_not_number(v)) {
    if (auto f = parse_float(v)) {
      return describe_float(*f);
    }
  }
  return describe_string(v);
}

}  // namespace

// "invalid type: <found>, expected <expected>" for a node of the wrong kind. An explicitly
// tagged scalar that does not read as its tag is named as the string it is, still against the
// expected type: the field's width (or struct Case) is what the user has to write.
std::string type_error(const Node& n, std::string_view expected) {
  auto invalid_type = [&](const std::string& found) {
    return "invalid type: " + found + ", expected " + std::string(expected);
  };
  if (n.kind == NodeKind::Sequence) {
    return invalid_type("sequence");
  }
  if (n.kind == NodeKind::Mapping) {
    return invalid_type("map");
  }
  const std::string& v = n.value;
  if (!is_valid_utf8(v)) {
    return invalid_type("byte array");
  }
  auto as_string = [&] { return invalid_type(describe_string(v)); };
  if (n.tag) {
    if (n.has_tag(BOOL_TAG)) {
      auto b = parse_bool(v);
      return b ? invalid_type(*b ? "boolean `true`" : "boolean `false`") : as_string();
    }
    if (n.has_tag(INT_TAG)) {
      auto i = describe_integer(v);
      return i ? invalid_type(*i) : as_string();
    }
    if (n.has_tag(FLOAT_TAG)) {
      auto f = parse_float(v);
      return f ? invalid_type(describe_float(*f)) : as_string();
    }
    if (n.has_tag(NULL_TAG)) {
      return is_null(v) ? invalid_type("unit value") : as_string();
    }
    if (n.tag->starts_with('!') && n.is_plain()) {
      return invalid_type(describe_untagged(v));
    }
    return invalid_type(describe_string(v));
  }
  if (n.is_plain()) {
    return invalid_type(describe_untagged(v));
  }
  return invalid_type(describe_string(v));
}

}  // namespace tavrik::model::yaml
