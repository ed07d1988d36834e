#include "model/yaml_events.hpp"

namespace tavrik::model::yaml {

namespace {

std::optional<std::string> c_text(const yaml_char_t* p) {
  if (p == nullptr) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(p));
}

}  // namespace

std::string mark_text(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
}

std::string at(Mark m) {
  if (m.line == 0 && m.column == 0) {
    return {};
  }
  return " at " + mark_text(m.line, m.column);
}

Events::Events(std::string_view text) {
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

Events::~Events() {
  if (m_ready) {
    yaml_parser_delete(&m_parser);
  }
}

Result<Event> Events::next() {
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

std::string Events::problem() const {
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

}  // namespace tavrik::model::yaml
