/*
 * Pins the two renderings of a port's details, the aligned text block and the JSON object, to
 * exact expected output. Each test fills a PortDetails and hands it to port_details_text and
 * port_details_json, sometimes with a selector as a separate argument. The fully filled board
 * serves two tests: one expects its values as they are, the other overwrites its strings with
 * control and malformed bytes. The expectations fix line order, column width, quoting and key
 * names, so a layout change in the renderers shows up here.
 */
#include "ports/details_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrik::ports {
namespace {

// File-type bits of a character device in a Unix mode. Or-ed with 0660 they print as crw-rw----,
// where the leading c comes from these bits.
constexpr std::uint32_t CHAR_DEVICE = 020000;

// Returns a fresh value on each call, so a test may overwrite fields freely. Two by-path links and
// two holders make the repeated lines visible.
PortDetails espressif_board() {
  PortDetails d;
  d.source = DetailSource::Sysfs;
  d.by_id = {"/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00"};
  d.by_path = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0",
               "/dev/serial/by-path/pci-0000:00:14.0-usbv2-0:1:1.0"};
  d.manufacturer = "Espressif";
  d.product = "USB JTAG/serial debug unit";
  d.serial_number = "A0:B1:C2";
  d.usb_location = "1-1.4";
  // Zero is a real interface number, not absence: it must appear as "interface 0" in the text and
  // as 0, not null, in the JSON.
  d.usb_interface = 0;
  d.driver = "cdc_acm";
  // The verdict's first flag is whether the port may be opened. The second, set here, turns a
  // plain "denied" into the advice to join the node's group.
  d.access = NodeAccess{CHAR_DEVICE | 0660, "root", "dialout", AccessVerdict{false, true}};
  d.held_by = {Holder{977, "ModemManager"}, Holder{4242, "minicom"}};
  return d;
}

TEST(PortDetailsOutput, EveryDetailOfAUsbBoard) {
  const PortDetails d = espressif_board();
  const std::string selector = "usb:serial=A0:B1:C2";
  // Labels are padded to 14 columns after a four-space indent, and a list gives one labelled line
  // per item. Device strings and program names are quoted even when plain.
  EXPECT_EQ(
      port_details_text(d, selector),
      "    by-id         /dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00\n"
      "    by-path       /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0\n"
      "    by-path       /dev/serial/by-path/pci-0000:00:14.0-usbv2-0:1:1.0\n"
      "    selector      usb:serial=A0:B1:C2\n"
      "    manufacturer  \"Espressif\"\n"
      "    product       \"USB JTAG/serial debug unit\"\n"
      "    serial        \"A0:B1:C2\"\n"
      "    location      1-1.4, interface 0\n"
      "    driver        cdc_acm\n"
      "    access        denied: join group dialout, then log in again (crw-rw---- root dialout)\n"
      "    held by       \"ModemManager\" (pid 977)\n"
      "    held by       \"minicom\" (pid 4242)\n");
  // nlohmann::json keeps object keys sorted, hence the alphabetical order. Location and interface
  // share a text line but are separate members here.
  EXPECT_EQ(
      port_details_json(d, selector).dump(),
      "{\"access\":{\"group\":\"dialout\",\"join_group\":\"dialout\",\"may_open\":false,"
      "\"mode\":\"crw-rw----\",\"owner\":\"root\"},"
      "\"by_id\":[\"/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00\"],"
      "\"by_path\":[\"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0\","
      "\"/dev/serial/by-path/pci-0000:00:14.0-usbv2-0:1:1.0\"],"
      "\"driver\":\"cdc_acm\",\"held_by\":[{\"pid\":977,\"program\":\"ModemManager\"},"
      "{\"pid\":4242,\"program\":\"minicom\"}],\"manufacturer\":\"Espressif\","
      "\"product\":\"USB JTAG/serial debug unit\",\"selector\":\"usb:serial=A0:B1:C2\","
      "\"serial_number\":\"A0:B1:C2\",\"usb_interface\":0,\"usb_location\":\"1-1.4\"}");
}

