// The command line as a user meets it: exit status, stdout and stderr of the built binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace tavrik::app {
namespace {

using testing::run_tavrik;

// Shows a command line in failure messages. The brackets make empty words and stray spaces
// visible: the words demo, --deadline-ms and " 5" become "tavrik [demo] [--deadline-ms] [ 5]".
std::string joined(const std::vector<std::string>& args) {
  std::string s = "tavrik";
  for (const auto& a : args) {
    s += " [" + a + "]";
  }
  return s;
}

// The help texts are compared byte for byte, so a change of wording, order or spacing in the
// program must be repeated here. Descriptions start after 30 characters in the subcommand and
// option lists. This text serves both for the help asked for, on stdout, and for a call without
// arguments, on stderr.
const std::string TOP_HELP =
    "Test an ESP32 access point, measure two-board recovery, or simulate offline\n"
    "Usage: tavrik [OPTIONS] SUBCOMMAND\n"
    "\n"
    "Subcommands:\n"
    "  doctor                      List local serial ports without opening them\n"
    "  check                       Cycle one tester's Wi-Fi AP and verify its broker using "
    "on-board MQTT loopback\n"
    "  demo                        Simulate a recovery trace. No ports are opened\n"
    "  plan                        Print the example case, or validate a provided case offline\n"
    "  run                         Run a YAML case on your explicitly paired boards\n"
    "  replay                      Repeat a saved report's experiment on the attached boards\n"
    "  soak                        Run a case again and again on the same boards, judged over all "
    "trials\n"
    "  compare                     Compare two saved runs of the same case offline. Exit with the "
    "new verdict\n"
    "  junit                       Write saved runs as JUnit XML for CI test pages\n"
    "  view                        Draw saved runs as one HTML page\n"
    "  stats                       Figures of saved runs offline: pass rate, recovery, change\n"
    "  help                        Print this help, or the help of the named subcommand\n"
    "\n"
    "Options:\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "  -V,--version                Display program version information and exit\n"
    "\n"
    "Start here: tavrik demo fixed\n"
    "Exit codes: 0 passed, 1 failed, 2 inconclusive or invalid input.\n";

// This help has no closing notes, so it ends with an empty line, unlike the top help. "=fixed"
// after the choices is the default scenario. The dash in the range is typed as a literal UTF-8
// character and must match the program's bytes.
const std::string DEMO_HELP =
    "Simulate a recovery trace. No ports are opened\n"
    "Usage: tavrik demo [OPTIONS] [SCENARIO]\n"
    "\n"
    "Positionals:\n"
    "  SCENARIO {stale,fixed,reboot}=fixed\n"
    "\n"
    "Options:\n"
    "  --deadline-ms DEADLINE_MS   Override the simulated recovery deadline (1000–60000 ms)\n"
    "  --save SAVE                 Save the complete JSON report to a new file\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n";

// The three closing lines about ports appear word for word in the run and soak texts as well, so a
// change to them has to be made in three constants. The defaults shown are 2000 ms and one cycle;
// the limits of these two options are not in the help and are pinned by the parse error rows
// further down.
const std::string CHECK_HELP =
    "Cycle one tester's Wi-Fi AP and verify its broker using on-board MQTT loopback\n"
    "Usage: tavrik check [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  --tester TESTER REQUIRED    Serial port of the ESP32 running tavrik tester firmware\n"
    "  --arm                       Allow cycling the tester's access point\n"
    "  --outage-ms OUTAGE_MS=2000  Time offline per cycle, in milliseconds\n"
    "  --repeat REPEAT=1           Number of cycles\n"
    "  --save SAVE                 Write the fixture check to a new JSON file\n"
    "  --log LOG                   Write a timed transcript of the tester's lines to a new file\n"
    "  --wait-for-ports SECONDS    Wait up to SECONDS for a port that is in use (0–86400)\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n"
    "A port is a device path (/dev/ttyACM0, /dev/serial/by-id/...), rfc2217://HOST:PORT,\n"
    "or usb:KEY=VALUE[,KEY=VALUE...] with the keys serial, id (VID:PID), location and\n"
    "interface (tavrik doctor --verbose shows the selector of each USB port).\n";

// --repeat shows no default here, unlike in check, because it replaces the trial count that the
// case already carries. The two ports are options marked REQUIRED, while the case is a positional
// word; when everything is missing, the parse error names CASE first.
const std::string RUN_HELP =
    "Run a YAML case on your explicitly paired boards\n"
    "Usage: tavrik run [OPTIONS] CASE\n"
    "\n"
    "Positionals:\n"
    "  CASE REQUIRED\n"
    "\n"
    "Options:\n"
    "  --tester TESTER REQUIRED    Port of the ESP32 running the local access point\n"
    "  --target TARGET REQUIRED    Port of the instrumented firmware under test\n"
    "  --arm                       Allow disruption of the tavrik test AP for this invocation\n"
    "  --repeat REPEAT             Replace the case trial count (1–100)\n"
    "  --save SAVE                 Write the JSON report to a new file, without overwriting "
    "anything\n"
    "  --log LOG                   Write a timed transcript of both boards' lines to a new file\n"
    "  --wait-for-ports SECONDS    Wait up to SECONDS for a port that is in use (0–86400)\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n"
    "A port is a device path (/dev/ttyACM0, /dev/serial/by-id/...), rfc2217://HOST:PORT,\n"
    "or usb:KEY=VALUE[,KEY=VALUE...] with the keys serial, id (VID:PID), location and\n"
    "interface (tavrik doctor --verbose shows the selector of each USB port).\n";

// Both reports are positional and their order matters, since the exit code follows the second one.
// The parse error rows rely on these names: with one word given, it is AFTER that is reported
// missing.
const std::string COMPARE_HELP =
    "Compare two saved runs of the same case offline. Exit with the new verdict\n"
    "Usage: tavrik compare [OPTIONS] BEFORE AFTER\n"
    "\n"
    "Positionals:\n"
    "  BEFORE REQUIRED\n"
    "  AFTER REQUIRED\n"
    "\n"
    "Options:\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n";

// The dots after REPORT mean one or more files. REQUIRED belongs to the list as a whole, so a call
// with no file at all is a parse error.
const std::string JUNIT_HELP =
    "Write saved runs as JUnit XML for CI test pages\n"
    "Usage: tavrik junit [OPTIONS] REPORT...\n"
    "\n"
    "Positionals:\n"
    "  REPORT ... REQUIRED\n"
    "\n"
    "Options:\n"
    "  --save SAVE                 Also write the XML to a new file, without overwriting "
    "anything\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n";

// Has the same shape as the junit text and differs in the wording about the page. Only the short
// `-h` form is tried for junit and only `help view` for this one; HelpSubcommandMatchesTheHelpFlag
// shows that the word and the long flag agree for both.
const std::string VIEW_HELP =
    "Draw saved runs as one HTML page\n"
    "Usage: tavrik view [OPTIONS] REPORT...\n"
    "\n"
    "Positionals:\n"
    "  REPORT ... REQUIRED\n"
    "\n"
    "Options:\n"
    "  --save SAVE                 Also write the page to a new file, without overwriting "
    "anything\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n";

// What `check` answers when --arm is missing. It is kept without prefix and newline because the
// tests wrap it in two ways: "tavrik: " in front and a newline behind for stderr, or the value of
// "error" in the JSON object on stdout.
const std::string ARM_MESSAGE =
    "Review the tester port and outage, then pass --arm to check this AP";

// Option descriptions stay on one line however long they are, while the closing paragraphs are
// broken by hand, so the two parts must be edited differently. By the rule in this text, 1 failed
// and 19 passed trials give a rate of 1 / 20, or 5 percent, which passes with --max-failure-rate
// 5; inconclusive trials do not enter the division.
const std::string SOAK_HELP =
    "Run a case again and again on the same boards, judged over all trials\n"
    "Usage: tavrik soak [OPTIONS] CASE\n"
    "\n"
    "Positionals:\n"
    "  CASE REQUIRED\n"
    "\n"
    "Options:\n"
    "  --tester TESTER REQUIRED    Port of the ESP32 running the local access point\n"
    "  --target TARGET REQUIRED    Port of the instrumented firmware under test\n"
    "  --arm                       Allow disruption of the tavrik test AP for this invocation\n"
    "  --repeat REPEAT             Replace the case trial count (1–100)\n"
    "  --save-dir DIR REQUIRED     Folder for the runs' JSON reports, run-0001.json and on (made "
    "if missing; nothing in it is overwritten)\n"
    "  --runs RUNS                 Number of runs (1–100000), or give --for\n"
    "  --for DURATION              Start runs until this much time has passed: 90s, 45m, 8h, 1h30m "
    "(a run is never cut short)\n"
    "  --max-failure-rate PERCENT  Pass when the observed failure rate (failed of the trials "
    "judged pass or fail; the point estimate, not an interval bound) is at most this percentage; "
    "without it any failed trial fails the soak\n"
    "  --max-inconclusive K=3      End the soak, inconclusive, at this many inconclusive runs "
    "(1–1000)\n"
    "  --log-dir DIR               Folder for each run's timed transcript, run-0001.log and on "
    "(made if missing)\n"
    "  --wait-for-ports SECONDS    Wait up to SECONDS for a port that is in use (0–86400)\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n"
    "Verdict: with no failed trial the soak passes (exit 0), with one it fails\n"
    "(exit 1); with --max-failure-rate it passes while failed / (passed + failed)\n"
    "is at most PERCENT. K inconclusive runs, Ctrl-C or no trial judged make it\n"
    "inconclusive (exit 2). Every run is saved as run-NNNN.json in DIR for compare,\n"
    "junit, view and stats.\n"
    "\n"
    "A port is a device path (/dev/ttyACM0, /dev/serial/by-id/...), rfc2217://HOST:PORT,\n"
    "or usb:KEY=VALUE[,KEY=VALUE...] with the keys serial, id (VID:PID), location and\n"
    "interface (tavrik doctor --verbose shows the selector of each USB port).\n";

// REPORT is in square brackets and not marked REQUIRED, unlike in junit and view, because reports
// can also come in through --before and --after. Those two take several files each, hence the dots
// after REPORT.
const std::string STATS_HELP =
    "Figures of saved runs offline: pass rate, recovery, change\n"
    "Usage: tavrik stats [OPTIONS] [REPORT...]\n"
    "\n"
    "Positionals:\n"
    "  REPORT ...\n"
    "\n"
    "Options:\n"
    "  --before REPORT ...         Reports from before a change; give --after too\n"
    "  --after REPORT ...          Reports from after it: also the change of the first fresh "
    "reading and of the pass rate\n"
    "  --openmetrics               Write OpenMetrics text (for a push gateway or the textfile "
    "collector)\n"
    "  --json                      Emit machine-readable output on stdout\n"
    "  -h,--help                   Print this help message and exit\n"
    "\n";

// The same text as --help, but on stderr and with status 2, so a script that forgot its arguments
// does not pass. With --json as the only word the answer is an error object instead, as
// JsonErrorObjectIsCompactAndEscaped checks.
TEST(Entry, NoArgumentsShowsTheHelpAsAnError) {
  auto r = run_tavrik({});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, TOP_HELP);
}

