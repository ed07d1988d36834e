// Boards on another machine: `run` and `check` through Debian's ser2net in front of the bench
// simulator, on 127.0.0.1, with the same expectations as for the simulator's local ports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/link.hpp"
#include "bench/rfc2217_port_posix.hpp"
#include "support/case_yaml.hpp"
#include "support/process.hpp"
#include "support/ser2net.hpp"
#include "support/sim.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Two trials of 2000 ms outage and 3000 ms deadline, on boards behind ser2net.
class RemoteBoards : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (ser2net_binary().empty()) {
      GTEST_SKIP() << "ser2net is not installed (scripts/bootstrap installs it)";
    }
  }
};

// The garbage scenario's boards also send 0xFF bytes, which travel doubled through ser2net.
TEST_F(RemoteBoards, RunWritesTheReportTheLocalRunWrites) {
  BenchSim local_sim("garbage", 0.001, 3000);
  const RunOutput local = run(local_sim.tester(), local_sim.target(),
                              {"--json", "--repeat", "3", "--save", (dir / "local.json").string()});
  const SimLog local_sent = local_sim.stop();

  BenchSim sim("garbage", 0.001, 3000);
  Ser2net net({sim.tester(), sim.target()});
  const RunOutput remote =
      run(net.url(0), net.url(1),
          {"--json", "--repeat", "3", "--save", (dir / "remote.json").string()});
  const SimLog remote_sent = sim.stop();

  ASSERT_EQ(local.exit_code, 0) << local.err;
  EXPECT_EQ(remote.exit_code, 0);
  EXPECT_EQ(remote.err, header("3", net.url(0), net.url(1)));
  EXPECT_EQ(read_file(dir / "remote.json"), remote.out);
  // Measured confirmation delays differ by run; everything else is the same evidence.
  auto local_report = nlohmann::json::parse(local.out);
  auto remote_report = nlohmann::json::parse(remote.out);
  std::vector<std::uint32_t> local_acks;
  std::vector<std::uint32_t> remote_acks;
  for (auto [report, acks] :
       {std::pair{&local_report, &local_acks}, std::pair{&remote_report, &remote_acks}}) {
    for (auto& trial : (*report)["trials"]) {
      ASSERT_TRUE(trial["ack_ms"].is_number()) << trial.dump();
      acks->push_back(trial["ack_ms"].get<std::uint32_t>());
      trial["ack_ms"] = nullptr;
    }
    std::sort(acks->begin(), acks->end());
  }
  EXPECT_EQ(remote_report, local_report);
  // The simulator confirms a marker 5 ms after it arrives; ser2net without its character delay
  // adds no more than 2 ms to that (the median of three trials).
  ASSERT_EQ(remote_acks.size(), 3u);
  ASSERT_EQ(local_acks.size(), 3u);
  std::printf("median ack_ms: local %u, through ser2net %u\n", local_acks[1], remote_acks[1]);
  EXPECT_GE(local_acks[1], 5u);
  EXPECT_LE(remote_acks[1], local_acks[1] + 2);
  EXPECT_EQ(remote_report["outcome"], "pass");
  // Not one byte of the negotiation reached a board.
  EXPECT_EQ(remote_sent.tester, local_sent.tester);
  EXPECT_EQ(remote_sent.target, local_sent.target);
}

TEST_F(RemoteBoards, ReplayRunsTheSavedExperimentOnRemoteBoards) {
  BenchSim sim("healthy", 0.001, 3000);
  Ser2net net({sim.tester(), sim.target()});
  const fs::path before = dir / "before.json";
  ASSERT_EQ(run(net.url(0), net.url(1), {"--repeat", "1", "--save", before.string()}).exit_code, 0);
  const RunOutput out = run_tavrik({"replay", before.string(), "--tester", net.url(0), "--target",
                                    net.url(1), "--arm", "--json"});
  sim.stop();
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.err, header("1", net.url(0), net.url(1)));
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report["previous_target"], "target-c3");
  EXPECT_EQ(report["outcome"], "pass");
}

TEST_F(RemoteBoards, FailingScenarioFailsEveryTrial) {
  BenchSim sim("stale", 0.001, 3000);
  Ser2net net({sim.tester(), sim.target()});
  const RunOutput out = run(net.url(0), net.url(1), {"--json"});
  sim.stop();
  EXPECT_EQ(out.exit_code, 1);
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report["outcome"], "fail");
  EXPECT_EQ(report["failed"], 2);
  for (const auto& trial : report["trials"]) {
    EXPECT_EQ(trial["reason"], "fresh_sample_timeout");
  }
}

