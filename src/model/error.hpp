#pragma once
// A failure's message and, for a person at a terminal, one more line on what the message leaves
// out: the file and the system's reason, the value and its range, the first difference, the
// trial. The message is the failure; scripts and JSON see nothing else, and only the dispatcher
// shows the hint (on a terminal, in text mode).
//
//   return with_hint("Expected a local file", "case.yaml does not exist");
//   return Failure{"Input too large"};        // a message alone converts, with no hint
//   EXPECT_EQ(result.error(), "Input too large");   // compares the message

#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "model/result.hpp"

namespace tavrik::model {

struct Error {
  std::string message;
  std::string hint;  // one line without LF; empty when there is nothing to add

  Error() = default;
  Error(std::string text, std::string line = {})  // NOLINT: a message is an error
      : message(std::move(text)), hint(std::move(line)) {}
  Error(const char* text) : message(text) {}  // NOLINT: likewise

  // The message alone, for a caller whose failures are messages.
  explicit operator std::string() const { return message; }

  friend bool operator==(const Error&, const Error&) = default;
  // Against a text: the message.
  template <class Text>
  requires std::is_convertible_v<const Text&, std::string_view>
  friend bool operator==(const Error& error, const Text& text) {
    return error.message == std::string_view(text);
  }
};

// The failure side of a Result<T, Error>.
inline Unexpected<Error> with_hint(std::string message, std::string hint) {
  return Unexpected{Error{std::move(message), std::move(hint)}};
}

// "message" and, when there is one, " (hint: ...)": for test output.
std::ostream& operator<<(std::ostream& out, const Error& error);

}  // namespace tavrik::model
