// `tavrik plan` as a user meets it: exit status, stdout and stderr of the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model/case_file.hpp"
#include "support/process.hpp"

namespace tavrik::model {
namespace {

namespace fs = std::filesystem;
using testing::run_tavrik;
using testing::RunOutput;
using testing::TempDir;

// Feeds case files to the built `plan` command and compares exit status, standard output and
// standard error exactly. Most inputs come from example_with, which changes one line of the
// example case, so a result can be traced to that line. expect_printed and expect_refused hold the
// two plain-text results: status 0 with text on standard output, or status 2 with one line on
// standard error. Errors in JSON mode fit neither, since they go to standard output with status 2,
// so ErrorsAsJson checks them by hand.
const std::string EXAMPLE_JSON =
    "{\"deadline_ms\":10000,\"experiment\":\"wifi-recovery\",\"freshness\":\"sample-token-v1\","
    "\"outage_ms\":30000,\"receiver\":\"local-mqtt\",\"trials\":1,\"version\":1}\n";
// One message covers a wrong version, experiment or receiver, so it does not tell which of them
// was at fault.
const std::string NAMES = "Expected a v1 wifi-recovery case with local-mqtt and sample-token-v1";
const std::string RANGES =
    "Expected 1000–120000 ms outage, 1000–60000 ms deadline and 1–100 trials";
const std::string UNKNOWN_TAIL =
    ", expected one of `version`, `experiment`, `outage_ms`, `deadline_ms`, `trials`, "
    "`receiver`, `freshness`";

// The example with the line of `key` replaced by `line`.
std::string example_with(const std::string& key, const std::string& line) {
  std::string out;
  std::string_view rest = EXAMPLE_CASE;
  while (!rest.empty()) {
    // The example must end in a newline. Without one, find returns npos, end + 1 wraps to 0,
    // nothing is removed and the loop does not end.
    auto end = rest.find('\n');
    std::string current(rest.substr(0, end));
    // The colon is part of the match, so a key that merely begins with the same letters is left
    // alone. A key the example lacks leaves the text unchanged. Replacing a line by a single line
    // keeps the line numbers that the error messages quote.
    out += (current.starts_with(key + ":") ? line : current) + "\n";
    rest.remove_prefix(end + 1);
  }
  return out;
}

void expect_printed(const RunOutput& r, const std::string& out) {
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
}

// Standard output must stay empty, so a script that reads it does not take a refusal for a case.
void expect_refused(const RunOutput& r, const std::string& message) {
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavrik: " + message + "\n");
}

TEST(Plan, PrintsTheExample) {
  expect_printed(run_tavrik({"plan"}), std::string(EXAMPLE_CASE));
  // The --json flag is accepted on either side of the command, with the same result.
  expect_printed(run_tavrik({"plan", "--json"}), EXAMPLE_JSON);
  expect_printed(run_tavrik({"--json", "plan"}), EXAMPLE_JSON);
}

TEST(Plan, PrintsTheNormalisedCase) {
  TempDir dir;
  // Key order, comments and number notation must not survive into the output: 0x7530 is 7*4096 +
  // 5*256 + 3*16 = 30000, the example's outage.
  auto reversed = dir.write("reversed.yaml",
                            "# the example, backwards\n"
                            "freshness: sample-token-v1\nreceiver: local-mqtt\ntrials: 1\n"
                            "deadline_ms: 10000\noutage_ms: 0x7530\nexperiment: wifi-recovery\n"
                            "version: 1\n");
  expect_printed(run_tavrik({"plan", reversed.string()}), std::string(EXAMPLE_CASE));
  expect_printed(run_tavrik({"plan", "--json", reversed.string()}), EXAMPLE_JSON);

  auto quoted = dir.write("quoted.yaml", example_with("experiment", "experiment: 'wifi-recovery'"));
  expect_printed(run_tavrik({"plan", quoted.string()}), std::string(EXAMPLE_CASE));

  // A symbolic link to a regular file is followed. The dangling link in NotALocalFile is the
  // refused counterpart.
  fs::create_symlink(reversed, dir / "link.yaml");
  expect_printed(run_tavrik({"plan", (dir / "link.yaml").string()}), std::string(EXAMPLE_CASE));

  // The printed form is itself a valid case that prints the same.
  auto bounds = dir.write(
      "bounds.yaml", example_with("outage_ms", "outage_ms: +120000") + "\n# trailing comment\n");
  auto first = run_tavrik({"plan", bounds.string()});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  auto again = dir.write("again.yaml", first.out);
  expect_printed(run_tavrik({"plan", again.string()}), first.out);
  // The round trip alone would also pass if the value were misread the same way twice, so the
  // number itself is checked, printed without its plus sign.
  EXPECT_NE(first.out.find("outage_ms: 120000\n"), std::string::npos);
}

TEST(Plan, FileSizeLimit) {
  TempDir dir;
  std::string body(EXAMPLE_CASE);
  // The padding is a YAML comment, so the case stays the same while the size grows. The 2 accounts
  // for the # and the final newline: body + 1 + (limit - body - 2) + 1 = limit.
  std::string exact = body + "#" + std::string(CASE_FILE_LIMIT - body.size() - 2, 'x') + "\n";
  ASSERT_EQ(exact.size(), CASE_FILE_LIMIT);
  expect_printed(run_tavrik({"plan", dir.write("exact.yaml", exact).string()}), body);
  // One more newline would still be valid YAML, so the extra byte is the sole reason for this
  // refusal.
  expect_refused(run_tavrik({"plan", dir.write("over.yaml", exact + "\n").string()}),
                 "Input too large");
}

TEST(Plan, NotALocalFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  // Opening a FIFO for reading blocks until a writer appears, and none does here. The command
  // therefore has to refuse it without waiting, and the 10 second timeout keeps a hang from
  // stalling the suite.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "gone.yaml", dir / "dangling.yaml");
  testing::RunOptions quick;
  quick.timeout = std::chrono::seconds(10);
  for (const char* name : {"folder", "fifo", "missing.yaml", "dangling.yaml"}) {
    auto r = run_tavrik({"plan", (dir / name).string()}, quick);
    // A nonzero signal means the process was killed instead of exiting, which separates a hang
    // from a wrong message.
    EXPECT_EQ(r.signal, 0) << name << " did not finish";
    expect_refused(r, "Expected a local file");
  }
}

TEST(Plan, ErrorsAsJson) {
  TempDir dir;
  auto r = run_tavrik(
      {"--json", "plan", dir.write("v2.yaml", example_with("version", "version: 2")).string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "{\"error\":\"" + NAMES + "\",\"outcome\":\"inconclusive\"}\n");
  EXPECT_EQ(r.err, "");

  // Quotes make the number a string, which is refused even though its digits are in range. Column
  // 12 is where the value starts, after the 11 characters of "outage_ms: ". The quotes inside the
  // message arrive escaped in the JSON.
  auto quoted = dir.write("q.yaml", example_with("outage_ms", "outage_ms: \"30000\""));
  r = run_tavrik({"plan", "--json", quoted.string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "{\"error\":\"Invalid case: outage_ms: invalid type: string \\\"30000\\\", expected "
            "u32 at line 3 column 12\",\"outcome\":\"inconclusive\"}\n");
  EXPECT_EQ(r.err, "");
}

TEST(Plan, RefusedCases) {
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  };
  // Two fields are missing here, but the expected message names trials alone.
  std::string without_trials_receiver;
  for (std::string_view line : {"version: 1\n", "experiment: wifi-recovery\n", "outage_ms: 30000\n",
                                "deadline_ms: 10000\n", "freshness: sample-token-v1\n"}) {
    without_trials_receiver += line;
  }
  // Type errors come before range errors: 65536 and 256 are one above what u16 and u8 hold, so
  // they do not reach the range message. Names come before ranges, as version 2 with trials 0
  // shows. In the invalid UTF-8 row the first five lines take 11 + 26 + 17 + 19 + 10 = 83 bytes
  // and "receiver: local-" another 16, so 0xC3 sits at offset 99 and the "(" that cannot continue
  // it at 100.
  const Row rows[] = {
      {"empty file", "", "Invalid case: EOF while parsing a value"},
      {"comments only", "# nothing\n", "Invalid case: EOF while parsing a value"},
      {"document marker only", "---", "Invalid case: missing field `version` at line 2 column 1"},
      {"trials and receiver missing", without_trials_receiver,
       "Invalid case: missing field `trials`"},
      {"trials twice", std::string(EXAMPLE_CASE) + "trials: 2\n",
       "Invalid case: duplicate field `trials`"},
      {"capital key", example_with("trials", "Trials: 1"),
       "Invalid case: unknown field `Trials`" + UNKNOWN_TAIL + " at line 5 column 1"},
      {"quoted outage", example_with("outage_ms", "outage_ms: '30000'"),
       "Invalid case: outage_ms: invalid type: string \"30000\", expected u32 at line 3 column 12"},
      {"leading zero", example_with("outage_ms", "outage_ms: 030000"),
       "Invalid case: outage_ms: invalid type: string \"030000\", expected u32 at line 3 column "
       "12"},
      {"negative", example_with("deadline_ms", "deadline_ms: -10000"),
       "Invalid case: deadline_ms: invalid type: integer `-10000`, expected u32 at line 4 column "
       "14"},
      {"trials too wide", example_with("trials", "trials: 65536"),
       "Invalid case: trials: invalid value: integer `65536`, expected u16 at line 5 column 9"},
      {"version too wide", example_with("version", "version: 256"),
       "Invalid case: version: invalid value: integer `256`, expected u8 at line 1 column 10"},
      {"sequence", "- version: 1\n", "Invalid case: invalid type: sequence, expected struct Case"},
      {"two documents", std::string(EXAMPLE_CASE) + "---\n" + std::string(EXAMPLE_CASE),
       "Invalid case: deserializing from YAML containing more than one document is not "
       "supported"},
      {"tab indentation", "version: 1\nexperiment:\n\t- x\n",
       "Invalid case: found character that cannot start any token at line 3 column 1, while "
       "scanning for the next token"},
      {"unterminated quote", example_with("receiver", "receiver: \"local-mqtt"),
       "Invalid case: found unexpected end of stream at line 8 column 1, while scanning a quoted "
       "scalar at line 6 column 11"},
      {"invalid UTF-8", example_with("receiver", "receiver: local-\xC3("),
       "Invalid case: invalid trailing UTF-8 octet at position 100"},
      {"trials 0", example_with("trials", "trials: 0"), RANGES},
      {"trials 101", example_with("trials", "trials: 101"), RANGES},
      {"outage 999", example_with("outage_ms", "outage_ms: 999"), RANGES},
      {"outage 120001", example_with("outage_ms", "outage_ms: 120001"), RANGES},
      {"deadline 999", example_with("deadline_ms", "deadline_ms: 999"), RANGES},
      {"deadline 60001", example_with("deadline_ms", "deadline_ms: 60001"), RANGES},
      {"version 2 and trials 0",
       "version: 2\nexperiment: wifi-recovery\noutage_ms: 30000\ndeadline_ms: 10000\n"
       "trials: 0\nreceiver: local-mqtt\nfreshness: sample-token-v1\n",
       NAMES},
      {"capitalised experiment", example_with("experiment", "experiment: Wifi-Recovery"), NAMES},
      {"number as receiver", example_with("receiver", "receiver: 123"), NAMES},
  };
  TempDir dir;
  for (const auto& row : rows) {
    // Every row overwrites the same file, so the trace with the row's name is what identifies a
    // failing one.
    auto path = dir.write("case.yaml", row.text);
    SCOPED_TRACE(row.name);
    expect_refused(run_tavrik({"plan", path.string()}), row.message);
  }
}

TEST(Plan, RangeBoundsAccepted) {
  TempDir dir;
  // Both ends of each range are inclusive. The values one step outside them are in RefusedCases,
  // so a shifted limit fails in one of the two tests.
  const std::pair<const char*, const char*> rows[] = {
      {"outage_ms", "outage_ms: 1000"},
      {"outage_ms", "outage_ms: 120000"},
      {"deadline_ms", "deadline_ms: 1000"},
      {"deadline_ms", "deadline_ms: 60000"},
      {"trials", "trials: 1"},
      {"trials", "trials: 100"},
  };
  for (const auto& [key, line] : rows) {
    // The replaced line is already in normalised form, so the output must equal the input, which
    // also shows that a bound is not clamped or rewritten.
    std::string text = example_with(key, line);
    expect_printed(run_tavrik({"plan", dir.write("case.yaml", text).string()}), text);
  }
}

}  // namespace
}  // namespace tavrik::model
