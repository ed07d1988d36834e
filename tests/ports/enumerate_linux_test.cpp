#if defined(__linux__)

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_sysfs.hpp"
#include "ports/enumerate.hpp"
#include "support/process.hpp"

namespace tavrik::ports {
namespace {

namespace fs = std::filesystem;
using testing::FakeSysfs;

struct Seen {
  std::string name;
  bool usb;
  std::uint16_t vendor;
  std::uint16_t product;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.name << (s.usb ? " usb " : " other ") << std::hex << s.vendor << ":" << s.product;
}

std::vector<Seen> enumerate_sorted(const fs::path& root) {
  auto ports = enumerate_sysfs(root);
  EXPECT_TRUE(ports.ok()) << (ports.ok() ? "" : ports.error());
  std::vector<Seen> seen;
  if (ports.ok()) {
    for (const PlatformPort& p : *ports) {
      const bool is_usb = p.kind == PortKind::Usb;
      seen.push_back({p.name, is_usb, is_usb ? p.vendor_id : std::uint16_t{0},
                      is_usb ? p.product_id : std::uint16_t{0}});
    }
  }
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.name < b.name; });
  return seen;
}

TEST(SysfsEnumeration, FindsUsbAdaptersOfEachMakerAndNativeUarts) {
  FakeSysfs sys;
  const fs::path bus = "devices/pci0000:00/0000:00:14.0/usb1";
  sys.usb_device(bus, "1d6b", "0002");  // the root hub: farther up than any adapter's own ids

  // cdc-acm: the tty hangs off the interface; the ids are on the usb_device just above it.
  sys.usb_device(bus / "1-1", "303a", "1001");
  sys.driver(bus / "1-1/1-1:1.0", "cdc_acm");
  sys.tty("ttyACM0", bus / "1-1/1-1:1.0");

  // usb-serial: interface, then the usb-serial port device, then the tty: ids two levels up.
  const struct {
    const char* port;
    const char* vendor;
    const char* product;
    const char* driver;
  } bridges[] = {{"1-2", "10c4", "ea60", "cp210x"},
                 {"1-3", "1a86", "7523", "ch341-uart"},
                 {"1-4", "0403", "6001", "ftdi_sio"}};
  int n = 0;
  for (const auto& b : bridges) {
    const fs::path usb_dev = bus / b.port;
    sys.usb_device(usb_dev, b.vendor, b.product);
    const std::string tty = "ttyUSB" + std::to_string(n++);
    const fs::path serial = usb_dev / (std::string(b.port) + ":1.0") / tty;
    sys.driver(serial, b.driver);
    sys.tty(tty, serial);
  }

  // Behind a hub: the nearest ids (the board's, not the hub's) win, three levels up.
  sys.usb_device(bus / "1-5", "05e3", "0610");
  sys.usb_device(bus / "1-5/1-5.2", "1a86", "55d4");
  sys.tty("ttyACM1", bus / "1-5/1-5.2/1-5.2:1.0");

  // A native UART on the serial8250 platform device with a real UART type.
  sys.driver("devices/platform/serial8250", "serial8250");
  sys.tty("ttyS0", "devices/platform/serial8250");
  sys.file("devices/platform/serial8250/tty/ttyS0/type", "1\n");

  // A UART of another driver (here a PNP-probed 8250 bound through the serial core port device).
  sys.driver("devices/pnp0/00:01", "serial");
  sys.driver("devices/pnp0/00:01/00:01:0/00:01:0.0", "port");
  sys.tty("ttyS4", "devices/pnp0/00:01/00:01:0/00:01:0.0");
  sys.file("devices/pnp0/00:01/00:01:0/00:01:0.0/tty/ttyS4/type", "4\n");

  EXPECT_EQ(enumerate_sorted(sys.root()), (std::vector<Seen>{
                                              {"/dev/ttyACM0", true, 0x303a, 0x1001},
                                              {"/dev/ttyACM1", true, 0x1a86, 0x55d4},
                                              {"/dev/ttyS0", false, 0, 0},
                                              {"/dev/ttyS4", false, 0, 0},
                                              {"/dev/ttyUSB0", true, 0x10c4, 0xea60},
                                              {"/dev/ttyUSB1", true, 0x1a86, 0x7523},
                                              {"/dev/ttyUSB2", true, 0x0403, 0x6001},
                                          }));
}

TEST(SysfsEnumeration, SkipsVirtualTerminalsAndSerial8250SlotsWithoutUart) {
  FakeSysfs sys;
  for (const char* name : {"console", "ptmx", "tty", "tty0", "tty1", "ttyprintk"}) {
    sys.tty(name, "");
  }
  // Older kernels: the tty's device is the serial8250 platform device itself.
  sys.driver("devices/platform/serial8250", "serial8250");
  for (const char* slot : {"ttyS1", "ttyS2"}) {
    sys.tty(slot, "devices/platform/serial8250");
    sys.file(fs::path("devices/platform/serial8250/tty") / slot / "type", "0\n");
  }
  // Serial-core port devices: the tty's device is driven by "port", serial8250 sits above it.
  const fs::path ctrl = "devices/platform/serial8250/serial8250:0";
  sys.driver(ctrl, "ctrl");
  for (const char* slot : {"ttyS3", "ttyS5"}) {
    const fs::path port = ctrl / ("serial8250:0." + std::string(slot).substr(4));
    sys.driver(port, "port");
    sys.tty(slot, port);
    sys.file(port / "tty" / slot / "type", std::string(slot) == "ttyS5" ? "4\n" : "0\n");
  }
  // Type 0 only means "no UART" for serial8250; another driver's port stays.
  sys.driver("devices/platform/fe201000.serial", "uart-pl011");
  sys.tty("ttyAMA0", "devices/platform/fe201000.serial");
  sys.file("devices/platform/fe201000.serial/tty/ttyAMA0/type", "0\n");

  EXPECT_EQ(enumerate_sorted(sys.root()),
            (std::vector<Seen>{{"/dev/ttyAMA0", false, 0, 0}, {"/dev/ttyS5", false, 0, 0}}));
}

