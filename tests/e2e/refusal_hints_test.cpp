// What a refused command tells a person at a terminal beyond its message: one line under it that
// names the file and what is wrong with it, the value and its range, the first difference of two
// reports or the trial whose verdict does not follow. On pipes and with --json the output is the
// message alone, byte for byte as it always was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/case_yaml.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

// Gives the built binary wrong files and values and checks how the refusal reads on a pipe, on a
// terminal and as JSON. SetUp fills a temporary folder with sound cases and reports plus altered
// copies, and run starts tavrik inside that folder with or without a terminal. A table pairs each
// command with its message and its hint, and one loop puts every row through all the output modes.
// The last test covers a file without read permission, which needs a second user and so has its
// own setup.
const std::string RANGES =
    "Expected 1000–120000 ms outage, 1000–60000 ms deadline and 1–100 trials";
const std::string NAMES = "Expected a v1 wifi-recovery case with local-mqtt and sample-token-v1";
const std::string SAME = "Use identical cases, origins and CLI versions for comparison";
const std::string NOT_A_FILE = "Expected a local file";
const std::string CHIP =
    "Invalid report: unknown field `chip`, expected one of `version`, `cli`, `origin`, `target`, "
    "`previous_target`, `case`, `outcome`, `passed`, `failed`, `invalid`, `unrun`, `trials` at "
    "line 5 column 8";

// What `check --save` writes.
const std::string CHECK_REPORT = R"({
  "version": 1,
  "cli": "0.1.0-alpha.1",
  "origin": "fixture",
  "chip": "ESP32C3",
  "target_tested": false,
  "outage_ms": 2000,
  "requested": 1,
  "baseline_echo_ms": 15,
  "cycles": [
    {
      "observed_outage_ms": 2000,
      "host_elapsed_ms": 2000,
      "echo_ms": 15
    }
  ],
  "outcome": "pass",
  "reason": "ap_and_mqtt_loopback"
}
)";

// Rebuilds the command line as a label for failed checks, since the table rows have no names.
std::string joined(const std::vector<std::string>& args) {
  std::string s = "tavrik";
  for (const auto& a : args) {
    s += " " + a;
  }
  return s;
}

// The files a user might hand over by mistake, in one folder that is the commands' working
// folder.
class RefusalHints : public ::testing::Test {
 protected:
  // The altered copies differ from a sound file in one respect each, so that the check a row is
  // about is the one that refuses it.
  void SetUp() override {
    write_case(dir, 30000, 10000, 1);
    dir.write("zero.yaml", case_yaml(30000, 10000, 0));
    std::string names = case_yaml(30000, 10000, 1);
    // The 10 is the length of "local-mqtt". The replacement is one letter shorter, and the hint
    // must quote it as written.
    names.replace(names.find("local-mqtt"), 10, "local-mqt");
    dir.write("names.yaml", names);
    // One byte over the 4096-byte limit that the hint names.
    dir.write("big.yaml", std::string(4097, '#'));
    fs::create_directory(dir / "folder");
    // A relative target is looked up from the link's own folder, where nothing called nowhere.yaml
    // is created.
    fs::create_symlink("nowhere.yaml", dir / "dangling.yaml");
    dir.write("c.json", CHECK_REPORT);

    const model::Report one = complete_report({passing_trial(1)});
    dir.write("one.json", report_text(one) + "\n");
    dir.write("three.json",
              report_text(complete_report({passing_trial(1), passing_trial(2), passing_trial(3)})) +
                  "\n");
    // ordered_json keeps the keys in the report's own order, so the altered file differs from the
    // original in the edited values alone.
    nlohmann::ordered_json longer = report_json(one);
    longer["case"]["deadline_ms"] = 20000;
    dir.write("longer.json", longer.dump(2) + "\n");
    const model::Report two = complete_report({passing_trial(1), timeout_trial(2)});
    dir.write("two.json", report_text(two) + "\n");
    // Trial 2 timed out; the edit calls it a pass and mends the totals to match.
    nlohmann::ordered_json edited = report_json(two);
    // The trial's reason is left as it was, which is why the hint shows pass next to
    // fresh_sample_timeout. With the totals corrected as well, the contradiction left is between
    // the verdict and the events.
    edited["trials"][1]["outcome"] = "pass";
    edited["outcome"] = "pass";
    edited["passed"] = 2;
    edited["failed"] = 0;
    dir.write("edited.json", edited.dump(2) + "\n");
    dir.write("short.json", report_text(cut_short_run()) + "\n");
    nlohmann::ordered_json late = report_json(one);
    // The case allows 10000 ms, so an event at 12000 ms lies past the deadline.
    late["trials"][0]["events"][1]["at_ms"] = 12000;
    dir.write("late.json", late.dump(2) + "\n");
    nlohmann::ordered_json totals = report_json(one);
    // Passed and failed swap places, so the sum still matches the one trial and just the split is
    // wrong.
    totals["passed"] = 0;
    totals["failed"] = 1;
    dir.write("totals.json", totals.dump(2) + "\n");
  }

