#include "report/markup.hpp"

#include <cstdint>

#include "model/text.hpp"

namespace tavrik::report {

namespace {

bool shown_as_escape(std::uint32_t cp) {
  if (cp < 0x20) {
    return cp != '\t' && cp != '\n' && cp != '\r';
  }
  return (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

void append_markup(std::string& out, std::string_view text, MarkupPlace place) {
  const bool attribute = place == MarkupPlace::Attribute;
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = b;
    std::size_t len = 1;
    if (b >= 0x80) {
      std::size_t bad = 0;
      len = model::decode_utf8(text, i, cp, bad);
      if (len == 0) {
        out.append(text.data() + run, i - run);
        out.append(model::REPLACEMENT_CHARACTER);
        i += bad;
        run = i;
        continue;
      }
    }
    const char* reference = nullptr;
    switch (cp) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '"':
        reference = "&quot;";
        break;
      case '\'':
        reference = "&#39;";
        break;
      case '\t':
        reference = attribute ? "&#9;" : nullptr;
        break;
      case '\n':
        reference = attribute ? "&#10;" : nullptr;
        break;
      case '\r':
        reference = "&#13;";
        break;
      default:
        break;
    }
    if (reference == nullptr && !shown_as_escape(cp)) {
      i += len;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (reference != nullptr) {
      out.append(reference);
    } else {
      model::append_brace_escape(out, cp);
    }
    i += len;
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string markup_text(std::string_view text, MarkupPlace place) {
  std::string out;
  out.reserve(text.size());
  append_markup(out, text, place);
  return out;
}

}  // namespace tavrik::report
