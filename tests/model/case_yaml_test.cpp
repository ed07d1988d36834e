// The YAML case reader on its own: accepted forms and every message, position included.
#include "model/case_yaml.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "model/case_file.hpp"

namespace tavrik::model {
namespace {

const Case EXAMPLE{1, "wifi-recovery", 30000, 10000, 1, "local-mqtt", "sample-token-v1"};

const std::string UNKNOWN_TAIL =
    ", expected one of `version`, `experiment`, `outage_ms`, `deadline_ms`, `trials`, "
    "`receiver`, `freshness`";

// The example with one line replaced (1-based) by `line`.
std::string example_with(int number, const std::string& line) {
  std::string out;
  std::string_view rest = EXAMPLE_CASE;
  for (int i = 1; !rest.empty(); ++i) {
    auto end = rest.find('\n');
    out += i == number ? line : std::string(rest.substr(0, end));
    out += '\n';
    rest.remove_prefix(end + 1);
  }
  return out;
}

struct Accepted {
  const char* name;
  std::string text;
  Case want;
};

TEST(CaseYaml, AcceptedForms) {
  Case hex = EXAMPLE;
  hex.outage_ms = 0x7530;
  Case c123 = EXAMPLE;
  c123.receiver = "123";
  Case big = EXAMPLE;
  big.outage_ms = 4294967295u;
  big.trials = 65535;
  big.version = 255;
  Case zero = EXAMPLE;
  zero.trials = 0;
  Case empty_text = EXAMPLE;
  empty_text.freshness = "";
  Case null_text = EXAMPLE;
  null_text.freshness = "null";
  const Accepted cases[] = {
      {"example", std::string(EXAMPLE_CASE), EXAMPLE},
      {"reverse order, comment, hex",
       "# reversed\nfreshness: sample-token-v1\nreceiver: local-mqtt\ntrials: 1\n"
       "deadline_ms: 10000\noutage_ms: 0x7530\nexperiment: wifi-recovery\nversion: 1\n",
       EXAMPLE},
      {"flow mapping",
       "{version: 1, experiment: wifi-recovery, outage_ms: 30000, deadline_ms: 10000, trials: 1, "
       "receiver: local-mqtt, freshness: sample-token-v1}",
       EXAMPLE},
      {"document markers", "---\n" + std::string(EXAMPLE_CASE) + "...\n", EXAMPLE},
      {"quoted and block texts",
       "version: 1\nexperiment: 'wifi-recovery'\noutage_ms: 30000\ndeadline_ms: 10000\n"
       "trials: 1\nreceiver: \"local-mqtt\"\nfreshness: |-\n  sample-token-v1\n",
       EXAMPLE},
      {"number forms", example_with(3, "outage_ms: +0x7530"), hex},
      {"upper hex digits", example_with(3, "outage_ms: 0x7A30"),
       [] {
         Case c = EXAMPLE;
         c.outage_ms = 0x7A30;
         return c;
       }()},
      {"octal and binary", example_with(3, "outage_ms: 0o72460").replace(0, 10, "version: 0b1"),
       hex},
      {"literal tagged int", example_with(3, "outage_ms: !!int |-\n  30000"), EXAMPLE},
      {"plain with any tag", example_with(3, "outage_ms: !!str 30000"), EXAMPLE},
      {"widest values",
       "version: 255\nexperiment: wifi-recovery\noutage_ms: 4294967295\ndeadline_ms: 10000\n"
       "trials: 65535\nreceiver: local-mqtt\nfreshness: sample-token-v1\n",
       big},
      {"zero reads", example_with(5, "trials: 0"), zero},
      {"number as text", example_with(6, "receiver: 123"), c123},
      {"empty text", example_with(7, "freshness: ''"), empty_text},
      {"null as text", example_with(7, "freshness: null"), null_text},
      {"anchors and aliases",
       "version: &one 1\nexperiment: wifi-recovery\noutage_ms: 30000\ndeadline_ms: 10000\n"
       "trials: *one\n&r receiver: local-mqtt\nfreshness: sample-token-v1\n",
       EXAMPLE},
      {"byte order mark", "\xEF\xBB\xBF" + std::string(EXAMPLE_CASE), EXAMPLE},
  };
  for (const auto& c : cases) {
    auto got = read_case_yaml(c.text);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(CaseYaml, AliasAsKey) {
  // The alias names a scalar anchored on a value; as a key it reads as that text.
  auto got = read_case_yaml(
      "version: 1\nexperiment: &k trials\noutage_ms: 30000\ndeadline_ms: 10000\n*k : 7\n"
      "receiver: local-mqtt\nfreshness: sample-token-v1\n");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->experiment, "trials");
  EXPECT_EQ(got->trials, 7);
}

TEST(CaseYaml, EmptyViewWithoutStorage) {
  // A default view has no bytes behind it at all; it is an empty text like any other.
  const auto got = read_case_yaml(std::string_view{});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "EOF while parsing a value");
}

struct Refused {
  std::string text;
  std::string want;
};

TEST(CaseYaml, RefusedWithMessageAndPosition) {
  const Refused cases[] = {
      // Documents.
      {"", "EOF while parsing a value"},
      {"# only a comment\n", "EOF while parsing a value"},
      {"---\n", "missing field `version` at line 2 column 1"},
      {std::string(EXAMPLE_CASE) + "---\n" + std::string(EXAMPLE_CASE),
       "deserializing from YAML containing more than one document is not supported"},
      {std::string(EXAMPLE_CASE) + "...\n]\n",
       "deserializing from YAML containing more than one document is not supported"},
      {"- 1\n- 2\n", "invalid type: sequence, expected struct Case"},
      {"--- 42\n", "invalid type: integer `42`, expected struct Case at line 1 column 5"},
      {"hello\n", "invalid type: string \"hello\", expected struct Case"},
      {"~\n", "invalid type: unit value, expected struct Case"},
      // Keys.
      {"version: 1\nTrials: 1\n", "unknown field `Trials`" + UNKNOWN_TAIL + " at line 2 column 1"},
      {"Version: 1\n", "unknown field `Version`" + UNKNOWN_TAIL},
      {"version: 1\n'trials ': 1\n",
       "unknown field `trials `" + UNKNOWN_TAIL + " at line 2 column 1"},
      {"version: 1\n\"a\\nb\\e[31m\": 1\n",
       "unknown field `a\\nb\\u{1b}[31m`" + UNKNOWN_TAIL + " at line 2 column 1"},
      {"version: 1\n[a]: 1\n",
       "invalid type: sequence, expected field identifier at line 2 column 1"},
      {"version: 1\ntrials: 1\ntrials: 2\n", "duplicate field `trials`"},
      {"\nversion: 1\nversion: 1\n", "duplicate field `version` at line 2 column 1"},
      {"version: 1\nexperiment: wifi-recovery\noutage_ms: 30000\ndeadline_ms: 10000\n"
       "freshness: sample-token-v1\n",
       "missing field `trials`"},
      {"# c\n  version: 1\n", "missing field `experiment` at line 2 column 3"},
      {"{version: 1}", "missing field `experiment`"},
      {"--- {version: 1}", "missing field `experiment` at line 1 column 5"},
      // Integer values.
      {"version: \"1\"\n", "version: invalid type: string \"1\", expected u8 at line 1 column 10"},
      {"version: '1'\n", "version: invalid type: string \"1\", expected u8 at line 1 column 10"},
      {"version: 256\n", "version: invalid value: integer `256`, expected u8 at line 1 column 10"},
      {"version: 1\ntrials: 65536\n",
       "trials: invalid value: integer `65536`, expected u16 at line 2 column 9"},
      {"outage_ms: 4294967296\n",
       "outage_ms: invalid value: integer `4294967296`, expected u32 at line 1 column 12"},
      {"outage_ms: 18446744073709551616\n",
       "outage_ms: invalid type: integer `18446744073709551616` as u128, expected u32 at line 1 "
       "column 12"},
      {"outage_ms: -5\n",
       "outage_ms: invalid type: integer `-5`, expected u32 at line 1 column 12"},
      {"outage_ms: -0x10\n",
       "outage_ms: invalid type: integer `-16`, expected u32 at line 1 column 12"},
      {"outage_ms: 1.5\n",
       "outage_ms: invalid type: floating point `1.5`, expected u32 at line 1 column 12"},
      {"outage_ms: 3e4\n",
       "outage_ms: invalid type: floating point `30000.0`, expected u32 at line 1 column 12"},
      {"outage_ms: .inf\n",
       "outage_ms: invalid type: floating point `inf`, expected u32 at line 1 column 12"},
      {"outage_ms: 030000\n",
       "outage_ms: invalid type: string \"030000\", expected u32 at line 1 column 12"},
      {"outage_ms: 30_000\n",
       "outage_ms: invalid type: string \"30_000\", expected u32 at line 1 column 12"},
      {"outage_ms: 0x+10\n",
       "outage_ms: invalid type: string \"0x+10\", expected u32 at line 1 column 12"},
      {"outage_ms: ++10\n",
       "outage_ms: invalid type: string \"++10\", expected u32 at line 1 column 12"},
      {"outage_ms: 0X7530\n",
       "outage_ms: invalid type: string \"0X7530\", expected u32 at line 1 column 12"},
      {"outage_ms: 0x\n",
       "outage_ms: invalid type: string \"0x\", expected u32 at line 1 column 12"},
      {"outage_ms: true\n",
       "outage_ms: invalid type: boolean `true`, expected u32 at line 1 column 12"},
      {"outage_ms: null\n",
       "outage_ms: invalid type: unit value, expected u32 at line 1 column 12"},
      {"outage_ms:\n", "outage_ms: invalid type: unit value, expected u32 at line 1 column 11"},
      {"outage_ms: [1]\n", "outage_ms: invalid type: sequence, expected u32 at line 1 column 12"},
      {"outage_ms: {a: 1}\n", "outage_ms: invalid type: map, expected u32 at line 1 column 12"},
      {"outage_ms: !!int \"5\"\n",
       "outage_ms: invalid type: integer `5`, expected u32 at line 1 column 12"},
      // A tagged scalar that does not read as its tag is still a wrong type for the field.
      {"outage_ms: !!int |\n  5\n",
       "outage_ms: invalid type: string \"5\\n\", expected u32 at line 1 column 12"},
      {"trials: !!bool yes\n",
       "trials: invalid type: string \"yes\", expected u16 at line 1 column 9"},
      {"version: !!float x\n",
       "version: invalid type: string \"x\", expected u8 at line 1 column 10"},
      {"version: !!null 0x\n",
       "version: invalid type: string \"0x\", expected u8 at line 1 column 10"},
      {"--- !!int abc\n", "invalid type: string \"abc\", expected struct Case at line 1 column 5"},
      {"outage_ms: >-\n  5\n",
       "outage_ms: invalid type: string \"5\", expected u32 at line 1 column 12"},
      {"outage_ms: \"a\\tb\\u0001\"\n",
       "outage_ms: invalid type: string \"a\\tb\\u{1}\", expected u32 at line 1 column 12"},
      // Text values.
      {"version: 1\nexperiment: [wifi-recovery]\n",
       "experiment: invalid type: sequence, expected a string at line 2 column 13"},
      {"version: 1\nreceiver: {a: b}\n",
       "receiver: invalid type: map, expected a string at line 2 column 11"},
      // Aliases: the value named, at its own position.
      {"version: &v x\ntrials: *v\n",
       "version: invalid type: string \"x\", expected u8 at line 1 column 10"},
      {"version: 1\ntrials: *nowhere\n", "unknown anchor at line 2 column 9"},
      {"&m {version: *m}\n", "version: invalid type: map, expected u8"},
      // Malformed YAML: the parser's own words and position.
      {"version: 1\nexperiment: \"wifi\n",
       "found unexpected end of stream at line 3 column 1, while scanning a quoted scalar at line "
       "2 column 13"},
      {"version: 1\n\tTrials: 1\n",
       "found a tab character that violates indentation at line 2 column 1, while scanning a "
       "plain scalar at line 1 column 10"},
      {"version: 1\nexperiment:\n\t- wifi-recovery\n",
       "found character that cannot start any token at line 3 column 1, while scanning for the "
       "next token"},
      {"version: 1\nexperiment: wifi-recovery\n]\n",
       "did not find expected key at line 3 column 1, while parsing a block mapping"},
      {"version: 1\nexperiment: \xFF\n", "invalid leading UTF-8 octet at position 23"},
      {std::string("\xFF\xFEv\0e\0", 6), "invalid leading UTF-8 octet"},
      {std::string("version: 1\0\n", 12), "control characters are not allowed at position 10"},
  };
  for (const auto& c : cases) {
    auto got = read_case_yaml(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), c.want) << c.text;
  }
}

TEST(CaseYaml, SchemaFaultBeforeLaterSyntaxError) {
  // Keys are judged in document order, so an unknown key is reported before a later fault.
  auto got = read_case_yaml("version: 1\nTrials: 1\nexperiment: \"open\n");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "unknown field `Trials`" + UNKNOWN_TAIL + " at line 2 column 1");
}

TEST(CaseYaml, HostileInputEndsQuickly) {
  std::string deep_sequence(1'000'000, '[');
  std::string deep_value = "version: " + std::string(1'000'000, '{');
  std::string laughs = "version: 1\nexperiment: &a [x, x, x, x, x, x, x, x, x, x]\n";
  std::string wide = "version: &x 1\nexperiment: wifi-recovery\nreceiver: [";
  for (int i = 0; i < 100'000; ++i) {
    wide += "*x, ";
  }
  wide += "]\n";
  // Longer than an implicit key may be, so it reads as a lone scalar.
  std::string long_key = std::string(2000, 'k') + ": 1\n";
  const Refused cases[] = {
      {deep_sequence, "invalid type: sequence, expected struct Case"},
      {deep_value, "version: invalid type: map, expected u8 at line 1 column 10"},
      {laughs, "experiment: invalid type: sequence, expected a string at line 2 column 13"},
      {wide, "receiver: invalid type: sequence, expected a string at line 3 column 11"},
      {long_key, "invalid type: string \"" + std::string(2000, 'k') + "\", expected struct Case"},
  };
  auto started = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    auto got = read_case_yaml(c.text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.want);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
}  // namespace tavrik::model