TEST(PortDetailsOutput, AbsentValuesAreLeftOutOfTheTextAndNullInJson) {
  const PortDetails uart{
      .source = DetailSource::Sysfs,
      .by_id = {},
      .by_path = {},
      .manufacturer = std::nullopt,
      .product = std::nullopt,
      .serial_number = std::nullopt,
      .usb_location = std::nullopt,
      .usb_interface = std::nullopt,
      .driver = "serial",
      .access = NodeAccess{CHAR_DEVICE | 0600, "root", "root", AccessVerdict{true, false}},
      .held_by = {}};
  // No selector is passed, so the text has no such line and the JSON holds null.
  EXPECT_EQ(port_details_text(uart),
            "    driver        serial\n"
            "    access        read and write (crw------- root root)\n");
  EXPECT_EQ(port_details_json(uart).dump(),
            "{\"access\":{\"group\":\"root\",\"join_group\":null,\"may_open\":true,"
            "\"mode\":\"crw-------\",\"owner\":\"root\"},\"by_id\":[],\"by_path\":[],"
            "\"driver\":\"serial\",\"held_by\":[],\"manufacturer\":null,\"product\":null,"
            "\"selector\":null,\"serial_number\":null,\"usb_interface\":null,"
            "\"usb_location\":null}");

  // Access can hold a Failure instead of a NodeAccess. The text shows its reason, while the JSON
  // reduces it to null.
  PortDetails gone;
  gone.access = Failure{"No such file or directory (os error 2)"};
  EXPECT_EQ(port_details_text(gone),
            "    access        cannot tell: No such file or directory (os error 2)\n");
  EXPECT_EQ(port_details_json(gone)["access"], nullptr);

  // The registry has no stable-name links or open-file table to show: those members are left out.
  PortDetails mac;
  // The source decides this, not the emptiness of the lists: the Sysfs port above has equally
  // empty ones and still gets [] for them.
  mac.source = DetailSource::IoKit;
  mac.serial_number = "1101";
  mac.usb_location = "0x14100000";
  mac.access = NodeAccess{CHAR_DEVICE | 0666, "root", "wheel", AccessVerdict{true, false}};
  EXPECT_EQ(port_details_text(mac),
            "    serial        \"1101\"\n"
            "    location      0x14100000\n"
            "    access        read and write (crw-rw-rw- root wheel)\n");
  const nlohmann::json members = port_details_json(mac);
  EXPECT_FALSE(members.contains("by_id") || members.contains("by_path") ||
               members.contains("held_by"));
  EXPECT_EQ(members["usb_location"], "0x14100000");
  EXPECT_EQ(members["driver"], nullptr);

  // With both verdict flags false there is no group advice. An interface without a location stands
  // alone, with no leading comma.
  PortDetails denied;
  denied.access = NodeAccess{CHAR_DEVICE | 0600, "alice", "alice", AccessVerdict{false, false}};
  denied.usb_interface = 2;
  EXPECT_EQ(port_details_text(denied),
            "    location      interface 2\n"
            "    access        denied (crw------- alice alice)\n");
}

// Every text in the details comes from a USB device, a link name or a process, none of which
// may steer a terminal or break a line.
TEST(PortDetailsOutput, HostileTextsAreEscaped) {
  PortDetails d = espressif_board();
  // The second link has no control character: a space alone is enough to make a link name quoted.
  d.by_id = {"/dev/serial/by-id/usb-\x1b[2J-if00", "/dev/serial/by-id/with space"};
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, \x9b
  // would swallow the 3 and the 1.
  d.by_path = {
      "/dev/serial/by-path/\xc2\x9b"
      "31m"};  // U+009B, the 8-bit CSI
  d.manufacturer = "Evil\x1b]0;owned\x07";
  d.product = "line\nbreak\r";
  // Split for the same reason, as A and 0 are hex digits. Each of the two bad bytes becomes its
  // own U+FFFD.
  d.serial_number =
      "\xff\xfe"
      "A0";  // not UTF-8
  d.usb_location = "1-1\x1b[A";
  d.driver = "cdc\"acm";
  // U+202E reverses the display order of what follows it. The group name is printed twice, in the
  // advice and after the mode, and must be escaped in both places.
  d.access =
      NodeAccess{CHAR_DEVICE | 0660, "ro\tot", "dial\xe2\x80\xaeout", AccessVerdict{false, true}};
  d.held_by = {Holder{7, "mon\x1b[31m"}};
  const std::string text = port_details_text(d);
  EXPECT_EQ(text,
            "    by-id         \"/dev/serial/by-id/usb-\\u{1b}[2J-if00\"\n"
            "    by-id         \"/dev/serial/by-id/with space\"\n"
            "    by-path       \"/dev/serial/by-path/\\u{9b}31m\"\n"
            "    manufacturer  \"Evil\\u{1b}]0;owned\\u{7}\"\n"
            "    product       \"line\\nbreak\\r\"\n"
            "    serial        \"\\u{fffd}\\u{fffd}A0\"\n"
            "    location      \"1-1\\u{1b}[A\", interface 0\n"
            "    driver        \"cdc\\\"acm\"\n"
            "    access        denied: join group \"dial\\u{202e}out\", then log in again "
            "(crw-rw---- \"ro\\tot\" \"dial\\u{202e}out\")\n"
            "    held by       \"mon\\u{1b}[31m\" (pid 7)\n");

  // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead. The indent
  // of -1 keeps the output on one line.
  const std::string json =
      port_details_json(d).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise compare as
  // negative and fail.
  for (const char c : json) {
    EXPECT_GE(static_cast<unsigned char>(c), 0x20) << json;
  }
  EXPECT_NE(json.find("\"manufacturer\":\"Evil\\u001b]0;owned\\u0007\""), std::string::npos);
  EXPECT_NE(json.find("\"serial_number\":\"\xef\xbf\xbd\xef\xbf\xbd"
                      "A0\""),
            std::string::npos);
}

}  // namespace
}  // namespace tavrik::ports
