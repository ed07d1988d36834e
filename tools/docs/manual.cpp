#include "manual.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tavrik::docs {

namespace {

using cli::ArgumentDoc;
using cli::CommandDoc;
using cli::is_help_or_version;
using cli::ValueKind;

// One UTF-8 sequence starting at text[i] as a roff character escape; i moves past it. The texts
// come from the tool's own sources, which are valid UTF-8.
void append_non_ascii(std::string& out, std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += length - 1;
  std::array<char, 16> escaped{};
  std::snprintf(escaped.data(), escaped.size(), "\\[u%04X]", static_cast<unsigned>(code));
  out += escaped.data();
}

// Running text: backslashes and non-ASCII escaped. `literal` also keeps hyphens as the ASCII
// minus a user types (roff would print them as hyphens).
std::string escape(std::string_view text, bool literal = false) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && literal) {
      out += "\\-";
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      append_non_ascii(out, text, i);
    } else {
      out += c;
    }
  }
  return out;
}

std::string bold(std::string_view text) { return "\\fB" + escape(text, true) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + escape(text, true) + "\\fR"; }

void input_line(std::string& out, std::string_view text) {
  // A line that starts with a control character would be read as a request.
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) {
    out += "\\&";
  }
  out += text;
  out += '\n';
}

// Running text, filled by the formatter: broken at spaces into input lines of at most 80 bytes
// where words allow.
void line(std::string& out, std::string_view text) {
  constexpr std::size_t WIDTH = 80;
  while (text.size() > WIDTH) {
    auto space = text.rfind(' ', WIDTH - 2);
    if (space == std::string_view::npos || space == 0) {
      space = text.find(' ', WIDTH - 2);
    }
    if (space == std::string_view::npos) {
      break;
    }
    input_line(out, text.substr(0, space));
    text.remove_prefix(space + 1);
  }
  input_line(out, text);
}

// Text in no-fill mode, kept as it is.
void literal_line(std::string& out, std::string_view text) { input_line(out, text); }

bool after_heading(const std::string& out) {
  const auto start = out.rfind('\n', out.size() - 2);
  const std::string_view last = std::string_view(out).substr(start + 1);
  return last.starts_with(".SH ") || last.starts_with(".SS ");
}

// A new paragraph; a heading already starts one.
void paragraph(std::string& out, std::string_view text) {
  if (!after_heading(out)) {
    out += ".PP\n";
  }
  line(out, escape(text));
}

// An option of a subcommand that the program takes as well, with the same meaning, is listed
// once, under OPTIONS.
bool shared_with(const ArgumentDoc& a, const CommandDoc& program) {
  for (const ArgumentDoc& top : program.arguments) {
    if (!a.positional && top.names == a.names && top.help == a.help) {
      return true;
    }
  }
  return false;
}

std::string names_term(const ArgumentDoc& a) {
  if (a.positional) {
    return italic(a.value_name) + (a.repeatable ? " ..." : "");
  }
  std::string term;
  for (const std::string& name : a.names) {
    term += (term.empty() ? "" : ", ") + bold(name);
  }
  if (a.kind != ValueKind::None) {
    term += " " + italic(a.value_name) + (a.repeatable ? " ..." : "");
  }
  return term;
}

std::string usage_word(const ArgumentDoc& a) {
  std::string word;
  if (a.positional) {
    word = italic(a.value_name) + (a.repeatable ? " ..." : "");
  } else {
    word = bold(a.names.back());
    if (a.kind != ValueKind::None) {
      word += " " + italic(a.value_name) + (a.repeatable ? " ..." : "");
    }
  }
  return a.required ? word : "[" + word + "]";
}

// What the parser holds the value to, after the help text.
std::string value_facts(const ArgumentDoc& a) {
  std::string facts;
  const auto add = [&facts](const std::string& sentence) {
    facts += (facts.empty() ? "" : " ") + sentence;
  };
  if (a.kind == ValueKind::Choice) {
    std::string words;
    for (std::size_t i = 0; i < a.choices.size(); ++i) {
      words += (i == 0 ? "" : i + 1 == a.choices.size() ? " or " : ", ") + bold(a.choices[i]);
    }
    add("One of " + words + ".");
  }
  if (a.range) {
    add("A whole number from " + std::to_string(a.range->min) + " to " +
        std::to_string(a.range->max) + ".");
  } else if (a.kind == ValueKind::Number) {
    add("A whole number.");
  }
  if (a.kind == ValueKind::Path && a.help.empty()) {
    add("A file.");
  }
  if (a.kind == ValueKind::Port) {
    add("A serial device such as " + bold("/dev/ttyACM0") + " or a link under " +
        bold("/dev/serial/by-id/") + ", " + bold("rfc2217://") + italic("HOST") + bold(":") +
        italic("PORT") + ", or a USB port named by who it is, " + bold("usb:") + italic("KEY") +
        bold("=") + italic("VALUE") + "[" + bold(",") + "...] with the keys " + bold("serial") +
        ", " + bold("id") + ", " + bold("location") + " and " + bold("interface") + " (" +
        bold("tavrik doctor --verbose") + " shows each port's).");
  }
  if (a.default_value) {
    add("Default: " + bold(*a.default_value) + ".");
  }
  if (a.repeatable) {
    add("One or more.");
  }
  if (a.required && !a.positional) {
    add("Required.");
  }
  return facts;
}

