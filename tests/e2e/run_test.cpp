// `run` and `replay` through the built binary: the front-end's refusals, ports that cannot be
// opened, and whole experiments against the bench simulator over pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/case_yaml.hpp"
#include "support/process.hpp"
#include "support/sim.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

// The arguments are outage in ms, deadline in ms and trial count. Trials is 0 in the second case
// while the other two values stay in range, so a refusal of it can only be about the count.
const std::string VALID_CASE = case_yaml(2000, 3000, 5);
const std::string ZERO_TRIALS_CASE = case_yaml(2000, 3000, 0);

// The message names all three ranges at once, so a bad case file and a bad --repeat value are
// expected to give the same text.
constexpr const char* RANGE_MESSAGE =
    "Expected 1000\u2013120000 ms outage, 1000\u201360000 ms deadline and 1\u2013100 trials";
constexpr const char* ARM_MESSAGE =
    "Review the case and ports, then pass --arm to run a physical outage";

// A saved demo report of the "fixed" scenario, as the demo writes it.
constexpr const char* DEMO_REPORT = R"({
  "version": 1,
  "cli": "0.1.0-alpha.1",
  "origin": "simulation",
  "target": "fixed",
  "previous_target": null,
  "case": {
    "version": 1,
    "experiment": "wifi-recovery",
    "outage_ms": 30000,
    "deadline_ms": 10000,
    "trials": 1,
    "receiver": "local-mqtt",
    "freshness": "sample-token-v1"
  },
  "outcome": "pass",
  "passed": 1,
  "failed": 0,
  "invalid": 0,
  "unrun": 0,
  "trials": [
    {
      "trial": 1,
      "outcome": "pass",
      "reason": "fresh_sample",
      "observed_outage_ms": 30000,
      "ack_ms": 8,
      "first_fresh_sample_ms": 3200,
      "events": [
        {
          "at_ms": 1420,
          "kind": "associated"
        },
        {
          "at_ms": 3200,
          "kind": "fresh"
        }
      ]
    }
  ]
}
)";

// One row of the refusal table. The options are added to a full run command line, except
// "--same-port", which the test loop takes out and the binary does not see.
struct Refusal {
  const char* name;
  std::string case_text;
  std::vector<std::string> options;
  std::string message;
};

// The rows also fix the order of the checks: an invalid case wins over a missing --arm, and a
// missing --arm wins over equal ports. Each refusal gives exit code 2, nothing on stdout and one
// "tavrik: " line on stderr.
TEST(RunCommand, RefusalsComeBeforeAnyPortOrFile) {
  const Refusal refusals[] = {
      {"invalid case without --arm", ZERO_TRIALS_CASE, {}, RANGE_MESSAGE},
      {"valid case without --arm", VALID_CASE, {}, ARM_MESSAGE},
      {"--repeat 0", VALID_CASE, {"--repeat", "0", "--arm"}, RANGE_MESSAGE},
      {"--repeat 101", VALID_CASE, {"--repeat", "101", "--arm"}, RANGE_MESSAGE},
      {"equal ports without --arm", VALID_CASE, {"--same-port"}, ARM_MESSAGE},
      {"equal ports", VALID_CASE, {"--same-port", "--arm"}, "Select two different ports"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // A new directory for each row keeps a report left by one row from deciding the file check of
    // the next. The port paths under it are not created, so an attempt to open them would show up
    // as a different error.
    TempDir dir;
    const fs::path case_path = dir.write("case.yaml", r.case_text);
    const fs::path save = dir / "report.json";
    std::vector<std::string> args = {"run", case_path.string(), "--tester",
                                     (dir / "tester").string()};
    bool same_port = false;
    for (const std::string& o : r.options) {
      // This marker changes the value given to --target below, so it must not reach the binary as
      // an argument.
      if (o == "--same-port") {
        same_port = true;
      } else {
        args.push_back(o);
      }
    }
    args.insert(args.end(),
                {"--target", same_port ? (dir / "tester").string() : (dir / "target").string(),
                 "--save", save.string()});
    const RunOutput out = run_tavrik(args);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "tavrik: " + r.message + "\n");
    // A refused run must not leave even an empty report, since a later run with the same --save
    // path would then be turned away because the file exists.
    EXPECT_FALSE(fs::exists(save));
  }
}

