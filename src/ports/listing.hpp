#pragma once
// The `doctor` listing: which ports are shown, how USB ports are labelled, and the two console
// forms. Independent of the platform; the ports come from enumerate.hpp.
//
// Port entry (JSON, keys in byte order):
//   "interface"  USB only: the label of the vendor id (usb_label)
//   "port"       always: the device path
//   "usb"        USB only: "{:04x}:{:04x}" vendor id, product id, e.g. "303a:0001"
// Listing document (compact JSON + LF):
//   {"boards":{"check":1,"run":2},"cli":"0.1.0-alpha.1","ports":[entry...],"required":2}
// Text:
//   tavrik 0.1.0-alpha.1 · serial ports (no connections opened)
//     {name:<32} {interface, or "serial" without one}      one line per entry
//   With tester firmware: tavrik check --help (one board) or tavrik run --help (two boards). ...

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/details.hpp"
#include "ports/enumerate.hpp"

namespace tavrik::ports {

struct PortEntry {
  std::string port;
  std::optional<std::string> interface;  // USB only
  std::optional<std::string> usb;        // USB only
};

// By vendor id alone: 0x303a "Espressif USB", 0x10c4 "Silicon Labs USB bridge", 0x1a86 "WCH USB
// bridge", 0x0403 "FTDI USB bridge", any other "USB serial".
std::string_view usb_label(std::uint16_t vendor_id);

// Sorts by name in byte order (stable: equal names keep the platform's order), drops every name
// beginning with "/dev/tty." (the dial-in twin of a /dev/cu. node), and builds one entry each.
std::vector<PortEntry> list_ports(std::vector<PlatformPort> ports);

// The listing document, one compact line ending in LF.
std::string listing_json(const std::vector<PortEntry>& entries);

// The text table, every line ending in LF. A name longer than 32 characters is printed whole.
std::string listing_text(const std::vector<PortEntry>& entries);

// The listing of `doctor --verbose`: the same ports in the same order, each with its details
// (details_text.hpp) among the members of its JSON entry, or as lines after its line of text.
std::string detailed_listing_json(const std::vector<DetailedPort>& ports);
std::string detailed_listing_text(const std::vector<DetailedPort>& ports);

}  // namespace tavrik::ports
