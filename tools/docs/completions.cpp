#include "completions.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tavrik::docs {

namespace {

using cli::ArgumentDoc;
using cli::CommandDoc;
using cli::is_help_or_version;
using cli::ValueKind;

// A name usable in a shell function's name.
std::string ident(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '-') {
      c = '_';
    }
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t at = 0;
  for (auto next = text.find(what); next != std::string_view::npos; next = text.find(what, at)) {
    out.append(text.substr(at, next - at));
    out.append(with);
    at = next + what.size();
  }
  out.append(text.substr(at));
  return out;
}

// A word in POSIX shell single quotes (bash and zsh).
std::string sh_quote(std::string_view text) { return "'" + replace_all(text, "'", "'\\''") + "'"; }

// A word in fish single quotes.
std::string fish_quote(std::string_view text) {
  return "'" + replace_all(replace_all(text, "\\", "\\\\"), "'", "\\'") + "'";
}

std::string join(const std::vector<std::string>& words, std::string_view between) {
  std::string out;
  for (const std::string& w : words) {
    out += (out.empty() ? "" : std::string(between)) + w;
  }
  return out;
}

std::vector<const ArgumentDoc*> positionals(const CommandDoc& command) {
  std::vector<const ArgumentDoc*> out;
  for (const ArgumentDoc& a : command.arguments) {
    if (a.positional) {
      out.push_back(&a);
    }
  }
  return out;
}

std::vector<const ArgumentDoc*> options(const CommandDoc& command) {
  std::vector<const ArgumentDoc*> out;
  for (const ArgumentDoc& a : command.arguments) {
    if (!a.positional) {
      out.push_back(&a);
    }
  }
  return out;
}

std::vector<std::string> all_option_names(const CommandDoc& command) {
  std::vector<std::string> names;
  for (const ArgumentDoc* a : options(command)) {
    names.insert(names.end(), a->names.begin(), a->names.end());
  }
  return names;
}

// The names of the options that take a value (the next word is that value, not an argument).
std::vector<std::string> value_option_names(const CommandDoc& command) {
  std::vector<std::string> names;
  for (const ArgumentDoc* a : options(command)) {
    if (a->kind != ValueKind::None) {
      names.insert(names.end(), a->names.begin(), a->names.end());
    }
  }
  return names;
}

std::vector<std::string> subcommand_names(const CommandDoc& program) {
  std::vector<std::string> names;
  for (const CommandDoc& sub : program.subcommands) {
    names.push_back(sub.name);
  }
  return names;
}

// The fixed part of each script; @f@ is the prefix of its function names.

