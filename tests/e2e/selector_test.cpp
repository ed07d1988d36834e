// USB selectors through the built binary: tavrik runs in a private mount namespace in which a
// fake sysfs tree is mounted over /sys, its two USB boards leading to the simulator's
// pseudo-terminals. That needs root (and a kernel that lets it make mount namespaces); the tests
// are skipped otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ports/fake_sysfs.hpp"
#include "support/process.hpp"
#include "support/sim.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* UNSHARE = "/usr/bin/unshare";
const std::string TESTER = "usb:serial=A0:B1:C2";
const std::string TARGET = "usb:serial=D3:E4:F5";

// Runs `program` with `args` where `sysfs` is mounted over /sys, for this process alone.
RunOutput run_with_sysfs(const fs::path& sysfs, const std::string& program,
                         const std::vector<std::string>& args, const RunOptions& options = {}) {
  std::vector<std::string> all = {"--mount",
                                  "--propagation",
                                  "private",
                                  "--",
                                  "/bin/sh",
                                  "-c",
                                  "mount --bind \"$0\" /sys && exec \"$@\"",
                                  sysfs.string(),
                                  program};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(UNSHARE, all, options);
}

// Why the tests cannot run here, or empty when they can.
std::string why_not() {
  if (geteuid() != 0) {
    return "a private mount namespace needs root";
  }
  if (!fs::exists(UNSHARE)) {
    return "unshare (util-linux) is not installed";
  }
  TempDir probe;
  probe.write("probe", "");
  const RunOutput out = run_with_sysfs(probe.path(), "/bin/test", {"-f", "/sys/probe"});
  if (out.exit_code != 0) {
    return "cannot mount a tree over /sys in a private namespace here: " + out.err;
  }
  return "";
}

// Two ESP32 boards of one kind, told apart only by their serial numbers, the second behind a
// hub; their nodes are the simulator's pseudo-terminals.
class Selectors : public SimulatorTest {
 protected:
  Selectors() : SimulatorTest(CaseNumbers{2000, 3000, 1}) {}

  void SetUp() override {
    SimulatorTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (const std::string reason = why_not(); !reason.empty()) {
      GTEST_SKIP() << reason;
    }
  }

  void boards(const std::string& tester_node, const std::string& target_node) {
    const fs::path bus = "devices/pci0000:00/0000:00:14.0/usb1";
    board(bus / "1-1", "A0:B1:C2", "ttyACM0", tester_node);
    board(bus / "1-3/1-3.2", "D3:E4:F5", "ttyACM1", target_node);
  }

  void board(const fs::path& usb, const std::string& serial, const std::string& tty,
             const std::string& node) {
    sys.usb_device(usb, "303a", "1001");
    sys.file(usb / "manufacturer", "Espressif\n");
    sys.file(usb / "serial", serial + "\n");
    const fs::path interface = usb / (usb.filename().string() + ":1.0");
    sys.file(interface / "bInterfaceNumber", "00\n");
    sys.tty(tty, interface, node.substr(std::string("/dev/").size()));
  }

  RunOutput tavrik(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    return run_with_sysfs(sys.root(), tavrik_binary(), args, options);
  }

  FakeSysfs sys;
};

TEST_F(Selectors, RunOnBoardsNamedBySerialNumber) {
  BenchSim sim("healthy", 0.001, 3000);
  boards(sim.tester(), sim.target());
  const fs::path log = dir / "t.log";
  const RunOutput out =
      tavrik(run_args(TESTER, TARGET, {"--json", "--log", log.string(), "--repeat", "1"}));
  sim.stop();
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.err,
            header("1", TESTER + " (" + sim.tester() + ")", TARGET + " (" + sim.target() + ")"));
  const auto report = nlohmann::json::parse(out.out);
  EXPECT_EQ(report.at("outcome"), "pass");
  EXPECT_EQ(report.at("target"), "target-c3");
  // The transcript says which device each selector named, before anything the boards said.
  const std::string transcript = read_file(log);
  EXPECT_TRUE(transcript.starts_with("+0.000 tester = " + TESTER + " is " + sim.tester() + "\n" +
                                     "+0.000 target = " + TARGET + " is " + sim.target() + "\n"))
      << transcript;
}