// With --json the refusal moves from stderr to stdout as a one-line object without the "tavrik: "
// prefix. Stderr stays empty and the exit code is still 2.
TEST(RunCommand, RefusalInJsonMode) {
  TempDir dir;
  const fs::path case_path = write_case(dir, 2000, 3000, 5);
  const RunOutput out = run_tavrik(
      {"run", case_path.string(), "--tester", "/dev/a", "--target", "/dev/a", "--arm", "--json"});
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.out, "{\"error\":\"Select two different ports\",\"outcome\":\"inconclusive\"}\n");
  EXPECT_EQ(out.err, "");
}

// Neither port path exists here, yet the error is about the report. That pins the order: the
// report file is created before a port is opened, and creation fails on an existing file instead
// of truncating it.
TEST(RunCommand, ExistingSaveFileIsLeftAlone) {
  TempDir dir;
  const fs::path case_path = write_case(dir, 2000, 3000, 5);
  const fs::path save = dir.write("report.json", "precious");
  const RunOutput out =
      run_tavrik({"run", case_path.string(), "--tester", (dir / "t").string(), "--target",
                  (dir / "g").string(), "--arm", "--save", save.string()});
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "tavrik: Cannot create report: File exists (os error 17)\n");
  EXPECT_EQ(read_file(save), "precious");
}

// An unopenable port is a result and not a refusal: a report is printed and saved. --repeat 3
// replaces the 5 trials of the case file; the first trial is counted invalid and ends the run,
// which leaves 1 invalid and 2 unrun.
TEST(RunCommand, PortThatCannotBeOpenedIsReportedAndSaved) {
  TempDir dir;
  const fs::path case_path = write_case(dir, 2000, 3000, 5);
  const fs::path save = dir / "report.json";
  const std::string tester = (dir / "no-tester").string();
  const std::string target = (dir / "no-target").string();
  const RunOutput out = run_tavrik({"run", case_path.string(), "--tester", tester, "--target",
                                    target, "--arm", "--repeat", "3", "--save", save.string()});
  EXPECT_EQ(out.exit_code, 2);
  // Both ports are missing but the tester alone is named, so the run stops at the first port that
  // fails.
  EXPECT_EQ(out.err, "3 trial(s) \u00b7 2000 ms outage \u00b7 3000 ms deadline \u00b7 tester " +
                         tester + " \u00b7 target " + target + "\nCannot open " + tester +
                         " (No such file or directory (os error 2))\n");
  EXPECT_EQ(out.out,
            "tavrik  /  hardware  /  unknown\n"
            "2000 ms outage \u00b7 3000 ms deadline\n"
            "\n"
            "Trial 01  Inconclusive  port_unavailable\n"
            "\n"
            "0 passed \u00b7 0 failed \u00b7 1 invalid \u00b7 2 unrun\n");
  const std::string saved = read_file(save);
  // The trailing comma after 3 picks out the trial count inside the case object; the list of
  // results has the same key but opens with a bracket.
  EXPECT_NE(saved.find("\"trials\": 3,"), std::string::npos);
  EXPECT_NE(saved.find("\"reason\": \"port_unavailable\""), std::string::npos);
  EXPECT_NE(saved.find("\"previous_target\": null,"), std::string::npos);
  EXPECT_TRUE(saved.ends_with("}\n"));
}

