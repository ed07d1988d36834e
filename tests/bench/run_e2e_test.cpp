// `run` and `replay` through the built binary: the front-end's refusals, ports that cannot be
// opened, and whole experiments against the bench simulator over pseudo-terminals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* VALID_CASE =
    "version: 1\n"
    "experiment: wifi-recovery\n"
    "outage_ms: 2000\n"
    "deadline_ms: 3000\n"
    "trials: 5\n"
    "receiver: local-mqtt\n"
    "freshness: sample-token-v1\n";

constexpr const char* ZERO_TRIALS_CASE =
    "version: 1\n"
    "experiment: wifi-recovery\n"
    "outage_ms: 2000\n"
    "deadline_ms: 3000\n"
    "trials: 0\n"
    "receiver: local-mqtt\n"
    "freshness: sample-token-v1\n";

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

struct Refusal {
  const char* name;
  const char* case_text;
  std::vector<std::string> options;
  std::string message;
};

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
    TempDir dir;
    const fs::path case_path = dir.write("case.yaml", r.case_text);
    const fs::path save = dir / "report.json";
    std::vector<std::string> args = {"run", case_path.string(), "--tester",
                                     (dir / "tester").string()};
    bool same_port = false;
    for (const std::string& o : r.options) {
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
    EXPECT_FALSE(fs::exists(save));
  }
}

TEST(RunCommand, RefusalInJsonMode) {
  TempDir dir;
  const fs::path case_path = dir.write("case.yaml", VALID_CASE);
  const RunOutput out = run_tavrik(
      {"run", case_path.string(), "--tester", "/dev/a", "--target", "/dev/a", "--arm", "--json"});
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.out, "{\"error\":\"Select two different ports\",\"outcome\":\"inconclusive\"}\n");
  EXPECT_EQ(out.err, "");
}

TEST(RunCommand, ExistingSaveFileIsLeftAlone) {
  TempDir dir;
  const fs::path case_path = dir.write("case.yaml", VALID_CASE);
  const fs::path save = dir.write("report.json", "precious");
  const RunOutput out =
      run_tavrik({"run", case_path.string(), "--tester", (dir / "t").string(), "--target",
                  (dir / "g").string(), "--arm", "--save", save.string()});
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "tavrik: Cannot create report: File exists (os error 17)\n");
  EXPECT_EQ(read_file(save), "precious");
}

TEST(RunCommand, PortThatCannotBeOpenedIsReportedAndSaved) {
  TempDir dir;
  const fs::path case_path = dir.write("case.yaml", VALID_CASE);
  const fs::path save = dir / "report.json";
  const std::string tester = (dir / "no-tester").string();
  const std::string target = (dir / "no-target").string();
  const RunOutput out = run_tavrik({"run", case_path.string(), "--tester", tester, "--target",
                                    target, "--arm", "--repeat", "3", "--save", save.string()});
  EXPECT_EQ(out.exit_code, 2);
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
  EXPECT_NE(saved.find("\"trials\": 3,"), std::string::npos);
  EXPECT_NE(saved.find("\"reason\": \"port_unavailable\""), std::string::npos);
  EXPECT_NE(saved.find("\"previous_target\": null,"), std::string::npos);
  EXPECT_TRUE(saved.ends_with("}\n"));
}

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
  EXPECT_EQ(read_file(report), DEMO_REPORT);
}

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
    SCOPED_TRACE(c.err);
    const RunOutput out = run_tavrik(c.args);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, c.err);
    EXPECT_FALSE(fs::exists(save));
  }
}

}  // namespace
}  // namespace tavrik::testing
