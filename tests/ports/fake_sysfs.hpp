#pragma once
// Fake sysfs trees for the Linux enumeration and port-detail tests.

#include <filesystem>
#include <string>

#include "support/process.hpp"

namespace tavrik::testing {

// A sysfs look-alike in a temporary folder: device directories under devices/, class/tty entries
// as relative links into them, and `device` / `driver` / `subsystem` links, as the kernel lays
// them out.
class FakeSysfs {
 public:
  using Path = std::filesystem::path;

  FakeSysfs() : m_root(m_dir / "sys") { std::filesystem::create_directories(m_root / "class/tty"); }

  const Path& root() const { return m_root; }
  // A file in the folder that holds the tree: outside sysfs.
  void outside_file(const std::string& name, const std::string& content) const {
    m_dir.write(name, content);
  }

  void file(const Path& rel, const std::string& content) const {
    std::filesystem::create_directories((root() / rel).parent_path());
    m_dir.write((Path("sys") / rel).string(), content);
  }

  void link(const Path& rel, const Path& target_rel) const {
    const Path at = root() / rel;
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::create_directory_symlink(
        (root() / target_rel).lexically_relative(at.parent_path()), at);
  }

  void usb_device(const Path& dir, const char* vendor, const char* product) const {
    file(dir / "idVendor", std::string(vendor) + "\n");
    file(dir / "idProduct", std::string(product) + "\n");
  }

  void driver(const Path& device, const std::string& name) const {
    std::filesystem::create_directories(root() / "bus/drivers" / name);
    link(device / "driver", Path("bus/drivers") / name);
  }

  void subsystem(const Path& device, const std::string& bus) const {
    std::filesystem::create_directories(root() / "bus" / bus);
    link(device / "subsystem", Path("bus") / bus);
  }

  // A tty class entry `name` below `device` (empty: a virtual tty with no `device` link).
  Path tty(const std::string& name, const Path& device, const std::string& devname = "") const {
    Path dir = (device.empty() ? Path("devices/virtual") : device) / "tty" / name;
    file(dir / "uevent",
         "MAJOR=166\nMINOR=0\nDEVNAME=" + (devname.empty() ? name : devname) + "\n");
    file(dir / "dev", "166:0\n");
    if (!device.empty()) {
      link(dir / "device", device);
    }
    link(Path("class/tty") / name, dir);
    return dir;
  }

 private:
  TempDir m_dir;
  Path m_root;
};

}  // namespace tavrik::testing