TEST(Entry, HelpAndVersionGoToStdoutWithStatusZero) {
  // `want` is a reference, so a row must name a string that outlives the table, such as the
  // constants above or `version` below. A literal written in a row would make a temporary string
  // and leave the reference dangling.
  struct Row {
    std::vector<std::string> args;
    const std::string& want;
  };
  const std::string version = "tavrik 0.1.0-alpha.1\n";
  // These rows also pin what wins when words are combined. -h in front of a subcommand shows the
  // help of that subcommand, while -V in front of one prints the version and runs nothing. --json
  // does not turn help or version into JSON. After a subcommand, -V is not accepted; that case is
  // among the parse errors.
  const std::vector<Row> rows = {
      {{"--help"}, TOP_HELP},
      {{"-h"}, TOP_HELP},
      {{"help"}, TOP_HELP},
      {{"--json", "--help"}, TOP_HELP},
      {{"help", "--json"}, TOP_HELP},
      {{"demo", "--help"}, DEMO_HELP},
      {{"help", "demo"}, DEMO_HELP},
      {{"-h", "demo"}, DEMO_HELP},
      {{"--json", "demo", "-h"}, DEMO_HELP},
      {{"check", "--help"}, CHECK_HELP},
      {{"help", "check"}, CHECK_HELP},
      {{"run", "--help"}, RUN_HELP},
      {{"compare", "-h"}, COMPARE_HELP},
      {{"junit", "-h"}, JUNIT_HELP},
      {{"help", "view"}, VIEW_HELP},
      {{"soak", "--help"}, SOAK_HELP},
      {{"help", "stats"}, STATS_HELP},
      {{"--version"}, version},
      {{"-V"}, version},
      {{"--version", "--json"}, version},
      {{"--json", "-V", "demo"}, version},
  };
  for (const auto& row : rows) {
    auto r = run_tavrik(row.args);
    EXPECT_EQ(r.exit_code, 0) << joined(row.args);
    EXPECT_EQ(r.out, row.want) << joined(row.args);
    EXPECT_EQ(r.err, "") << joined(row.args);
  }
}

