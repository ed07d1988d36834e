/*
 * Checks the way from the platform's raw ports to the listing a user sees. list_ports drops
 * dial-in nodes, sorts the rest by name and attaches a label and ids to USB ports; listing_text
 * and listing_json then render those entries. The helpers json_of and text_of run both steps, so
 * most tests compare whole outputs, while others inspect the entries between the steps.
 */
#include "ports/listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrik::ports {
namespace {

// The version also stands in the JSON expectations as "cli", so the two have to change together.
constexpr const char* HEAD = "tavrik 0.1.0-alpha.1 \u00b7 serial ports (no connections opened)\n";
constexpr const char* FOOT =
    "With tester firmware: tavrik check --help (one board) or tavrik run --help (two boards). "
    "Offline: tavrik demo\n";

PlatformPort usb(std::string name, std::uint16_t vendor, std::uint16_t product) {
  return PlatformPort{std::move(name), PortKind::Usb, vendor, product};
}

// Zero ids are enough here because the kind, not the ids, decides whether a port counts as USB.
PlatformPort plain(std::string name, PortKind kind = PortKind::Other) {
  return PlatformPort{std::move(name), kind, 0, 0};
}

std::string json_of(std::vector<PlatformPort> ports) {
  return listing_json(list_ports(std::move(ports)));
}

std::string text_of(std::vector<PlatformPort> ports) {
  return listing_text(list_ports(std::move(ports)));
}

// The tty. node comes first in the input, so keeping the cu. node cannot be a matter of taking the
// first one seen.
TEST(Listing, OneBoardOfferedAsDialInAndCallOutIsListedOnce) {
  const std::vector<PlatformPort> host = {usb("/dev/tty.usbmodem101", 0x303a, 0x0001),
                                          usb("/dev/cu.usbmodem101", 0x303a, 0x0001)};
  EXPECT_EQ(
      json_of(host),
      "{\"boards\":{\"check\":1,\"run\":2},\"cli\":\"0.1.0-alpha.1\",\"ports\":["
      "{\"interface\":\"Espressif USB\",\"port\":\"/dev/cu.usbmodem101\",\"usb\":\"303a:0001\"}"
      "],\"required\":2}\n");
  EXPECT_EQ(text_of(host),
            std::string(HEAD) + "  /dev/cu.usbmodem101              Espressif USB\n" + FOOT);
}

// Only the vendor picks the label: 303b, one above Espressif's 303a, gets the generic one. Ids are
// lowercase and zero-padded to four digits, so 0x00ff gives 00ff, and a USB port with ids
// 0000:0000 still shows them.
TEST(Listing, LabelAndIdsFollowTheVendorId) {
  struct Row {
    std::uint16_t vendor;
    std::uint16_t product;
    const char* label;
    const char* ids;
  };
  const Row rows[] = {
      {0x303a, 0x1001, "Espressif USB", "303a:1001"},
      {0x1a86, 0x00ff, "WCH USB bridge", "1a86:00ff"},
      {0x10c4, 0xea60, "Silicon Labs USB bridge", "10c4:ea60"},
      {0x0403, 0x6001, "FTDI USB bridge", "0403:6001"},
      {0x303b, 0x0001, "USB serial", "303b:0001"},
      {0x0000, 0x0000, "USB serial", "0000:0000"},
      {0xffff, 0xabcd, "USB serial", "ffff:abcd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ids);
    EXPECT_EQ(usb_label(row.vendor), row.label);
    const auto entries = list_ports({usb("/dev/cu.x", row.vendor, row.product)});
    // Stops the test here on a wrong count, since the next lines index the first entry.
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].interface, row.label);
    EXPECT_EQ(entries[0].usb, row.ids);
    // "/dev/cu.x" is 9 characters long, so 23 spaces fill the 32-column field and one more
    // separates it from the label.
    EXPECT_EQ(listing_text(entries), std::string(HEAD) + "  " + "/dev/cu.x" +
                                         std::string(32 - 9, ' ') + " " + row.label + "\n" + FOOT);
  }
}