// Replay takes outage, deadline and trial count from the saved report, hence 30000 ms, 10000 ms
// and 1 trial. The report's target becomes previous_target, and the new origin is "hardware" even
// though the input says "simulation".
TEST(ReplayCommand, DemoReportRecordsItsTargetAsThePreviousBuild) {
  TempDir dir;
  const fs::path report = dir.write("demo.json", DEMO_REPORT);
  const fs::path save = dir / "again.json";
  const std::string tester = (dir / "no-tester").string();
  const std::string target = (dir / "no-target").string();
  const RunOutput out = run_tavrik({"replay", report.string(), "--tester", tester, "--target",
                                    target, "--arm", "--save", save.string()});
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.err, "1 trial(s) \u00b7 30000 ms outage \u00b7 10000 ms deadline \u00b7 tester " +
                         tester + " \u00b7 target " + target + "\nCannot open " + tester +
                         " (No such file or directory (os error 2))\n");
  EXPECT_EQ(out.out,
            "tavrik  /  hardware  /  unknown\n"
            "30000 ms outage \u00b7 10000 ms deadline\n"
            "Previous build: \"fixed\"\n"
            "\n"
            "Trial 01  Inconclusive  port_unavailable\n"
            "\n"
            "0 passed \u00b7 0 failed \u00b7 1 invalid \u00b7 0 unrun\n");
  const std::string saved = read_file(save);
  EXPECT_NE(saved.find("\"origin\": \"hardware\","), std::string::npos);
  EXPECT_NE(saved.find("\"previous_target\": \"fixed\","), std::string::npos);
  // The report being replayed is input only and must come out byte for byte the same.
  EXPECT_EQ(read_file(report), DEMO_REPORT);
}

// Replay is held to the same refusals as run, plus one for a report path that does not exist. All
// rows can share one save path because none of them may create it.
TEST(ReplayCommand, RefusalsOfTheFrontEnd) {
  TempDir dir;
  const fs::path report = dir.write("demo.json", DEMO_REPORT);
  const fs::path save = dir / "again.json";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"replay", report.string(), "--tester", "/dev/a", "--target", "/dev/b", "--save",
        save.string()},
       std::string("tavrik: ") + ARM_MESSAGE + "\n"},
      {{"replay", report.string(), "--tester", "/dev/a", "--target", "/dev/b", "--arm", "--repeat",
        "0", "--save", save.string()},
       std::string("tavrik: ") + RANGE_MESSAGE + "\n"},
      {{"replay", report.string(), "--tester", "/dev/a", "--target", "/dev/a", "--arm", "--save",
        save.string()},
       "tavrik: Select two different ports\n"},
      {{"replay", (dir / "missing.json").string(), "--tester", "/dev/a", "--target", "/dev/b",
        "--arm", "--save", save.string()},
       "tavrik: Expected a local file\n"},
  };
  for (const Case& c : cases) {
    // The expected message differs in every row, so it also serves as the label of a failing row.
    SCOPED_TRACE(c.err);
    const RunOutput out = run_tavrik(c.args);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, c.err);
    EXPECT_FALSE(fs::exists(save));
  }
}

// ---------------------------------------------------------------------------------------------
// Against the bench simulator.

// Two trials of 2000 ms outage and 3000 ms deadline.
using SimRun = SimulatorTest;

// Checks a whole passing run from both ends: what the host reports, and which lines the two
// simulated boards received from it.
TEST_F(SimRun, PassingRunSavesAndPrintsTheSameJson) {
  BenchSim sim("healthy", 0.001, 3000);
  const fs::path save = dir / "report.json";
  const RunOutput out = run(sim, {"--save", save.string(), "--json"});
  const SimLog sent = sim.stop();
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.err, header("2", sim));
  // The file and stdout must match byte for byte, so this compares text before anything is parsed.
  EXPECT_EQ(read_file(save), out.out);
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report["origin"], "hardware");
  EXPECT_EQ(report["target"], "target-c3");
  EXPECT_EQ(report["outcome"], "pass");
  EXPECT_EQ(report["passed"], 2);
  ASSERT_EQ(report["trials"].size(), 2u);
  for (const auto& trial : report["trials"]) {
    EXPECT_EQ(trial["reason"], "fresh_sample");
    EXPECT_EQ(trial["observed_outage_ms"], 2004);  // the requested outage + 4 when compressed
    EXPECT_EQ(trial["first_fresh_sample_ms"], 960);
  }
  // The tester gets one CUT per trial. The target gets one JOIN for the whole run and two markers
  // per trial: trial 1 sends 1 and 2864434397, trial 2 sends 2 and 2864434398.
  EXPECT_EQ(sent.tester, (std::vector<std::string>{"CUT 2000", "CUT 2000"}));
  EXPECT_EQ(sent.target,
            (std::vector<std::string>{"JOIN 3f9a0c11d2e4b587", "MARK 1", "MARK 2864434397",
                                      "MARK 2", "MARK 2864434398"}));
}

