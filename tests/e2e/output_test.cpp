// Standard output that cannot be written: every command that prints ends with one error line on
// standard error and status 2, whatever its verdict, and a saved report stays as saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/storage.hpp"
#include "support/process.hpp"
#include "support/sim.hpp"

namespace tavrik::app {
namespace {

using testing::RunOutput;
using testing::TempDir;

// Runs the built binary with a standard output that rejects writes, in two ways: /dev/full fails
// each write with error 28, and a closed descriptor fails with error 9. run_unwritable starts the
// command through a shell that sets up the redirection, and expect_unwritten repeats a command in
// both modes, checking the status and the exact standard error. The first two tests need no
// boards, while the later ones run against the simulator, where a header line comes before the
// error.
const std::string FULL = "tavrik: Cannot write output: No space left on device (os error 28)\n";
const std::string CLOSED = "tavrik: Cannot write output: Bad file descriptor (os error 9)\n";

// The built tavrik with its standard output sent to /dev/full, or closed.
RunOutput run_unwritable(bool closed, const std::vector<std::string>& args) {
  // The shell takes the first argument after the command string as $0 and the rest as $@, so no
  // argument needs quoting. exec replaces the shell, which makes the exit status and standard
  // error tavrik's own.
  std::vector<std::string> sh = {
      "-c", closed ? "exec \"$0\" \"$@\" >&-" : "exec \"$0\" \"$@\" >/dev/full",
      testing::tavrik_binary()};
  sh.insert(sh.end(), args.begin(), args.end());
  return testing::run_program("/bin/sh", sh);
}

// err_before is what the command writes to standard error ahead of the failure, such as the header
// of a hardware run. It is empty for offline commands.
void expect_unwritten(const std::vector<std::string>& args, const std::string& err_before = "") {
  for (const bool closed : {false, true}) {
    std::string line;
    for (const auto& a : args) {
      line += " " + a;
    }
    SCOPED_TRACE((closed ? ">&-" : ">/dev/full") + line);
    const RunOutput r = run_unwritable(closed, args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, err_before + (closed ? CLOSED : FULL));
  }
}

TEST(UnwritableOutput, OfflineCommandsAndTheParser) {
  TempDir dir;
  const std::string report = dir / "r.json";
  // The compare rows below need a readable report, so a failure here ends the test. Comparing the
  // file with itself rules out a refusal for differing cases.
  ASSERT_EQ(testing::run_tavrik({"demo", "--save", report}).exit_code, 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"},
           {"--version"},
           {"help", "run"},
           {"doctor"},
           {"--json", "doctor"},
           {"plan"},
           {"--json", "plan"},
           {"demo"},
           {"demo", "stale"},
           {"--json", "demo", "reboot"},
           {"compare", report, report},
           {"--json", "compare", report, report},
           // An error in JSON mode goes to standard output too.
           {"--json", "check", "--tester", "/dev/null"},
           {"--json", "bogus"},
       }) {
    expect_unwritten(args);
  }
}

TEST(UnwritableOutput, SavedReportStaysAsSaved) {
  TempDir dir;
  for (const bool closed : {false, true}) {
    // Each mode gets its own path, so the second pass cannot succeed on a file left by the first.
    const std::string path = dir / (closed ? "closed.json" : "full.json");
    const RunOutput r = run_unwritable(closed, {"--json", "demo", "--save", path});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, closed ? CLOSED : FULL);
    // The file must hold byte for byte what an undisturbed run prints, which shows that the failed
    // print neither truncates nor rewrites it.
    EXPECT_EQ(testing::read_file(path), testing::run_tavrik({"--json", "demo"}).out);
  }
}

// One trial of 2000 ms outage and 3000 ms deadline on the simulator.
class UnwritableOutputOnBoards : public testing::SimulatorTest {
 protected:
  UnwritableOutputOnBoards()
      : SimulatorTest({.outage_ms = 2000, .deadline_ms = 3000, .trials = 1}) {}
};

TEST_F(UnwritableOutputOnBoards, RunAndReplay) {
  testing::BenchSim sim("healthy", 0.001, 3000);
  const std::string saved = dir / "run.json";
  for (const bool closed : {false, true}) {
    // The closed pass is the one that writes run.json, the file the replay below reads. The other
    // pass saves to f.json.
    const RunOutput r = run_unwritable(
        closed, run_args(sim, {"--save", closed ? saved : (dir / "f.json").string()}));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, header("1", sim) + (closed ? CLOSED : FULL));
  }
  // The replay needs a complete report, so this must hold before expect_unwritten runs.
  ASSERT_TRUE(report::load_report(saved).ok());
  expect_unwritten(
      {"--json", "replay", saved, "--tester", sim.tester(), "--target", sim.target(), "--arm"},
      header("1", sim));
}

TEST(UnwritableOutput, CheckOnTheSimulator) {
  // This test does not use the simulator fixture, so it has to check for the simulator itself.
  if (testing::sim_binary().empty()) {
    GTEST_SKIP() << "tavrik-sim is not built";
  }
  testing::BenchSim sim("healthy");
  expect_unwritten({"check", "--tester", sim.tester(), "--outage-ms", "1000", "--arm"},
                   testing::check_header("1", "1000", sim.tester()));
}

}  // namespace
}  // namespace tavrik::app
