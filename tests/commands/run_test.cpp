/*
 * Drives the run and replay commands in-process through a CommandHarness, whose bench records
 * which ports are opened and whose locator maps selectors to devices. Most checks come in pairs:
 * what the user is shown, and what was touched in h.bench.opened or on disk. A refusal comes back
 * as a failed result with nothing opened, while a bench that breaks after the start gives an ok
 * result with value 2 and a report. The cases start from the same armed boards and change only the
 * field under test.
 */
#include "commands/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/replay.hpp"
#include "model/case_file.hpp"
#include "report/report_json.hpp"
#include "report/storage.hpp"
#include "support/command_harness.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::commands {
namespace {

using namespace std::chrono_literals;

cli::Boards armed_boards() {
  cli::Boards boards;
  boards.tester = "/dev/tester";
  boards.target = "/dev/target";
  boards.arm = true;
  return boards;
}

// Each row spoils one field of otherwise valid boards, so the message can only come from that one
// rule.
TEST(RunCommand, FrontEndRefusalsComeBeforeAnyPortOrFile) {
  testing::TempDir dir;
  struct Row {
    std::string name;
    cli::Boards boards;
    std::string message;
  };
  cli::Boards unarmed = armed_boards();
  unarmed.arm = false;
  cli::Boards same = armed_boards();
  same.target = same.tester;
  cli::Boards too_many = armed_boards();
  // 101 is one above the upper limit of 100 trials that the message quotes.
  too_many.repeat = 101;
  const Row rows[] = {
      {"unarmed", unarmed, "Review the case and ports, then pass --arm to run a physical outage"},
      {"same", same, "Select two different ports"},
      {"repeat", too_many,
       "Expected 1000\u2013120000 ms outage, 1000\u201360000 ms deadline and 1\u2013100 trials"},
  };
  // The row is copied because rows is const and each copy gets its own save path. Without a save
  // path, the check at the end that no file appeared would prove nothing.
  for (Row row : rows) {
    SCOPED_TRACE(row.name);
    row.boards.save = (dir / row.name).string();
    testing::CommandHarness h;
    auto result = run_on_boards(testing::example_case(), row.boards, std::nullopt, h.context());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), row.message);
    EXPECT_EQ(h.out.text() + h.err.text(), "");
    EXPECT_TRUE(h.bench.opened.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / row.name));
  }
}

// The target's port cannot be opened: the run still ends in a complete report, saved and printed.
TEST(RunCommand, BenchFailureIsAReportedInconclusiveRun) {
  testing::TempDir dir;
  testing::CommandHarness h;
  // The tester is present and keeps sending its heartbeat line, so the target's port is the only
  // thing that can stop the run.
  h.bench.add_port("/dev/tester").repeat("TV1 tester 00112233aabbccdd", 1s);
  h.bench.fail_open("/dev/target", "Device or resource busy");
  cli::Run options{dir.write("case.yaml", std::string(model::EXAMPLE_CASE)), armed_boards()};
  options.boards.repeat = 3;
  options.boards.save = (dir / "r.json").string();
  ::testing::internal::CaptureStderr();  // the engine's own "Cannot open" notice
  auto result = run(options, h.context());
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok()) << result.error();
  // A bench failure is a result, not an error: result.ok() holds and 2 is the exit code for an
  // inconclusive run.
  EXPECT_EQ(result.value(), 2);
  EXPECT_EQ(h.err.text(),
            "3 trial(s) \u00b7 30000 ms outage \u00b7 10000 ms deadline \u00b7 tester /dev/tester "
            "\u00b7 target /dev/target\n");
  // Three trials were asked for. The first ends as invalid and the run stops there, so 1 invalid
  // and 2 unrun add up to 3.
  EXPECT_EQ(h.out.text(),
            "tavrik  /  hardware  /  unknown\n"
            "30000 ms outage \u00b7 10000 ms deadline\n"
            "\n"
            "Trial 01  Inconclusive  port_unavailable\n"
            "\n"
            "0 passed \u00b7 0 failed \u00b7 1 invalid \u00b7 2 unrun\n");
  auto saved = report::load_report((dir / "r.json").string());
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The saved case holds the requested count from boards.repeat, not the single trial that was
  // attempted.
  EXPECT_EQ(saved->case_.trials, 3);
  // The order matters here: the tester is opened first, and the refused open of the target is
  // recorded too.
  EXPECT_EQ(h.bench.opened, (std::vector<std::string>{"/dev/tester", "/dev/target"}));
}