// `help NAME` and `NAME --help` are the same text for every subcommand.
TEST(Entry, HelpSubcommandMatchesTheHelpFlag) {
  // The list is kept by hand, so a new subcommand has to be added here to be covered. `help`
  // itself is left out. For doctor, plan and replay, which have no full text above, this is the
  // check that their help exists and has the expected usage line.
  for (const char* name : {"doctor", "check", "demo", "plan", "run", "replay", "soak", "compare",
                           "junit", "view", "stats"}) {
    auto by_flag = run_tavrik({name, "--help"});
    auto by_word = run_tavrik({"help", name});
    EXPECT_EQ(by_flag.exit_code, 0) << name;
    EXPECT_EQ(by_word.exit_code, 0) << name;
    EXPECT_EQ(by_word.out, by_flag.out) << name;
    // The newline in front ties the match to the start of a line, and " [OPTIONS]" behind the name
    // keeps a longer name from matching.
    EXPECT_NE(by_flag.out.find("\nUsage: tavrik " + std::string(name) + " [OPTIONS]"),
              std::string::npos)
        << name;
  }
}

// `args` leaves out the program name. `message` is the first line of the error and `usage` the
// second; the closing hint is the same for each row and is added by expect_parse_errors.
struct ParseErrorRow {
  std::vector<std::string> args;
  std::string message;
  std::string usage;
};

