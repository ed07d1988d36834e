// `demo` through the built binary: the verdicts and summaries of the three scenarios, the deadline
// range, and saving the report (new files only, links and missing folders refused, a full disk).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "model/evaluate.hpp"
#include "report/storage.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::demo {
namespace {

namespace fs = std::filesystem;
using model::EventKind;
using testing::read_file;
using testing::run_tavrik;
using testing::TempDir;

const std::string RANGES =
    "Expected 1000\u2013120000 ms outage, 1000\u201360000 ms deadline and 1\u2013100 trials";

// The report `tavrik --json demo` must print: built here from the records, independently of the
// demo's code path.
model::Report expected_report(const std::string& scenario, std::uint32_t deadline_ms,
                              std::vector<model::Event> kept) {
  // Only the deadline differs from the example case. It has to be set before evaluate_trial and
  // new_report, because both are given this case.
  model::Case c = testing::example_case();
  c.deadline_ms = deadline_ms;
  model::Trial t = model::new_trial(1);
  t.observed_outage_ms = 30000;
  t.ack_ms = 8;
  t.events = std::move(kept);
  // The verdict is worked out from the events set above, and the trial is recorded only
  // afterwards, so the report receives a trial that already has its outcome and reason.
  model::evaluate_trial(t, c);
  model::Report r = model::new_report(c, "simulation", scenario, std::nullopt);
  model::record_trial(r, t);
  return r;
}

TEST(DemoCommand, VerdictTable) {
  // Shared by the rows below: the letter stands for the kind of event and the number for its time
  // in milliseconds.
  const model::Event a1420{1420, EventKind::Associated}, s1910{1910, EventKind::Stale},
      f3200{3200, EventKind::Fresh}, f5200{5200, EventKind::Fresh}, f7200{7200, EventKind::Fresh},
      f9200{9200, EventKind::Fresh}, r780{780, EventKind::Reboot},
      a2410{2410, EventKind::Associated};
  // One run and what its report must hold. An empty deadline_ms means the option is left off the
  // command line, and an empty first_fresh_ms means no fresh reading was kept.
  struct Row {
    std::string scenario;
    std::optional<std::uint32_t> deadline_ms;
    std::vector<model::Event> kept;
    std::optional<std::uint32_t> first_fresh_ms;
    model::Outcome outcome;
    std::string reason;
    int exit_code;
  };
  const model::Outcome P = model::Outcome::Pass, F = model::Outcome::Fail;
  // The deadline is inclusive and cuts the trace. With 3200 the fresh reading at 3200 ms is kept
  // and the trial passes; with 3199 it is dropped and the trial times out. In the same way reboot
  // at 1000 keeps the event at 780 and loses the one at 2410, while a longer deadline adds nothing
  // to stale.
  const Row rows[] = {
      {"stale", std::nullopt, {a1420, s1910}, std::nullopt, F, "fresh_sample_timeout", 1},
      {"fixed",
       std::nullopt,
       {a1420, s1910, f3200, f5200, f7200, f9200},
       3200,
       P,
       "fresh_sample",
       0},
      {"reboot", std::nullopt, {r780, a2410}, std::nullopt, F, "target_reboot", 1},
      {"fixed", 3200, {a1420, s1910, f3200}, 3200, P, "fresh_sample", 0},
      {"fixed", 3199, {a1420, s1910}, std::nullopt, F, "fresh_sample_timeout", 1},
      {"reboot", 1000, {r780}, std::nullopt, F, "target_reboot", 1},
      {"stale", 60000, {a1420, s1910}, std::nullopt, F, "fresh_sample_timeout", 1},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args{"--json", "demo", row.scenario};
    // Rows without a deadline run on the program's own default, which the 10000 passed to
    // expected_report below has to match.
    if (row.deadline_ms) {
      args.insert(args.end(), {"--deadline-ms", std::to_string(*row.deadline_ms)});
    }
    SCOPED_TRACE(row.scenario + " " + args.back());
    auto out = run_tavrik(args);
    EXPECT_EQ(out.exit_code, row.exit_code);
    EXPECT_EQ(out.err, "");
    const model::Report want =
        expected_report(row.scenario, row.deadline_ms.value_or(10000), row.kept);
    // The expectation's own verdict must be the table's, or the comparison proves nothing.
    ASSERT_EQ(want.trials[0].outcome, row.outcome);
    ASSERT_EQ(want.trials[0].reason, row.reason);
    ASSERT_EQ(want.trials[0].first_fresh_sample_ms, row.first_fresh_ms);
    ASSERT_EQ(want.outcome, row.outcome);
    EXPECT_EQ(out.out, testing::report_text(want) + "\n");
  }
}

TEST(DemoCommand, FixedAndRebootSummaries) {
  const std::string fixed =
      "tavrik  /  simulation  /  fixed\n"
      "30000 ms outage \u00b7 10000 ms deadline\n"
      "\n"
      "Trial 01  Pass  fresh_sample\n"
      "  +  1420 ms  Wi-Fi connected\n"
      "  +  1910 ms  Ignored queued or duplicate reading\n"
      "  +  3200 ms  Fresh reading\n"
      "  +  5200 ms  Fresh reading\n"
      "  +  7200 ms  Fresh reading\n"
      "  +  9200 ms  Fresh reading\n"
      "\n"
      "1 passed \u00b7 0 failed \u00b7 0 invalid \u00b7 0 unrun\n";
  // A bare `demo` must print the same bytes as `demo fixed`, which pins the default scenario.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"demo", "fixed"}, std::vector<std::string>{"demo"}}) {
    auto out = run_tavrik(args);
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.out, fixed);
    EXPECT_EQ(out.err, "");
  }
  auto reboot = run_tavrik({"demo", "reboot"});
  EXPECT_EQ(reboot.exit_code, 1);
  EXPECT_EQ(reboot.out,
            "tavrik  /  simulation  /  reboot\n"
            "30000 ms outage \u00b7 10000 ms deadline\n"
            "\n"
            "Trial 01  Fail  target_reboot\n"
            "  +   780 ms  Target restarted\n"
            "  +  2410 ms  Wi-Fi connected\n"
            "\n"
            "0 passed \u00b7 1 failed \u00b7 0 invalid \u00b7 0 unrun\n");
}

