#pragma once
// The case file as libyaml's stream of parser events, copied out of libyaml's storage: one event
// per call, each with its position, so a reader can refuse a wrong node at its first event and
// never descends into what it does not need.

#include <yaml.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.hpp"

namespace tavrik::model::yaml {

// Zero-based, as the parser counts.
struct Mark {
  std::size_t line = 0;
  std::size_t column = 0;
};

// "line L column C", counted from 1.
std::string mark_text(std::size_t line, std::size_t column);

// " at line L column C", or nothing at the very start of the text.
std::string at(Mark m);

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

// One parser event.
struct Event {
  yaml_event_type_t type = YAML_NO_EVENT;
  Mark mark;
  std::optional<std::string> anchor;  // the anchor defined here, or the one an alias names
  Node node;                          // for scalars and collection starts
};

// The events of one text, in order. A parse failure is the parser's own description: problem,
// " at line L column C", and the construct it was inside.
class Events {
 public:
  explicit Events(std::string_view text);
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;
  ~Events();

  Result<Event> next();

 private:
  std::string problem() const;

  yaml_parser_t m_parser{};
  bool m_ready = false;
};

}  // namespace tavrik::model::yaml
