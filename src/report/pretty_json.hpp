#pragma once
// The pretty JSON form both reports are written in:
//
//   {
//     "key": value,        two-space indent per level, one member or element per line
//     "list": [],          an empty array stays on its member's line
//     "absent": null
//   }                      no trailing newline
//
// Strings are escaped with model::append_json_string. The writer only appends: the caller
// writes members in the record's declared order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::report {

class PrettyWriter {
 public:
  explicit PrettyWriter(std::string& out) : m_out(out) {}

  void open_object();
  void close_object() { close('}'); }
  void open_array();
  void close_array() { close(']'); }

  // Starts a member line: `"key": ` (after the comma of the previous one).
  void key(std::string_view name);
  // Starts an array element line.
  void element() { next_line(); }

  void number(std::uint64_t v);
  void optional_number(const std::optional<std::uint32_t>& v);
  void optional_string(const std::optional<std::string>& s);
  void boolean(bool v) { literal(v ? "true" : "false"); }
  void string(std::string_view s);
  void literal(std::string_view text) { m_out.append(text); }

 private:
  void next_line();
  void close(char bracket);
  void indent(std::size_t depth);

  std::string& m_out;
  std::size_t m_depth = 0;
  bool m_first = true;
};

}  // namespace tavrik::report