TEST(SysfsEnumeration, NameComesFromDevnameAndUnreadableDetailsAreNotFatal) {
  FakeSysfs sys;
  sys.tty("ttyGS0", "devices/platform/gadget", "usb/ttyGS0");  // a node in a subfolder of /dev
  // No uevent: the entry's own name.
  sys.tty("ttyX0", "devices/platform/x");
  fs::remove(sys.root() / "devices/platform/x/tty/ttyX0/uevent");
  // Malformed ids are not a USB port; the port is still listed.
  sys.usb_device("devices/usb9/9-1", "zz", "0001");
  sys.tty("ttyACM9", "devices/usb9/9-1/9-1:1.0");
  sys.usb_device("devices/usb9/9-2", "12345", "0001");
  sys.tty("ttyACM8", "devices/usb9/9-2/9-2:1.0");
  // Ids above the sysfs root are never looked at.
  fs::create_directories(sys.root() / "devices/usb9/9-3/9-3:1.0");
  sys.tty("ttyACM7", "devices/usb9/9-3/9-3:1.0");
  sys.outside_file("idVendor", "303a\n");
  sys.outside_file("idProduct", "0001\n");
  // A dangling device link: a device going away as we look.
  sys.tty("ttyACM6", "devices/usb9/9-4/9-4:1.0");
  fs::remove_all(sys.root() / "devices/usb9/9-4/9-4:1.0");

  EXPECT_EQ(enumerate_sorted(sys.root()), (std::vector<Seen>{
                                              {"/dev/ttyACM7", false, 0, 0},
                                              {"/dev/ttyACM8", false, 0, 0},
                                              {"/dev/ttyACM9", false, 0, 0},
                                              {"/dev/ttyX0", false, 0, 0},
                                              {"/dev/usb/ttyGS0", false, 0, 0},
                                          }));
}

// Links are followed from the resolved root, so a root reached through a link lists the same;
// a tty outside devices/virtual without a device link, and a class entry that is a folder
// rather than a link (no kernel makes either), are looked at one by one.
TEST(SysfsEnumeration, SameThroughALinkedRootAndForEntriesOutsideTheUsualLayout) {
  FakeSysfs sys;
  sys.tty("tty0", "");
  sys.usb_device("devices/usb1/1-1", "303a", "1001");
  sys.tty("ttyACM0", "devices/usb1/1-1/1-1:1.0");
  sys.file("devices/other/tty/ttyV0/uevent", "DEVNAME=ttyV0\n");
  sys.link("class/tty/ttyV0", "devices/other/tty/ttyV0");
  sys.usb_device("devices/usb1/1-2", "10c4", "ea60");
  sys.file("class/tty/ttyUSB0/uevent", "DEVNAME=ttyUSB0\n");
  sys.link("class/tty/ttyUSB0/device", "devices/usb1/1-2/1-2:1.0/ttyUSB0");
  fs::create_directories(sys.root() / "devices/usb1/1-2/1-2:1.0/ttyUSB0");

  const std::vector<Seen> want = {{"/dev/ttyACM0", true, 0x303a, 0x1001},
                                  {"/dev/ttyUSB0", true, 0x10c4, 0xea60}};
  EXPECT_EQ(enumerate_sorted(sys.root()), want);
  const fs::path linked = sys.root().parent_path() / "linked-sys";
  fs::create_directory_symlink(sys.root(), linked);
  EXPECT_EQ(enumerate_sorted(linked), want);
}

TEST(SysfsEnumeration, EmptyClassFolderIsNoPorts) {
  FakeSysfs sys;
  auto ports = enumerate_sysfs(sys.root());
  ASSERT_TRUE(ports.ok());
  EXPECT_TRUE(ports->empty());
}

TEST(SysfsEnumeration, UnreadableClassFolderIsAnError) {
  testing::TempDir dir;
  auto ports = enumerate_sysfs(dir.path());
  ASSERT_FALSE(ports.ok());
  EXPECT_EQ(ports.error(), "Cannot list serial ports: cannot read " + dir.path().string() +
                               "/class/tty: No such file or directory (os error 2)");

  fs::create_directories(dir / "class");
  dir.write("class/tty", "not a folder");
  ports = enumerate_sysfs(dir.path());
  ASSERT_FALSE(ports.ok());
  EXPECT_EQ(ports.error(), "Cannot list serial ports: cannot read " + dir.path().string() +
                               "/class/tty: Not a directory (os error 20)");
}

}  // namespace
}  // namespace tavrik::ports

#endif
