#pragma once
// The host's serial ports as the platform reports them.
//
// Enumeration only reads the platform's device registry (sysfs on Linux, the IOKit registry on
// macOS): it never opens, locks or configures a port, so it is safe while another program holds
// one. Ports come back in the platform's own order, possibly none.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/result.hpp"

namespace tavrik::ports {

enum class PortKind : std::uint8_t { Usb, Pci, Bluetooth, Other };

struct PlatformPort {
  std::string name;  // device path: /dev/cu.usbmodem101, /dev/ttyACM0
  PortKind kind = PortKind::Other;
  std::uint16_t vendor_id = 0;   // meaningful for PortKind::Usb only
  std::uint16_t product_id = 0;  // meaningful for PortKind::Usb only
};

// Every serial port of this host. Fails with a one-line description (no trailing newline) when
// the platform cannot be asked at all; a port whose USB ids cannot be read is still listed, as a
// port of kind Other. On macOS only the call-out node (/dev/cu.*) of each device is reported.
Result<std::vector<PlatformPort>> enumerate_ports();

#if defined(__linux__)
// The Linux enumeration over a sysfs tree mounted at `sysfs_root` ("/sys" for the real host):
//   - every entry of <root>/class/tty with a `device` link is a port; virtual terminals, ptys and
//     the console have none;
//   - an entry driven by serial8250 (its device, or for the serial-core port layout an ancestor
//     of it, has a `driver` link named serial8250) whose `type` reads 0 has no UART behind it and
//     is skipped;
//   - the name is "/dev/" + DEVNAME from the entry's `uevent` (the entry's own name without one);
//   - the port is USB when the nearest directory above the resolved device (the device itself
//     included, never above the root) with both `idVendor` and `idProduct` holds two hexadecimal
//     16-bit ids.
// Fails when <root>/class/tty cannot be read: "Cannot list serial ports: cannot read {}: {} (os
// error {})".
Result<std::vector<PlatformPort>> enumerate_sysfs(const std::filesystem::path& sysfs_root);
#endif

}  // namespace tavrik::ports
