// --wait-for-ports through the built binary: a port that another tavrik, another program or
// another client of a remote server holds is tried again until it is free or the time is up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/ser2net.hpp"
#include "support/sim.hpp"

namespace tavrik::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> check_args(const std::string& port, const std::string& wait) {
  return {"check", "--tester", port, "--outage-ms", "1000", "--arm", "--wait-for-ports", wait};
}

// A first check holds the tester for a second; a second check waits for it, says once for whom,
// and then runs on the same board, its commands after every one of the first's.
TEST(WaitForPorts, AnotherTavriksPortIsWaitedForUntilItIsFree) {
  if (sim_binary().empty()) {
    GTEST_SKIP() << "tavrik-sim is not built";
  }
  BenchSim sim("healthy");
  ChildProcess first(tavrik_binary(), check_args(sim.tester(), "0"));
  const pid_t holder = first.pid();
  ASSERT_TRUE(sim.tester_heard("PROBE "));
  const auto started = Clock::now();
  const RunOutput second = run_tavrik(check_args(sim.tester(), "10"));
  const auto took = Clock::now() - started;
  const RunOutput held = first.wait();
  const SimLog sent = sim.stop();
  EXPECT_EQ(held.exit_code, 0) << held.err;
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.err, check_header("1", "1000", sim.tester()) + "Waiting up to 10 s for " +
                            sim.tester() +
                            " (port is in use by another program; held by \"tavrik\" (pid " +
                            std::to_string(holder) + "))\n");
  EXPECT_LT(took, 5s);
  ASSERT_EQ(sent.tester.size(), 6u);
  EXPECT_EQ(sent.tester[1], "CUT 1000");
  EXPECT_EQ(sent.tester[4], "CUT 1000");
}

// A port held for good is refused once the time is up, as it is at once without the option;
// Ctrl-C ends the wait and the run's report says so.
TEST(WaitForPorts, PortHeldForGoodIsRefusedAndCtrlCEndsTheWait) {
  if (sim_binary().empty()) {
    GTEST_SKIP() << "tavrik-sim is not built";
  }
  BenchSim sim("in-use", 0.001);
  const std::string waiting = "Waiting up to 1 s for " + sim.tester() +
                              " (port is in use by another program; held by \"tavrik-sim\" (pid " +
                              std::to_string(sim.pid()) + "))\n";
  const auto started = Clock::now();
  const RunOutput refused = run_tavrik(check_args(sim.tester(), "1"));
  const auto took = Clock::now() - started;
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err, check_header("1", "1000", sim.tester()) + waiting + "Cannot open " +
                             sim.tester() + " (port is in use by another program)\n");
  EXPECT_EQ(refused.out,
            "One-board AP + MQTT loopback \u00b7 unidentified\n"
            "Inconclusive \u00b7 port_unavailable \u00b7 target recovery untested\n");
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1800ms);

  TempDir dir;
  const std::string case_path = write_case(dir, 2000, 3000, 1).string();
  RunOptions options;
  options.interrupt_after = 500ms;
  const auto interrupted_at = Clock::now();
  const RunOutput cancelled =
      run_tavrik({"run", case_path, "--tester", sim.target(), "--target", sim.tester(), "--arm",
                  "--json", "--wait-for-ports", "30"},
                 options);
  EXPECT_LT(Clock::now() - interrupted_at, 2s);
  EXPECT_EQ(cancelled.exit_code, 2);
  EXPECT_TRUE(cancelled.err.ends_with("Waiting up to 30 s for " + sim.tester() +
                                      " (port is in use by another program; held by "
                                      "\"tavrik-sim\" (pid " +
                                      std::to_string(sim.pid()) + "))\n"))
      << cancelled.err;
  const auto report = nlohmann::json::parse(cancelled.out);
  EXPECT_EQ(report.at("trials").at(0).at("reason"), "cancelled");
  EXPECT_TRUE(sim.stop().target.empty());
}

// A TCP client that holds a connection open, as another user's terminal would.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() { close(m_fd); }
  bool connected = false;

 private:
  int m_fd;
};

// Through ser2net: the server's "port in use" is waited for like a local claim; with nobody
// freeing the port the wait ends as the time is up.
TEST(WaitForPorts, RemotePortInUseIsWaitedFor) {
  if (sim_binary().empty() || ser2net_binary().empty()) {
    GTEST_SKIP() << "needs tavrik-sim and ser2net (scripts/bootstrap installs it)";
  }
  BenchSim sim("healthy");
  Ser2net net({sim.tester()});
  const std::string in_use =
      "port in use by another client; the server said \"Port already in use\"";
  {
    ChildProcess first(tavrik_binary(), check_args(net.url(0), "0"));
    ASSERT_TRUE(sim.tester_heard("PROBE "));
    const RunOutput second = run_tavrik(check_args(net.url(0), "10"));
    EXPECT_EQ(first.wait().exit_code, 0);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.err, check_header("1", "1000", net.url(0)) + "Waiting up to 10 s for " +
                              net.url(0) + " (" + in_use + ")\n");
  }
  RawClient holder(net.port(0));
  ASSERT_TRUE(holder.connected);
  std::this_thread::sleep_for(100ms);  // ser2net has taken it in
  const RunOutput refused = run_tavrik(check_args(net.url(0), "1"));
  sim.stop();
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err, check_header("1", "1000", net.url(0)) + "Waiting up to 1 s for " +
                             net.url(0) + " (" + in_use + ")\nCannot open " + net.url(0) + " (" +
                             in_use + ")\n");
}

}  // namespace
}  // namespace tavrik::testing