void argument_entry(std::string& out, const ArgumentDoc& a) {
  out += ".TP\n";
  line(out, names_term(a));
  std::string text = escape(a.help);
  if (!text.empty() && text.back() != '.') {
    text += '.';
  }
  const std::string facts = value_facts(a);
  text += (text.empty() || facts.empty() ? "" : " ") + facts;
  line(out, text.empty() ? "\\&" : text);
}

std::string usage(const CommandDoc& program, const CommandDoc* sub) {
  std::string text = bold(program.name);
  const CommandDoc& which = sub == nullptr ? program : *sub;
  if (sub != nullptr) {
    text += " " + bold(sub->name);
  }
  for (const ArgumentDoc& a : which.arguments) {
    if (!is_help_or_version(a) && (sub == nullptr || !shared_with(a, program))) {
      text += " " + usage_word(a);
    }
  }
  return text;
}

void entries(std::string& out, const std::vector<Entry>& list) {
  for (const Entry& e : list) {
    out += ".TP\n";
    line(out, bold(e.term));
    line(out, escape(e.text));
  }
}

void heading(std::string& out, std::string_view title) {
  out += ".SH ";
  out += title.find(' ') == std::string_view::npos ? std::string(title)
                                                   : "\"" + std::string(title) + "\"";
  out += '\n';
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

}  // namespace

std::string render_manual(const ManualPage& page) {
  const CommandDoc& program = page.program;
  // The version line is "name version".
  const std::string version = program.version.substr(program.version.find(' ') + 1);
  std::string out;
  out += ".\\\" Generated from " + program.name + "'s command-line parser; do not edit.\n";
  out += ".TH " + upper(program.name) + " 1 " + page.date + " \"" + program.name + " " +
         escape(version) + "\" \"User Commands\"\n";

  heading(out, "NAME");
  line(out, escape(program.name, true) + " \\- " + escape(program.about));

  heading(out, "SYNOPSIS");
  if (program.subcommands.empty()) {
    line(out, usage(program, nullptr));
  } else {
    for (std::size_t i = 0; i < program.subcommands.size(); ++i) {
      if (i > 0) {
        out += ".br\n";
      }
      line(out, usage(program, &program.subcommands[i]));
    }
  }
  for (const ArgumentDoc& a : program.arguments) {
    if (is_help_or_version(a)) {
      out += ".br\n";
      line(out, bold(program.name) + " " + bold(a.names.back()));
    }
  }

  heading(out, "DESCRIPTION");
  for (const std::string& p : page.description) {
    paragraph(out, p);
  }

  if (!program.subcommands.empty()) {
    heading(out, "COMMANDS");
    for (const CommandDoc& sub : program.subcommands) {
      out += ".SS " + escape(sub.name, true) + "\n";
      line(out, usage(program, &sub));
      out += ".PP\n";
      line(out, escape(sub.about) + (sub.about.ends_with('.') ? "" : "."));
      for (const ArgumentDoc& a : sub.arguments) {
        if (!shared_with(a, program)) {
          argument_entry(out, a);
        }
      }
    }
  }

  heading(out, "OPTIONS");
  std::string everywhere;
  for (const ArgumentDoc& a : program.arguments) {
    bool on_every = !program.subcommands.empty();
    for (const CommandDoc& sub : program.subcommands) {
      bool found = false;
      for (const ArgumentDoc& b : sub.arguments) {
        found = found || (b.names == a.names && b.help == a.help);
      }
      on_every = on_every && found;
    }
    if (on_every) {
      everywhere += (everywhere.empty() ? "" : " and ") + bold(a.names.back());
    }
  }
  if (!everywhere.empty()) {
    line(out, "Every subcommand also takes " + everywhere + ", before or after its own arguments.");
  }
  for (const ArgumentDoc& a : program.arguments) {
    argument_entry(out, a);
  }

  for (const Section& s : page.sections) {
    heading(out, s.title);
    for (const std::string& p : s.paragraphs) {
      paragraph(out, p);
    }
    entries(out, s.entries);
  }
  heading(out, "EXIT STATUS");
  entries(out, page.exit_status);
  heading(out, "FILES");
  entries(out, page.files);
  heading(out, "EXAMPLES");
  for (const Example& e : page.examples) {
    paragraph(out, e.text);
    out += ".PP\n.RS 4\n.nf\n";
    for (const std::string& command : e.commands) {
      literal_line(out, escape(command, true));
    }
    out += ".fi\n.RE\n";
  }
  heading(out, "SEE ALSO");
  std::string refs;
  for (const std::string& ref : page.see_also) {
    const auto open = ref.find('(');
    refs += (refs.empty() ? "" : ",\n") + bold(ref.substr(0, open)) + escape(ref.substr(open));
  }
  line(out, refs);
  return out;
}

}  // namespace tavrik::docs
