#if defined(__linux__)

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_sysfs.hpp"
#include "ports/details.hpp"
#include "support/process.hpp"

namespace tavrik::ports {

void PrintTo(const Holder& h, std::ostream* os) { *os << h.program << " (pid " << h.pid << ")"; }

namespace {

namespace fs = std::filesystem;
using testing::FakeSysfs;

std::string group_of_this_process() {
  const group* found = getgrgid(getegid());
  return found != nullptr ? found->gr_name : std::to_string(getegid());
}

// Neither the owner of the test's files nor in their group.
Credentials stranger() { return Credentials{geteuid() + 1, getegid() + 1, {getegid() + 2}, false}; }

// A /dev look-alike beside the fake sysfs: nodes are plain files (nothing here is ever opened),
// and the udev links under serial/ point at them relatively, as udev makes them.
class FakeDev {
 public:
  const fs::path& root() const { return m_dir.path(); }

  fs::path node(const std::string& name, fs::perms mode) const {
    fs::path path = m_dir.write(name, "");
    fs::permissions(path, mode);
    return path;
  }

  void stable_link(const std::string& kind, const std::string& name,
                   const std::string& target) const {
    fs::create_directories(root() / "serial" / kind);
    fs::create_symlink(target, root() / "serial" / kind / name);
  }

 private:
  testing::TempDir m_dir;
};

// Two boards of one kind (same ids, same strings) on two hub ports, a CP2102 bridge, and a UART
// behind the serial core's own devices.
class PortDetailsTest : public ::testing::Test {
 protected:
  PortDetailsTest() {
    const fs::path bus = "devices/pci0000:00/0000:00:14.0/usb1";
    for (const auto& [usb, serial] :
         {std::pair{bus / "1-1", "A0:B1:C2"}, std::pair{bus / "1-2/1-2.3", "D3:E4:F5"}}) {
      const fs::path interface = usb / (usb.filename().string() + ":1.0");
      sys.usb_device(usb, "303a", "1001");
      sys.file(usb / "manufacturer", "Espressif\n");
      sys.file(usb / "product", "USB JTAG/serial debug unit\n");
      sys.file(usb / "serial", std::string(serial) + "\n");
      sys.file(interface / "bInterfaceNumber", "00\n");
      sys.driver(interface, "cdc_acm");
      sys.subsystem(interface, "usb");
    }
    sys.tty("ttyACM0", bus / "1-1/1-1:1.0");
    sys.tty("ttyACM1", bus / "1-2/1-2.3/1-2.3:1.0");

    // usb-serial: the tty's device is the bridge's port, the interface (number 1) above it. A
    // bridge without a serial number has no `serial` attribute.
    const fs::path bridge = bus / "1-4";
    sys.usb_device(bridge, "10c4", "ea60");
    sys.file(bridge / "product", "CP2102 USB to UART Bridge Controller\n");
    sys.file(bridge / "1-4:1.1/bInterfaceNumber", "01\n");
    sys.driver(bridge / "1-4:1.1", "usb");
    sys.driver(bridge / "1-4:1.1/ttyUSB0", "cp210x");
    sys.tty("ttyUSB0", bridge / "1-4:1.1/ttyUSB0");

    const fs::path uart = "devices/pnp0/00:00";
    sys.driver(uart, "serial");
    sys.subsystem(uart, "pnp");
    for (const fs::path& core : {uart / "00:00:0", uart / "00:00:0/00:00:0.0"}) {
      sys.subsystem(core, "serial-base");
    }
    sys.driver(uart / "00:00:0", "ctrl");
    sys.driver(uart / "00:00:0/00:00:0.0", "port");
    sys.tty("ttyS0", uart / "00:00:0/00:00:0.0");
    sys.file(uart / "00:00:0/00:00:0.0/tty/ttyS0/type", "4\n");

    dev.node("ttyACM0", fs::perms(0666));
    dev.node("ttyACM1", fs::perms(0660));
    dev.node("ttyUSB0", fs::perms(0600));
    // ttyS0 has no node: a container that shows the host's sysfs but not its devices.
    dev.stable_link("by-id", "usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00",
                    "../../ttyACM0");
    dev.stable_link("by-id", "usb-Espressif_USB_JTAG_serial_debug_unit_D3:E4:F5-if00",
                    "../../ttyACM1");
    dev.stable_link("by-path", "pci-0000:00:14.0-usb-0:1:1.0", "../../ttyACM0");
    dev.stable_link("by-path", "pci-0000:00:14.0-usbv2-0:1:1.0", "../../ttyACM0");
    dev.stable_link("by-path", "pci-0000:00:14.0-usb-0:2.3:1.0", "../../ttyACM1");
    dev.stable_link("by-id", "usb-gone-if00", "../../ttyACM7");  // dangling
    dev.stable_link("by-id", "usb-Silicon_Labs_CP2102-if01-port0", "../../ttyUSB0");
    fs::create_directories(dev.root() / "serial/by-id/not-a-link");
  }