constexpr std::string_view BASH_FUNCTIONS = R"(@f@_ports()
{
    local port
    COMPREPLY=()
    for port in /dev/tty* /dev/serial/by-id/*; do
        [[ -e $port && $port == "$cur"* ]] && COMPREPLY+=("$port")
    done
}

@f@_files()
{
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

@f@()
{
    local cur prev words cword split
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        COMPREPLY=()
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
        cur=${words[cword]} prev=${words[cword - 1]}
    fi

    # The subcommand is the first word after the program's name that is not an option.
    local i command='' at=0 n=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *) command=${words[i]} at=$i; break ;;
        esac
    done

)";

constexpr std::string_view ZSH_PORTS = R"(@f@_ports() {
  local -a ports expl
  ports=( /dev/tty*(N) /dev/serial/by-id/*(N) )
  _wanted ports expl 'serial port' compadd -a ports
}

)";

constexpr std::string_view FISH_FUNCTIONS =
    R"(# The words of the line before the one being completed, after the program's name.
function @f@_words
    set -l words (commandline -opc)
    set -e words[1]
    if set -q words[1]
        printf '%s\n' $words
    end
end

# The subcommand on the line: the first word that is not an option.
function @f@_subcommand
    for word in (@f@_words)
        if not string match -q -- '-*' $word
            echo $word
            return
        end
    end
end

function @f@_using -a name
    set -l subcommand (@f@_subcommand)
    test "$subcommand" = "$name"
end

# True when the word being completed is argument NUMBER (from 1) of SUBCOMMAND, or any
# argument from NUMBER on when it ends in "+". The rest are the subcommand's options
# that take a value: the word after one is its value.
function @f@_argument -a subcommand number
    set -l takes_value $argv[3..-1]
    set -l found 0
    set -l seen 0
    set -l skip 0
    for word in (@f@_words)
        if test $skip = 1
            set skip 0
        else if test $found = 0
            if not string match -q -- '-*' $word
                test "$word" = "$subcommand"; or return 1
                set found 1
            end
        else if contains -- $word $takes_value
            set skip 1
        else if not string match -q -- '-*' $word
            set seen (math $seen + 1)
        end
    end
    test $found = 1 -a $skip = 0; or return 1
    set -l first (string trim -r -c + -- $number)
    if string match -q -- '*+' $number
        test $seen -ge (math $first - 1)
    else
        test $seen -eq (math $first - 1)
    end
end

function @f@_ports
    for port in /dev/tty* /dev/serial/by-id/*
        printf '%s\tserial port\n' $port
    end
end

)";

// How one shell completes a value of each kind: @f@ stands for the prefix of the script's
// functions, @words@ for the choices (plain words).
struct ValueActions {
  std::string_view choice;
  std::string_view path;
  std::string_view port;
  std::string_view other;  // any text, a number
};

std::string value_action(const ArgumentDoc& a, const ValueActions& actions, const std::string& f) {
  std::string_view action = actions.other;
  switch (a.kind) {
    case ValueKind::Choice:
      action = actions.choice;
      break;
    case ValueKind::Path:
      action = actions.path;
      break;
    case ValueKind::Port:
      action = actions.port;
      break;
    case ValueKind::None:
    case ValueKind::Text:
    case ValueKind::Number:
      break;
  }
  return replace_all(replace_all(action, "@words@", join(a.choices, " ")), "@f@", f);
}

constexpr ValueActions BASH_VALUES = {"COMPREPLY=($(compgen -W '@words@' -- \"$cur\"))",
                                      "@f@_files", "@f@_ports", ""};
constexpr ValueActions ZSH_VALUES = {"(@words@)", "_files", "@f@_ports", " "};
constexpr ValueActions FISH_OPTION_VALUES = {" -x -a '@words@'", " -r -F", " -x -a '(@f@_ports)'",
                                             " -x"};
constexpr ValueActions FISH_ARGUMENT_VALUES = {" -a '@words@'", " -F", " -a '(@f@_ports)'", ""};

// ---- bash ------------------------------------------------------------------------------------

void bash_command(std::string& out, const CommandDoc& command, const std::string& f) {
  out += "        " + command.name + ")\n";
  const auto values = value_option_names(command);
  if (!values.empty()) {
    out += "            case $prev in\n";
    for (const ArgumentDoc* a : options(command)) {
      if (a->kind != ValueKind::None) {
        const std::string action = value_action(*a, BASH_VALUES, f);
        out += "                " + join(a->names, " | ") + ") " +
               (action.empty() ? "" : action + "; ") + "return ;;\n";
      }
    }
    out += "            esac\n";
  }
  out += "            if [[ $cur == -* ]]; then\n";
  out += "                COMPREPLY=($(compgen -W " +
         sh_quote(join(all_option_names(command), " ")) + " -- \"$cur\"))\n";
  out += "                return\n";
  out += "            fi\n";
  const auto args = positionals(command);
  if (!args.empty()) {
    out += "            for ((i = at + 1; i < cword; i++)); do\n";
    out += "                case ${words[i]} in\n";
    if (!values.empty()) {
      out += "                    " + join(values, " | ") + ") i=$((i + 1)) ;;\n";
    }
    out += "                    -*) ;;\n";
    out += "                    *) n=$((n + 1)) ;;\n";
    out += "                esac\n";
    out += "            done\n";
    out += "            case $n in\n";
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string action = value_action(*args[i], BASH_VALUES, f);
      const std::string label = args[i]->repeatable ? "*" : std::to_string(i);
      if (!action.empty()) {
        out += "                " + label + ") " + action + " ;;\n";
      }
      if (args[i]->repeatable) {
        break;
      }
    }
    out += "            esac\n";
  }
  out += "            ;;\n";
}

// ---- zsh -------------------------------------------------------------------------------------

std::string zsh_explanation(std::string_view help) {
  return replace_all(replace_all(replace_all(help, "\\", "\\\\"), "[", "\\["), "]", "\\]");
}

// One _arguments spec per argument (brace expansion gives one per name of an option).
std::string zsh_spec(const ArgumentDoc& a, std::size_t position, const std::string& f) {
  if (a.positional) {
    const std::string where = a.repeatable ? "*" : std::to_string(position);
    return sh_quote(where + (a.required ? ":" : "::") + a.value_name + ":" +
                    value_action(a, ZSH_VALUES, f));
  }
  std::string exclusions;
  if (is_help_or_version(a)) {
    exclusions = "(- *)";
  } else if (a.names.size() > 1) {
    exclusions = "(" + join(a.names, " ") + ")";
  }
  // "--save=": the value may follow in the same word after "=", or be the next word.
  const std::string tail = a.kind == ValueKind::None
                               ? "[" + zsh_explanation(a.help) + "]"
                               : "=[" + zsh_explanation(a.help) + "]:" + a.value_name + ":" +
                                     value_action(a, ZSH_VALUES, f);
  if (a.names.size() == 1) {
    return sh_quote(exclusions + a.names.front() + tail);
  }
  return sh_quote(exclusions) + "{" + join(a.names, ",") + "}" + sh_quote(tail);
}

void zsh_arguments(std::string& out, const CommandDoc& command, const std::string& indent,
                   const std::vector<std::string>& extra, const std::string& f) {
  out += indent + "_arguments -C";
  std::size_t position = 0;
  for (const ArgumentDoc& a : command.arguments) {
    position += a.positional ? 1 : 0;
    out += " \\\n" + indent + "  " + zsh_spec(a, position, f);
  }
  for (const std::string& e : extra) {
    out += " \\\n" + indent + "  " + e;
  }
  out += " && ret=0\n";
}

// ---- fish ------------------------------------------------------------------------------------

void fish_options(std::string& out, const std::string& program, const std::string& condition,
                  const CommandDoc& command, const std::string& f) {
  for (const ArgumentDoc* a : options(command)) {
    out += "complete -c " + program + " -n " + fish_quote(condition);
    for (const std::string& name : a->names) {
      out += name.starts_with("--") ? " -l " + name.substr(2) : " -s " + name.substr(1);
    }
    if (a->kind != ValueKind::None) {
      out += value_action(*a, FISH_OPTION_VALUES, f);
    }
    if (!a->help.empty()) {
      out += " -d " + fish_quote(a->help);
    }
    out += "\n";
  }
}

}  // namespace

std::string bash_completion(const CommandDoc& program) {
  const std::string f = "_" + ident(program.name);
  std::string out;
  out += "# bash completion for " + program.name + "    -*- shell-script -*-\n";
  out += "# Generated from " + program.name + "'s command-line parser; do not edit.\n\n";
  out += replace_all(BASH_FUNCTIONS, "@f@", f);
  out += "    case $command in\n";
  out += "        '')\n";
  out += "            if [[ $cur == -* ]]; then\n";
  out += "                COMPREPLY=($(compgen -W " +
         sh_quote(join(all_option_names(program), " ")) + " -- \"$cur\"))\n";
  out += "            else\n";
  out += "                COMPREPLY=($(compgen -W " +
         sh_quote(join(subcommand_names(program), " ")) + " -- \"$cur\"))\n";
  out += "            fi\n";
  out += "            ;;\n";
  for (const CommandDoc& sub : program.subcommands) {
    bash_command(out, sub, f);
  }
  out += "    esac\n";
  out += "} &&\n";
  out += "    complete -F " + f + " " + program.name + "\n";
  return out;
}

std::string zsh_completion(const CommandDoc& program) {
  const std::string f = "_" + ident(program.name);
  std::string out;
  out += "#compdef " + program.name + "\n";
  out += "# zsh completion for " + program.name + ". Generated from " + program.name +
         "'s command-line parser; do not edit.\n\n";
  out += replace_all(ZSH_PORTS, "@f@", f);
  out += f + "() {\n";
  out += "  local curcontext=$curcontext state state_descr line ret=1\n";
  out += "  typeset -A opt_args\n";
  zsh_arguments(out, program, "  ", {"': :->command'", "'*:: :->argument'"}, f);
  out += "\n  case $state in\n";
  out += "    command)\n";
  out += "      local -a commands\n";
  out += "      commands=(\n";
  for (const CommandDoc& sub : program.subcommands) {
    out += "        " + sh_quote(replace_all(sub.name, ":", "\\:") + ":" + sub.about) + "\n";
  }
  out += "      )\n";
  out += "      _describe -t commands " + sh_quote(program.name + " subcommand") +
         " commands && ret=0\n";
  out += "      ;;\n";
  out += "    argument)\n";
  out += "      curcontext=${curcontext%:*:*}:" + program.name + "-$words[1]:\n";
  out += "      case $words[1] in\n";
  for (const CommandDoc& sub : program.subcommands) {
    out += "        " + sub.name + ")\n";
    zsh_arguments(out, sub, "          ", {}, f);
    out += "          ;;\n";
  }
  out += "      esac\n";
  out += "      ;;\n";
  out += "  esac\n";
  out += "  return ret\n";
  out += "}\n\n";
  out += f + " \"$@\"\n";
  return out;
}

std::string fish_completion(const CommandDoc& program) {
  const std::string f = "__" + ident(program.name);
  const std::string& p = program.name;
  std::string out;
  out += "# fish completion for " + p + ". Generated from " + p +
         "'s command-line parser; do not edit.\n\n";
  out += replace_all(FISH_FUNCTIONS, "@f@", f);
  out += "complete -c " + p + " -f\n";
  const std::string none = f + "_using ''";
  for (const CommandDoc& sub : program.subcommands) {
    out += "complete -c " + p + " -n " + fish_quote(none) + " -a " + sub.name + " -d " +
           fish_quote(sub.about) + "\n";
  }
  fish_options(out, p, none, program, f);
  for (const CommandDoc& sub : program.subcommands) {
    out += "\n";
    fish_options(out, p, f + "_using " + sub.name, sub, f);
    const auto args = positionals(sub);
    const std::string values = join(value_option_names(sub), " ");
    for (std::size_t i = 0; i < args.size(); ++i) {
      const ArgumentDoc& a = *args[i];
      std::string condition = f + "_argument " + sub.name + " " + std::to_string(i + 1) +
                              (a.repeatable ? "+" : "") + (values.empty() ? "" : " " + values);
      const std::string action = value_action(a, FISH_ARGUMENT_VALUES, f);
      if (!action.empty()) {
        out += "complete -c " + p + " -n " + fish_quote(condition) + action + "\n";
      }
    }
  }
  return out;
}

}  // namespace tavrik::docs
