#pragma once
// Report texts inside XML and HTML documents. Every text that comes from a report is untrusted:
// escaped here, it can neither end an element or attribute nor bring in markup of its own.
//
//   character                                   text            attribute
//   &  <  >  "  '                               &amp; &lt; &gt; &quot; &#39;   (both)
//   tab, LF                                     as is           &#9; &#10;
//   CR                                          &#13;           &#13;
//   other controls (below U+0020, U+007F-U+009F)
//   and noncharacters (U+FDD0-U+FDEF, U+xFFFE,
//   U+xFFFF)                                    \u{1b}, visible, in both
//   bytes that are not UTF-8                    U+FFFD, one per maximal ill-formed subsequence
//   everything else (UTF-8 included)            as is
//
// XML 1.0 forbids the C0 controls other than tab, LF and CR and the two noncharacters U+FFFE and
// U+FFFF; HTML treats every control and noncharacter as an error. Showing them as an escape keeps
// one document form for both and keeps the character visible to the reader. Character
// references keep tab, LF and CR through a parser's attribute and line-end normalisation.

#include <string>
#include <string_view>

namespace tavrik::report {

enum class MarkupPlace : bool { Text, Attribute };

void append_markup(std::string& out, std::string_view text, MarkupPlace place = MarkupPlace::Text);

std::string markup_text(std::string_view text, MarkupPlace place = MarkupPlace::Text);

}  // namespace tavrik::report