  std::vector<DetailedPort> collect(const Credentials& credentials) {
    HostRoots roots{sys.root(), dev.root(), proc.path()};
    auto ports = enumerate_detailed_sysfs(roots, credentials);
    EXPECT_TRUE(ports.ok()) << (ports.ok() ? "" : ports.error());
    std::vector<DetailedPort> sorted =
        ports.ok() ? std::move(ports).value() : std::vector<DetailedPort>{};
    std::sort(sorted.begin(), sorted.end(), [](const DetailedPort& a, const DetailedPort& b) {
      return a.port.name < b.port.name;
    });
    return sorted;
  }

  FakeSysfs sys;
  FakeDev dev;
  testing::TempDir proc;  // no processes
};

TEST_F(PortDetailsTest, IdenticalBoardsDifferBySerialNumberLocationAndStableNames) {
  const auto ports = collect(stranger());
  ASSERT_EQ(ports.size(), 4U);
  const PortDetails& first = ports[0].details;
  const PortDetails& second = ports[1].details;
  EXPECT_EQ(ports[0].port.name, "/dev/ttyACM0");
  EXPECT_EQ(ports[1].port.name, "/dev/ttyACM1");
  for (const PortDetails* d : {&first, &second}) {
    EXPECT_EQ(d->source, DetailSource::Sysfs);
    EXPECT_EQ(d->manufacturer, "Espressif");
    EXPECT_EQ(d->product, "USB JTAG/serial debug unit");
    EXPECT_EQ(d->usb_interface, 0);
    EXPECT_EQ(d->driver, "cdc_acm");
    EXPECT_TRUE(d->held_by.empty());
  }
  EXPECT_EQ(first.serial_number, "A0:B1:C2");
  EXPECT_EQ(second.serial_number, "D3:E4:F5");
  EXPECT_EQ(first.usb_location, "1-1");
  EXPECT_EQ(second.usb_location, "1-2.3");
  EXPECT_EQ(first.by_id,
            (std::vector<std::string>{
                "/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00"}));
  EXPECT_EQ(second.by_id,
            (std::vector<std::string>{
                "/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_D3:E4:F5-if00"}));
  EXPECT_EQ(first.by_path,
            (std::vector<std::string>{"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0",
                                      "/dev/serial/by-path/pci-0000:00:14.0-usbv2-0:1:1.0"}));
  EXPECT_EQ(second.by_path,
            (std::vector<std::string>{"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.3:1.0"}));
}

// A board found again after its port went away is looked for under the stable names that led
// to its node: by-id first, then by-path; a link to a node that has gone leads nowhere.
TEST_F(PortDetailsTest, StableNamesOfANode) {
  EXPECT_EQ(stable_names_under(dev.root(), (dev.root() / "ttyACM0").string()),
            (std::vector<std::string>{
                "/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00",
                "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0",
                "/dev/serial/by-path/pci-0000:00:14.0-usbv2-0:1:1.0"}));
  EXPECT_TRUE(stable_names_under(dev.root(), (dev.root() / "ttyACM7").string()).empty());
  EXPECT_TRUE(stable_names_under(dev.root(), (dev.root() / "ttyS0").string()).empty());
}

TEST_F(PortDetailsTest, BridgeAndUartDetailsAndMissingValues) {
  const auto ports = collect(stranger());
  ASSERT_EQ(ports.size(), 4U);
  const DetailedPort& uart = ports[2];
  const DetailedPort& bridge = ports[3];
  EXPECT_EQ(uart.port.name, "/dev/ttyS0");
  EXPECT_EQ(uart.details.driver, "serial");  // past the serial core's "port" and "ctrl"
  EXPECT_FALSE(uart.details.manufacturer || uart.details.product || uart.details.serial_number ||
               uart.details.usb_location || uart.details.usb_interface);
  EXPECT_TRUE(uart.details.by_id.empty() && uart.details.by_path.empty());
  ASSERT_FALSE(uart.details.access.ok());
  EXPECT_EQ(uart.details.access.error(), "No such file or directory (os error 2)");

  EXPECT_EQ(bridge.port.name, "/dev/ttyUSB0");
  EXPECT_EQ(bridge.details.driver, "cp210x");
  EXPECT_EQ(bridge.details.manufacturer, std::nullopt);
  EXPECT_EQ(bridge.details.product, "CP2102 USB to UART Bridge Controller");
  EXPECT_EQ(bridge.details.serial_number, std::nullopt);
  EXPECT_EQ(bridge.details.usb_location, "1-4");
  EXPECT_EQ(bridge.details.usb_interface, 1);
  EXPECT_EQ(bridge.details.by_id,
            (std::vector<std::string>{"/dev/serial/by-id/usb-Silicon_Labs_CP2102-if01-port0"}));
}

TEST_F(PortDetailsTest, AccessFollowsModeOwnerAndGroup) {
  const std::string user = [] {
    const passwd* found = getpwuid(geteuid());
    return found != nullptr ? std::string(found->pw_name) : std::to_string(geteuid());
  }();
  struct Row {
    const char* who;
    Credentials credentials;
    bool acm0, acm1, usb0;  // 0666, 0660, 0600
    bool join_acm1;
  };
  Credentials member = stranger();
  member.groups.push_back(getegid());
  Credentials root_like = stranger();
  root_like.dac_override = true;
  const Row rows[] = {
      {"stranger", stranger(), true, false, false, true},
      {"member", member, true, true, false, false},
      {"owner", Credentials{geteuid(), getegid() + 1, {}, false}, true, true, true, false},
      {"dac override", root_like, true, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.who);
    const auto ports = collect(row.credentials);
    ASSERT_EQ(ports.size(), 4U);
    const bool expected[] = {row.acm0, row.acm1, false, row.usb0};
    for (std::size_t i : {0U, 1U, 3U}) {
      SCOPED_TRACE(ports[i].port.name);
      ASSERT_TRUE(ports[i].details.access.ok());
      const NodeAccess& access = *ports[i].details.access;
      EXPECT_EQ(access.verdict.may_open, expected[i]);
      EXPECT_EQ(access.verdict.join_group, i == 1 && row.join_acm1);
      EXPECT_EQ(access.owner, user);
      EXPECT_EQ(access.group, group_of_this_process());
    }
    EXPECT_EQ(mode_text(ports[1].details.access->mode), "-rw-rw----");
  }
}

TEST(AccessRule, OneClassOfBitsDecidesAndJoiningHelpsOnlyWhenTheGroupMayReadAndWrite) {
  const Credentials user{1000, 1000, {20, 27}, false};
  struct Row {
    std::uint32_t mode;
    std::uint32_t uid;
    std::uint32_t gid;
    AccessVerdict want;
  };
  const Row rows[] = {
      {020660, 0, 20, {true, false}},    // in the group (supplementary)
      {020660, 0, 1000, {true, false}},  // the effective group
      {020660, 0, 18, {false, true}},    // dialout-like group this user is not in
      {020640, 0, 18, {false, false}},   // the group may only read: joining would not help
      {020600, 0, 18, {false, false}},    {020606, 0, 18, {true, false}},  // everyone may
      {020066, 1000, 18, {false, false}},  // the owner gets the owner's bits, none here
      {020606, 5, 20, {false, false}},     // a member gets the group's bits, not the others'
      {020620, 0, 5, {false, false}},      // tty-style: the group may write, not read
      {020600, 1000, 5, {true, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(mode_text(row.mode) + " " + std::to_string(row.uid) + ":" +
                 std::to_string(row.gid));
    EXPECT_EQ(judge_access(row.mode, row.uid, row.gid, user), row.want);
  }
  Credentials root{0, 0, {}, true};
  EXPECT_EQ(judge_access(020000, 5, 5, root), (AccessVerdict{true, false}));
  root.dac_override = false;  // root in a container without CAP_DAC_OVERRIDE
  EXPECT_EQ(judge_access(020660, 5, 18, root), (AccessVerdict{false, true}));
}

TEST(AccessRule, ModeText) {
  EXPECT_EQ(mode_text(020660), "crw-rw----");
  EXPECT_EQ(mode_text(020620), "crw--w----");
  EXPECT_EQ(mode_text(0100644), "-rw-r--r--");
  EXPECT_EQ(mode_text(0104755), "-rwsr-xr-x");
  EXPECT_EQ(mode_text(022660), "crw-rwS---");
  EXPECT_EQ(mode_text(022670), "crw-rws---");
  EXPECT_EQ(mode_text(041777), "drwxrwxrwt");
  EXPECT_EQ(mode_text(060000), "b---------");
  EXPECT_EQ(mode_text(0), "?---------");
}

// A fake /proc: numbered folders with fd links and comm files, as the kernel shows them.
TEST(Holders, OnePassFindsEveryProcessOfEveryNode) {
  testing::TempDir proc;
  const auto process = [&](const std::string& pid, const std::string& comm,
                           const std::vector<std::pair<int, std::string>>& fds) {
    fs::create_directories(proc / (pid + "/fd"));
    proc.write(pid + "/comm", comm + "\n");
    for (const auto& [fd, target] : fds) {
      fs::create_symlink(target, proc / (pid + "/fd/" + std::to_string(fd)));
    }
  };
  process("4242", "minicom", {{0, "/dev/pts/1"}, {3, "/dev/ttyACM0"}, {4, "socket:[123]"}});
  process("977", "ModemManager", {{7, "/dev/ttyACM1"}, {8, "/dev/ttyACM0"}, {9, "/dev/ttyACM1"}});
  process("31", "screen", {{5, "/dev/ttyACM10"}, {6, "/dev/ttyACM"}});  // neither, by length
  process("1", "init", {});
  fs::create_directories(proc / "self/fd");  // not a process id
  fs::create_symlink("/dev/ttyACM0", proc / "self/fd/3");
  fs::create_directories(proc / "net");
  proc.write("uptime", "1.0 1.0\n");
  fs::create_directories(proc / "55");  // ended while we looked: no fd folder

  const auto holders =
      find_holders(proc.path(), {"/dev/ttyACM0", "/dev/ttyACM1", "", "/dev/ttyS0"});
  ASSERT_EQ(holders.size(), 4U);
  EXPECT_EQ(holders[0], (std::vector<Holder>{{977, "ModemManager"}, {4242, "minicom"}}));
  EXPECT_EQ(holders[1], (std::vector<Holder>{{977, "ModemManager"}}));
  EXPECT_TRUE(holders[2].empty());
  EXPECT_TRUE(holders[3].empty());

  // Kernel threads (children of kthreadd, which carries the kernel-thread flag) are not looked
  // at; a user process that only calls itself kthreadd hides nothing.
  for (const auto& [flags, skipped] : {std::pair{"2129984", true}, std::pair{"4194560", false}}) {
    SCOPED_TRACE(flags);
    testing::TempDir kernel;
    fs::create_directories(kernel / "2/task/2");
    kernel.write("2/stat", std::string("2 (kthreadd) S 0 0 0 0 -1 ") + flags + " 0 0 0 0 0\n");
    kernel.write("2/task/2/children", "3 4 ");
    for (const char* pid : {"3", "5"}) {
      fs::create_directories(kernel / (std::string(pid) + "/fd"));
      kernel.write(std::string(pid) + "/comm", "worker\n");
      fs::create_symlink("/dev/ttyACM0", kernel / (std::string(pid) + "/fd/0"));
    }
    std::vector<Holder> want = {{5, "worker"}};
    if (!skipped) {
      want.insert(want.begin(), Holder{3, "worker"});
    }
    EXPECT_EQ(find_holders(kernel.path(), {"/dev/ttyACM0"}),
              (std::vector<std::vector<Holder>>{want}));
  }

  // A node that is not there to be held, and a /proc that cannot be read.
  EXPECT_EQ(find_holders(proc.path(), {""}), (std::vector<std::vector<Holder>>{{}}));
  EXPECT_EQ(find_holders(proc / "missing", {"/dev/ttyACM0"}),
            (std::vector<std::vector<Holder>>{{}}));
}

// A child process keeps a pseudo-terminal open; the fake /dev's node is a link to it, so the real
// /proc shows the child holding the listed port.
TEST_F(PortDetailsTest, NamesTheProcessHoldingTheNodeFromTheRealProc) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    prctl(PR_SET_NAME, "pty-holder", 0, 0, 0);
    const char ok = fd >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);

  fs::remove(dev.root() / "ttyACM1");
  fs::create_symlink(slave, dev.root() / "ttyACM1");
  HostRoots roots{sys.root(), dev.root(), "/proc"};
  auto ports = enumerate_detailed_sysfs(roots, stranger());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ::close(master);
  ASSERT_EQ(ok, 'y');
  ASSERT_TRUE(ports.ok());
  bool seen = false;
  for (const DetailedPort& p : *ports) {
    if (p.port.name == "/dev/ttyACM1") {
      seen = true;
      EXPECT_EQ(p.details.held_by,
                (std::vector<Holder>{{static_cast<std::uint32_t>(child), "pty-holder"}}));
      // The stable names follow the node's link too.
      EXPECT_EQ(p.details.by_path.size(), 1U);
    } else {
      EXPECT_TRUE(p.details.held_by.empty()) << p.port.name;
    }
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace tavrik::ports

#endif