TEST_F(RemoteBoards, CheckInRealTimeCountsTheNetworkIntoTheHostsTime) {
  BenchSim sim("healthy");
  Ser2net net({sim.tester()});
  const RunOutput out =
      run_tavrik({"--json", "check", "--tester", net.url(0), "--arm", "--outage-ms", "1000"});
  const SimLog sent = sim.stop();
  ASSERT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.err, check_header("1", "1000", net.url(0)));
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report["reason"], "ap_and_mqtt_loopback");
  ASSERT_EQ(report["cycles"].size(), 1u);
  const auto& cycle = report["cycles"][0];
  EXPECT_GE(cycle["host_elapsed_ms"].get<std::uint32_t>(),
            cycle["observed_outage_ms"].get<std::uint32_t>());
  // The simulator answers a probe 15 ms after it arrives.
  EXPECT_GE(cycle["echo_ms"].get<std::uint32_t>(), 15u);
  std::printf("through ser2net: echo_ms %u, host_elapsed_ms %u for observed %u\n",
              cycle["echo_ms"].get<std::uint32_t>(), cycle["host_elapsed_ms"].get<std::uint32_t>(),
              cycle["observed_outage_ms"].get<std::uint32_t>());
  ASSERT_EQ(sent.tester.size(), 3u);
  EXPECT_TRUE(sent.tester[0].starts_with("PROBE ")) << sent.tester[0];
  EXPECT_EQ(sent.tester[1], "CUT 1000");
  EXPECT_TRUE(sent.tester[2].starts_with("PROBE ")) << sent.tester[2];
}

TEST_F(RemoteBoards, SecondTavrikIsRefusedWhileOneHoldsThePort) {
  BenchSim sim("healthy");
  Ser2net net({sim.tester()});
  RunOutput first;
  std::thread holder([&] {
    first = run_tavrik({"check", "--tester", net.url(0), "--arm", "--outage-ms", "1000"});
  });
  ASSERT_TRUE(sim.tester_heard("CUT 1000"));
  const RunOutput second = run_tavrik({"--json", "check", "--tester", net.url(0), "--arm"});
  holder.join();
  sim.stop();
  EXPECT_EQ(second.exit_code, 2);
  EXPECT_EQ(second.err, check_header("1", "2000", net.url(0)) + "Cannot open " + net.url(0) +
                            " (port in use by another client; the server said \"Port already "
                            "in use\")\n");
  EXPECT_EQ(nlohmann::json::parse(second.out)["reason"], "port_unavailable");
  EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
}

// A server that lets a second client in (labgrid's exporters start ser2net with
// max-connections: 10) hands both tavriks every line the tester says and the tester every
// command of both. A second check that starts while the first one's access point is cut breaks
// both: its own cut is a second DOWN to the first (invalid_transition), whose RESTORE then takes
// away the UP the second waits for (tester_timeout). Neither passes.
TEST_F(RemoteBoards, SecondClientOfASharedPortBreaksBothChecks) {
  BenchSim sim("healthy");
  Ser2net net({sim.tester()}, {.max_connections = 2});
  const std::vector<std::string> args = {"--json", "check",       "--tester", net.url(0),
                                         "--arm",  "--outage-ms", "1000"};
  ChildProcess first(tavrik_binary(), args);
  ASSERT_TRUE(sim.tester_heard("CUT 1000"));
  const RunOutput second = run_tavrik(args);
  const RunOutput one = first.wait();
  const SimLog sent = sim.stop();
  const struct {
    const RunOutput& out;
    const char* reason;
  } rows[] = {{one, "invalid_transition"}, {second, "tester_timeout"}};
  for (const auto& row : rows) {
    EXPECT_EQ(row.out.exit_code, 2) << row.out.err;
    const auto report = nlohmann::json::parse(row.out.out);
    EXPECT_EQ(report["outcome"], "inconclusive");
    EXPECT_EQ(report["reason"], row.reason);
    EXPECT_TRUE(report["cycles"].empty());
  }
  // Both drove the one tester: a probe and a cut each, then each one's RESTORE.
  ASSERT_EQ(sent.tester.size(), 6u);
  EXPECT_TRUE(sent.tester[0].starts_with("PROBE ")) << sent.tester[0];
  EXPECT_EQ(sent.tester[1], "CUT 1000");
  EXPECT_TRUE(sent.tester[2].starts_with("PROBE ")) << sent.tester[2];
  EXPECT_EQ(sent.tester[3], "CUT 1000");
  EXPECT_EQ(sent.tester[4], "RESTORE");
  EXPECT_EQ(sent.tester[5], "RESTORE");
}