// Exit code 1 means the run was completed and the target failed. A timeout does not end the run,
// so both trials are carried out, in contrast to a restart of the target.
TEST_F(SimRun, StaleReadingsFailEveryTrial) {
  BenchSim sim("stale", 0.001, 3000);
  const RunOutput out = run(sim, {});
  sim.stop();
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.err, header("2", sim));
  // The same block is expected under both trials, so event times and duplicate detection start
  // afresh with each trial. The readings at 573, 1500 and 2400 ms all fall inside the 3000 ms
  // deadline, but none counts as fresh.
  const std::string block =
      "  +   426 ms  Wi-Fi connected\n"
      "  +   573 ms  Ignored queued or duplicate reading\n"
      "  +  1500 ms  Ignored queued or duplicate reading\n"
      "  +  2400 ms  Ignored queued or duplicate reading\n";
  EXPECT_EQ(out.out,
            "tavrik  /  hardware  /  target-c3\n"
            "2000 ms outage \u00b7 3000 ms deadline\n"
            "\n"
            "Trial 01  Fail  fresh_sample_timeout\n" +
                block +
                "\n"
                "Trial 02  Fail  fresh_sample_timeout\n" +
                block +
                "\n"
                "0 passed \u00b7 2 failed \u00b7 0 invalid \u00b7 0 unrun\n");
}

// A single trial is requested so that nothing is left unrun and the exit code is 1. With two
// trials, as in the next test, the same reason leads to exit code 2.
TEST_F(SimRun, ReadingFromAnotherBootIsARebootEvent) {
  BenchSim sim("reboot-foreign", 0.001, 3000);
  const RunOutput out = run(sim, {"--repeat", "1", "--json"});
  sim.stop();
  EXPECT_EQ(out.exit_code, 1);
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report["outcome"], "fail");
  EXPECT_EQ(report["trials"][0]["reason"], "target_reboot");
  // The whole object is compared, so the reboot event may carry no field besides its time and
  // kind.
  EXPECT_EQ(report["trials"][0]["events"][1], (nlohmann::json{{"at_ms", 600}, {"kind", "reboot"}}));
}

// A restart is final for the run: the first trial is recorded as failed, the second is counted as
// unrun and gets no entry in the trials list.
TEST_F(SimRun, RestartedTargetFailsTheTrialAndEndsTheRun) {
  BenchSim sim("reboot", 0.001, 3000);
  const RunOutput out = run(sim, {"--json"});
  const SimLog sent = sim.stop();
  EXPECT_EQ(out.exit_code, 2);  // the second trial never ran
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report["target"], "target-c3");
  EXPECT_EQ(report["failed"], 1);
  EXPECT_EQ(report["unrun"], 1);
  ASSERT_EQ(report["trials"].size(), 1u);
  EXPECT_EQ(report["trials"][0]["outcome"], "fail");
  EXPECT_EQ(report["trials"][0]["reason"], "target_reboot");
  EXPECT_EQ(report["trials"][0]["observed_outage_ms"], 2004);
  // What was sent up to the cut; RESTORE itself is checked against the prompt boards below.
  ASSERT_GE(sent.tester.size(), 1u);
  EXPECT_EQ(sent.tester[0], "CUT 2000");
}

