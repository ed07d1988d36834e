#pragma once
// Character-level pieces of the JSON texts: string escaping for writing, UTF-8 checking, and the
// way the reader names values and keys in its messages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrik::report {

// Decodes the UTF-8 sequence at text[i] (i < size). Returns its length when well formed, setting
// cp; otherwise returns 0 and sets `bad` to the length of the maximal ill-formed prefix (>= 1).
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp, std::size_t& bad);

// Appends a code point as messages show a character they do not print: \u{1b}.
void append_brace_escape(std::string& out, std::uint32_t cp);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Appends `text` as a JSON string, quotes included: \" \\ \b \t \n \f \r, other controls below
// U+0020 as \u00xx (lowercase), everything else (U+007F and non-ASCII included) as its UTF-8
// bytes; the slash is not escaped. Bytes that are not UTF-8 are written as U+FFFD, one per
// maximal ill-formed subsequence, so the text always reads back.
void append_json_string(std::string& out, std::string_view text);

// The shortest decimal that reads back as `value`, in the reader's message form:
// "1.5", "100000.0", "-0.0", "0.0001", "1e16", "1.5e-7".
std::string format_shortest_double(double value);

// A decoded (valid UTF-8) string as messages quote it: "a\"b\n\u{1b}" with quotes.
std::string debug_quoted(std::string_view text);

// A member name or spelling as messages echo it between backquotes: as it is, except that
// control characters are shown as \u{..} so a message stays one harmless line.
std::string echo_name(std::string_view text);

}  // namespace tavrik::report
