#include "model/case_yaml.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "model/text.hpp"
#include "model/yaml_events.hpp"
#include "model/yaml_type_error.hpp"

namespace tavrik::model {

namespace {

using yaml::at;
using yaml::Event;
using yaml::Events;
using yaml::INT_TAG;
using yaml::Mark;
using yaml::Node;
using yaml::NodeKind;
using yaml::type_error;
using yaml::Wide;

constexpr Wide U64_MAX = std::numeric_limits<std::uint64_t>::max();

constexpr std::array<std::string_view, 7> FIELD_NAMES = {
    "version", "experiment", "outage_ms", "deadline_ms", "trials", "receiver", "freshness"};
constexpr std::string_view UNKNOWN_FIELD_TAIL =
    ", expected one of `version`, `experiment`, `outage_ms`, `deadline_ms`, `trials`, "
    "`receiver`, `freshness`";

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
    if (auto v = yaml::parse_unsigned(n.value, U64_MAX)) {
      if (*v > max) {
        return Failure{"invalid value: integer `" + yaml::wide_to_string(*v) + "`, expected " +
                       width};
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