// Two builds are involved: "target-a" from the saved report and "target-c3", which the simulated
// board announces. The first must end up as previous_target and the second as target.
TEST_F(SimRun, ReplayRunsTheSavedCaseAndNamesTheEarlierBuild) {
  const fs::path saved = dir.write("before.json", R"({
  "version": 1,
  "cli": "0.1.0-alpha.1",
  "origin": "hardware",
  "target": "target-a",
  "previous_target": null,
  "case": {
    "version": 1,
    "experiment": "wifi-recovery",
    "outage_ms": 2000,
    "deadline_ms": 3000,
    "trials": 1,
    "receiver": "local-mqtt",
    "freshness": "sample-token-v1"
  },
  "outcome": "fail",
  "passed": 0,
  "failed": 1,
  "invalid": 0,
  "unrun": 0,
  "trials": [
    {
      "trial": 1,
      "outcome": "fail",
      "reason": "fresh_sample_timeout",
      "observed_outage_ms": 2004,
      "ack_ms": 5,
      "first_fresh_sample_ms": null,
      "events": []
    }
  ]
}
)");
  // Taken before the run, to show at the end that replay did not rewrite its input.
  const std::string before = read_file(saved);
  BenchSim sim("healthy", 0.001, 3000);
  const fs::path save = dir / "after.json";
  const RunOutput out = run_tavrik({"replay", saved.string(), "--tester", sim.tester(), "--target",
                                    sim.target(), "--arm", "--save", save.string()});
  sim.stop();
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.err, header("1", sim));
  // Only the start of the output is pinned, up to the verdict of the first trial; the event lines
  // after it are left open.
  EXPECT_TRUE(
      out.out.starts_with("tavrik  /  hardware  /  target-c3\n"
                          "2000 ms outage \u00b7 3000 ms deadline\n"
                          "Previous build: \"target-a\"\n"
                          "\n"
                          "Trial 01  Pass  fresh_sample\n"))
      << out.out;
  const auto report = nlohmann::json::parse(read_file(save));
  EXPECT_EQ(report["previous_target"], "target-a");
  EXPECT_EQ(report["target"], "target-c3");
  EXPECT_EQ(report["outcome"], "pass");
  EXPECT_EQ(read_file(saved), before);
}

// The roles are checked on what the boards announce, before the host writes to either port. A CUT
// sent to the wrong board would be too late to take back, so both logs must be empty, JOIN
// included.
TEST_F(SimRun, WrongRolesAreRefusedBeforeAnythingIsSent) {
  for (const char* scenario : {"swapped", "bare-target", "wrong-names"}) {
    SCOPED_TRACE(scenario);
    BenchSim sim(scenario, 0.001, 3000);
    const RunOutput out = run(sim, {});
    const SimLog sent = sim.stop();
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.err, header("2", sim));
    EXPECT_EQ(out.out,
              "tavrik  /  hardware  /  unknown\n"
              "2000 ms outage \u00b7 3000 ms deadline\n"
              "\n"
              "Trial 01  Inconclusive  wrong_board_roles\n"
              "\n"
              "0 passed \u00b7 0 failed \u00b7 1 invalid \u00b7 1 unrun\n");
    EXPECT_TRUE(sent.tester.empty());
    EXPECT_TRUE(sent.target.empty());
  }
}

// Failing to get the tester port must end the run before the target hears anything. The note on
// stderr gives the cause, while the report keeps the general reason port_unavailable.
TEST_F(SimRun, PortHeldByAnotherProgram) {
  BenchSim sim("in-use", 0.001, 3000);
  const RunOutput out = run(sim, {"--json"});
  const SimLog sent = sim.stop();
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.err, header("2", sim) + "Cannot open " + sim.tester() +
                         " (port is in use by another program)\n");
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report["trials"][0]["reason"], "port_unavailable");
  EXPECT_TRUE(sent.target.empty());
}

// Two timers run out at nearly the same moment, so either reason is accepted. The time bounds show
// that the host really waits for the silent board, but gives up before 5 s.
TEST_F(SimRun, SilentTargetIsMissingFirmware) {
  BenchSim sim("silent-target", 0.001, 3000);
  const auto started = std::chrono::steady_clock::now();
  const RunOutput out = run(sim, {"--json"});
  const auto took = std::chrono::steady_clock::now() - started;
  sim.stop();
  const auto report = nlohmann::json::parse(out.out);
  const std::string reason = report["trials"][0]["reason"];
  // The target's heartbeat counts from its opening, the deadline from both being open.
  EXPECT_TRUE(reason == "missing_tavrik_firmware" || reason == "heartbeat_lost") << reason;
  EXPECT_GE(took, std::chrono::milliseconds{3990});
  EXPECT_LT(took, std::chrono::milliseconds{5000});
}

// ---------------------------------------------------------------------------------------------
// Prompt boards: a minimal firmware on two pseudo-terminals that answers every MARK at once, for
// timing the marker confirmation, measuring CPU use and interrupting a run. Its side of each
// port stays open all along, so nothing the host writes just before closing is lost.

