#pragma once
// An output sink in memory, standing in for standard output or error in tests of the handlers:
// it keeps what was written, and can fail its writes or pass for a terminal on demand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/io.hpp"

namespace tavrik::testing {

class StringSink final : public commands::OutputSink {
 public:
  void write(std::string_view bytes) override {
    if (m_error == 0) {
      m_text += bytes;
    }
  }
  int write_error() const override { return m_error; }
  bool is_terminal() const override { return columns > 0; }
  std::uint16_t terminal_columns() const override { return columns; }
  bool ready_for_more() const override { return ready; }
  std::optional<std::uint64_t> terminal_device() const override {
    return columns > 0 ? std::optional<std::uint64_t>(device) : std::nullopt;
  }

  const std::string& text() const { return m_text; }
  // From now on every write fails with this error number (0: writes succeed again).
  void fail_with(int error) { m_error = error; }

  std::uint16_t columns = 0;  // > 0: behave as a terminal this wide
  bool ready = true;          // false: behave as a terminal stopped with Ctrl-S
  std::uint64_t device = 1;   // the terminal it passes for: sinks of one device share it

 private:
  std::string m_text;
  int m_error = 0;
};

}  // namespace tavrik::testing