  RunOutput run(const std::vector<std::string>& args, bool terminal) const {
    RunOptions options;
    // Running inside the folder lets the arguments be bare file names, which the hints must repeat
    // exactly as given.
    options.cwd = dir.path();
    // A width of 0 stands for no terminal, so the output goes through pipes.
    options.terminal_columns = terminal ? 100 : 0;
    return run_tavrik(args, options);
  }

  TempDir dir;
};

// message is expected in every mode, hint just on a terminal without --json.
struct Refusal {
  std::vector<std::string> args;
  std::string message;
  std::string hint;
};

TEST_F(RefusalHints, TerminalGetsTheHintPipesAndJsonTheMessageAlone) {
  // Similar paths fail differently: folder/case.yaml/x is missing because folder is empty, whereas
  // case.yaml/x passes through a regular file and gives error 20. A and B name no real ports, yet
  // the expected messages concern the values or the report, so these must be refused before a port
  // is tried. Where two files are given, the hint names the one at fault, whichever position it is
  // in.
  const std::vector<Refusal> rows = {
      {{"plan", "nosuchfile.yaml"}, NOT_A_FILE, "nosuchfile.yaml does not exist"},
      {{"plan", "folder"}, NOT_A_FILE, "folder is a folder, not a regular file"},
      {{"plan", "/dev/null"}, NOT_A_FILE, "/dev/null is a character device, not a regular file"},
      {{"plan", "dangling.yaml"},
       NOT_A_FILE,
       "dangling.yaml is a symbolic link to nothing that exists"},
      {{"plan", "folder/case.yaml/x"}, NOT_A_FILE, "folder/case.yaml/x does not exist"},
      {{"plan", "case.yaml/x"},
       NOT_A_FILE,
       "case.yaml/x cannot be looked up: Not a directory (os error 20)"},
      {{"plan", "big.yaml"}, "Input too large", "big.yaml is over the 4096-byte limit"},
      {{"plan", "zero.yaml"}, RANGES, "trials: 0 in zero.yaml; trials must be 1–100"},
      {{"plan", "names.yaml"},
       NAMES,
       "receiver: \"local-mqt\" in names.yaml; receiver must be local-mqtt"},
      {{"run", "case.yaml", "--tester", "A", "--target", "B", "--repeat", "0"},
       RANGES,
       "--repeat 0: trials must be 1–100"},
      {{"replay", "one.json", "--tester", "A", "--target", "B", "--repeat", "101", "--arm"},
       RANGES,
       "--repeat 101: trials must be 1–100"},
      {{"demo", "--deadline-ms", "500"},
       RANGES,
       "--deadline-ms 500: deadline_ms must be 1000–60000"},
      {{"compare", "three.json", "one.json"}, SAME, "trials: 3 in three.json, 1 in one.json"},
      {{"compare", "one.json", "longer.json"},
       SAME,
       "deadline_ms: 10000 in one.json, 20000 in longer.json"},
      {{"compare", "two.json", "edited.json"},
       testing::VERDICT,
       "edited.json: trial 2 says pass (fresh_sample_timeout), its events give fail "
       "(fresh_sample_timeout)"},
      {{"view", "edited.json"},
       testing::VERDICT,
       "edited.json: trial 2 says pass (fresh_sample_timeout), its events give fail "
       "(fresh_sample_timeout)"},
      {{"compare", "short.json", "short.json"},
       testing::INCOMPLETE,
       "short.json: 3 of 4 trials recorded, 1 invalid, 1 unrun"},
      {{"compare", "one.json", "late.json"},
       testing::TIMELINE,
       "late.json: trial 1 has an event at 12000 ms, after the 10000 ms deadline"},
      {{"view", "totals.json"},
       testing::TOTALS,
       "totals.json: it says 0 passed · 1 failed · 0 invalid · 0 unrun, its trials give 1 "
       "passed · 0 failed · 0 invalid · 0 unrun"},
      {{"compare", "c.json", "one.json"},
       CHIP,
       "c.json: this is a check report: compare, junit and view read run reports"},
      {{"junit", "one.json", "c.json"},
       CHIP,
       "c.json: this is a check report: compare, junit and view read run reports"},
      {{"replay", "c.json", "--tester", "A", "--target", "B"},
       CHIP,
       "c.json: this is a check report: compare, junit and view read run reports"},
      {{"compare", "one.json", "nosuchfile.json"}, NOT_A_FILE, "nosuchfile.json does not exist"},
  };
  for (const Refusal& row : rows) {
    const RunOutput piped = run(row.args, false);
    EXPECT_EQ(piped.exit_code, 2) << joined(row.args);
    EXPECT_EQ(piped.out, "") << joined(row.args);
    EXPECT_EQ(piped.err, "tavrik: " + row.message + "\n") << joined(row.args);

    const RunOutput terminal = run(row.args, true);
    EXPECT_EQ(terminal.exit_code, 2) << joined(row.args);
    EXPECT_EQ(terminal.out, "") << joined(row.args);
    // The eight spaces match the width of "tavrik: ", so the hint lines up under the message.
    EXPECT_EQ(terminal.err, "tavrik: " + row.message + "\n        " + row.hint + "\n")
        << joined(row.args);

    std::vector<std::string> with_json = row.args;
    // The flag goes last, after the command's own options, and must still take effect there.
    with_json.push_back("--json");
    const std::string object =
        nlohmann::json{{"error", row.message}, {"outcome", "inconclusive"}}.dump() + "\n";
    // A terminal makes no difference in JSON mode: the object is the same and the hint appears on
    // neither stream.
    for (const bool on_terminal : {false, true}) {
      const RunOutput json = run(with_json, on_terminal);
      EXPECT_EQ(json.exit_code, 2) << joined(with_json);
      EXPECT_EQ(json.out, object) << joined(with_json);
      EXPECT_EQ(json.err, "") << joined(with_json);
    }
  }
}

