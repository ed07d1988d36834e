#pragma once
// Text as tavrik reads and shows it: UTF-8 decoding with one replacement rule, the escapes of
// messages, JSON strings and quoted names, and the number layouts of the message templates.
//
// Replacement rule (everywhere): a byte sequence that is not UTF-8 stands for one U+FFFD per
// maximal ill-formed subpart, i.e. a broken sequence ends at the byte that broke it, which then
// starts the next one. Overlong forms, surrogates and values above U+10FFFF are ill-formed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrik::model {

inline constexpr std::string_view MIDDLE_DOT = "\u00b7";  // "·" between the parts of a line
inline constexpr std::string_view EN_DASH = "\u2013";     // "–" in ranges: 1–100
inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD

// Decodes the UTF-8 sequence at text[i] (i < size). Returns its length when well formed, setting
// cp; otherwise returns 0 and sets `bad` to the length of the maximal ill-formed subpart (>= 1).
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp, std::size_t& bad);

// Strict UTF-8, under the rule above.
bool is_valid_utf8(std::string_view bytes);

// The bytes with every maximal ill-formed subpart replaced by U+FFFD; never fails.
std::string decode_utf8_lossy(std::string_view bytes);

// Appends a code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);

// True for the characters a message shows as \u{..} instead of printing them (see the table).
bool escaped_in_messages(std::uint32_t cp);

// Appends a code point as messages show a character they do not print: \u{1b}.
void append_brace_escape(std::string& out, std::uint32_t cp);

// A text as a message shows it: NUL, tab, CR and LF as \0 \t \r \n, the characters of
// escaped_in_messages as \u{..}, bytes that are not UTF-8 as \u{fffd}, the rest as it is. With
// `quoted`, '"' and '\' are escaped too and the whole is put between double quotes.
std::string message_text(std::string_view text, bool quoted);

// A text as messages quote it: message_text(text, true), e.g. "a\"b\n\u{1b}" with the quotes.
std::string debug_quoted(std::string_view text);

// A member name or spelling as messages echo it between backquotes: as it is, except that
// control characters (C0, U+007F and the C1 controls) are shown as \u{..} and bytes that are not
// UTF-8 as \u{fffd}, so a message stays one harmless line.
std::string echo_name(std::string_view text);

// Appends `text` as a JSON string, quotes included: \" \\ \b \t \n \f \r, other controls below
// U+0020 as \u00xx (lowercase), everything else (U+007F and non-ASCII included) as its UTF-8
// bytes; the slash is not escaped. Bytes that are not UTF-8 are written as U+FFFD, so the text
// always reads back.
void append_json_string(std::string& out, std::string_view text);

// A name as the summary and compare lines quote it: between double quotes, '"' and '\' escaped,
// \b \t \n \f \r, and every other control character (C0, U+007F and the C1 controls
// U+0080–U+009F) as \u00xx, so a name from a file can never drive the terminal. Other bytes go
// out as they are.
std::string quoted_text(std::string_view text);

// The escape of one character as the exported documents (the JUnit XML and the HTML page) show
// a text from a report, or false, writing nothing, for a character shown as it is. One form for
// both documents, the form of quoted_text: '\\' as \\ (and '"' as \" when `quoted`), \b \t \n
// \f \r, every other control (C0, U+007F, C1) as \u00xx; and also the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069), which would reorder the document's
// own words around the text, and the noncharacters (U+FDD0–U+FDEF, U+xFFFE, U+xFFFF), which XML
// and HTML refuse, as \u followed by four lowercase hexadecimal digits (a UTF-16 pair of them
// above U+FFFF, as JSON writes it). A text so escaped holds no control and no bidirectional
// control, and reads back unambiguously: a backslash always starts an escape.
bool append_document_escape(std::string& out, std::uint32_t cp, bool quoted);

// The parts of a line joined by " · ": dot_joined({"2 trial(s)", "30000 ms outage"}).
std::string dot_joined(std::initializer_list<std::string_view> parts);

// The value of a hexadecimal digit (either case), or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The number layouts of the message templates.
std::string zero_padded(std::uint64_t value, std::size_t width);     // {:02} for width 2
std::string right_aligned(std::uint64_t value, std::size_t width);   // {:>6} for width 6
std::string left_aligned(std::string_view text, std::size_t width);  // {:<32}, in characters
std::string hex4(std::uint16_t value);                               // {:04x}
// Characters on screen: every byte but UTF-8 continuation bytes starts one.
std::size_t columns_of(std::string_view text);
// Seconds to a tenth, rounded down, without a unit: "3.2"; "0.0" for anything below zero.
std::string tenths_text(std::chrono::nanoseconds d);

}  // namespace tavrik::model