TEST_F(Selectors, NoneOrSeveralMatchingIsAPortThatCannotBeOpened) {
  BenchSim sim("healthy", 0.001, 3000);
  boards(sim.tester(), sim.target());
  std::vector<std::string> nodes = {sim.tester(), sim.target()};
  std::sort(nodes.begin(), nodes.end());
  const struct {
    std::vector<std::string> args;
    std::string notice;
  } rows[] = {
      {run_args(TESTER, "usb:serial=D3:E4:F6", {"--json"}),
       "Cannot open usb:serial=D3:E4:F6 (no serial port matches serial=D3:E4:F6)\n"},
      {run_args("usb:id=303a:1001", TARGET, {"--json"}),
       "Cannot open usb:id=303a:1001 (2 ports match: " + nodes[0] + ", " + nodes[1] +
           "; add interface= or location=)\n"},
      {{"check", "--tester", "usb:location=1-3", "--arm", "--json"},
       "Cannot open usb:location=1-3 (no serial port matches location=1-3)\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.notice);
    const RunOutput out = tavrik(row.args);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_TRUE(out.err.ends_with(row.notice)) << out.err;
    const auto report = nlohmann::json::parse(out.out);
    const std::string reason = report.contains("trials")
                                   ? report.at("trials").at(0).at("reason").get<std::string>()
                                   : report.at("reason").get<std::string>();
    EXPECT_EQ(reason, "port_unavailable");
  }
  // Two selectors that name one board are refused before anything is opened.
  const RunOutput same = tavrik(run_args(TESTER, "usb:location=1-1", {}));
  EXPECT_EQ(same.exit_code, 2);
  EXPECT_EQ(same.err, "tavrik: Select two different ports\n");
  EXPECT_TRUE(sim.stop().from_tester.empty());
}

// On a terminal, a selected port that would not open is described as the device it named; one
// that named none gets no more than its "Cannot open" line, which says why.
TEST_F(Selectors, PortThatWouldNotOpenIsDescribedAsTheDeviceItNamed) {
  BenchSim sim("in-use", 0.001, 3000);
  boards(sim.tester(), sim.target());
  RunOptions terminal;
  terminal.terminal_columns = 200;
  terminal.stdout_on_terminal = true;
  const RunOutput held = tavrik(run_args(TESTER, TARGET, {}), terminal);
  EXPECT_EQ(held.exit_code, 2);
  const std::string shown = TESTER + " (" + sim.tester() + ")";
  EXPECT_NE(held.err.find("Cannot open " + TESTER + " (port is in use by another program)\n"),
            std::string::npos)
      << held.err;
  const std::string hint =
      "\n0 passed · 0 failed · 1 invalid · 0 unrun\nport_unavailable: the "
      "tester's port " +
      shown + " · access read and write (";
  const auto at = held.err.find(hint);
  ASSERT_NE(at, std::string::npos) << held.err;
  EXPECT_TRUE(
      held.err.ends_with(") · held by \"tavrik-sim\" (pid " + std::to_string(sim.pid()) + ")\n"))
      << held.err;

  const RunOutput unmatched = tavrik(run_args("usb:serial=D3:E4:F6", TARGET, {}), terminal);
  EXPECT_EQ(unmatched.exit_code, 2);
  EXPECT_TRUE(unmatched.err.ends_with("\n0 passed · 0 failed · 1 invalid · 0 unrun\n"))
      << unmatched.err;
}

// What doctor --verbose offers for each port is what run takes.
TEST_F(Selectors, DoctorShowsEachPortsSelector) {
  boards("/dev/null", "/dev/zero");
  const RunOutput text = tavrik({"doctor", "--verbose"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("  /dev/null                        Espressif USB\n"
                          "    selector      usb:serial=A0:B1:C2\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("    selector      usb:serial=D3:E4:F5\n"
                          "    manufacturer  \"Espressif\"\n"
                          "    serial        \"D3:E4:F5\"\n"
                          "    location      1-3.2, interface 0\n"),
            std::string::npos)
      << text.out;
  const RunOutput json = tavrik({"doctor", "--verbose", "--json"});
  const auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc.at("ports").size(), 2u);
  EXPECT_EQ(doc.at("ports").at(0).at("selector"), "usb:serial=A0:B1:C2");
  EXPECT_EQ(doc.at("ports").at(1).at("selector"), "usb:serial=D3:E4:F5");
}

}  // namespace
}  // namespace tavrik::testing
