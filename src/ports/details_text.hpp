#pragma once
// How `doctor --verbose` shows a port's details: lines under the port's listing line, or members
// of its JSON entry. Every text from the platform is outside input and is escaped here.
//
// Text, four spaces in, the label padded to 14 columns; a line whose value is absent is left out:
//     by-id         /dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_A0:B1:C2-if00
//     by-path       /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0
//     selector      usb:serial=A0:B1:C2
//     manufacturer  "Espressif"
//     product       "USB JTAG/serial debug unit"
//     serial        "A0:B1:C2"
//     location      1-1, interface 0
//     driver        cdc_acm
//     access        denied: join group dialout, then log in again (crw-rw---- root dialout)
//     held by       "minicom" (pid 4242)
// Names (paths, driver, users, groups) are shown as they are when they hold only printable ASCII
// other than space, quote and backslash, and quoted with escapes otherwise; USB strings and
// program names are always quoted with escapes.
//
// The selector (ports/selector.hpp) is what names the port alone among the host's ports, ready to
// pass as --tester or --target; it is shown as it is (its values are encoded).
//
// JSON members (absent values null; by_id, by_path and held_by only where the platform can tell):
//   "access"         {"group","join_group" (name or null),"may_open","mode","owner"} or null
//   "by_id", "by_path"   arrays of paths
//   "driver", "manufacturer", "product", "serial_number", "usb_location"   text or null
//   "held_by"        array of {"pid","program"}
//   "selector"       text or null
//   "usb_interface"  number or null

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ports/details.hpp"

namespace tavrik::ports {

// A process holding a port, as the "held by" line shows it: "\"minicom\" (pid 4242)".
std::string holder_text(const Holder& holder);
// Several, joined by ", "; empty for none.
std::string holders_text(const std::vector<Holder>& holders);

// The detail lines of one port, each ending in LF.
std::string port_details_text(const PortDetails& details,
                              const std::optional<std::string>& selector = std::nullopt);

// The value of the "access" line:
//   "denied: join group dialout, then log in again (crw-rw---- root dialout)"
std::string port_access_text(const NodeAccess& access);

// The detail members of one port's JSON entry, as one object.
nlohmann::json port_details_json(const PortDetails& details,
                                 const std::optional<std::string>& selector = std::nullopt);

}  // namespace tavrik::ports