class PromptBoards {
 public:
  // The thread starts last, once both terminals are open, because its loop uses them at once. When
  // the constructor returns, both paths can be handed to the host.
  PromptBoards(std::uint32_t deadline_ms) : m_deadline_ms(deadline_ms) {
    open_pty(m_tester, m_tester_path);
    open_pty(m_target, m_target_path);
    m_thread = std::thread([this] { loop(); });
  }
  PromptBoards(const PromptBoards&) = delete;
  PromptBoards& operator=(const PromptBoards&) = delete;
  // Destroying a std::thread that is still joinable ends the process, so a test that leaves early
  // through an ASSERT relies on this call.
  ~PromptBoards() { stop(); }

  const std::string& tester() const { return m_tester_path; }
  const std::string& target() const { return m_target_path; }

  // Returns a copy made under the lock, so a test can poll the log while the loop is still adding
  // to it.
  SimLog log() {
    std::lock_guard lock(m_mutex);
    return m_log;
  }
  // The join comes before the closes, so the loop cannot touch a descriptor that is already
  // closed. A second call, such as the destructor's after an explicit stop, finds no joinable
  // thread and just returns the log.
  SimLog stop() {
    if (m_thread.joinable()) {
      m_stop = true;
      m_thread.join();
      for (int fd : {m_tester.master, m_tester.slave, m_target.master, m_target.slave}) {
        close(fd);
      }
    }
    return log();
  }

 private:
  using Clock = std::chrono::steady_clock;
  // The boards talk through the master side, and the host opens the slave by its path. The text in
  // "in" is input that has not yet been ended by a line feed.
  struct Pty {
    int master = -1;
    int slave = -1;
    std::string in;
  };

  static void open_pty(Pty& pty, std::string& path) {
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path = ptsname(pty.master);
    pty.slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode turns off echo and line editing. With echo on, the boards' own lines would come
    // back on the master and be logged as if the host had sent them.
    termios tio{};
    tcgetattr(pty.slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(pty.slave, TCSANOW, &tio);
    // read_lines reads until nothing is left, which on a blocking descriptor would hang the loop
    // and hold up every timed reply.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  }

  void send(Pty& pty, const std::string& line) {
    const std::string bytes = line + "\r\n";
    [[maybe_unused]] const ssize_t n = write(pty.master, bytes.data(), bytes.size());
  }
  // Queues an action for the loop to run once its time has come. It is called from the loop's own
  // thread only, so the queue needs no lock.
  void at(Clock::duration after, std::function<void()> action) {
    m_events.emplace(Clock::now() + after, std::move(action));
  }
  std::uint32_t window_ms() const {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_window).count());
  }

  // Sends a reading on the tester port and queues itself again, so one JOIN starts a stream at 100
  // ms intervals. The time is 0 until the window opens, the sequence number starts at 101 and the
  // marker is the last one the target was given.
  void publish() {
    send(m_tester, "RX " + std::to_string(m_open ? window_ms() : 0) + " " + SIM_TARGET_BOOT_ID +
                       " " + std::to_string(++m_seq) + " " + std::to_string(m_marker));
    at(std::chrono::milliseconds{100}, [this] { publish(); });
  }

  // Logs a line from the host and plays the board's answer. The inner block lets go of the lock
  // before replying, as only the log is shared with the test's thread. A line with no branch here,
  // such as RESTORE, is logged and gets no answer.
  void heard(bool from_tester, const std::string& line) {
    {
      std::lock_guard lock(m_mutex);
      (from_tester ? m_log.tester : m_log.target).push_back(line);
    }
    if (!from_tester && line.starts_with("JOIN ")) {
      at(std::chrono::milliseconds{100}, [this] { publish(); });
    } else if (!from_tester && line.starts_with("MARK ")) {
      m_marker = static_cast<std::uint32_t>(std::stoul(line.substr(5)));
      send(m_target, "ACK " + line.substr(5));
      // The first outage marker sets the zero point for all later window times. m_open is not
      // reset, so a repeated MARK is acknowledged without restarting the window, and these boards
      // can play one recovery window in their lifetime.
      if (m_marker == SIM_FIRST_OUTAGE_MARKER && !m_open) {
        m_open = true;
        m_window = Clock::now();
        at(std::chrono::milliseconds{50},
           [this] { send(m_tester, "AP " + std::to_string(window_ms())); });
        for (std::uint32_t k = 1; k <= 10; ++k) {
          // With a 3000 ms deadline the clock lines go out at 300, 600 and so on up to 2700, and
          // the tenth at 3001 instead of 3000, so that the last one lies past the deadline.
          const std::uint32_t t = k == 10 ? m_deadline_ms + 1 : m_deadline_ms * k / 10;
          at(std::chrono::milliseconds{t},
             [this, t] { send(m_tester, "CLOCK " + std::to_string(t)); });
        }
      }
    } else if (from_tester && line.starts_with("CUT ")) {
      // DOWN is sent at once and UP after the requested time. UP repeats the requested figure
      // instead of a measured one, so CUT 2000 gives an observed outage of exactly 2000 ms.
      const auto outage = std::chrono::milliseconds{std::stoul(line.substr(4))};
      send(m_tester, "DOWN");
      at(outage, [this, outage] {
        send(m_tester, "UP " + std::to_string(outage.count()) + " " +
                           std::to_string(SIM_FIRST_OUTAGE_MARKER));
      });
    }
  }