// Parse errors: the message, the usage line of the command and the hint, on stderr, status 2.
// With --json the same text, without its final newline, is the JSON error object on stdout.
void expect_parse_errors(const std::vector<ParseErrorRow>& rows) {
  // Each row is run twice, once as given and once with --json in front. The text carries no
  // "tavrik: " prefix, which sets parse errors apart from errors that a command reports after
  // parsing, such as the arm message.
  for (const auto& row : rows) {
    const std::string text =
        row.message + "\n" + row.usage + "\nRun with --help for more information.";
    auto plain = run_tavrik(row.args);
    EXPECT_EQ(plain.exit_code, 2) << joined(row.args);
    EXPECT_EQ(plain.out, "") << joined(row.args);
    EXPECT_EQ(plain.err, text + "\n") << joined(row.args);

    // In front: after the last word it could become the missing value of an option.
    std::vector<std::string> with_json = {"--json"};
    with_json.insert(with_json.end(), row.args.begin(), row.args.end());
    auto json = run_tavrik(with_json);
    // The JSON library keeps object keys sorted and dump() without arguments writes no spaces, so
    // "error" comes before "outcome" and the expected bytes do not depend on the order written
    // here. The line breaks inside the text come out as \n escapes.
    nlohmann::json object = {{"error", text}, {"outcome", "inconclusive"}};
    EXPECT_EQ(json.exit_code, 2) << joined(with_json);
    EXPECT_EQ(json.out, object.dump() + "\n") << joined(with_json);
    EXPECT_EQ(json.err, "") << joined(with_json);
  }
}

