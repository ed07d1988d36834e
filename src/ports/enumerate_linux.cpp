// Serial ports from sysfs. Only sysfs attribute files and links are read; no device node under
// /dev is opened or even looked at. libudev is not used because it refuses a tree that is not
// the mounted sysfs, and libserialport probes serial8250 nodes by opening them.
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "model/os_error.hpp"
#include "ports/enumerate.hpp"

namespace tavrik::ports {

namespace fs = std::filesystem;

namespace {

// sysfs attributes are at most a page; nothing we read is longer than a line.
constexpr std::size_t ATTRIBUTE_LIMIT = 4096;

std::optional<std::string> read_attribute(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text(ATTRIBUTE_LIMIT, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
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

// `dir` is still inside the tree rooted at `root` (both canonical) and is not the root itself.
bool below_root(const fs::path& dir, const fs::path& root) {
  const fs::path rel = dir.lexically_relative(root);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

bool link_named(const fs::path& link, std::string_view name) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return !ec && target.filename() == name;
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

std::string device_name(const fs::path& entry) {
  if (const auto uevent = read_attribute(entry / "uevent")) {
    std::string_view rest = *uevent;
    while (!rest.empty()) {
      const auto eol = rest.find('\n');
      const std::string_view line = rest.substr(0, eol);
      constexpr std::string_view KEY = "DEVNAME=";
      if (line.substr(0, KEY.size()) == KEY && line.size() > KEY.size()) {
        return "/dev/" + std::string(line.substr(KEY.size()));
      }
      rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    }
  }
  return "/dev/" + entry.filename().string();
}

// The ids sit on the usb_device, one or more levels above the interface or usb-serial port.
void find_usb_ids(const fs::path& device, const fs::path& root, PlatformPort& port) {
  for (fs::path dir = device; below_root(dir, root); dir = dir.parent_path()) {
    std::error_code ec;
    if (!fs::exists(dir / "idVendor", ec) || !fs::exists(dir / "idProduct", ec)) {
      continue;
    }
    const auto vendor = read_hex_id(dir / "idVendor");
    const auto product = read_hex_id(dir / "idProduct");
    if (vendor && product) {
      port.kind = PortKind::Usb;
      port.vendor_id = *vendor;
      port.product_id = *product;
    }
    return;
  }
}

std::optional<PlatformPort> read_port(const fs::path& entry, const fs::path& root) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(entry / "device", ec))) {
    return std::nullopt;  // virtual terminals, ptys, the console
  }
  const fs::path device = fs::canonical(entry / "device", ec);
  if (ec) {
    return std::nullopt;  // dangling: the device is going away
  }
  if (driven_by_serial8250(device, root)) {
    const auto type = read_attribute(entry / "type");
    if (type && trim(*type) == "0") {
      return std::nullopt;  // a reserved ttySn with no UART behind it
    }
  }
  PlatformPort port{device_name(entry), PortKind::Other, 0, 0};
  find_usb_ids(device, root, port);
  return port;
}

Failure unreadable(const fs::path& path, const std::error_code& ec) {
  return Failure{"Cannot list serial ports: cannot read " + path.string() + ": " + model::os_error_text(ec.value())};
}

}  // namespace

Result<std::vector<PlatformPort>> enumerate_sysfs(const fs::path& sysfs_root) {
  const fs::path class_dir = sysfs_root / "class" / "tty";
  std::error_code ec;
  fs::directory_iterator it(class_dir, ec);
  if (ec) {
    return unreadable(class_dir, ec);
  }
  fs::path root = fs::canonical(sysfs_root, ec);
  if (ec) {
    return unreadable(sysfs_root, ec);
  }
  std::vector<PlatformPort> ports;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (auto port = read_port(it->path(), root)) {
      ports.push_back(std::move(*port));
    }
  }
  if (ec) {
    return unreadable(class_dir, ec);
  }
  return ports;
}

Result<std::vector<PlatformPort>> enumerate_ports() { return enumerate_sysfs("/sys"); }

}  // namespace tavrik::ports
