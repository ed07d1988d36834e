#include "report/pretty_json.hpp"

#include <algorithm>
#include <charconv>

#include "model/text.hpp"

namespace tavrik::report {

void PrettyWriter::open_object() {
  m_out.push_back('{');
  ++m_depth;
  m_first = true;
}

void PrettyWriter::open_array() {
  m_out.push_back('[');
  ++m_depth;
  m_first = true;
}

void PrettyWriter::key(std::string_view name) {
  next_line();
  m_out.push_back('"');
  m_out.append(name);
  m_out.append("\": ");
}

void PrettyWriter::number(std::uint64_t v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  m_out.append(buf, end);
}

void PrettyWriter::optional_number(const std::optional<std::uint32_t>& v) {
  if (v) {
    number(*v);
  } else {
    m_out.append("null");
  }
}

void PrettyWriter::optional_string(const std::optional<std::string>& s) {
  if (s) {
    string(*s);
  } else {
    m_out.append("null");
  }
}

void PrettyWriter::string(std::string_view s) { model::append_json_string(m_out, s); }

void PrettyWriter::next_line() {
  if (!m_first) {
    m_out.push_back(',');
  }
  m_first = false;
  indent(m_depth);
}

void PrettyWriter::close(char bracket) {
  --m_depth;
  if (m_first) {
    m_out.push_back(bracket);  // empty: `[]` on the member's line
  } else {
    indent(m_depth);
    m_out.push_back(bracket);
  }
  m_first = false;
}

void PrettyWriter::indent(std::size_t depth) {
  static constexpr std::string_view SPACES = "\n                                ";
  std::size_t width = 2 * depth;
  m_out.append(SPACES.substr(0, 1 + std::min(width, SPACES.size() - 1)));
  for (width -= std::min(width, SPACES.size() - 1); width > 0; --width) {
    m_out.push_back(' ');
  }
}

}  // namespace tavrik::report