  // Empties the port first, then hands over complete lines. A command split over two reads is kept
  // until its end arrives: "CUT 20" followed by "00\n" is heard once, as "CUT 2000".
  void read_lines(Pty& pty, bool from_tester) {
    char buf[512];
    ssize_t n;
    while ((n = read(pty.master, buf, sizeof buf)) > 0) {
      pty.in.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t lf;
    while ((lf = pty.in.find('\n')) != std::string::npos) {
      std::string line = pty.in.substr(0, lf);
      pty.in.erase(0, lf + 1);
      heard(from_tester, line);
    }
  }

  // One thread does all the board work: identity lines at the start and then about once a second,
  // actions that are due, then input. Since m_stop is read on each pass, stop() does not have to
  // wait for queued actions.
  void loop() {
    Clock::time_point next_identity = Clock::now();
    while (!m_stop) {
      const auto now = Clock::now();
      if (now >= next_identity) {
        send(m_tester, std::string("TV1 tester ") + SIM_TESTER_BOOT_ID);
        send(m_target, std::string("TV1 target-c3 ") + SIM_TARGET_BOOT_ID);
        next_identity = now + std::chrono::seconds{1};
      }
      while (!m_events.empty() && m_events.begin()->first <= Clock::now()) {
        // The action is moved out and its entry erased before it runs, because it may queue new
        // entries itself, as publish does.
        auto action = std::move(m_events.begin()->second);
        m_events.erase(m_events.begin());
        action();
      }
      pollfd fds[2] = {{m_tester.master, POLLIN, 0}, {m_target.master, POLLIN, 0}};
      // The 1 ms limit wakes the loop for queued actions even when the host is silent, and keeps
      // it from spinning.
      poll(fds, 2, 1);
      read_lines(m_tester, true);
      read_lines(m_target, false);
    }
  }

  std::uint32_t m_deadline_ms;
  Pty m_tester;
  Pty m_target;
  std::string m_tester_path;
  std::string m_target_path;
  // Ordered by due time, so the loop only has to look at the front. A multimap is used because two
  // actions may fall on the same instant.
  std::multimap<Clock::time_point, std::function<void()>> m_events;
  std::uint32_t m_seq = 100;
  std::uint32_t m_marker = 0;
  bool m_open = false;
  Clock::time_point m_window;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  SimLog m_log;
  // Declared last so that every member the loop uses is constructed before the thread can start.
  std::thread m_thread;
};

// Turns a CPU time into seconds: 1 s and 500000 us give 1.5.
double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Because the boards answer at once, the measured times are the host's own: the acknowledgement
// may take at most 2 ms, and CPU use must stay below 2% of the wall time, about 0.1 s in a run of
// 5 s.
TEST(PromptBoardsRun, InstantConfirmationAndIdlePolling) {
  TempDir dir;
  PromptBoards boards(3000);
  const std::string case_path = write_case(dir, 2000, 3000, 1).string();
  const RunOutput done = run_tavrik({"run", case_path, "--tester", boards.tester(), "--target",
                                     boards.target(), "--arm", "--json"});
  const SimLog sent = boards.stop();
  ASSERT_EQ(done.exit_code, 0) << done.err;
  const auto report = nlohmann::json::parse(done.out);
  const auto& trial = report["trials"][0];
  EXPECT_EQ(trial["reason"], "fresh_sample");
  EXPECT_EQ(trial["observed_outage_ms"], 2000);
  const std::uint32_t ack_ms = trial["ack_ms"];
  EXPECT_LE(ack_ms, 2u);
  // The recovery window alone lasts 3 s; the host sleeps in its reads all along.
  const double wall = std::chrono::duration<double>(done.wall).count();
  const double cpu = seconds(done.usage.ru_utime) + seconds(done.usage.ru_stime);
  // The 2 s outage and the 3 s window add up to 5 s. A shorter run would mean the host stopped
  // before the window was over, even though a fresh reading had already come in.
  EXPECT_GT(wall, 5.0);
  EXPECT_LT(cpu / wall, 0.02);
  std::printf("ack_ms %u; cpu %.3f s over %.3f s wall (%.2f%%)\n", ack_ms, cpu, wall,
              100.0 * cpu / wall);
  // A trial that runs to its end sends no RESTORE; compare the interrupted run below.
  EXPECT_EQ(sent.tester, (std::vector<std::string>{"CUT 2000"}));
}

// An interrupt in mid-outage must still bring the network back, write the report and exit with
// code 2. The trial under way counts as invalid and the two others as unrun.
TEST(PromptBoardsRun, CtrlCEndsTheTrialSavesTheReportAndRestores) {
  TempDir dir;
  PromptBoards boards(3000);
  const std::string case_path = write_case(dir, 2000, 3000, 1).string();
  const fs::path save = dir / "report.json";
  const auto started = std::chrono::steady_clock::now();
  ChildProcess child(tavrik_binary(),
                     {"run", case_path, "--tester", boards.tester(), "--target", boards.target(),
                      "--arm", "--repeat", "3", "--save", save.string()});
  // Interrupt during the outage.
  const auto limit = started + std::chrono::seconds{10};
  // The CUT in the log shows that the outage has begun. The 10 s limit keeps a host that does not
  // get that far from hanging the test.
  while (boards.log().tester.empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  }
  ASSERT_EQ(boards.log().tester, (std::vector<std::string>{"CUT 2000"}));
  // 300 ms into an outage of 2000 ms leaves ample time for the signal to arrive before the boards
  // send UP.
  std::this_thread::sleep_for(std::chrono::milliseconds{300});
  child.interrupt();
  const RunOutput done = child.wait();
  // The host has closed both ports; give the boards a moment to take the last line.
  std::this_thread::sleep_for(std::chrono::milliseconds{50});
  const SimLog sent = boards.stop();
  EXPECT_EQ(done.exit_code, 2);
  EXPECT_LT(done.wall, std::chrono::milliseconds{1500});  // it did not wait for the outage
  // Not a terminal: the header alone, no status line and no note of where the report went.
  EXPECT_EQ(done.err, "3 trial(s) · 2000 ms outage · 3000 ms deadline · tester " + boards.tester() +
                          " · target " + boards.target() + "\n");
  EXPECT_EQ(done.out,
            "tavrik  /  hardware  /  target-c3\n"
            "2000 ms outage \u00b7 3000 ms deadline\n"
            "\n"
            "Trial 01  Inconclusive  cancelled\n"
            "\n"
            "0 passed \u00b7 0 failed \u00b7 1 invalid \u00b7 2 unrun\n");
  const auto report = nlohmann::json::parse(read_file(save));
  EXPECT_EQ(report["trials"][0]["reason"], "cancelled");
  EXPECT_EQ(report["unrun"], 2);
  // The case file asks for 1 trial, so the 3 shows that the saved case carries the --repeat value.
  EXPECT_EQ(report["case"]["trials"], 3);
  // RESTORE after CUT shows that the tester was told to end the outage early. The target has MARK
  // 1 alone, since the outage marker is not sent until the outage is over.
  EXPECT_EQ(sent.tester, (std::vector<std::string>{"CUT 2000", "RESTORE"}));
  EXPECT_EQ(sent.target, (std::vector<std::string>{"JOIN 3f9a0c11d2e4b587", "MARK 1"}));
}

}  // namespace
}  // namespace tavrik::testing
