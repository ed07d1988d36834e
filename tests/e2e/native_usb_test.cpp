// Boards with native USB drop off the bus when they restart and come back a moment later as a
// new device node under the same stable name. The simulator plays that with a new
// pseudo-terminal behind the same link; tavrik is given the links, as a user gives it the
// /dev/serial/by-id names.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/sim.hpp"
#include "support/transcript_lines.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One trial of 2000 ms outage on boards reached through links, the simulator at half speed so
// that a restarted board is back well inside the recovery window.
class NativeUsb : public SimulatorTest {
 protected:
  explicit NativeUsb(std::uint32_t deadline_ms = 3000)
      : SimulatorTest(CaseNumbers{2000, deadline_ms, 1}), m_deadline_ms(deadline_ms) {}

  // The simulator playing `scenario` behind the links, a restarting board away for `away`.
  BenchSim sim(const std::string& scenario, std::chrono::milliseconds away,
               double time_scale = 0.5) const {
    return BenchSim({.scenario = scenario,
                     .time_scale = time_scale,
                     .deadline_ms = m_deadline_ms,
                     .extra_args = {"--tester-link", tester, "--target-link", target,
                                    "--reenumerate-ms", std::to_string(away.count())}});
  }

  const std::string tester = (dir / "tester").string();
  const std::string target = (dir / "target").string();

 private:
  std::uint32_t m_deadline_ms;
};

// The one trial of the run's JSON report.
nlohmann::json trial_of(const RunOutput& out) {
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report.at("trials").size(), 1u);
  return report.at("trials").at(0);
}

const nlohmann::json EVENTS_BEFORE_THE_RESTART = nlohmann::json::parse(
    R"([{"at_ms": 426, "kind": "associated"}, {"at_ms": 573, "kind": "stale"}])");

// A native-USB target that restarts during recovery is a failed trial, as a restart announced
// over a port that stays is; before, the port closing made it a bench fault (Inconclusive).
TEST_F(NativeUsb, TargetRestartDuringRecoveryFailsTheTrial) {
  BenchSim board = sim("usb-restart", 300ms);
  const RunOutput out = run(tester, target, {"--json"});
  const SimLog sent = board.stop();
  EXPECT_EQ(out.exit_code, 1) << out.err;
  EXPECT_EQ(out.err, header("1", tester, target));
  const nlohmann::json trial = trial_of(out);
  EXPECT_EQ(trial.at("outcome"), "fail");
  EXPECT_EQ(trial.at("reason"), "target_reboot");
  EXPECT_EQ(trial.at("observed_outage_ms"), 2004);
  EXPECT_EQ(trial.at("events"), EVENTS_BEFORE_THE_RESTART);
  EXPECT_EQ(sent.tester, (std::vector<std::string>{"CUT 2000", "RESTORE"}));
  // The board found again said who it is now, and was sent nothing.
  ASSERT_FALSE(sent.from_target.empty());
  EXPECT_EQ(sent.from_target.back(), "TV1 target-c3 8899aabbccdd0001");
  EXPECT_EQ(sent.target,
            (std::vector<std::string>{"JOIN 3f9a0c11d2e4b587", "MARK 1", "MARK 2864434397"}));
}

// Found again but not restarted, or found again only after the tester's clock passed the
// deadline: the bench cannot vouch for what the target did while it was away.
TEST_F(NativeUsb, BoardBackUnchangedOrTooLateIsABenchFault) {
  const struct {
    const char* scenario;
    double time_scale;
  } rows[] = {{"usb-glitch", 0.5}, {"usb-restart", 0.001}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scenario);
    BenchSim board = sim(row.scenario, 300ms, row.time_scale);
    const RunOutput out = run(tester, target, {"--json"});
    const SimLog sent = board.stop();
    EXPECT_EQ(out.exit_code, 2) << out.err;
    const nlohmann::json trial = trial_of(out);
    EXPECT_EQ(trial.at("outcome"), "inconclusive");
    EXPECT_EQ(trial.at("reason"), "serial_disconnected");
    EXPECT_EQ(sent.tester, (std::vector<std::string>{"CUT 2000", "RESTORE"}));
  }
}

