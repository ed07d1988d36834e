// `tavrik check` through the built binary: the front-end without a board, and whole checks
// against the bench simulator over a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "report/check_report.hpp"
#include "support/process.hpp"
#include "support/regex.hpp"
#include "support/sim.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

TEST(CheckCommand, WithoutArmNothingIsOpenedOrCreated) {
  TempDir dir;
  const std::string save = (dir / "check.json").string();
  // The port does not exist, yet the message is about --arm and not about the port, which shows
  // that the arm check comes first.
  const RunOutput r = run_tavrik({"check", "--tester", "/dev/ttyNOPE", "--save", save});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavrik: Review the tester port and outage, then pass --arm to check this AP\n");
  EXPECT_FALSE(fs::exists(save));
}

TEST(CheckCommand, ExistingSaveFileIsRefusedBeforeThePortIsTouched) {
  TempDir dir;
  // The old content is compared afterwards, so a file that was truncated or rewritten would be
  // noticed as well as one that was deleted.
  const fs::path save = dir.write("check.json", "keep me\n");
  const RunOutput r =
      run_tavrik({"check", "--tester", "/dev/ttyNOPE", "--arm", "--save", save.string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  // The port does not exist either, so a "Cannot open" line would appear here if the port were
  // tried before the report file was created.
  EXPECT_EQ(r.err, "tavrik: Cannot create report: File exists (os error 17)\n");
  EXPECT_EQ(read_file(save), "keep me\n");
}

TEST(CheckCommand, PortThatCannotBeOpenedIsSavedAsAnInconclusiveCheck) {
  TempDir dir;
  const std::string port = (dir / "no-such-port").string();
  const std::string save = (dir / "check.json").string();
  const RunOutput r = run_tavrik({"--json", "check", "--tester", port, "--arm", "--outage-ms",
                                  "1500", "--repeat", "4", "--save", save});
  // The text is spelled out in full because key order, indentation and the final newline are part
  // of the format. The chip and baseline stay null and cycles stays empty, since nothing was
  // learned from the tester, while requested keeps the 4 from the command line.
  const std::string report =
      "{\n"
      "  \"version\": 1,\n"
      "  \"cli\": \"0.1.0-alpha.1\",\n"
      "  \"origin\": \"fixture\",\n"
      "  \"chip\": null,\n"
      "  \"target_tested\": false,\n"
      "  \"outage_ms\": 1500,\n"
      "  \"requested\": 4,\n"
      "  \"baseline_echo_ms\": null,\n"
      "  \"cycles\": [],\n"
      "  \"outcome\": \"inconclusive\",\n"
      "  \"reason\": \"port_unavailable\"\n"
      "}\n";
  EXPECT_EQ(r.exit_code, 2);
  // Standard output and the saved file must hold the same bytes. The header and the open failure
  // go to standard error, so the JSON can be piped.
  EXPECT_EQ(r.out, report);
  EXPECT_EQ(read_file(save), report);
  EXPECT_EQ(r.err, "4 tester cycle(s) · 1500 ms offline · port " + port + "\nCannot open " + port +
                       " (No such file or directory (os error 2))\n");
}

TEST(CheckCommand, TextModePrintsTheSummaryLines) {
  TempDir dir;
  const std::string port = (dir / "no-such-port").string();
  // No outage or repeat is given, so the header below also pins the defaults of 2000 ms and one
  // cycle.
  const RunOutput r = run_tavrik({"check", "--tester", port, "--arm"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "One-board AP + MQTT loopback · unidentified\n"
            "Inconclusive · port_unavailable · target recovery untested\n");
  EXPECT_EQ(r.err, "1 tester cycle(s) · 2000 ms offline · port " + port + "\nCannot open " + port +
                       " (No such file or directory (os error 2))\n");
}

// The check report as the binary printed it, re-rendered from its own values: the layout must be
// exactly the writer's.
model::CheckReport parse_check(const std::string& text) {
  const auto doc = nlohmann::json::parse(text);
  // Only values present in the document are set on the new report. Fields the reader does not
  // copy, such as origin, come from new_check_report and must match the printed text in the
  // comparison below.
  model::CheckReport r = model::new_check_report(doc.at("outage_ms").get<std::uint32_t>(),
                                                 doc.at("requested").get<std::uint16_t>());
  if (!doc.at("chip").is_null()) {
    r.chip = doc.at("chip").get<std::string>();
  }
  if (!doc.at("baseline_echo_ms").is_null()) {
    r.baseline_echo_ms = doc.at("baseline_echo_ms").get<std::uint32_t>();
  }
  for (const auto& c : doc.at("cycles")) {
    r.cycles.push_back({c.at("observed_outage_ms").get<std::uint32_t>(),
                        c.at("host_elapsed_ms").get<std::uint32_t>(),
                        c.at("echo_ms").get<std::uint32_t>()});
  }
  // Any outcome other than pass is read as inconclusive. An unexpected third word does not slip
  // through, because rendering the report again would then differ from the input.
  r.outcome = doc.at("outcome") == "pass" ? model::Outcome::Pass : model::Outcome::Inconclusive;
  r.reason = doc.at("reason").get<std::string>();
  // The writer's text has no final newline, and the binary adds one. This expectation runs inside
  // the helper, so each test that parses a report checks its layout too.
  EXPECT_EQ(report::write_check_report_text(r) + "\n", text);
  return r;
}

// What the tester received: "PROBE <n>", then per cut "CUT <ms>" and, while probes remain,
// "PROBE <n+m>"; "RESTORE" last when a failure followed a cut.
void expect_sent(const std::vector<std::string>& sent, std::uint32_t probes, std::uint32_t cuts,
                 std::uint32_t outage_ms, bool restore) {
  // A failed ASSERT leaves only this helper, not the calling test, and here it keeps sent[0] from
  // being read on an empty log.
  ASSERT_GE(sent.size(), 1u);
  ASSERT_TRUE(sent[0].starts_with("PROBE ")) << sent[0];
  // The first probe number differs between runs, so it is read from the log, after the 6
  // characters of "PROBE ", and later numbers are checked relative to it.
  const auto base = static_cast<std::uint32_t>(std::stoul(sent[0].substr(6)));
  EXPECT_GE(base, 1u);
  // With a base of at most 1000000000, adding the few cycle numbers below cannot overflow 32 bits.
  EXPECT_LE(base, 1000000000u);
  std::vector<std::string> want = {sent[0]};
  // With 4 probes and 3 cuts this gives PROBE n, CUT, PROBE n+1, CUT, PROBE n+2, CUT, PROBE n+3.
  // With 1 probe and 1 cut the last probe is left out, which is how a failure during the outage
  // looks.
  for (std::uint32_t m = 1; m <= cuts; ++m) {
    want.push_back("CUT " + std::to_string(outage_ms));
    if (m < probes) {
      want.push_back("PROBE " + std::to_string(base + m));
    }
  }
  if (restore) {
    want.push_back("RESTORE");
  }
  EXPECT_EQ(sent, want);
}

TEST(CheckOnSimulator, HealthyTesterPassesEveryCycleAtRealTiming) {
  BenchSim sim("healthy");
  TempDir dir;
  const std::string save = (dir / "check.json").string();
  const RunOutput r = run_tavrik({"--json", "check", "--tester", sim.tester(), "--arm",
                                  "--outage-ms", "1000", "--repeat", "3", "--save", save});
  // The log is taken after the binary has exited, so it holds the whole conversation.
  const SimLog sent = sim.stop();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "3 tester cycle(s) · 1000 ms offline · port " + sim.tester() + "\n");
  EXPECT_EQ(read_file(save), r.out);
  const model::CheckReport report = parse_check(r.out);
  EXPECT_EQ(report.chip, "ESP32C3");
  EXPECT_EQ(report.outcome, model::Outcome::Pass);
  EXPECT_EQ(report.reason, "ap_and_mqtt_loopback");
  ASSERT_EQ(report.cycles.size(), 3u);
  // The simulator answers a probe 15 ms after it arrives.
  ASSERT_TRUE(report.baseline_echo_ms.has_value());
  EXPECT_GE(*report.baseline_echo_ms, 15u);
  EXPECT_LE(*report.baseline_echo_ms, 200u);
  for (const model::CheckCycle& c : report.cycles) {
    EXPECT_GE(c.observed_outage_ms, 1000u);
    // The outage the tester reports must fit inside the time the host measured around it, with 1
    // ms of tolerance.
    EXPECT_LE(c.observed_outage_ms, c.host_elapsed_ms + 1);
    // The upper bounds leave room for scheduling delays: 200 ms over the 1000 ms outage here, and
    // 200 ms in all for an echo.
    EXPECT_LE(c.host_elapsed_ms, 1200u);
    EXPECT_GE(c.echo_ms, 15u);
    EXPECT_LE(c.echo_ms, 200u);
    std::cout << "measured: observed " << c.observed_outage_ms << " ms, host " << c.host_elapsed_ms
              << " ms, echo " << c.echo_ms << " ms (baseline " << *report.baseline_echo_ms
              << " ms)\n";
  }
  // One probe sets the baseline and one follows each of the 3 cuts, which makes 4. A passing check
  // sends no RESTORE.
  expect_sent(sent.tester, 4, 3, 1000, false);
  // A check involves one board only, so the simulated target must have received nothing.
  EXPECT_TRUE(sent.target.empty());
}

TEST(CheckOnSimulator, TextModeShowsOneLinePerCycle) {
  BenchSim sim("healthy");
  const RunOutput r = run_tavrik(
      {"check", "--tester", sim.tester(), "--arm", "--outage-ms", "1000", "--repeat", "2"});
  EXPECT_EQ(r.exit_code, 0);
  // The timings vary, so the offline time is matched as 1000 to 1099 ms and the echo as any
  // number. regex_match has to cover the whole output, so an extra line fails.
  const std::regex lines(
      "One-board AP \\+ MQTT loopback · ESP32C3\n"
      "Cycle 01 · AP offline 10[0-9][0-9] ms · MQTT echo [0-9]+ ms\n"
      "Cycle 02 · AP offline 10[0-9][0-9] ms · MQTT echo [0-9]+ ms\n"
      "Pass · ap_and_mqtt_loopback · target recovery untested\n");
  EXPECT_TRUE(std::regex_match(r.out, lines)) << r.out;
}

TEST(CheckOnSimulator, FailedFirstProbeLeavesTheTesterUnidentified) {
  BenchSim sim("probe-rx-failed");
  const RunOutput r = run_tavrik({"check", "--tester", sim.tester(), "--arm", "--repeat", "3"});
  const SimLog sent = sim.stop();
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "One-board AP + MQTT loopback · unidentified\n"
            "Inconclusive · mqtt_receipt_failed · target recovery untested\n");
  // Three cycles were requested, but a failed first probe ends the check before any cut. With no
  // cut there is nothing to restore.
  expect_sent(sent.tester, 1, 0, 2000, false);
}

TEST(CheckOnSimulator, FailureAfterAnOutageKeepsTheChipAndRestores) {
  BenchSim sim("busy-after-outage");
  const RunOutput r = run_tavrik(
      {"check", "--tester", sim.tester(), "--arm", "--outage-ms", "1000", "--repeat", "3"});
  const SimLog sent = sim.stop();
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "One-board AP + MQTT loopback · ESP32C3\n"
            "Inconclusive · tester_busy · target recovery untested\n");
  // The first cut completed and the probe after it was refused as busy, hence 2 probes and 1 cut.
  // The chip is known from the first probe, and the unfinished cycle gets no line in the text.
  expect_sent(sent.tester, 2, 1, 1000, true);
}

