#pragma once
// Character-level pieces of the JSON texts: the way the reader names values and keys in its
// messages. UTF-8 and string escaping come from model/text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/text.hpp"

namespace tavrik::report {

// UTF-8 and JSON strings as the rest of tavrik reads and writes them.
using model::append_brace_escape;
using model::append_json_string;
using model::decode_utf8;
using model::is_valid_utf8;

// The shortest decimal that reads back as `value`, in the reader's message form:
// "1.5", "100000.0", "-0.0", "0.0001", "1e16", "1.5e-7".
std::string format_shortest_double(double value);

// A decoded (valid UTF-8) string as messages quote it: "a\"b\n\u{1b}" with quotes.
std::string debug_quoted(std::string_view text);

// A member name or spelling as messages echo it between backquotes: as it is, except that
// control characters are shown as \u{..} so a message stays one harmless line.
std::string echo_name(std::string_view text);

}  // namespace tavrik::report
