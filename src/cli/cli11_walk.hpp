#pragma once
// For the two translation units that define a command line with CLI11 (cli/parse.cpp and the
// bench simulator's options.cpp): markers that say what an argument's value is, and the walk of
// a defined CLI::App into the plain records of surface.hpp.
//
// A marker is a validator with an empty description (so help is unchanged) whose name the walk
// reads back:
//   "PATH", "PORT", "DECIMAL"       the value's kind (DECIMAL is the parser's digits-only check)
//   "RANGE <min> <max>"             a range the parser enforces, bounds inclusive
//   "CHOICES <word> <word> ..."     the only words accepted
// Only one translation unit per program includes this (CLI11 is slow to compile).

// GCC 12 reports a null dereference inside CLI11's inlined string splitting that cannot happen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>
#pragma GCC diagnostic pop
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/surface.hpp"

namespace tavrik::cli::walk {

inline constexpr std::string_view PATH = "PATH";
inline constexpr std::string_view PORT = "PORT";
inline constexpr std::string_view DECIMAL = "DECIMAL";
inline constexpr std::string_view RANGE = "RANGE ";
inline constexpr std::string_view CHOICES = "CHOICES ";

// A validator that accepts every value and only carries its name.
inline CLI::Validator marker(std::string name) {
  return CLI::Validator([](std::string&) { return std::string{}; }, "", std::move(name));
}

inline CLI::Validator path_value() { return marker(std::string(PATH)); }
inline CLI::Validator port_value() { return marker(std::string(PORT)); }

inline std::string choices_name(const std::vector<std::string>& words) {
  std::string name(CHOICES);
  for (const std::string& word : words) {
    name += word + " ";
  }
  name.pop_back();
  return name;
}

// The words a value may be, checked by the parser (help lists them).
inline CLI::Validator one_of(const std::vector<std::string>& words) {
  return CLI::IsMember(words).name(choices_name(words));
}

// A range checked by the parser, with no text of its own in help.
template <class T>
CLI::Validator in_range(T min, T max) {
  CLI::Validator range = CLI::Range(min, max).description("");
  return range.name(std::string(RANGE) + std::to_string(min) + " " + std::to_string(max));
}

inline std::vector<std::string> words_after(std::string_view name, std::string_view prefix) {
  std::vector<std::string> words;
  name.remove_prefix(prefix.size());
  while (!name.empty()) {
    const auto space = name.find(' ');
    words.emplace_back(name.substr(0, space));
    name.remove_prefix(space == std::string_view::npos ? name.size() : space + 1);
  }
  return words;
}

inline std::uint64_t number_word(const std::string& word) {
  std::uint64_t value = 0;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

// CLI11 gives an option's validators only by position, and says where they end by throwing.
inline std::vector<const CLI::Validator*> validators_of(CLI::Option& option) {
  std::vector<const CLI::Validator*> found;
  for (int i = 0;; ++i) {
    try {
      found.push_back(option.get_validator(i));
    } catch (const CLI::OptionNotFound&) {
      return found;
    }
  }
}

inline ArgumentDoc describe_argument(CLI::Option& option) {
  ArgumentDoc doc;
  doc.positional = option.get_positional() && !option.nonpositional();
  if (doc.positional) {
    doc.names.push_back(option.get_name());
    doc.value_name = option.get_name();
  } else {
    for (const std::string& s : option.get_snames()) {
      doc.names.push_back("-" + s);
    }
    for (const std::string& l : option.get_lnames()) {
      doc.names.push_back("--" + l);
    }
  }
  doc.help = option.get_description();
  doc.required = option.get_required();
  const bool flag = !doc.positional && option.get_expected_max() == 0;
  doc.kind = flag ? ValueKind::None : ValueKind::Text;
  if (!flag) {
    if (!doc.positional) {
      doc.value_name = option.get_type_name();
    }
    doc.repeatable = option.get_items_expected_max() > 1;
    if (!option.get_default_str().empty()) {
      doc.default_value = option.get_default_str();
    }
  }
  for (const CLI::Validator* v : validators_of(option)) {
    const std::string& name = v->get_name();
    if (name == PATH) {
      doc.kind = ValueKind::Path;
    } else if (name == PORT) {
      doc.kind = ValueKind::Port;
    } else if (name == DECIMAL) {
      doc.kind = ValueKind::Number;
    } else if (name.starts_with(CHOICES)) {
      doc.kind = ValueKind::Choice;
      doc.choices = words_after(name, CHOICES);
    } else if (name.starts_with(RANGE)) {
      const auto bounds = words_after(name, RANGE);
      if (bounds.size() == 2) {
        doc.range = NumberRange{number_word(bounds[0]), number_word(bounds[1])};
      }
    }
  }
  return doc;
}

// The app's own arguments and, recursively, its subcommands, in the order help lists them. The
// version line is the caller's to fill in: CLI11 keeps it only inside the flag's callback.
inline CommandDoc describe_app(CLI::App& app) {
  CommandDoc doc;
  doc.name = app.get_name();
  doc.about = app.get_description();
  doc.footer = app.get_footer();
  // Positionals first, as the usage line and help show them.
  for (CLI::Option* option : app.get_options()) {
    if (option->get_positional() && !option->nonpositional()) {
      doc.arguments.push_back(describe_argument(*option));
    }
  }
  for (CLI::Option* option : app.get_options()) {
    if (option->nonpositional()) {
      doc.arguments.push_back(describe_argument(*option));
    }
  }
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    doc.subcommands.push_back(describe_app(*sub));
  }
  return doc;
}

}  // namespace tavrik::cli::walk
