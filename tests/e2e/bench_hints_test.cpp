// Bench failures on the simulator, through the binary: on a terminal (standard output and error
// on one, as in an interactive shell) the summary is followed by one line that names the board
// and what to do; on pipes and with --json the output is what it always was, byte for byte.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/regex.hpp"
#include "support/sim.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

// Fills in the simulator's port paths: {T} the tester's, {G} the target's.
std::string with_ports(std::string text, const BenchSim& sim) {
  for (const auto& [mark, path] : {std::pair{"{T}", sim.tester()}, {"{G}", sim.target()}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, 3, path);
    }
  }
  return text;
}

std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class BenchHints : public SimulatorTest {
 protected:
  struct Row {
    bool check;
    const char* scenario;
    const char* reason;
    std::string piped_out;  // as it always was
    std::string notice;     // the "Cannot open" line after the header, or nothing
    std::string hint;       // a regular expression, {T} and {G} filled in
  };

  std::vector<std::string> args(const Row& row, const BenchSim& sim) const {
    if (row.check) {
      return {"check", "--tester", sim.tester(), "--outage-ms", "1000", "--arm"};
    }
    return run_args(sim, {});
  }

  std::string head(const Row& row, const BenchSim& sim) const {
    return (row.check ? check_header("1", "1000", sim.tester()) : header("2", sim)) +
           with_ports(row.notice, sim);
  }

  // A check compares the outage with its own clock: the simulator runs in real time for it.
  static BenchSim start(const Row& row) {
    return BenchSim(row.scenario, row.check ? 1.0 : 0.001, 3000);
  }
};

const std::string RUN_UNKNOWN =
    "tavrik  /  hardware  /  unknown\n2000 ms outage · 3000 ms deadline\n\n";
const std::string RUN_C3 =
    "tavrik  /  hardware  /  target-c3\n2000 ms outage · 3000 ms deadline\n\n";
const std::string RUN_TOTALS = "\n0 passed · 0 failed · 1 invalid · 1 unrun\n";
const std::string IN_USE = "Cannot open {T} (port is in use by another program)\n";