// Usage lines that several rows need. Those of the other commands are written out in their rows.
const std::string TOP_USAGE = "Usage: tavrik [OPTIONS] SUBCOMMAND";
const std::string CHECK_USAGE = "Usage: tavrik check [OPTIONS]";
const std::string DEMO_USAGE = "Usage: tavrik demo [OPTIONS] [SCENARIO]";
const std::string RUN_USAGE = "Usage: tavrik run [OPTIONS] CASE";

// Covers the ways a command line can fail before a command starts: unknown words, flags given a
// value, bad numbers, missing required words and extra ones. The usage line in each row shows
// which command had been recognised by then; the top one means none had been.
TEST(Entry, ParseErrorsInTextAndJsonMode) {
  // Several numbers are picked to catch a wrong conversion. 4294968296 is 2^32 + 1000 and 65537 is
  // 2^16 + 1, so cut down to 32 or 16 bits they would become 1000 and 1 and be accepted. 0x3e8 is
  // 1000, inside the range, so only its spelling can be the reason for refusal. 0999 is reported
  // as 999 because the range message prints the converted number, whereas the "not a decimal
  // number" message repeats the word as typed, which explains the double spaces around 5.
  expect_parse_errors({
      {{"bogus"}, "unknown subcommand bogus", TOP_USAGE},
      {{"--bogus"}, "unknown option --bogus", TOP_USAGE},
      {{"--", "demo"}, "The following argument was not expected: --", TOP_USAGE},
      {{"--json=false", "demo"}, "json was given a disallowed flag override", TOP_USAGE},
      {{"demo", "Fixed"},
       "SCENARIO: Fixed not in {stale,fixed,reboot}; did you mean fixed?",
       DEMO_USAGE},
      {{"demo", "FIXED"},
       "SCENARIO: FIXED not in {stale,fixed,reboot}; did you mean fixed?",
       DEMO_USAGE},
      {{"demo", "fixed", "stale"}, "The following argument was not expected: stale", DEMO_USAGE},
      {{"demo", "--version"}, "unknown option --version", DEMO_USAGE},
      {{"demo", "-V"}, "unknown option -V", DEMO_USAGE},
      {{"demo", "--deadline-ms", "4294967296"},
       "Could not convert: --deadline-ms = 4294967296",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", "99999999999999999999999"},
       "Could not convert: --deadline-ms = 99999999999999999999999",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", "+15"},
       "--deadline-ms: Value +15 is not a decimal number",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", "0x10"},
       "--deadline-ms: Value 0x10 is not a decimal number",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", "-0"},
       "--deadline-ms: Value -0 is not a decimal number",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", " 5"},
       "--deadline-ms: Value  5 is not a decimal number",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", "5 "},
       "--deadline-ms: Value 5  is not a decimal number",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", "1e3"},
       "--deadline-ms: Value 1e3 is not a decimal number",
       DEMO_USAGE},
      {{"demo", "--deadline-ms", ""},
       "--deadline-ms: Value is empty, expected a decimal number",
       DEMO_USAGE},
      {{"demo", "--deadline-ms"}, "--deadline-ms: 1 required DEADLINE_MS missing", DEMO_USAGE},
      {{"check", "--arm"}, "--tester is required", CHECK_USAGE},
      {{"check", "--tester", "P", "--outage-ms", "999"},
       "--outage-ms: Value 999 not in range 1000 to 120000",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--outage-ms", "120001"},
       "--outage-ms: Value 120001 not in range 1000 to 120000",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--outage-ms", "0999"},
       "--outage-ms: Value 999 not in range 1000 to 120000",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--outage-ms", "0x3e8"},
       "--outage-ms: Value 0x3e8 is not a decimal number",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--outage-ms", "4294968296"},
       "--outage-ms: Value 4294968296 not in range 1000 to 120000",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--repeat", "0"},
       "--repeat: Value 0 not in range 1 to 100",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--repeat", "101"},
       "--repeat: Value 101 not in range 1 to 100",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--repeat", "65537"},
       "--repeat: Value 65537 not in range 1 to 100",
       CHECK_USAGE},
      {{"check", "--tester", "P", "--arm=false"},
       "arm was given a disallowed flag override",
       CHECK_USAGE},
      {{"run"}, "CASE is required", RUN_USAGE},
      {{"run", "c.yaml", "--target", "B"}, "--tester is required", RUN_USAGE},
      {{"run", "c.yaml", "--tester", "A"}, "--target is required", RUN_USAGE},
      {{"run", "c.yaml", "--tester", "A", "--target", "B", "--repeat", "65536"},
       "Could not convert: --repeat = 65536",
       RUN_USAGE},
      {{"run", "c.yaml", "--tester", "A", "--target", "B", "--repeat", "+1"},
       "--repeat: Value +1 is not a decimal number",
       RUN_USAGE},
      {{"replay"}, "REPORT is required", "Usage: tavrik replay [OPTIONS] REPORT"},
      {{"compare", "a"}, "AFTER is required", "Usage: tavrik compare [OPTIONS] BEFORE AFTER"},
      {{"junit"}, "REPORT is required", "Usage: tavrik junit [OPTIONS] REPORT..."},
      {{"view", "r.json", "--save"},
       "--save: 1 required SAVE missing",
       "Usage: tavrik view [OPTIONS] REPORT..."},
      {{"plan", "a", "b"},
       "The following argument was not expected: b",
       "Usage: tavrik plan [OPTIONS] [CASE]"},
      {{"doctor", "--arm"}, "unknown option --arm", "Usage: tavrik doctor [OPTIONS]"},
      {{"help", "bogus"},
       "SUBCOMMAND: bogus not in "
       "{doctor,check,demo,plan,run,replay,soak,compare,junit,view,stats,help}",
       "Usage: tavrik help [OPTIONS] [SUBCOMMAND]"},
  });
}

