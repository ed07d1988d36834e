#pragma once
// Report texts inside XML and HTML documents. Every text that comes from a report is untrusted:
// escaped here, it can neither end an element or attribute, nor bring in markup of its own, nor
// reorder or imitate the document's own words.
//
//   character                                   written as
//   &  <  >  "  '                               &amp; &lt; &gt; &quot; &#39;
//   \  and the controls, bidirectional         the backslash escapes of
//   controls and noncharacters                  model::append_document_escape: \\ \t \n \r
//                                               \u001b \u202e \ufffe ...
//   bytes that are not UTF-8                    U+FFFD, one per maximal ill-formed subsequence
//   everything else (UTF-8 included)            as is
//
// The same bytes serve an element's text and an attribute's value, in XML and in HTML alike: no
// raw tab, line end or control is left for a parser to normalise or refuse. With
// Quoting::Quoted the text is put between double quotes, its own '"' escaped as \", as the
// summary and compare quote a name.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrik::report {

enum class Quoting : bool { Plain, Quoted };

void append_markup(std::string& out, std::string_view text, Quoting quoting = Quoting::Plain);

std::string markup_text(std::string_view text, Quoting quoting = Quoting::Plain);

// Like append_markup, but of a text longer than `max_characters` characters only the first
// ones are written, followed by "…". Returns whether the text was cut.
bool append_markup_cut(std::string& out, std::string_view text, std::size_t max_characters,
                       Quoting quoting = Quoting::Plain);

}  // namespace tavrik::report
