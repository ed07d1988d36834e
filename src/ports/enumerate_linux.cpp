// Serial ports from sysfs. Only sysfs attribute files and links are read; no device node under
// /dev is opened or even looked at. libudev is not used because it refuses a tree that is not
// the mounted sysfs, and libserialport probes serial8250 nodes by opening them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "model/descriptor.hpp"
#include "model/os_error.hpp"
#include "ports/enumerate.hpp"
#include "ports/sysfs_linux.hpp"

namespace tavrik::ports {

namespace fs = std::filesystem;

namespace sysfs {

// sysfs attributes are at most a page; nothing we read is longer than a line.
constexpr std::size_t ATTRIBUTE_LIMIT = 4096;

std::optional<std::string> read_attribute(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  const model::Descriptor file(fd);
  std::string text(ATTRIBUTE_LIMIT, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    const ssize_t n = ::read(file.get(), text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::nullopt;
    }
    if (n == 0) {
      break;
    }
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return text;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<std::uint16_t> read_hex_id(const fs::path& path) {
  const auto text = read_attribute(path);
  if (!text) {
    return std::nullopt;
  }
  const std::string_view digits = trim(*text);
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

bool below_root(const fs::path& dir, const fs::path& root) {
  const fs::path rel = dir.lexically_relative(root);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

std::optional<fs::path> link_target(const fs::path& link) {
  // Read straight into a buffer of the longest path: no status call to size it first.
  std::array<char, PATH_MAX> target{};
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
    return std::nullopt;
  }
  return fs::path(std::string_view(target.data(), static_cast<std::size_t>(length)));
}

std::optional<std::string> link_name(const fs::path& link) {
  const auto target = link_target(link);
  if (!target) {
    return std::nullopt;
  }
  return target->filename().string();
}

}  // namespace sysfs

namespace {

using sysfs::below_root;
using sysfs::read_attribute;
using sysfs::trim;

bool link_named(const fs::path& link, std::string_view name) {
  return sysfs::link_name(link) == name;
}

// Older kernels bind the serial8250 driver to the tty's device itself; with the serial-core port
// devices the tty hangs off serial8250:0.N, whose driver is "port", below the serial8250 device.
bool driven_by_serial8250(const fs::path& device, const fs::path& root) {
  for (fs::path dir = device; below_root(dir, root); dir = dir.parent_path()) {
    if (link_named(dir / "driver", "serial8250")) {
      return true;
    }
  }
  return false;
}

// The node's name below /dev: DEVNAME from the entry's uevent, else the entry's own name.
std::string device_name(const fs::path& entry) {
  if (const auto uevent = read_attribute(entry / "uevent")) {
    std::string_view rest = *uevent;
    while (!rest.empty()) {
      const auto eol = rest.find('\n');
      const std::string_view line = rest.substr(0, eol);
      constexpr std::string_view KEY = "DEVNAME=";
      if (line.substr(0, KEY.size()) == KEY && line.size() > KEY.size()) {
        return std::string(line.substr(KEY.size()));
      }
      rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    }
  }
  return entry.filename().string();
}

// The ids sit on the usb_device, one or more levels above the interface or usb-serial port.
void find_usb_ids(const fs::path& device, const fs::path& root, sysfs::Entry& entry) {
  for (fs::path dir = device; below_root(dir, root); dir = dir.parent_path()) {
    std::error_code ec;
    if (!fs::exists(dir / "idVendor", ec) || !fs::exists(dir / "idProduct", ec)) {
      continue;
    }
    const auto vendor = sysfs::read_hex_id(dir / "idVendor");
    const auto product = sysfs::read_hex_id(dir / "idProduct");
    if (vendor && product) {
      entry.port.kind = PortKind::Usb;
      entry.port.vendor_id = *vendor;
      entry.port.product_id = *product;
      entry.usb_device = dir;
    }
    return;
  }
}

// Where a sysfs link leads. The kernel's links lead through folders only, never through another
// link, so joining the link's folder and its target resolves it as a full resolution would,
// without a look at every folder on the way (`from` must itself be resolved).
std::optional<fs::path> follow(const fs::path& from, const fs::path& link) {
  const auto target = sysfs::link_target(from / link);
  if (!target) {
    return std::nullopt;
  }
  return (target->is_absolute() ? *target : (from / link).parent_path() / *target)
      .lexically_normal();
}

// The device folder of a class entry of the resolved class folder; nullopt when the device is
// gone. An entry that is not a link (no kernel makes one) is resolved in full.
std::optional<fs::path> device_of(const fs::path& class_dir, std::string_view name) {
  std::optional<fs::path> device;
  if (const auto entry = follow(class_dir, name)) {
    device = follow(*entry, "device");
  } else {
    std::error_code ec;
    device = fs::canonical(class_dir / name / "device", ec);
    if (ec) {
      device.reset();
    }
  }
  struct stat status {};
  if (!device || ::stat(device->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return std::nullopt;  // dangling: the device is going away
  }
  return device;
}

// A class entry whose "device" is a link.
std::optional<sysfs::Entry> read_port(const fs::path& class_dir, std::string_view name,
                                      const fs::path& root) {
  const fs::path class_entry = class_dir / name;
  auto resolved = device_of(class_dir, name);
  if (!resolved) {
    return std::nullopt;
  }
  fs::path device = std::move(*resolved);
  if (driven_by_serial8250(device, root)) {
    const auto type = read_attribute(class_entry / "type");
    if (type && trim(*type) == "0") {
      return std::nullopt;  // a reserved ttySn with no UART behind it
    }
  }
  sysfs::Entry entry;
  entry.devname = device_name(class_entry);
  entry.port = PlatformPort{"/dev/" + entry.devname, PortKind::Other, 0, 0};
  find_usb_ids(device, root, entry);
  entry.device = std::move(device);
  return entry;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The kernel puts exactly the ttys without a parent device in devices/virtual/tty, so none of
// those has a device link to look for. Each look at a class entry goes through its link, which
// sysfs spells out anew every time; one listing of that folder spares nearly all of them. Sorted;
// empty if the folder cannot be read (every entry is then looked at).
std::vector<std::string> virtual_tty_names(const fs::path& sysfs_root) {
  std::vector<std::string> names;
  const fs::path folder = sysfs_root / "devices" / "virtual" / "tty";
  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* next = readdir(dir.get())) {
    const std::string_view name = next->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

Failure unreadable(const fs::path& path, const std::error_code& ec) {
  return Failure{"Cannot list serial ports: cannot read " + path.string() + ": " +
                 model::os_error_text(ec.value())};
}

}  // namespace

Result<std::vector<sysfs::Entry>> sysfs::read_entries(const fs::path& sysfs_root,
                                                      fs::path& canonical_root) {
  const fs::path class_dir = sysfs_root / "class" / "tty";
  // Most entries are virtual terminals without a device link, so the directory is read with
  // readdir and each entry is looked at relative to it through reused strings; a path object is
  // made only for an entry that has a device.
  const std::unique_ptr<DIR, DirCloser> dir(opendir(class_dir.c_str()));
  if (dir == nullptr) {
    return unreadable(class_dir, std::error_code(errno, std::system_category()));
  }
  std::error_code ec;
  canonical_root = fs::canonical(sysfs_root, ec);
  if (ec) {
    return unreadable(sysfs_root, ec);
  }
  const std::vector<std::string> virtual_ttys = virtual_tty_names(sysfs_root);
  std::vector<Entry> entries;
  std::string device_link;
  for (;;) {
    errno = 0;
    const dirent* next = readdir(dir.get());
    if (next == nullptr) {
      if (errno != 0) {
        return unreadable(class_dir, std::error_code(errno, std::system_category()));
      }
      return entries;
    }
    const std::string_view name = next->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    if (std::binary_search(virtual_ttys.begin(), virtual_ttys.end(), name)) {
      continue;
    }
    device_link.assign(name).append("/device");
    struct stat status {};
    if (fstatat(dirfd(dir.get()), device_link.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode)) {
      continue;  // virtual terminals, ptys, the console
    }
    if (auto entry = read_port(canonical_root / "class" / "tty", name, canonical_root)) {
      entries.push_back(std::move(*entry));
    }
  }
}

Result<std::vector<PlatformPort>> enumerate_sysfs(const fs::path& sysfs_root) {
  fs::path root;
  TAVRIK_TRY(auto entries, sysfs::read_entries(sysfs_root, root));
  std::vector<PlatformPort> ports;
  ports.reserve(entries.size());
  for (sysfs::Entry& entry : entries) {
    ports.push_back(std::move(entry.port));
  }
  return ports;
}

Result<std::vector<PlatformPort>> enumerate_ports() { return enumerate_sysfs("/sys"); }

}  // namespace tavrik::ports
