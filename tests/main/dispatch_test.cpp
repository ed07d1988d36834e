#include "main/dispatch.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/command_harness.hpp"

namespace tavrik::app {
namespace {

int run_with(testing::CommandHarness& h, const std::vector<std::string>& words) {
  std::vector<const char*> argv{"tavrik"};
  for (const auto& w : words) {
    argv.push_back(w.c_str());
  }
  return run_process(static_cast<int>(argv.size()), argv.data(), commands::Io{h.out, h.err},
                     h.machine);
}

TEST(Dispatch, EachSubcommandWordReachesItsOwnHandler) {
  std::vector<std::string> names;
  for (const cli::SubcommandInfo& s : subcommands()) {
    names.emplace_back(s.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"doctor", "check", "demo", "plan", "run", "replay",
                                             "soak", "compare", "junit", "view", "stats"}));
  // Words that only a wrong route could accept: each reaches a handler whose output or
  // refusal is its own.
  testing::CommandHarness doctor;
  doctor.listing_failure = "no ports here";
  EXPECT_EQ(run_with(doctor, {"doctor"}), 2);
  EXPECT_EQ(doctor.err.text(), "tavrik: no ports here\n");
  testing::CommandHarness check;
  EXPECT_EQ(run_with(check, {"--json", "check", "--tester", "P"}), 2);
  EXPECT_EQ(check.out.text(),
            "{\"error\":\"Review the tester port and outage, then pass --arm to check this "
            "AP\",\"outcome\":\"inconclusive\"}\n");
  testing::CommandHarness run;
  EXPECT_EQ(run_with(run, {"run", "/nonexistent/case.yaml", "--tester", "A", "--target", "B"}), 2);
  EXPECT_EQ(run.err.text(), "tavrik: Expected a local file\n");
  testing::CommandHarness soak;
  EXPECT_EQ(run_with(soak, {"soak", "/nonexistent/case.yaml", "--tester", "A", "--target", "B",
                            "--save-dir", "/nonexistent/runs"}),
            2);
  EXPECT_EQ(soak.err.text(), "tavrik: Expected a local file\n");
  testing::CommandHarness stats;
  EXPECT_EQ(run_with(stats, {"stats"}), 2);
  EXPECT_EQ(stats.err.text(), "tavrik: Give at least one REPORT\n");
}

TEST(Dispatch, FailedWriteOfTheResultIsAnError) {
  testing::CommandHarness h;
  h.out.fail_with(EPIPE);
  EXPECT_EQ(run_with(h, {"demo", "fixed"}), 2);
  EXPECT_EQ(h.err.text(), "tavrik: Cannot write output: Broken pipe (os error 32)\n");

  testing::CommandHarness help;
  help.out.fail_with(ENOSPC);
  EXPECT_EQ(run_with(help, {"--help"}), 2);
  EXPECT_EQ(help.err.text(),
            "tavrik: Cannot write output: No space left on device (os error 28)\n");
}

}  // namespace
}  // namespace tavrik::app
