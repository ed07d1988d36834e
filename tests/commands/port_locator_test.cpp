#include "commands/port_locator.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/process.hpp"

namespace tavrik::commands {
namespace {

namespace fs = std::filesystem;

ports::DetailedPort usb_port(const std::string& name, const std::string& serial) {
  ports::DetailedPort p{{name, ports::PortKind::Usb, 0x303a, 0x1001}, {}};
  p.details.serial_number = serial;
  p.details.usb_location = "1-1";
  p.details.usb_interface = 0;
  return p;
}

// The registry as a test sets it, counting how often it is asked.
struct Registry {
  std::vector<ports::DetailedPort> ports;
  std::optional<std::string> failure;
  int asked = 0;

  DetailedPortLister lister() {
    return [this]() -> Result<std::vector<ports::DetailedPort>> {
      ++asked;
      if (failure) {
        return Failure{*failure};
      }
      return ports;
    };
  }
};

TEST(RegistryLocator, SelectorsAreResolvedOncePerCommandAndPathsAreTakenAsTheyAre) {
  Registry registry;
  registry.ports = {usb_port("/dev/ttyACM0", "A0:B1:C2"), usb_port("/dev/ttyACM1", "D3:E4:F5")};
  RegistryLocator locator(registry.lister());

  const auto selected = locator.locate("usb:serial=D3:E4:F5");
  ASSERT_TRUE(selected.ok());
  EXPECT_EQ(selected->device, "/dev/ttyACM1");
  EXPECT_TRUE(selected->selected);
  // The header line asked first; the engine gets the same answer, whatever the registry says now.
  registry.ports.clear();
  EXPECT_EQ(locator.locate("usb:serial=D3:E4:F5")->device, "/dev/ttyACM1");
  EXPECT_EQ(port_shown("usb:serial=D3:E4:F5", &locator), "usb:serial=D3:E4:F5 (/dev/ttyACM1)");
  EXPECT_EQ(registry.asked, 1);

  const auto missing = locator.locate("usb:serial=Z");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no serial port matches serial=Z");
  EXPECT_EQ(port_shown("usb:serial=Z", &locator), "usb:serial=Z");

  registry.failure = "Cannot list serial ports: cannot read /sys/class/tty: Permission denied";
  EXPECT_EQ(locator.locate("usb:id=303a:1001").error(), *registry.failure);

  for (const char* plain : {"/dev/ttyUSB0", "rfc2217://127.0.0.1:4001", "usb-not-a-selector"}) {
    const auto located = locator.locate(plain);
    ASSERT_TRUE(located.ok());
    EXPECT_EQ(located->device, plain);
    EXPECT_FALSE(located->selected);
    EXPECT_EQ(port_shown(plain, &locator), plain);
  }
  EXPECT_EQ(registry.asked, 3);
  EXPECT_EQ(port_shown("usb:serial=A0:B1:C2", nullptr), "usb:serial=A0:B1:C2");
}

// A selector finds the board again wherever it comes back; a link is followed again; a remote
// port and a pseudo-terminal are never looked for.
TEST(RegistryLocator, HowEachKindOfPortIsFoundAgain) {
  Registry registry;
  registry.ports = {usb_port("/dev/ttyACM0", "A0:B1:C2")};
  RegistryLocator locator(registry.lister());

  const auto by_selector = locator.finder("usb:serial=A0:B1:C2", "/dev/ttyACM0");
  ASSERT_NE(by_selector, nullptr);
  registry.ports = {usb_port("/dev/ttyACM0", "D3:E4:F5")};
  EXPECT_EQ(by_selector->find(), std::nullopt);  // another board took the old node
  registry.ports.push_back(usb_port("/dev/ttyACM1", "A0:B1:C2"));
  EXPECT_EQ(by_selector->find(), "/dev/ttyACM1");
  registry.failure = "Cannot list serial ports";
  EXPECT_EQ(by_selector->find(), std::nullopt);

  testing::TempDir dir;
  const fs::path node = dir.write("node", "");
  const fs::path link = dir / "by-id";
  fs::create_symlink(node, link);
  const auto by_link = locator.finder(link.string(), node.string());
  ASSERT_NE(by_link, nullptr);
  fs::remove(link);
  EXPECT_EQ(by_link->find(), std::nullopt);
  fs::create_symlink(dir.write("new-node", ""), link);
  EXPECT_EQ(by_link->find(), link.string());

  // A node of its own is found again under its path (this host has no /dev/serial links to it).
  const auto by_path = locator.finder(node.string(), node.string());
  ASSERT_NE(by_path, nullptr);
  EXPECT_EQ(by_path->find(), node.string());
  fs::remove(node);
  EXPECT_EQ(by_path->find(), std::nullopt);

  EXPECT_EQ(locator.finder("rfc2217://127.0.0.1:4001", "rfc2217://127.0.0.1:4001"), nullptr);
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pty = ptsname(master);
  EXPECT_EQ(locator.finder(pty, pty), nullptr);
  close(master);
}

// Who holds a busy port, as doctor --verbose names holders; a remote server says it itself.
TEST(RegistryLocator, HoldersAreNamedAsDoctorNamesThem) {
  testing::TempDir dir;
  const fs::path node = dir.write("ttyACM0", "");
  RegistryLocator locator(Registry{}.lister());
  EXPECT_EQ(locator.holders(node.string()), "");
  testing::ChildProcess holder("/bin/sh", {"-c", "exec sleep 30 3<\"$0\"", node.string()});
  const fs::path fd = "/proc/" + std::to_string(holder.pid()) + "/fd/3";
  std::error_code not_yet;
  for (int i = 0; i < 500 && fs::read_symlink(fd, not_yet) != node; ++i) {
    usleep(2000);
  }
  EXPECT_EQ(locator.holders(node.string()), "\"sleep\" (pid " + std::to_string(holder.pid()) + ")");
  EXPECT_EQ(locator.holders("rfc2217://127.0.0.1:4001"), "");
}

TEST(RegistryLocator, SameNodeFollowsLinks) {
  testing::TempDir dir;
  const fs::path node = dir.write("node", "");
  fs::create_symlink(node, dir / "link");
  EXPECT_TRUE(same_node(node.string(), (dir / "link").string()));
  EXPECT_FALSE(same_node(node.string(), dir.write("other", "").string()));
  EXPECT_TRUE(same_node("/dev/absent", "/dev/absent"));
  EXPECT_FALSE(same_node("/dev/absent", "/dev/absent2"));
}

}  // namespace
}  // namespace tavrik::commands