// A mistyped word is named itself, before whatever it made the parser miss, with the nearest
// valid word when one is near; a word near nothing gets no guess.
TEST(Entry, TyposAreNamedWithTheNearestValidWord) {
  // The usage line depends on what was recognised, not on where the typo stands: --jsno comes
  // before demo and still gets the demo usage, while rnu names no command and gets the top one.
  // --outage and --deadline are beginnings of real options, and their rows show that a shortened
  // name is refused with a suggestion instead of being taken for the full one. Capital letters
  // count as a typo too, as with Demo.
  expect_parse_errors({
      // The typo, not the --target it left missing.
      {{"run", "case.yaml", "--tester", "/tmp/tester", "--taget", "/tmp/target", "--arm"},
       "unknown option --taget; did you mean --target?",
       RUN_USAGE},
      {{"run", "case.yaml", "--tester", "/tmp/tester", "--target", "/tmp/target", "--amr"},
       "unknown option --amr; did you mean --arm?",
       RUN_USAGE},
      {{"run", "case.yaml", "--tester=/tmp/tester", "--tagret=/tmp/target"},
       "unknown option --tagret; did you mean --target?",
       RUN_USAGE},
      {{"rnu", "case.yaml"}, "unknown subcommand rnu; did you mean run?", TOP_USAGE},
      {{"chek", "--tester", "P", "--arm"},
       "unknown subcommand chek; did you mean check?",
       TOP_USAGE},
      {{"Demo"}, "unknown subcommand Demo; did you mean demo?", TOP_USAGE},
      {{"--jsno", "demo"}, "unknown option --jsno; did you mean --json?", DEMO_USAGE},
      // A value error after the typo is not what is reported either.
      {{"check", "--tester", "P", "--repeat", "0", "--outage", "1000"},
       "unknown option --outage; did you mean --outage-ms?",
       CHECK_USAGE},
      {{"demo", "--deadline", "5000"},
       "unknown option --deadline; did you mean --deadline-ms?",
       DEMO_USAGE},
      {{"demo", "stael"},
       "SCENARIO: stael not in {stale,fixed,reboot}; did you mean stale?",
       DEMO_USAGE},
      {{"help", "rnu"},
       "SUBCOMMAND: rnu not in "
       "{doctor,check,demo,plan,run,replay,soak,compare,junit,view,stats,help}; "
       "did you mean run?",
       "Usage: tavrik help [OPTIONS] [SUBCOMMAND]"},
      // Far from every word: named, with no guess.
      {{"frobnicate", "case.yaml"}, "unknown subcommand frobnicate", TOP_USAGE},
      {{"run", "case.yaml", "--tester", "A", "--target", "B", "--colour"},
       "unknown option --colour",
       RUN_USAGE},
  });
}

