#include "report/markup.hpp"

#include <cstdint>

#include "model/text.hpp"

namespace tavrik::report {

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

const char* entity(std::uint32_t cp) {
  switch (cp) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

// Writes the escaped form of at most `max_characters` characters of `text`; returns how many
// bytes of it were taken.
std::size_t append_escaped(std::string& out, std::string_view text, std::size_t max_characters,
                           bool quoted) {
  std::string escape;
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  for (std::size_t characters = 0; i < text.size() && characters < max_characters; ++characters) {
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
    } else if (b >= 0x20 && b != '\\' && b != 0x7F && entity(b) == nullptr) {
      ++i;
      continue;
    }
    escape.clear();
    // A quote inside a quoted text is escaped as \" first; its quote then becomes a reference.
    const char* reference = cp == '"' && quoted ? nullptr : entity(cp);
    if (reference == nullptr && !model::append_document_escape(escape, cp, quoted)) {
      i += len;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (reference != nullptr) {
      out.append(reference);
    } else {
      // The escape of a quote is \" and must keep its quote out of the markup.
      for (const char c : escape) {
        const char* inner = entity(static_cast<unsigned char>(c));
        inner != nullptr ? out.append(inner) : out.append(1, c);
      }
    }
    i += len;
    run = i;
  }
  out.append(text.data() + run, i - run);
  return i;
}

}  // namespace

void append_markup(std::string& out, std::string_view text, Quoting quoting) {
  append_markup_cut(out, text, text.size(), quoting);
}

std::string markup_text(std::string_view text, Quoting quoting) {
  std::string out;
  out.reserve(text.size() + 2);
  append_markup(out, text, quoting);
  return out;
}

bool append_markup_cut(std::string& out, std::string_view text, std::size_t max_characters,
                       Quoting quoting) {
  const bool quoted = quoting == Quoting::Quoted;
  if (quoted) {
    out += "&quot;";
  }
  const bool cut = append_escaped(out, text, max_characters, quoted) < text.size();
  if (cut) {
    out += ELLIPSIS;
  }
  if (quoted) {
    out += "&quot;";
  }
  return cut;
}

}  // namespace tavrik::report
