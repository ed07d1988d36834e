#include "commands/check.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/command_harness.hpp"
#include "support/process.hpp"

namespace tavrik::commands {
namespace {

using namespace std::chrono_literals;

constexpr const char* PORT = "/dev/ttyACM0";

// A tester that echoes every probe after 2 ms and restores the AP 4 ms after the requested outage.
void answer_like_a_tester(testing::FakePort& port) {
  port.repeat("TV1 tester 00112233aabbccdd", 1s);
  port.on_line = [&port](const std::string& line) {
    if (line.starts_with("PROBE ")) {
      port.feed_after(2ms, "ECHO " + line.substr(6) + " ESP32C3\n");
    } else if (line.starts_with("CUT ")) {
      const auto ms = std::stoul(line.substr(4)) + 4;
      port.feed_after(5ms, "DOWN\n");
      port.feed_after(std::chrono::milliseconds{ms}, "UP " + std::to_string(ms) + " 3000000001\n");
    }
  };
}

TEST(CheckCommand, WithoutArmNothingIsOpenedOrCreated) {
  testing::TempDir dir;
  testing::CommandHarness h;
  cli::Check options;
  options.tester = PORT;
  options.save = (dir / "c.json").string();
  auto result = check(options, h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Review the tester port and outage, then pass --arm to check this AP");
  EXPECT_TRUE(h.bench.opened.empty());
  EXPECT_EQ(h.out.text() + h.err.text(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "c.json"));
}

TEST(CheckCommand, PassingCheckPrintsItsLinesAndSavesTheReport) {
  testing::TempDir dir;
  testing::CommandHarness h;
  answer_like_a_tester(h.bench.add_port(PORT));
  cli::Check options;
  options.tester = PORT;
  options.arm = true;
  options.outage_ms = 1000;
  options.repeat = 2;
  options.save = (dir / "c.json").string();
  EXPECT_EQ(check(options, h.context()).value(), 0);
  EXPECT_EQ(h.err.text(), "2 tester cycle(s) \u00b7 1000 ms offline \u00b7 port /dev/ttyACM0\n");
  EXPECT_EQ(h.out.text(),
            "One-board AP + MQTT loopback \u00b7 ESP32C3\n"
            "Cycle 01 \u00b7 AP offline 1004 ms \u00b7 MQTT echo 2 ms\n"
            "Cycle 02 \u00b7 AP offline 1004 ms \u00b7 MQTT echo 2 ms\n"
            "Pass \u00b7 ap_and_mqtt_loopback \u00b7 target recovery untested\n");
  const std::string saved = testing::read_file(dir / "c.json");
  EXPECT_TRUE(saved.starts_with("{\n  \"version\": 1,\n")) << saved;
  EXPECT_TRUE(saved.ends_with("\"reason\": \"ap_and_mqtt_loopback\"\n}\n")) << saved;
  EXPECT_EQ(h.bench.opened, std::vector<std::string>{PORT});

  // --json prints exactly what was saved.
  testing::CommandHarness j;
  answer_like_a_tester(j.bench.add_port(PORT));
  options.save = (dir / "j.json").string();
  EXPECT_EQ(check(options, j.context(true)).value(), 0);
  EXPECT_EQ(j.out.text(), testing::read_file(dir / "j.json"));
}

}  // namespace
}  // namespace tavrik::commands
