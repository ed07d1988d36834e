#pragma once
// USB selectors: a serial port named by who it is rather than by where it is, for boards of one
// kind that only their USB identity tells apart, in containers without udev links and on macOS.
//
//   selector   "usb:" item ("," item)*
//   item       key "=" value
//   key        serial      the USB serial-number string              serial=A0:B1:C2
//              id          vendor and product id, hexadecimal        id=303a:1001
//              location    the USB location as doctor --verbose shows location=1-2.3 (Linux),
//                          it: bus and hub ports on Linux, the       location=0x14100000 (macOS)
//                          location id on macOS
//              interface   the USB interface number, decimal 0-255   interface=0
//   value      one or more bytes up to the next ","; "%" and two hexadecimal digits stand for
//              that byte (a "," or "%" in a serial number, or what a shell would take apart)
//
// Every key at most once. A port matches when it is USB and every given key equals its own
// value (texts byte for byte, ids as numbers). Resolving reads the same details as doctor
// --verbose and never opens a port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.hpp"
#include "ports/details.hpp"

namespace tavrik::ports {

struct UsbSelector {
  std::optional<std::string> serial = {};
  std::optional<std::uint16_t> vendor_id = {};  // with product_id: the id key
  std::optional<std::uint16_t> product_id = {};
  std::optional<std::string> location = {};
  std::optional<std::uint8_t> interface = {};

  bool operator==(const UsbSelector&) const = default;
};

// Whether a port text is a selector: it begins with "usb:".
bool is_usb_selector(std::string_view text);

// The selector a text spells; the failure names what is wrong ("unknown key seral=; the keys are
// serial, id, location and interface").
Result<UsbSelector> parse_usb_selector(std::string_view text);

// The selector as text, values encoded so that it pastes into a shell unquoted: keys in the
// order serial, id, location, interface; bytes other than letters, digits and "-._:+@" as "%HH".
std::string usb_selector_text(const UsbSelector& selector);

bool selector_matches(const UsbSelector& selector, const DetailedPort& port);

// The one port of `ports` that the selector text names, as its device path. Fails with
//   "no serial port matches {what follows usb:}"
//   "{N} ports match: {names in byte order, ", " between}; add interface= or location="
// or the parse failure.
Result<std::string> select_port(std::string_view text, const std::vector<DetailedPort>& ports);

// For each port, the shortest selector that names it alone among `ports`: its serial number,
// with the interface where the device has several ports, else its location (and interface);
// nullopt for a port that is not USB or that nothing tells apart.
std::vector<std::optional<std::string>> unique_selectors(const std::vector<DetailedPort>& ports);

}  // namespace tavrik::ports
