// `tavrik check` through the built binary: the front-end without a board, and whole checks
// against the bench simulator over a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

TEST(CheckCommand, WithoutArmNothingIsOpenedOrCreated) {
  TempDir dir;
  const std::string save = (dir / "check.json").string();
  const RunOutput r = run_tavrik({"check", "--tester", "/dev/ttyNOPE", "--save", save});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavrik: Review the tester port and outage, then pass --arm to check this AP\n");
  EXPECT_FALSE(fs::exists(save));
}

TEST(CheckCommand, ExistingSaveFileIsRefusedBeforeThePortIsTouched) {
  TempDir dir;
  const fs::path save = dir.write("check.json", "keep me\n");
  const RunOutput r =
      run_tavrik({"check", "--tester", "/dev/ttyNOPE", "--arm", "--save", save.string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavrik: Cannot create report: File exists (os error 17)\n");
  EXPECT_EQ(read_file(save), "keep me\n");
}

TEST(CheckCommand, PortThatCannotBeOpenedIsSavedAsAnInconclusiveCheck) {
  TempDir dir;
  const std::string port = (dir / "no-such-port").string();
  const std::string save = (dir / "check.json").string();
  const RunOutput r = run_tavrik({"--json", "check", "--tester", port, "--arm", "--outage-ms",
                                  "1500", "--repeat", "4", "--save", save});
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
  EXPECT_EQ(r.out, report);
  EXPECT_EQ(read_file(save), report);
  EXPECT_TRUE(r.err.starts_with("4 tester cycle(s) · 1500 ms offline · port " + port +
                                "\nCannot open " + port + " ("))
      << r.err;
}

TEST(CheckCommand, TextModePrintsTheSummaryLines) {
  TempDir dir;
  const std::string port = (dir / "no-such-port").string();
  const RunOutput r = run_tavrik({"check", "--tester", port, "--arm"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "One-board AP + MQTT loopback · unidentified\n"
            "Inconclusive · port_unavailable · target recovery untested\n");
  EXPECT_TRUE(r.err.starts_with("1 tester cycle(s) · 2000 ms offline · port " + port + "\n"))
      << r.err;
}

}  // namespace
}  // namespace tavrik::testing