// A file the user may not read names the file; the message stays the system's.
TEST_F(RefusalHints, UnreadableFileIsNamed) {
  // Root can read files whatever their mode, so the refusal has to be provoked as another user.
  // Switching to that user itself requires root, hence the skip.
  const auto user = nobody();
  if (!user) {
    GTEST_SKIP() << "needs root, to run tavrik as nobody";
  }
  // The folder becomes 0755 so that nobody can enter it and find the file. With case.yaml at 0600,
  // opening it is then the step that fails, not the lookup.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "case.yaml", fs::perms::owner_read | fs::perms::owner_write);
  RunOptions options;
  options.cwd = dir.path();
  options.user = user;
  options.terminal_columns = 100;
  const RunOutput terminal = run_tavrik({"plan", "case.yaml"}, options);
  EXPECT_EQ(terminal.exit_code, 2);
  EXPECT_EQ(terminal.err,
            "tavrik: Permission denied (os error 13)\n"
            "        case.yaml could not be opened for reading\n");
  // The same options are reused with just the terminal taken away, so the missing hint can be put
  // down to the pipe.
  options.terminal_columns = 0;
  const RunOutput piped = run_tavrik({"plan", "case.yaml"}, options);
  EXPECT_EQ(piped.err, "tavrik: Permission denied (os error 13)\n");
}

}  // namespace
}  // namespace tavrik::testing
