// The case file reader on any text: it gives a Case or a one-line message, never crashes, never
// runs long. A case it reads and validation accepts must survive case_to_yaml and a second
// reading unchanged; the normal form must be a fixed point.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "model/case_file.hpp"
#include "model/case_yaml.hpp"

using tavrik::fuzz::require;

namespace {

namespace model = tavrik::model;

// The integer forms of a case file, written out plainly: decimal without a leading zero, 0x, 0o
// or 0b digits, one optional "+". nullopt: not an integer of these forms; a value above 64 bits
// saturates at UINT64_MAX with `overflow` set.
std::optional<std::uint64_t> reference_integer(std::string_view s, bool& overflow) {
  overflow = false;
  if (s.starts_with('+')) {
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    return std::nullopt;
  }
  if (s.empty()) {
    return std::nullopt;
  }
  std::uint64_t v = 0;
  for (char c : s) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (d >= base) {
      return std::nullopt;
    }
    if (v > (UINT64_MAX - d) / base) {
      overflow = true;
      v = UINT64_MAX;
    } else if (!overflow) {
      v = v * base + d;
    }
  }
  return v;
}

// A word that YAML reads as one plain scalar wherever a value stands.
bool plain_word(std::string_view s) {
  return !s.empty() && s.size() <= 40 && s != "-" && !s.starts_with('-') &&
         std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '+' || c == '_' || c == '.';
         });
}

// The example case with one value replaced by `word`.
std::string example_with(std::string_view key, std::string_view word) {
  std::string text(model::EXAMPLE_CASE);
  const std::size_t at = text.find(std::string(key) + ": ") + key.size() + 2;
  text.replace(at, text.find('\n', at) - at, word);
  return text;
}

// A plain word as `trials` reads exactly as the reference says; as `experiment` it is kept as
// written.
void check_plain_word(std::string_view word) {
  bool overflow = false;
  const auto expected = reference_integer(word, overflow);
  const auto read = model::read_case_yaml(example_with("trials", word));
  if (expected && !overflow && *expected <= 65535) {
    require(read.ok() && read->trials == *expected, "an integer form reads as its value");
  } else if (expected && !overflow) {
    require(!read.ok() && read.error() == "trials: invalid value: integer `" +
                                              std::to_string(*expected) +
                                              "`, expected u16 at line 5 column 9",
            "a too large integer is an invalid value naming u16");
  } else if (expected) {
    require(!read.ok() && read.error().starts_with("trials: invalid "),
            "an integer beyond 64 bits is refused");
  } else {
    require(!read.ok() && read.error().starts_with("trials: invalid type: ") &&
                read.error().ends_with(", expected u16 at line 5 column 9"),
            "anything but the integer forms is an invalid type");
  }
  const auto text = model::read_case_yaml(example_with("experiment", word));
  require(text.ok() && text->experiment == word, "a plain text is taken as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // load_case never reads more than this.
  if (size > model::CASE_FILE_LIMIT) {
    return 0;
  }
  if (plain_word(tavrik::fuzz::as_text(data, size))) {
    check_plain_word(tavrik::fuzz::as_text(data, size));
  }
  const auto read = model::read_case_yaml(tavrik::fuzz::as_text(data, size));
  if (!read) {
    require(tavrik::fuzz::one_line(read.error()), "a reading failure is one line");
    require(!read.error().ends_with(" at line 1 column 1"), "line 1 column 1 is never appended");
    return 0;
  }
  const model::Case& c = read.value();
  const auto valid = model::validate_case(c);
  if (!valid) {
    require(
        valid.error() == "Expected a v1 wifi-recovery case with local-mqtt and sample-token-v1" ||
            valid.error() ==
                "Expected 1000\xE2\x80\x93"
                "120000 ms outage, 1000\xE2\x80\x93"
                "60000 ms deadline "
                "and 1\xE2\x80\x93"
                "100 trials",
        "validation fails with one of its two messages");
    return 0;
  }
  const auto yaml = model::case_to_yaml(c);
  require(yaml.ok(), "a valid case renders as YAML");
  const auto again = model::read_case_yaml(yaml.value());
  require(again.ok() && again.value() == c, "the rendered case reads back as the same case");
  require(model::case_to_yaml(again.value()).value() == yaml.value(), "the YAML form is normal");
  return 0;
}