TEST_F(RemoteBoards, LosingTheServerOrTheBoardMidTrialIsADisconnectAndTheReportIsSaved) {
  for (const bool kill_server : {true, false}) {
    SCOPED_TRACE(kill_server ? "ser2net killed" : "simulator stopped");
    // A quarter of real time leaves a 500 ms outage to act in.
    BenchSim sim("healthy", 0.25, 3000);
    Ser2net net({sim.tester(), sim.target()});
    const fs::path save = dir / (kill_server ? "server.json" : "board.json");
    RunOutput out;
    std::thread runner([&] { out = run(net.url(0), net.url(1), {"--save", save.string()}); });
    const bool cut = sim.tester_heard("CUT 2000");
    if (kill_server) {
      net.kill_now();
    } else {
      sim.stop();
    }
    runner.join();
    ASSERT_TRUE(cut);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out,
              "tavrik  /  hardware  /  target-c3\n"
              "2000 ms outage \u00b7 3000 ms deadline\n"
              "\n"
              "Trial 01  Inconclusive  serial_disconnected\n"
              "\n"
              "0 passed \u00b7 0 failed \u00b7 1 invalid \u00b7 1 unrun\n");
    const auto report = nlohmann::json::parse(read_file(save));
    EXPECT_EQ(report["trials"][0]["reason"], "serial_disconnected");
  }
}

// The scheme in capitals names a remote port too, not a file.
TEST_F(RemoteBoards, PortNobodyListensOnIsUnavailable) {
  for (const char* scheme : {"rfc2217://", "RFC2217://"}) {
    const std::string url = scheme + ("127.0.0.1:" + std::to_string(free_loopback_port()));
    const RunOutput out = run_tavrik({"--json", "check", "--tester", url, "--arm"});
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.err, check_header("1", "2000", url) + "Cannot open " + url +
                           " (Connection refused (os error 111))\n");
    EXPECT_EQ(nlohmann::json::parse(out.out)["reason"], "port_unavailable");
  }
}

TEST(RemoteBoardsFrontEnd, SameRemotePortTwiceIsRefusedLikeTwoEqualPaths) {
  TempDir dir;
  const std::string case_path = write_case(dir, 2000, 3000, 2).string();
  const RunOutput out = run_tavrik({"run", case_path, "--tester", "rfc2217://[::1]:4000",
                                    "--target", "rfc2217://[::1]:4000", "--arm"});
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "tavrik: Select two different ports\n");
}

// The port itself against ser2net in front of a pseudo-terminal the test holds: every byte
// value both ways, and the line settings applied to the device.
TEST(RemotePortThroughSer2net, EveryByteBothWaysAndTheLineSettings) {
  if (ser2net_binary().empty()) {
    GTEST_SKIP() << "ser2net is not installed (scripts/bootstrap installs it)";
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  // ser2net starts the device at 9600 baud, 7 data bits, even parity: tavrik's settings win.
  Ser2net net({device}, {.line = "9600e71"});
  auto opened = bench::open_rfc2217_port(net.url(0));
  ASSERT_TRUE(opened) << opened.error();
  auto port = std::move(opened).value();

  std::string every;
  for (int b = 0; b < 256; ++b) {
    every.push_back(static_cast<char>(b));
  }
  ASSERT_EQ(port->write_all(every), bench::SerialPort::WriteStatus::Written);
  std::string got;
  const auto end = Clock::now() + 2s;
  while (got.size() < every.size() && Clock::now() < end) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 10) > 0) {
      char buf[512];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  EXPECT_EQ(got, every);
  termios tio{};
  ASSERT_EQ(tcgetattr(master, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

  ASSERT_EQ(write(master, every.data(), every.size()), static_cast<ssize_t>(every.size()));
  std::string back;
  std::array<std::uint8_t, 256> buf{};
  const auto back_end = Clock::now() + 2s;
  while (back.size() < every.size() && Clock::now() < back_end) {
    const auto r = port->read(buf, bench::READ_TIMEOUT);
    ASSERT_NE(r.status, bench::SerialPort::ReadStatus::Closed);
    back.append(reinterpret_cast<const char*>(buf.data()), r.count);
  }
  EXPECT_EQ(back, every);
  port.reset();
  net.stop();
  close(master);
}

}  // namespace
}  // namespace tavrik::testing
