#include "model/case_yaml.hpp"

#include <yaml.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "model/text.hpp"

namespace tavrik::model {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Wide WIDE_MAX = ~Wide{0};
constexpr Wide U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr Wide I64_NEG_MAX = Wide{1} << 63;
constexpr Wide I128_NEG_MAX = Wide{1} << 127;

constexpr std::string_view INT_TAG = "tag:yaml.org,2002:int";
constexpr std::string_view BOOL_TAG = "tag:yaml.org,2002:bool";
constexpr std::string_view FLOAT_TAG = "tag:yaml.org,2002:float";
constexpr std::string_view NULL_TAG = "tag:yaml.org,2002:null";

constexpr std::array<std::string_view, 7> FIELD_NAMES = {
    "version", "experiment", "outage_ms", "deadline_ms", "trials", "receiver", "freshness"};
constexpr std::string_view UNKNOWN_FIELD_TAIL =
    ", expected one of `version`, `experiment`, `outage_ms`, `deadline_ms`, `trials`, "
    "`receiver`, `freshness`";

// Zero-based, as the parser counts.
struct Mark {
  std::size_t line = 0;
  std::size_t column = 0;
};

std::string mark_text(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
}

// " at line L column C", or nothing at the very start of the text.
std::string at(Mark m) {
  if (m.line == 0 && m.column == 0) {
    return {};
  }
  return " at " + mark_text(m.line, m.column);
}

enum class NodeKind : std::uint8_t { Scalar, Sequence, Mapping };

// One node as far as the case needs it: scalars whole, collections only by kind and place.
struct Node {
  NodeKind kind = NodeKind::Scalar;
  Mark mark;
  std::string value;
  std::optional<std::string> tag;
  yaml_scalar_style_t style = YAML_PLAIN_SCALAR_STYLE;

  bool is_plain() const { return style == YAML_PLAIN_SCALAR_STYLE; }
  bool has_tag(std::string_view t) const { return tag && *tag == t; }
};

// ---- Scalars read without a target type, described the way type errors name them -------------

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

// ---- Events ------------------------------------------------------------------------------------

std::optional<std::string> c_text(const yaml_char_t* p) {
  if (p == nullptr) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(p));
}

// One parser event, copied out of libyaml's storage.
struct Event {
  yaml_event_type_t type = YAML_NO_EVENT;
  Mark mark;
  std::optional<std::string> anchor;  // the anchor defined here, or the one an alias names
  Node node;                          // for scalars and collection starts
};

class Events {
 public:
  explicit Events(std::string_view text) {
    m_ready = yaml_parser_initialize(&m_parser) != 0;
    if (m_ready) {
      // libyaml asserts on a null input, which an empty view may carry.
      static constexpr unsigned char NO_TEXT[] = "";
      const auto* bytes =
          text.empty() ? NO_TEXT : reinterpret_cast<const unsigned char*>(text.data());
      yaml_parser_set_input_string(&m_parser, bytes, text.size());
      // Case files are UTF-8: a UTF-16 byte order mark is read as the invalid UTF-8 it is. A
      // UTF-8 one is left to the parser, which skips it without counting it as a column.
      if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        yaml_parser_set_encoding(&m_parser, YAML_UTF8_ENCODING);
      }
    }
  }
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;
  ~Events() {
    if (m_ready) {
      yaml_parser_delete(&m_parser);
    }
  }

  Result<Event> next() {
    if (!m_ready) {
      return Failure{"out of memory"};
    }
    yaml_event_t raw;
    if (yaml_parser_parse(&m_parser, &raw) == 0) {
      return Failure{problem()};
    }
    Event e;
    e.type = raw.type;
    e.mark = Mark{raw.start_mark.line, raw.start_mark.column};
    e.node.mark = e.mark;
    switch (raw.type) {
      case YAML_SCALAR_EVENT:
        e.anchor = c_text(raw.data.scalar.anchor);
        e.node.kind = NodeKind::Scalar;
        e.node.value.assign(reinterpret_cast<const char*>(raw.data.scalar.value),
                            raw.data.scalar.length);
        e.node.tag = c_text(raw.data.scalar.tag);
        e.node.style = raw.data.scalar.style;
        break;
      case YAML_SEQUENCE_START_EVENT:
        e.anchor = c_text(raw.data.sequence_start.anchor);
        e.node.kind = NodeKind::Sequence;
        break;
      case YAML_MAPPING_START_EVENT:
        e.anchor = c_text(raw.data.mapping_start.anchor);
        e.node.kind = NodeKind::Mapping;
        break;
      case YAML_ALIAS_EVENT:
        e.anchor = c_text(raw.data.alias.anchor);
        break;
      default:
        break;
    }
    yaml_event_delete(&raw);
    return e;
  }

 private:
  // The parser's own description: problem, where, and the construct it was inside.
  std::string problem() const {
    const yaml_parser_t& p = m_parser;
    if (p.error == YAML_MEMORY_ERROR) {
      return "out of memory";
    }
    std::string out = p.problem != nullptr ? p.problem : "malformed YAML";
    auto nonzero = [](const yaml_mark_t& m) { return m.line != 0 || m.column != 0; };
    if (nonzero(p.problem_mark)) {
      out += " at " + mark_text(p.problem_mark.line, p.problem_mark.column);
    } else if (p.problem_offset != 0) {
      out += " at position " + std::to_string(p.problem_offset);
    }
    if (p.context != nullptr) {
      out += ", ";
      out += p.context;
      if (nonzero(p.context_mark) && (p.context_mark.line != p.problem_mark.line ||
                                      p.context_mark.column != p.problem_mark.column)) {
        out += " at " + mark_text(p.context_mark.line, p.context_mark.column);
      }
    }
    return out;
  }

  yaml_parser_t m_parser{};
  bool m_ready = false;
};