// A tester with native USB that restarts during the cut is a tester restart, in a run and in a
// check (which runs in real time: it compares the outage with the host's clock).
TEST_F(NativeUsb, TesterRestartDuringTheCutIsATesterReboot) {
  {
    BenchSim board = sim("usb-restart-tester", 300ms);
    const RunOutput out = run(tester, target, {"--json"});
    board.stop();
    EXPECT_EQ(out.exit_code, 2) << out.err;
    EXPECT_EQ(trial_of(out).at("reason"), "tester_reboot");
  }
  BenchSim board = sim("usb-restart-tester", 300ms, 1.0);
  const RunOutput out = run_tavrik({"check", "--tester", tester, "--outage-ms", "1000", "--arm"});
  const SimLog sent = board.stop();
  EXPECT_EQ(out.exit_code, 2) << out.err;
  EXPECT_EQ(out.out,
            "One-board AP + MQTT loopback \u00b7 ESP32C3\n"
            "Inconclusive \u00b7 tester_reboot \u00b7 target recovery untested\n");
  ASSERT_FALSE(sent.from_tester.empty());
  EXPECT_EQ(sent.from_tester.back(), "TV1 tester 3f9a0c11d2e40001");
}

// Ten seconds of recovery window at half speed: long enough to outlast the grace time.
class NativeUsbLongWindow : public NativeUsb {
 protected:
  NativeUsbLongWindow() : NativeUsb(10000) {}
};

// A board that does not come back within the grace time is a bench fault, as an unplugged board
// always was; the transcript says when the port went away and when tavrik stopped looking.
TEST_F(NativeUsbLongWindow, BoardNotBackWithinTheGraceTimeIsDisconnected) {
  BenchSim board = sim("usb-restart", 4000ms);
  const fs::path log = dir / "t.log";
  const RunOutput out = run(tester, target, {"--json", "--log", log.string()});
  board.stop();
  EXPECT_EQ(out.exit_code, 2) << out.err;
  const nlohmann::json trial = trial_of(out);
  EXPECT_EQ(trial.at("reason"), "serial_disconnected");
  EXPECT_EQ(trial.at("events"), nlohmann::json::parse(R"([{"at_ms": 1420, "kind": "associated"},
                                                          {"at_ms": 1910, "kind": "stale"}])"));

  const std::vector<TranscriptLine> lines = parse_transcript(read_file(log));
  EXPECT_EQ(texts(lines, "target", "="),
            (std::vector<std::string>{"port closed; looking for the same board for 3.0 s",
                                      "not back in time"}));
  EXPECT_TRUE(texts(lines, "tester", "=").empty());
  std::vector<double> noted;
  for (const TranscriptLine& l : lines) {
    if (l.direction == "=") {
      noted.push_back(l.at);
    }
  }
  ASSERT_EQ(noted.size(), 2u);
  EXPECT_GE(noted[1] - noted[0], 2.9);
  EXPECT_LE(noted[1] - noted[0], 3.2);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "RESTORE");
}

// Ctrl-C while tavrik looks for the board ends the trial at once as cancelled, report saved.
TEST_F(NativeUsbLongWindow, CtrlCWhileLookingForTheBoardCancels) {
  BenchSim board = sim("usb-restart", 4000ms);
  const fs::path save = dir / "r.json";
  const fs::path log = dir / "t.log";
  RunOptions options;
  // The target goes away about 3 s in (baseline, 1 s of cut, 1.25 s of window) and is looked
  // for until about 6 s.
  options.interrupt_after = 4500ms;
  const RunOutput out =
      run(tester, target, {"--save", save.string(), "--log", log.string()}, options);
  const SimLog sent = board.stop();
  EXPECT_EQ(out.exit_code, 2) << out.err;
  const auto report = nlohmann::json::parse(read_file(save));
  EXPECT_EQ(report.at("trials").at(0).at("reason"), "cancelled");
  EXPECT_EQ(sent.tester, (std::vector<std::string>{"CUT 2000", "RESTORE"}));
  const std::vector<TranscriptLine> lines = parse_transcript(read_file(log));
  // Cut short while looking: never given up on, never found.
  EXPECT_EQ(texts(lines, "target", "="),
            std::vector<std::string>{"port closed; looking for the same board for 3.0 s"});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "RESTORE");
}

}  // namespace
}  // namespace tavrik::testing