TEST_F(BenchHints, EachFailureSaysWhichBoardAndWhatToDo) {
  const std::vector<Row> rows = {
      {false, "swapped", "wrong_board_roles",
       RUN_UNKNOWN + "Trial 01  Inconclusive  wrong_board_roles\n" + RUN_TOTALS, "",
       "wrong_board_roles: --tester {T} answered as \"target-c3\" and --target {G} as "
       "\"tester\"; swap --tester and --target"},
      {false, "silent-tester", "heartbeat_lost",
       RUN_UNKNOWN + "Trial 01  Inconclusive  heartbeat_lost\n" + RUN_TOTALS, "",
       "heartbeat_lost: the tester on {T} sent nothing for 4\\.0 s; is the tavrik tester "
       "firmware running there, at 115200 baud\\?"},
      {false, "unplug", "serial_disconnected",
       RUN_C3 + "Trial 01  Inconclusive  serial_disconnected\n" + RUN_TOTALS, "",
       "serial_disconnected: the target's port {G} went away; was the board unplugged or "
       "reset\\?"},
      {false, "unplug-tester", "serial_disconnected",
       RUN_C3 + "Trial 01  Inconclusive  serial_disconnected\n" + RUN_TOTALS, "",
       "serial_disconnected: the tester's port {T} went away; was the board unplugged or "
       "reset\\?"},
      {false, "in-use", "port_unavailable",
       RUN_UNKNOWN + "Trial 01  Inconclusive  port_unavailable\n" + RUN_TOTALS, IN_USE,
       "port_unavailable: the tester's port {T} · access [^·]* · held by \"tavrik-sim\" \\(pid "
       "[0-9]+\\)"},
      {true, "swapped", "wrong_board_roles",
       "One-board AP + MQTT loopback · unidentified\nInconclusive · wrong_board_roles · target "
       "recovery untested\n",
       "",
       "wrong_board_roles: --tester {T} answered as \"target-c3\"; that is a target board: give "
       "--tester the tester's port"},
      {true, "unplug-tester", "serial_disconnected",
       "One-board AP + MQTT loopback · ESP32C3\nInconclusive · serial_disconnected · target "
       "recovery untested\n",
       "",
       "serial_disconnected: the tester's port {T} went away; was the board unplugged or "
       "reset\\?"},
      {true, "in-use", "port_unavailable",
       "One-board AP + MQTT loopback · unidentified\nInconclusive · port_unavailable · target "
       "recovery untested\n",
       IN_USE,
       "port_unavailable: the tester's port {T} · access [^·]* · held by \"tavrik-sim\" \\(pid "
       "[0-9]+\\)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.check ? "check " : "run ") + row.scenario);
    {
      BenchSim sim = start(row);
      const RunOutput piped = run_tavrik(args(row, sim));
      EXPECT_EQ(piped.exit_code, 2);
      EXPECT_EQ(piped.out, row.piped_out);
      EXPECT_EQ(piped.err, head(row, sim));
    }
    {
      BenchSim sim = start(row);
      RunOptions terminal;
      terminal.terminal_columns = 200;
      terminal.stdout_on_terminal = true;
      const RunOutput shown = run_tavrik(args(row, sim), terminal);
      EXPECT_EQ(shown.exit_code, 2);
      EXPECT_TRUE(shown.err.starts_with(head(row, sim))) << shown.err;
      EXPECT_TRUE(std::regex_search(
          shown.err, std::regex(escaped(row.piped_out) + with_ports(row.hint, sim) + "\n$")))
          << shown.err;
    }
    {
      // --json: the report alone on standard output, nothing after it on the terminal.
      BenchSim sim = start(row);
      std::vector<std::string> json = args(row, sim);
      json.push_back("--json");
      RunOptions terminal;
      terminal.terminal_columns = 200;
      const RunOutput shown = run_tavrik(json, terminal);
      EXPECT_EQ(shown.exit_code, 2);
      const nlohmann::json report = nlohmann::json::parse(shown.out);
      EXPECT_EQ(row.check ? report["reason"] : report["trials"][0]["reason"], row.reason);
      EXPECT_FALSE(std::regex_search(shown.err, std::regex(with_ports(row.hint, sim))))
          << shown.err;
    }
  }
}

// Boards reached through links are looked for again once their port goes away; one that does
// not come back in time is named as one whose port went away.
TEST_F(BenchHints, ABoardLookedForInVainIsNamed) {
  const std::string tester = (dir / "tester").string();
  const std::string target = (dir / "target").string();
  for (const auto& [scenario, hint] : {std::pair{"unplug", "the target's port " + target},
                                       {"unplug-tester", "the tester's port " + tester}}) {
    SCOPED_TRACE(scenario);
    BenchSim sim({.scenario = scenario,
                  .time_scale = 0.001,
                  .deadline_ms = 3000,
                  .extra_args = {"--tester-link", tester, "--target-link", target}});
    RunOptions terminal;
    terminal.terminal_columns = 200;
    terminal.stdout_on_terminal = true;
    const RunOutput shown = run(tester, target, {}, terminal);
    EXPECT_EQ(shown.exit_code, 2);
    EXPECT_TRUE(shown.err.ends_with(RUN_TOTALS + "serial_disconnected: " + hint +
                                    " went away; was the board unplugged or reset?\n"))
        << shown.err;
  }
}

// A port this user may not open: the terminal is told what `doctor --verbose` would say of it.
TEST_F(BenchHints, PortTheUserMayNotOpenGetsItsAccessFacts) {
  BenchSim sim("healthy", 1.0, 3000);
  const std::string port = fs::canonical(sim.tester()).string();
  RunOptions options;
  options.terminal_columns = 200;
  options.stdout_on_terminal = true;
  std::string want;
  if (const auto user = nobody()) {
    // As root, the tests run the tool as nobody against the node as the group dialout owns it.
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr) {
      GTEST_SKIP() << "no group dialout on this host";
    }
    ASSERT_EQ(chown(port.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(port.c_str(), 0660), 0);
    options.user = user;
    want = "access denied: join group dialout, then log in again (crw-rw---- root dialout)";
  } else {
    // An ordinary user takes their own node's permissions away.
    ASSERT_EQ(chmod(port.c_str(), 0), 0);
    want = "access denied (c--------- ";
  }
  const RunOutput out =
      run_tavrik({"check", "--tester", port, "--outage-ms", "1000", "--arm"}, options);
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_NE(out.err.find("Cannot open " + port + " (Permission denied (os error 13))\n"),
            std::string::npos)
      << out.err;
  EXPECT_NE(out.err.find("Inconclusive · port_unavailable · target recovery untested\n"
                         "port_unavailable: the tester's port " +
                         port + " · " + want),
            std::string::npos)
      << out.err;
}

}  // namespace
}  // namespace tavrik::testing