TEST(DemoCommand, DeadlineRangeIsCheckedBeforeAnythingIsCreated) {
  TempDir dir;
  // 999 and 60001 lie just outside the accepted range. 4294967295 is the largest 32-bit value, so
  // it still converts and is refused by the range check, not by the parser.
  for (const char* deadline : {"999", "60001", "0", "4294967295"}) {
    SCOPED_TRACE(deadline);
    const std::string path = dir / (std::string(deadline) + ".json");
    auto text = run_tavrik({"demo", "fixed", "--deadline-ms", deadline, "--save", path});
    EXPECT_EQ(text.exit_code, 2);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "tavrik: " + RANGES + "\n");
    auto json = run_tavrik({"demo", "--json", "--deadline-ms", deadline, "--save", path});
    EXPECT_EQ(json.exit_code, 2);
    EXPECT_EQ(json.out, "{\"error\":\"" + RANGES + "\",\"outcome\":\"inconclusive\"}\n");
    EXPECT_EQ(json.err, "");
    // symlink_status does not follow links, so even a dangling link left at the path would count
    // as something created.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  }
  // Both ends of the range are accepted. The exit code is left out because it differs: the first
  // fresh reading of fixed comes at 3200 ms, too late for 1000 but in time for 60000.
  for (const char* deadline : {"1000", "60000"}) {
    auto out = run_tavrik({"demo", "fixed", "--deadline-ms", deadline});
    EXPECT_EQ(out.err, "") << deadline;
    // The first line takes 32 bytes with its newline, so a search from offset 32 finds the end of
    // the second line, and the comparison covers exactly the two header lines.
    EXPECT_EQ(out.out.substr(0, out.out.find('\n', 32) + 1),
              "tavrik  /  simulation  /  fixed\n30000 ms outage \u00b7 " + std::string(deadline) +
                  " ms deadline\n");
  }
}

TEST(DemoCommand, SavesNewFilesOnlyAndTheyLoad) {
  TempDir dir;
  const std::string path = dir / "out.json";
  // This run without --save gives the reference bytes that the saved file is compared with.
  auto json = run_tavrik({"--json", "demo", "stale"});
  ASSERT_EQ(json.exit_code, 1) << json.err;

  auto saved = run_tavrik({"demo", "stale", "--save", path});
  EXPECT_EQ(saved.exit_code, 1);
  EXPECT_EQ(saved.err, "");
  EXPECT_EQ(saved.out.substr(0, 32), "tavrik  /  simulation  /  stale\n");
  const std::string first = read_file(path);
  EXPECT_EQ(first, json.out);
  // Stops here on a shorter file, since size() - 2 would wrap around and make substr throw.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first.substr(first.size() - 2), "}\n");

  auto loaded = report::load_report(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(
      loaded.value(),
      expected_report("stale", 10000, {{1420, EventKind::Associated}, {1910, EventKind::Stale}}));

  // The fixed scenario would pass with exit code 0, so a 2 here can only come from the refused
  // save. The last word of the row decides which stream must carry the error, and the first report
  // must stay byte for byte as it was.
  for (const std::vector<std::string>& again :
       {std::vector<std::string>{"demo", "fixed", "--save", path},
        std::vector<std::string>{"demo", "--save", path, "--json"}}) {
    auto out = run_tavrik(again);
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out, again.back() == "--json"
                           ? "{\"error\":\"Cannot create report: File exists (os error 17)\","
                             "\"outcome\":\"inconclusive\"}\n"
                           : "");
    EXPECT_EQ(out.err, again.back() == "--json"
                           ? ""
                           : "tavrik: Cannot create report: File exists (os error 17)\n");
    EXPECT_EQ(read_file(path), first);
  }

  // --json with --save: the file and stdout receive the same bytes.
  const std::string both = dir / "both.json";
  auto json_saved = run_tavrik({"demo", "fixed", "--json", "--save", both});
  EXPECT_EQ(json_saved.exit_code, 0);
  EXPECT_EQ(json_saved.out, read_file(both));
  EXPECT_EQ(json_saved.out.rfind("{\n  \"version\": 1,\n", 0), 0u);

  // A relative path is taken from the working directory as typed.
  testing::RunOptions in_dir;
  in_dir.cwd = dir.path();
  auto relative = run_tavrik({"demo", "reboot", "--save", "rel.json"}, in_dir);
  EXPECT_EQ(relative.exit_code, 1);
  EXPECT_TRUE(report::load_report(dir / "rel.json").ok());
}

