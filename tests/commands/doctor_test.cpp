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

// Two boards of one kind: the plain listing cannot tell them apart, the details (and so the
// selector of each) can.
std::vector<ports::DetailedPort> twin_boards() {
  std::vector<ports::DetailedPort> boards;
  const struct {
    const char* name;
    const char* serial;
    const char* location;
  } rows[] = {{"/dev/ttyACM1", "D3:E4:F5", "1-2"}, {"/dev/ttyACM0", "A0:B1:C2", "1-1"}};
  for (const auto& row : rows) {
    ports::DetailedPort p{{row.name, ports::PortKind::Usb, 0x303a, 0x1001}, {}};
    p.details.by_id = {std::string("/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_") +
                       row.serial + "-if00"};
    p.details.manufacturer = "Espressif";
    p.details.serial_number = row.serial;
    p.details.usb_location = row.location;
    p.details.usb_interface = 0;
    p.details.driver = "cdc_acm";
    p.details.access =
        ports::NodeAccess{020660, "root", "dialout", ports::AccessVerdict{true, false}};
    boards.push_back(std::move(p));
  }
  // The dial-in twin of a node is not listed, with or without details.
  boards.push_back({{"/dev/tty.usbmodem1", ports::PortKind::Usb, 0x303a, 0x1001}, {}});
  return boards;
}

TEST(DoctorCommand, VerboseAddsEachPortsDetailsAfterItsLine) {
  testing::CommandHarness h;
  h.detailed_ports = twin_boards();
  auto result = doctor(cli::Doctor{true}, h.context());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), 0);
  EXPECT_EQ(h.out.text(),
            std::string(HEAD) +
                "  /dev/ttyACM0                     Espressif USB\n"
                "    by-id         "
                "/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00\n"
                "    selector      usb:serial=A0:B1:C2\n"
                "    manufacturer  \"Espressif\"\n"
                "    serial        \"A0:B1:C2\"\n"
                "    location      1-1, interface 0\n"
                "    driver        cdc_acm\n"
                "    access        read and write (crw-rw---- root dialout)\n"
                "  /dev/ttyACM1                     Espressif USB\n"
                "    by-id         "
                "/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_D3:E4:F5-if00\n"
                "    selector      usb:serial=D3:E4:F5\n"
                "    manufacturer  \"Espressif\"\n"
                "    serial        \"D3:E4:F5\"\n"
                "    location      1-2, interface 0\n"
                "    driver        cdc_acm\n"
                "    access        read and write (crw-rw---- root dialout)\n" +
                FOOT);
  EXPECT_EQ(h.err.text(), "");

  testing::CommandHarness j;
  j.detailed_ports = twin_boards();
  ASSERT_TRUE(doctor(cli::Doctor{true}, j.context(true)).ok());
  const auto entry = [](const std::string& name, const std::string& serial,
                        const std::string& location) {
    return "{\"access\":{\"group\":\"dialout\",\"join_group\":null,\"may_open\":true,"
           "\"mode\":\"crw-rw----\",\"owner\":\"root\"},\"by_id\":[\"/dev/serial/by-id/"
           "usb-Espressif_USB_JTAG_serial_debug_unit_" +
           serial +
           "-if00\"],\"by_path\":[],\"driver\":\"cdc_acm\",\"held_by\":[],\"interface\":"
           "\"Espressif USB\",\"manufacturer\":\"Espressif\",\"port\":\"" +
           name + "\",\"product\":null,\"selector\":\"usb:serial=" + serial +
           "\",\"serial_number\":\"" + serial +
           "\",\"usb\":\"303a:1001\",\"usb_interface\":0,\"usb_location\":\"" + location + "\"}";
  };
  EXPECT_EQ(j.out.text(),
            "{\"boards\":{\"check\":1,\"run\":2},\"cli\":\"0.1.0-alpha.1\",\"ports\":[" +
                entry("/dev/ttyACM0", "A0:B1:C2", "1-1") + "," +
                entry("/dev/ttyACM1", "D3:E4:F5", "1-2") + "],\"required\":2}\n");
}

// Without --verbose the listing is the plain one, whatever the details would say.
TEST(DoctorCommand, PlainListingIgnoresTheDetailsAndVerboseFailsLikeIt) {
  testing::CommandHarness h;
  h.ports = {{"/dev/ttyACM0", ports::PortKind::Usb, 0x303a, 0x1001}};
  h.detailed_ports = twin_boards();
  ASSERT_TRUE(doctor(cli::Doctor{false}, h.context()).ok());
  EXPECT_EQ(h.out.text(),
            std::string(HEAD) + "  /dev/ttyACM0                     Espressif USB\n" + FOOT);

  testing::CommandHarness f;
  f.listing_failure = "Cannot list serial ports: cannot read /sys/class/tty: Permission denied";
  auto result = doctor(cli::Doctor{true}, f.context(true));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), *f.listing_failure);
  EXPECT_EQ(f.out.text(), "");
}

}  // namespace
}  // namespace tavrik::commands