// One simulator scenario, the reason the check must end with, and the exact traffic the host may
// send on the way there.
struct SimCase {
  const char* scenario;
  const char* reason;
  std::uint32_t probes;  // PROBE lines the host sends, the first probe included
  std::uint32_t cuts;
  // True when the check fails after a cut, where RESTORE must be the last line sent.
  bool restore;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of SimCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const SimCase& c, std::ostream* os) { *os << c.scenario << " -> " << c.reason; }

class CheckScenario : public ::testing::TestWithParam<SimCase> {};

TEST_P(CheckScenario, EndsWithItsReason) {
  const SimCase& c = GetParam();
  BenchSim sim(c.scenario);
  TempDir dir;
  const std::string save = (dir / "check.json").string();
  const RunOutput r = run_tavrik({"--json", "check", "--tester", sim.tester(), "--arm",
                                  "--outage-ms", "1000", "--save", save});
  const SimLog sent = sim.stop();
  // The table has no outcome column: this one reason stands for a pass, and exit code, outcome and
  // cycle count all follow from it.
  const bool passed = std::string(c.reason) == "ap_and_mqtt_loopback";
  EXPECT_EQ(r.exit_code, passed ? 0 : 2);
  EXPECT_EQ(read_file(save), r.out);
  const model::CheckReport report = parse_check(r.out);
  EXPECT_EQ(report.reason, c.reason);
  EXPECT_EQ(report.outcome, passed ? model::Outcome::Pass : model::Outcome::Inconclusive);
  // Repeat is left at its default of one cycle. A cycle that fails is not recorded, even if its
  // outage had already ended.
  EXPECT_EQ(report.cycles.size(), passed ? 1u : 0u);
  // expect_sent requires at least one line, so a tester that was turned down before the first
  // probe needs its own check.
  if (c.probes == 0) {
    EXPECT_TRUE(sent.tester.empty());
  } else {
    expect_sent(sent.tester, c.probes, c.cuts, 1000, c.restore);
  }
}