TEST(DemoCommand, SaveRefusesLinksAndMissingFolders) {
  TempDir dir;
  // The link dangles on purpose: a save that followed it would create elsewhere.json, which the
  // last check of this test looks for.
  fs::create_symlink(dir / "elsewhere.json", dir / "link.json");
  struct Row {
    std::string path;
    std::string message;
  };
  const Row rows[] = {
      {dir / "link.json", "Cannot create report: File exists (os error 17)"},
      {dir.path(), "Cannot create report: File exists (os error 17)"},
      {dir / "no" / "r.json", "Cannot create report: No such file or directory (os error 2)"},
  };
  for (const auto& row : rows) {
    auto out = run_tavrik({"demo", "--save", row.path});
    EXPECT_EQ(out.exit_code, 2) << row.path;
    EXPECT_EQ(out.out, "") << row.path;
    EXPECT_EQ(out.err, "tavrik: " + row.message + "\n") << row.path;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "elsewhere.json")));
}

// A tiny file system that is already full; unmounted on every path.
class FullDisk {
 public:
  // The folder must exist before it can serve as the mount point. Mounting usually needs
  // privileges, so a failure is kept as text for the caller to read instead of being thrown.
  explicit FullDisk(const fs::path& where) : m_where(where) {
    fs::create_directory(where);
    if (::mount("tavrik-test", where.c_str(), "tmpfs", 0, "size=4k") != 0) {
      m_error = std::strerror(errno);
      return;
    }
    m_mounted = true;
  }
  // MNT_DETACH takes the mount out of the tree even while something still uses it. Nothing is
  // unmounted if the mount failed.
  ~FullDisk() {
    if (m_mounted) {
      ::umount2(m_where.c_str(), MNT_DETACH);
    }
  }
  bool mounted() const { return m_mounted; }
  const std::string& error() const { return m_error; }

 private:
  fs::path m_where;
  bool m_mounted = false;
  std::string m_error;
};

TEST(DemoCommand, FullDiskGivesSaveErrorAndKeepsThePartialFile) {
  TempDir dir;
  // Declared after dir, so it is destroyed first and the unmount comes before the temporary folder
  // goes.
  FullDisk disk(dir / "tiny");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  }
  {
    // The inner block closes the stream, which flushes the 4096 bytes to the disk before the size
    // is checked.
    std::ofstream fill(dir / "tiny" / "fill", std::ios::binary);
    fill << std::string(4096, 'x');
  }
  ASSERT_EQ(fs::file_size(dir / "tiny" / "fill"), 4096u);
  const std::string path = dir / "tiny" / "r.json";
  // "text" is only a label for the trace; just "--json" is passed on to the program.
  for (const char* mode : {"text", "--json"}) {
    std::vector<std::string> args{"demo", "fixed", "--save", path};
    if (std::string(mode) == "--json") {
      args.push_back("--json");
    }
    SCOPED_TRACE(mode);
    // The first round leaves its file behind. Without this the second would stop at "File exists"
    // and never reach the full disk.
    fs::remove(path);
    auto out = run_tavrik(args);
    EXPECT_EQ(out.exit_code, 2);
    // "Cannot save" and not "Cannot create": making the file works on the full disk, and it is the
    // writing that fails.
    const std::string message = "Cannot save report: No space left on device (os error 28)";
    if (std::string(mode) == "--json") {
      EXPECT_EQ(out.out, "{\"error\":\"" + message + "\",\"outcome\":\"inconclusive\"}\n");
      EXPECT_EQ(out.err, "");
    } else {
      EXPECT_EQ(out.out, "");
      EXPECT_EQ(out.err, "tavrik: " + message + "\n");
    }
    EXPECT_TRUE(fs::exists(path));  // created, then left as it was when the disk filled up
  }
}

}  // namespace
}  // namespace tavrik::demo