// A selector is shown with the device it named, and two texts that name one board are refused
// before anything is opened.
TEST(RunCommand, SelectedPortsAreShownWithTheirDeviceAndMayNotCoincide) {
  testing::TempDir dir;
  // The node is a real file, so the symlink made below has something to resolve to.
  const std::string node = dir.write("ttyACM0", "").string();
  const auto select = [&node](testing::CommandHarness& h, const std::string& text) {
    h.locator.located.insert_or_assign(text, bench::PortLocator::Located{node, true});
  };
  // The tester stays a serial selector in both rounds. The target is first another selector for
  // the same node, then a symlink to it, so comparing the two texts alone would miss both cases.
  for (const char* other : {"usb:location=1-1", "link"}) {
    SCOPED_TRACE(other);
    testing::CommandHarness h;
    select(h, "usb:serial=A0:B1:C2");
    std::filesystem::create_symlink(node, dir / "link");
    cli::Boards boards = armed_boards();
    boards.tester = "usb:serial=A0:B1:C2";
    boards.target = other == std::string("link") ? (dir / "link").string() : other;
    select(h, "usb:location=1-1");
    auto result = run_on_boards(testing::example_case(), boards, std::nullopt, h.context());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Select two different ports");
    EXPECT_TRUE(h.bench.opened.empty());
    // create_symlink throws if the name exists, and each round creates the link again, so it has
    // to go before the next round.
    std::filesystem::remove(dir / "link");
  }

  testing::CommandHarness h;
  h.bench.add_port(node);
  select(h, "usb:serial=A0:B1:C2");
  // A selector that matches nothing is not a refusal: the run starts, reports the failed open and
  // ends as 2. The header then shows the bare selector, with no device in parentheses after it.
  h.locator.located.insert_or_assign("usb:serial=Z", Failure{"no serial port matches serial=Z"});
  cli::Boards boards = armed_boards();
  boards.tester = "usb:serial=A0:B1:C2";
  boards.target = "usb:serial=Z";
  ::testing::internal::CaptureStderr();
  auto result = run_on_boards(testing::example_case(), boards, std::nullopt, h.context());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open usb:serial=Z (no serial port matches serial=Z)\n");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), 2);
  EXPECT_EQ(h.err.text(),
            "1 trial(s) \u00b7 30000 ms outage \u00b7 10000 ms deadline \u00b7 tester "
            "usb:serial=A0:B1:C2 (" +
                node + ") \u00b7 target usb:serial=Z\n");
  // Only the resolved node reaches the bench. The selector without a device fails before any open
  // is tried.
  EXPECT_EQ(h.bench.opened, std::vector<std::string>{node});
}

TEST(ReplayCommand, RunsTheSavedCaseAndNamesTheEarlierTarget) {
  testing::TempDir dir;
  // The control character in the target name checks that it survives being written, loaded,
  // carried over as previous_target, and saved and loaded again.
  model::Report earlier =
      testing::complete_report({testing::passing_trial(1)}, "hardware", "target-old\x01");
  const std::string path = dir.write("old.json", testing::report_text(earlier) + "\n");
  testing::CommandHarness h;
  // Replay needs no working bench for this test, since an inconclusive report already carries the
  // case and the earlier target.
  h.bench.fail_open("/dev/tester", "Permission denied");
  cli::Replay options{path, armed_boards()};
  options.boards.save = (dir / "new.json").string();
  ::testing::internal::CaptureStderr();
  auto result = replay(options, h.context(true));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), 2);
  // With true passed to the context, standard output is the report itself, byte for byte the same
  // as the saved file.
  EXPECT_EQ(h.out.text(), testing::read_file(dir / "new.json"));
  auto saved = report::load_report((dir / "new.json").string());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->previous_target, "target-old\x01");
  EXPECT_EQ(saved->case_, earlier.case_);

  testing::CommandHarness missing;
  // A missing report file is an error, unlike a port that fails, and it is found before any port
  // is opened.
  auto refused = replay({(dir / "none.json").string(), armed_boards()}, missing.context());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Expected a local file");
  EXPECT_TRUE(missing.bench.opened.empty());
}

}  // namespace
}  // namespace tavrik::commands