TEST(Listing, PortsThatAreNotUsbCarryNoLabelOrIds) {
  for (PortKind kind : {PortKind::Bluetooth, PortKind::Pci, PortKind::Other}) {
    // Ids that a platform left behind on a non-USB port do not make it USB.
    PlatformPort port{"/dev/cu.Bluetooth-Incoming-Port", kind, 0x303a, 0x0001};
    // The interface and usb members are absent rather than null; the text says "serial" in place
    // of a label.
    EXPECT_EQ(json_of({port}),
              "{\"boards\":{\"check\":1,\"run\":2},\"cli\":\"0.1.0-alpha.1\",\"ports\":["
              "{\"port\":\"/dev/cu.Bluetooth-Incoming-Port\"}],\"required\":2}\n");
    EXPECT_EQ(text_of({port}),
              std::string(HEAD) + "  /dev/cu.Bluetooth-Incoming-Port  serial\n" + FOOT);
  }
}

// The dial-in prefix is "/dev/tty." with its dot, so a bare "/dev/tty." goes while "/dev/tty" and
// "/dev/ttyS0" stay. Nine ports go in and six come out; Z (0x5a) sorts before a (0x61).
TEST(Listing, SortsInByteOrderAndDropsOnlyDialInNodes) {
  const auto entries = list_ports({
      plain("/dev/cu.a"),
      plain("/dev/tty.anything"),
      plain("/dev/ttyS0"),
      plain("/dev/cu.Z"),
      plain("/dev/tty."),
      plain("/dev/tty"),
      plain("/dev/cu.\xc3\xa9"),  // a byte above 0x7f sorts after ASCII
      plain("/dev/ttyACM0"),
      plain("/dev/tty.usbserial-1"),
  });
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& e : entries) {
    names.push_back(e.port);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/cu.Z", "/dev/cu.a", "/dev/cu.\xc3\xa9",
                                             "/dev/tty", "/dev/ttyACM0", "/dev/ttyS0"}));
}

// The product numbers 1 to 4 mark input positions. The three ports named /dev/cu.b come out as 1,
// 3, 4, which needs a stable sort and no merging of equal names.
TEST(Listing, EqualNamesKeepThePlatformOrder) {
  const auto entries = list_ports({usb("/dev/cu.b", 0x0403, 1), usb("/dev/cu.a", 0x1a86, 2),
                                   usb("/dev/cu.b", 0x10c4, 3), usb("/dev/cu.b", 0x303a, 4)});
  ASSERT_EQ(entries.size(), 4U);
  EXPECT_EQ(entries[0].usb, "1a86:0002");
  EXPECT_EQ(entries[1].usb, "0403:0001");
  EXPECT_EQ(entries[2].usb, "10c4:0003");
  EXPECT_EQ(entries[3].usb, "303a:0004");
}

// Padding counts characters, not bytes: the accented name gets 20 spaces for its 12 characters,
// where counting its 13 bytes would give 19. The exact name fills all 32 columns and gets only the
// separator.
TEST(Listing, NameColumnIsPaddedTo32AndLongerNamesArePrintedWhole) {
  const std::string exact = "/dev/cu.usbserial-0123456789abcd";
  const std::string longer = "/dev/cu.usbserial-A50285BI-with-a-very-long-suffix";
  const std::string accented = "/dev/cu.caf\xc3\xa9";  // 12 characters in 13 bytes
  EXPECT_EQ(text_of({plain(exact), plain(longer), plain(accented)}),
            std::string(HEAD) + "  " + accented + std::string(20, ' ') + " serial\n" + "  " +
                exact + " serial\n" + "  " + longer + " serial\n" + FOOT);
}

// Header and footer are printed even without ports, and the JSON keeps "ports" as an empty array.
TEST(Listing, NoPortsIsAnEmptyListing) {
  EXPECT_EQ(json_of({}),
            "{\"boards\":{\"check\":1,\"run\":2},\"cli\":\"0.1.0-alpha.1\",\"ports\":[],"
            "\"required\":2}\n");
  EXPECT_EQ(text_of({}), std::string(HEAD) + FOOT);
  // Only dial-in nodes left: the same empty listing.
  EXPECT_EQ(text_of({plain("/dev/tty.usbmodem1")}), std::string(HEAD) + FOOT);
}

// Each invalid byte turns into one U+FFFD (ef bf bd), so a strange device name cannot make the
// whole listing fail.
TEST(Listing, NameThatIsNotUtf8StillGivesOneJsonLine) {
  const std::string json = json_of({plain("/dev/cu.\xff\xfe")});
  EXPECT_EQ(json,
            "{\"boards\":{\"check\":1,\"run\":2},\"cli\":\"0.1.0-alpha.1\",\"ports\":["
            "{\"port\":\"/dev/cu.\xef\xbf\xbd\xef\xbf\xbd\"}],\"required\":2}\n");
}

}  // namespace
}  // namespace tavrik::ports
