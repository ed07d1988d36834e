#include "commands/doctor.hpp"

#include <gtest/gtest.h>

#include "support/command_harness.hpp"

namespace tavrik::commands {
namespace {

constexpr const char* HEAD = "tavrik 0.1.0-alpha.1 \u00b7 serial ports (no connections opened)\n";
constexpr const char* FOOT =
    "With tester firmware: tavrik check --help (one board) or tavrik run --help (two boards). "
    "Offline: tavrik demo\n";

TEST(DoctorCommand, ListsTheInjectedPortsInBothForms) {
  testing::CommandHarness h;
  h.ports = {{"/dev/ttyS0", ports::PortKind::Pci, 0, 0},
             {"/dev/ttyACM0", ports::PortKind::Usb, 0x303a, 0x1001}};
  auto text = doctor({}, h.context());
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), 0);
  EXPECT_EQ(h.out.text(), std::string(HEAD) +
                              "  /dev/ttyACM0                     Espressif USB\n"
                              "  /dev/ttyS0                       serial\n" +
                              FOOT);
  testing::CommandHarness j;
  j.ports = h.ports;
  ASSERT_TRUE(doctor({}, j.context(true)).ok());
  EXPECT_EQ(j.out.text(),
            "{\"boards\":{\"check\":1,\"run\":2},\"cli\":\"0.1.0-alpha.1\",\"ports\":["
            "{\"interface\":\"Espressif USB\",\"port\":\"/dev/ttyACM0\",\"usb\":\"303a:1001\"},"
            "{\"port\":\"/dev/ttyS0\"}],\"required\":2}\n");
  EXPECT_EQ(h.err.text() + j.err.text(), "");
  EXPECT_TRUE(h.bench.opened.empty());
}

TEST(DoctorCommand, ListingFailureIsTheMessageAndPrintsNothing) {
  testing::CommandHarness h;
  h.listing_failure = "Cannot list serial ports: cannot read /sys/class/tty: Permission denied";
  auto result = doctor({}, h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), *h.listing_failure);
  EXPECT_EQ(h.out.text(), "");
}

}  // namespace
}  // namespace tavrik::commands