// ---- The case mapping --------------------------------------------------------------------------

enum class FieldKind : std::uint8_t { Text, U8, U16, U32 };

constexpr std::array<FieldKind, 7> FIELD_KINDS = {FieldKind::U8,  FieldKind::Text, FieldKind::U32,
                                                  FieldKind::U32, FieldKind::U16,  FieldKind::Text,
                                                  FieldKind::Text};

struct FieldValue {
  std::uint64_t number = 0;
  std::string text;
};

Result<FieldValue> read_field(const Node& n, FieldKind kind) {
  if (kind == FieldKind::Text) {
    if (n.kind != NodeKind::Scalar || !is_valid_utf8(n.value)) {
      return Failure{type_error(n, "a string")};
    }
    return FieldValue{0, n.value};
  }
  auto [max, width] = kind == FieldKind::U8    ? std::pair{Wide{0xFF}, "u8"}
                      : kind == FieldKind::U16 ? std::pair{Wide{0xFFFF}, "u16"}
                                               : std::pair{Wide{0xFFFFFFFF}, "u32"};
  bool numeric_form =
      n.kind == NodeKind::Scalar &&
      (n.is_plain() || (n.style == YAML_LITERAL_SCALAR_STYLE && n.has_tag(INT_TAG)));
  if (numeric_form) {
    if (auto v = parse_unsigned(n.value, U64_MAX)) {
      if (*v > max) {
        return Failure{"invalid value: integer `" + wide_to_string(*v) + "`, expected " + width};
      }
      return FieldValue{static_cast<std::uint64_t>(*v), {}};
    }
  }
  return Failure{type_error(n, width)};
}

class CaseReader {
 public:
  explicit CaseReader(std::string_view text) : m_events(text) {}

  Result<Case> read() {
    TAVRIK_TRY(std::ignore, m_events.next());  // stream start
    TAVRIK_TRY(const Event doc, m_events.next());
    if (doc.type == YAML_STREAM_END_EVENT) {
      return Failure{"EOF while parsing a value"};
    }
    TAVRIK_TRY(const Node root, next_node());
    std::array<std::optional<FieldValue>, 7> fields;
    if (root.kind == NodeKind::Mapping) {
      TAVRIK_TRY(std::ignore, read_mapping(root.mark, fields));
    } else if (!(root.kind == NodeKind::Scalar && root.is_plain() && root.value.empty())) {
      // An empty document stands for an empty mapping; anything else is not a case.
      return Failure{type_error(root, "struct Case") + at(root.mark)};
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!fields[i]) {
        return Failure{"missing field `" + std::string(FIELD_NAMES[i]) + "`" + at(root.mark)};
      }
    }
    TAVRIK_TRY(std::ignore, m_events.next());  // document end
    auto after = m_events.next();
    if (!after || after->type != YAML_STREAM_END_EVENT) {
      return Failure{"deserializing from YAML containing more than one document is not supported"};
    }
    Case c;
    c.version = static_cast<std::uint8_t>(fields[0]->number);
    c.experiment = std::move(fields[1]->text);
    c.outage_ms = static_cast<std::uint32_t>(fields[2]->number);
    c.deadline_ms = static_cast<std::uint32_t>(fields[3]->number);
    c.trials = static_cast<std::uint16_t>(fields[4]->number);
    c.receiver = std::move(fields[5]->text);
    c.freshness = std::move(fields[6]->text);
    return c;
  }

 private:
  // Keys and values in document order until the mapping ends; the first fault ends the read.
  Status read_mapping(Mark mapping, std::array<std::optional<FieldValue>, 7>& fields) {
    for (;;) {
      TAVRIK_TRY(Event ev, m_events.next());
      if (ev.type == YAML_MAPPING_END_EVENT) {
        return Ok{};
      }
      TAVRIK_TRY(const Node key, resolve(std::move(ev)));
      if (key.kind != NodeKind::Scalar) {
        return Failure{type_error(key, "field identifier") + at(key.mark)};
      }
      std::size_t index = 0;
      while (index < FIELD_NAMES.size() && FIELD_NAMES[index] != key.value) {
        ++index;
      }
      if (index == FIELD_NAMES.size()) {
        // The key is echoed to a terminal: control characters go out escaped, on one line.
        return Failure{"unknown field `" + message_text(key.value, false) + "`" +
                       std::string(UNKNOWN_FIELD_TAIL) + at(key.mark)};
      }
      if (fields[index]) {
        return Failure{"duplicate field `" + key.value + "`" + at(mapping)};
      }
      TAVRIK_TRY(const Node value, next_node());
      auto field = read_field(value, FIELD_KINDS[index]);
      if (!field) {
        return Failure{std::string(FIELD_NAMES[index]) + ": " + field.error() + at(value.mark)};
      }
      fields[index] = std::move(field).value();
    }
  }

  Result<Node> next_node() {
    TAVRIK_TRY(Event ev, m_events.next());
    return resolve(std::move(ev));
  }

  // The node an event starts, an alias replaced by the node its anchor names.
  Result<Node> resolve(Event ev) {
    if (ev.type == YAML_ALIAS_EVENT) {
      auto found = ev.anchor ? m_anchors.find(*ev.anchor) : m_anchors.end();
      if (found == m_anchors.end()) {
        return Failure{"unknown anchor" + at(ev.mark)};
      }
      return found->second;
    }
    if (ev.anchor) {
      m_anchors.insert_or_assign(*ev.anchor, ev.node);
    }
    return std::move(ev.node);
  }

  Events m_events;
  std::map<std::string, Node, std::less<>> m_anchors;
};

}  // namespace

Result<Case> read_case_yaml(std::string_view text) { return CaseReader(text).read(); }

}  // namespace tavrik::model