// The rows that pass come first: they disturb the exchange without making the check fail. Then
// come failures after a cut, each with restore set, and failures before any cut, without it.
// changed-chip needs 2 probes because only a second answer can differ from the first. The last two
// rows end before a probe is sent.
const SimCase SIM_CASES[] = {
    {"busy-while-down", "ap_and_mqtt_loopback", 2, 1, false},
    {"echo-other-id", "ap_and_mqtt_loopback", 2, 1, false},
    {"garbage", "ap_and_mqtt_loopback", 2, 1, false},
    {"marker-2147483648", "ap_and_mqtt_loopback", 2, 1, false},
    {"marker-2147483647", "invalid_transition", 1, 1, true},
    {"down-twice", "invalid_transition", 1, 1, true},
    {"up-before-down", "invalid_transition", 1, 1, true},
    {"up-without-down", "invalid_transition", 1, 1, true},
    {"up-short-fields", "invalid_transition", 1, 1, true},
    {"never-up", "tester_timeout", 1, 1, true},
    {"up-bad-number", "invalid_event", 1, 1, true},
    {"clock-while-offline", "clock_while_offline", 1, 1, true},
    {"early-up", "outage_timing", 1, 1, true},
    {"late-up", "outage_timing", 1, 1, true},
    {"overstated-up", "outage_timing", 1, 1, true},
    {"fault", "instrument_fault", 1, 1, true},
    {"oversized", "serial_frame_too_long", 1, 1, true},
    {"changed-chip", "tester_changed", 2, 1, true},
    {"busy", "tester_busy", 1, 0, false},
    {"probe-ack-failed", "mqtt_ack_failed", 1, 0, false},
    {"probe-connect-failed", "mqtt_connect_failed", 1, 0, false},
    {"probe-never", "mqtt_probe_timeout", 1, 0, false},
    {"echo-no-chip", "mqtt_probe_timeout", 1, 0, false},
    {"echo-long-chip", "invalid_chip", 1, 0, false},
    {"echo-bad-chip", "invalid_chip", 1, 0, false},
    {"wrong-names", "wrong_board_roles", 0, 0, false},
    {"silent-tester", "heartbeat_lost", 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, CheckScenario, ::testing::ValuesIn(SIM_CASES),
                         [](const ::testing::TestParamInfo<SimCase>& p) {
                           // Test names may hold only letters, digits and underscores, so never-up
                           // becomes never_up. Names must also be unique, so two rows may not
                           // share a scenario.
                           std::string name = p.param.scenario;
                           for (char& ch : name) {
                             if (ch == '-') {
                               ch = '_';
                             }
                           }
                           return name;
                         });

TEST(CheckOnSimulator, PortHeldByAnotherProgramIsUnavailable) {
  BenchSim sim("in-use");
  const RunOutput r = run_tavrik({"check", "--tester", sim.tester(), "--arm"});
  const SimLog sent = sim.stop();
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "One-board AP + MQTT loopback · unidentified\n"
            "Inconclusive · port_unavailable · target recovery untested\n");
  const std::string header = "1 tester cycle(s) · 2000 ms offline · port " + sim.tester() + "\n";
  // Only the start of the message is compared; the cause in parentheses is left open.
  EXPECT_TRUE(r.err.starts_with(header + "Cannot open " + sim.tester() + " (")) << r.err;
  EXPECT_TRUE(sent.tester.empty());
}