// Here the expected bytes are written out in full instead of being built with the JSON library as
// in expect_parse_errors, so the escaping itself is under test.
TEST(Entry, JsonErrorObjectIsCompactAndEscaped) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  // Inside the raw strings \n is a backslash and an n, as it must appear in the JSON; the real
  // line end is the separate "\n" after them. The last row uses an ordinary string because it
  // needs the bytes of U+FFFD, so its backslashes are doubled. In the third row --json comes after
  // the subcommand and still decides the form of the error, although a later word is the one
  // refused.
  const std::vector<Row> rows = {
      {{"--json", "bogus"},
       R"({"error":"unknown subcommand bogus\nUsage: tavrik [OPTIONS] )"
       R"(SUBCOMMAND\nRun with --help for more information.","outcome":"inconclusive"})"
       "\n"},
      {{"--json"},
       R"({"error":"A subcommand is required\nUsage: tavrik [OPTIONS] SUBCOMMAND\nRun with )"
       R"(--help for more information.","outcome":"inconclusive"})"
       "\n"},
      {{"demo", "--json", "say \"hi\"\\now"},
       R"({"error":"SCENARIO: say \"hi\"\\now not in {stale,fixed,reboot}\nUsage: tavrik demo )"
       R"([OPTIONS] [SCENARIO]\nRun with --help for more information.","outcome":"inconclusive"})"
       "\n"},
      // A byte that is not UTF-8 becomes U+FFFD instead of breaking the document.
      {{"--json", "demo", "\xff"},
       "{\"error\":\"SCENARIO: \xEF\xBF\xBD not in {stale,fixed,reboot}\\nUsage: tavrik demo "
       "[OPTIONS] [SCENARIO]\\nRun with --help for more information.\",\"outcome\":"
       "\"inconclusive\"}\n"},
  };
  for (const auto& row : rows) {
    auto r = run_tavrik(row.args);
    EXPECT_EQ(r.exit_code, 2) << joined(row.args);
    EXPECT_EQ(r.out, row.out) << joined(row.args);
    EXPECT_EQ(r.err, "") << joined(row.args);
  }
}

