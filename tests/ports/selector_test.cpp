#include "ports/selector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__linux__)
#include "fake_sysfs.hpp"
#endif

namespace tavrik::ports {

void PrintTo(const UsbSelector& s, std::ostream* os) { *os << usb_selector_text(s); }

namespace {

TEST(UsbSelector, Grammar) {
  const struct {
    const char* text;
    UsbSelector want;
  } good[] = {
      {"usb:serial=A0:B1:C2", {.serial = "A0:B1:C2"}},
      {"usb:id=303a:1001", {.vendor_id = 0x303a, .product_id = 0x1001}},
      {"usb:id=303A:10FF", {.vendor_id = 0x303a, .product_id = 0x10ff}},
      {"usb:location=1-2.3,interface=0", {.location = "1-2.3", .interface = 0}},
      {"usb:interface=255,location=0x14100000", {.location = "0x14100000", .interface = 255}},
      // An equals sign belongs to the value; "%" and two hex digits stand for a byte.
      {"usb:serial=a=b", {.serial = "a=b"}},
      {"usb:serial=A%2CB%25c%20d", {.serial = "A,B%c d"}},
      {"usb:serial=x,id=0403:6010,location=1-4,interface=1",
       {.serial = "x",
        .vendor_id = 0x0403,
        .product_id = 0x6010,
        .location = "1-4",
        .interface = 1}},
  };
  for (const auto& c : good) {
    const auto parsed = parse_usb_selector(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.want) << c.text;
  }

  const std::string keys = "; the keys are serial, id, location and interface";
  const struct {
    const char* text;
    std::string message;
  } bad[] = {
      {"usb:", "a USB selector is usb:KEY=VALUE[,KEY=VALUE...]" + keys},
      {"usb:serial", "each part of a USB selector is KEY=VALUE, not \"serial\""},
      {"usb:serial=", "each part of a USB selector is KEY=VALUE, not \"serial=\""},
      {"usb:=x", "each part of a USB selector is KEY=VALUE, not \"=x\""},
      {"usb:serial=a,", "each part of a USB selector is KEY=VALUE, not \"\""},
      {"usb:seral=a", "unknown key seral=" + keys},
      {"usb:Serial=a", "unknown key Serial=" + keys},
      {"usb:serial=a,serial=b", "serial= is given twice"},
      {"usb:id=303a",
       "id= takes the vendor and product id as four hexadecimal digits each, like "
       "id=303a:1001"},
      {"usb:id=303a:10011",
       "id= takes the vendor and product id as four hexadecimal digits "
       "each, like id=303a:1001"},
      {"usb:id=0x3a:1001",
       "id= takes the vendor and product id as four hexadecimal digits "
       "each, like id=303a:1001"},
      {"usb:interface=256", "interface= takes a number from 0 to 255"},
      {"usb:interface=+1", "interface= takes a number from 0 to 255"},
      {"usb:interface=-1", "interface= takes a number from 0 to 255"},
      {"usb:serial=a%2", "serial= has a % that is not followed by two hexadecimal digits"},
      {"usb:serial=a%zz", "serial= has a % that is not followed by two hexadecimal digits"},
  };
  for (const auto& c : bad) {
    const auto parsed = parse_usb_selector(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
  EXPECT_TRUE(is_usb_selector("usb:serial=1"));
  EXPECT_FALSE(is_usb_selector("/dev/usb:serial=1"));
  EXPECT_FALSE(is_usb_selector("USB:serial=1"));
}

// What the text form writes reads back as the same selector, and holds nothing a shell splits,
// quotes or expands.
TEST(UsbSelector, TextReadsBackAndPastesIntoAShell) {
  const UsbSelector tricky{.serial = "A B,C%D\"$(x)'*\\\n\xC3\xA9~",
                           .vendor_id = 0x1a86,
                           .product_id = 0x7523,
                           .location = "1-2.3",
                           .interface = 7};
  const std::string text = usb_selector_text(tricky);
  EXPECT_EQ(text,
            "usb:serial=A%20B%2CC%25D%22%24%28x%29%27%2A%5C%0A%C3%A9%7E,id=1a86:7523,"
            "location=1-2.3,interface=7");
  EXPECT_EQ(parse_usb_selector(text).value(), tricky);
  EXPECT_EQ(usb_selector_text({.serial = "A0:B1:C2"}), "usb:serial=A0:B1:C2");
}

#if defined(__linux__)

namespace fs = std::filesystem;
using testing::FakeSysfs;

// A bench host's USB tree: two boards of one kind differing only in serial number, one of them
// behind a hub; a bridge with two ports (one interface each, one serial number); a bridge
// without a serial number; two clones that report the same serial number; a UART; and a class
// entry whose device has gone.
class SelectorOnSysfs : public ::testing::Test {
 protected:
  SelectorOnSysfs() {
    const fs::path bus = "devices/pci0000:00/0000:00:14.0/usb1";
    board(bus / "1-1", "A0:B1:C2", "ttyACM0");
    board(bus / "1-3/1-3.2", "D3:E4:F5", "ttyACM1");  // behind a hub

    const fs::path ftdi = bus / "1-4";
    sys.usb_device(ftdi, "0403", "6010");
    sys.file(ftdi / "serial", "FT4XY2\n");
    for (const int i : {0, 1}) {
      const std::string name = "ttyUSB" + std::to_string(i);
      const fs::path interface = ftdi / ("1-4:1." + std::to_string(i));
      sys.file(interface / "bInterfaceNumber", "0" + std::to_string(i) + "\n");
      sys.tty(name, interface / name);
    }

    const fs::path ch340 = bus / "1-5";
    sys.usb_device(ch340, "1a86", "7523");
    sys.file(ch340 / "1-5:1.0/bInterfaceNumber", "00\n");
    sys.tty("ttyUSB2", ch340 / "1-5:1.0/ttyUSB2");

    for (const char* clone : {"1-6", "1-7"}) {
      const fs::path dir = bus / clone;
      sys.usb_device(dir, "10c4", "ea60");
      sys.file(dir / "serial", "0001\n");
      const std::string name = std::string("ttyUSB") + (clone[2] == '6' ? "3" : "4");
      sys.file(dir / (std::string(clone) + ":1.0/bInterfaceNumber"), "00\n");
      sys.tty(name, dir / (std::string(clone) + ":1.0") / name);
    }

    const fs::path uart = "devices/platform/serial8250";
    sys.driver(uart, "serial8250");
    sys.tty("ttyS0", uart);
    sys.file(uart / "tty/ttyS0/type", "4\n");

    // Unplugged while listed: its class link leads nowhere.
    fs::create_directory_symlink("../../devices/pci0000:00/0000:00:14.0/usb1/1-9/gone",
                                 sys.root() / "class/tty/ttyACM9");
  }

  void board(const fs::path& usb, const std::string& serial, const std::string& tty) {
    sys.usb_device(usb, "303a", "1001");
    sys.file(usb / "manufacturer", "Espressif\n");
    sys.file(usb / "serial", serial + "\n");
    const fs::path interface = usb / (usb.filename().string() + ":1.0");
    sys.file(interface / "bInterfaceNumber", "00\n");
    sys.tty(tty, interface);
  }

  std::vector<DetailedPort> ports() const {
    auto listed = enumerate_detailed_sysfs(HostRoots{sys.root(), dev.path(), proc.path()},
                                           process_credentials(), false);
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? std::move(listed).value() : std::vector<DetailedPort>{};
  }

  FakeSysfs sys;
  testing::TempDir dev;
  testing::TempDir proc;
};

TEST_F(SelectorOnSysfs, ExactlyOnePortIsSelected) {
  const auto listed = ports();
  ASSERT_EQ(listed.size(), 8u);
  const struct {
    const char* text;
    const char* device;
  } found[] = {
      {"usb:serial=A0:B1:C2", "/dev/ttyACM0"},
      {"usb:serial=D3:E4:F5", "/dev/ttyACM1"},
      {"usb:location=1-3.2", "/dev/ttyACM1"},
      {"usb:id=303a:1001,location=1-1", "/dev/ttyACM0"},
      {"usb:serial=FT4XY2,interface=1", "/dev/ttyUSB1"},
      {"usb:id=1a86:7523", "/dev/ttyUSB2"},
      {"usb:serial=0001,location=1-7", "/dev/ttyUSB4"},
  };
  for (const auto& c : found) {
    const auto device = select_port(c.text, listed);
    ASSERT_TRUE(device.ok()) << c.text << ": " << device.error();
    EXPECT_EQ(device.value(), c.device) << c.text;
  }
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"usb:serial=A0:B1:C3", "no serial port matches serial=A0:B1:C3"},
      {"usb:serial=a0:b1:c2", "no serial port matches serial=a0:b1:c2"},  // byte for byte
      {"usb:location=1-3", "no serial port matches location=1-3"},        // the hub itself
      {"usb:serial=FT4XY2,interface=2", "no serial port matches serial=FT4XY2,interface=2"},
      {"usb:id=303a:1001",
       "2 ports match: /dev/ttyACM0, /dev/ttyACM1; add interface= or location="},
      {"usb:serial=FT4XY2",
       "2 ports match: /dev/ttyUSB0, /dev/ttyUSB1; add interface= or location="},
      {"usb:serial=0001", "2 ports match: /dev/ttyUSB3, /dev/ttyUSB4; add interface= or location="},
      {"usb:color=red", "unknown key color=; the keys are serial, id, location and interface"},
  };
  for (const auto& c : refused) {
    const auto device = select_port(c.text, listed);
    ASSERT_FALSE(device.ok()) << c.text;
    EXPECT_EQ(device.error(), c.message) << c.text;
  }
}

// doctor --verbose offers for each USB port the shortest selector that names it alone, and
// every one of them selects its own port.
TEST_F(SelectorOnSysfs, EachPortsOwnSelectorSelectsIt) {
  auto listed = ports();
  std::sort(listed.begin(), listed.end(),
            [](const DetailedPort& a, const DetailedPort& b) { return a.port.name < b.port.name; });
  const auto selectors = unique_selectors(listed);
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    shown.push_back(listed[i].port.name + " " + selectors[i].value_or("-"));
    if (selectors[i]) {
      EXPECT_EQ(select_port(*selectors[i], listed).value(), listed[i].port.name);
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "/dev/ttyACM0 usb:serial=A0:B1:C2",
                       "/dev/ttyACM1 usb:serial=D3:E4:F5",
                       "/dev/ttyS0 -",
                       "/dev/ttyUSB0 usb:serial=FT4XY2,interface=0",
                       "/dev/ttyUSB1 usb:serial=FT4XY2,interface=1",
                       "/dev/ttyUSB2 usb:location=1-5",
                       "/dev/ttyUSB3 usb:location=1-6",
                       "/dev/ttyUSB4 usb:location=1-7",
                   }));
}

#endif

}  // namespace
}  // namespace tavrik::ports