// The built binary with SIGINT after `delay`, as Ctrl-C would.
RunOutput run_tavrik_interrupted(const std::vector<std::string>& args,
                                 std::chrono::milliseconds delay) {
  RunOptions options;
  options.interrupt_after = delay;
  return run_tavrik(args, options);
}

TEST(CheckOnSimulator, CtrlCDuringACycleRestoresAndStillSavesTheReport) {
  // The simulator runs in real time here, so the interrupt at 1500 ms falls inside the 5000 ms
  // outage.
  BenchSim sim("healthy");
  TempDir dir;
  const std::string save = (dir / "check.json").string();
  const RunOutput r =
      run_tavrik_interrupted({"--json", "check", "--tester", sim.tester(), "--arm", "--outage-ms",
                              "5000", "--repeat", "2", "--save", save},
                             std::chrono::milliseconds{1500});
  const SimLog sent = sim.stop();
  // Zero means the process ended by itself and was not killed by SIGINT, which it must catch to
  // restore the tester and write the report.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(read_file(save), r.out);
  const model::CheckReport report = parse_check(r.out);
  EXPECT_EQ(report.reason, "cancelled");
  EXPECT_EQ(report.chip, "ESP32C3");
  EXPECT_TRUE(report.cycles.empty());
  // The tester gets its RESTORE although the host was interrupted, and the second requested cycle
  // is never started.
  expect_sent(sent.tester, 1, 1, 5000, true);
}

}  // namespace
}  // namespace tavrik::testing