// What the parser accepts is seen through `check` without --arm, whose answer never depends on
// hardware: the arm message instead of a parse error.
TEST(Entry, CheckValuesInRangeReachTheArmGate) {
  // The rows take both ends of the two ranges, 1000 and 120000 for the outage and 1 and 100 for
  // the cycles, next to the values just outside them in the parse error table. 0001000 shows that
  // leading zeros are allowed and do not change the number. The options may come in either order,
  // as the row with --repeat first shows.
  const std::vector<std::vector<std::string>> rows = {
      {"check", "--tester", "P"},
      {"check", "--tester", "P", "--outage-ms", "1000"},
      {"check", "--tester", "P", "--outage-ms", "120000"},
      {"check", "--tester", "P", "--outage-ms=0001000"},
      {"check", "--tester", "P", "--repeat", "1"},
      {"check", "--repeat", "100", "--tester", "P"},
      {"check", "--tester", "P", "--save", "never-created.json"},
      // A value-taking option takes the next word, so no --arm reaches the gate here.
      {"check", "--tester", "--arm"},
  };
  for (const auto& args : rows) {
    auto text = run_tavrik(args);
    EXPECT_EQ(text.exit_code, 2) << joined(args);
    EXPECT_EQ(text.out, "") << joined(args);
    // The full line is compared, so a parse error cannot slip through: it would also give status
    // 2, but with a usage line and a hint instead of this message.
    EXPECT_EQ(text.err, "tavrik: " + ARM_MESSAGE + "\n") << joined(args);

    // Tries --json in front of the subcommand and directly after it. These two places are free in
    // every row, while a later one could fall between an option and its value.
    for (bool before : {true, false}) {
      // Built word by word: GCC 12's optimiser warns falsely about vector::insert here.
      std::vector<std::string> with_json;
      for (std::size_t i = 0; i < args.size(); ++i) {
        // The flag goes in before the word at this index. For {check, --tester, P} the two rounds
        // give {--json, check, --tester, P} and {check, --json, --tester, P}. Index 1 is always
        // reached, since no row has fewer than three words.
        if (i == (before ? 0u : 1u)) {
          with_json.emplace_back("--json");
        }
        with_json.push_back(args[i]);
      }
      auto json = run_tavrik(with_json);
      EXPECT_EQ(json.exit_code, 2) << joined(with_json);
      EXPECT_EQ(json.out, "{\"error\":\"" + ARM_MESSAGE + "\",\"outcome\":\"inconclusive\"}\n")
          << joined(with_json);
      EXPECT_EQ(json.err, "") << joined(with_json);
    }
  }
}

// Spellings of one command line give one result, whatever the handler prints for it.
TEST(Entry, EquivalentCommandLinesBehaveAlike) {
  struct Row {
    std::vector<std::string> a;
    std::vector<std::string> b;
  };
  // Two rows of demo place --json differently, and one leaves the default scenario out as well. In
  // the row with 0500 and =500 both values are under the smallest deadline of 1000, so what gets
  // compared there is the refusal, not a trace.
  const std::vector<Row> rows = {
      {{"demo"}, {"demo", "fixed"}},
      {{"demo", "--json", "fixed"}, {"--json", "demo", "fixed"}},
      {{"--json", "demo"}, {"demo", "fixed", "--json"}},
      {{"demo", "stale", "--deadline-ms", "0500"}, {"demo", "--deadline-ms=500", "stale"}},
      {{"plan", "--json"}, {"--json", "plan"}},
  };
  // The two runs are compared only with each other, on status and both streams, so this test holds
  // no expected text and needs no change when the output of a command is reworded.
  for (const auto& row : rows) {
    auto a = run_tavrik(row.a);
    auto b = run_tavrik(row.b);
    EXPECT_EQ(a.exit_code, b.exit_code) << joined(row.a) << " vs " << joined(row.b);
    EXPECT_EQ(a.out, b.out) << joined(row.a) << " vs " << joined(row.b);
    EXPECT_EQ(a.err, b.err) << joined(row.a) << " vs " << joined(row.b);
  }
}

TEST(Entry, CheckWithoutArmCreatesNoFile) {
  testing::TempDir dir;
  testing::RunOptions options;
  // The program runs inside the temporary folder, so the relative name given to --save would land
  // there if the file were made before the arm gate. Status 2 alone would not show that, because
  // it is the same whether or not a file was left behind.
  options.cwd = dir.path();
  auto r = run_tavrik({"check", "--tester", "P", "--save", "c.json"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "c.json"));
}

}  // namespace
}  // namespace tavrik::app
