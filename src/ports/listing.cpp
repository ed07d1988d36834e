#include "ports/listing.hpp"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "model/text.hpp"
#include "model/version.hpp"
#include "ports/details_text.hpp"
#include "ports/selector.hpp"

namespace tavrik::ports {

namespace {

constexpr std::string_view DIAL_IN_PREFIX = "/dev/tty.";
constexpr std::size_t NAME_COLUMN = 32;
constexpr std::string_view NO_LABEL = "serial";
constexpr std::string_view TEXT_FOOTER =
    "With tester firmware: tavrik check --help (one board) or tavrik run --help (two boards). "
    "Offline: tavrik demo";

std::string usb_ids(std::uint16_t vendor_id, std::uint16_t product_id) {
  return model::hex4(vendor_id) + ":" + model::hex4(product_id);
}

// The positions of the listed ports in listing order: by name in byte order (stable: equal names
// keep the platform's order), without the dial-in twins. `platform` gives a port's PlatformPort.
template <class Port, class Platform>
std::vector<std::size_t> listing_order(const std::vector<Port>& ports, Platform platform) {
  std::vector<std::size_t> order;
  order.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (platform(ports[i]).name.compare(0, DIAL_IN_PREFIX.size(), DIAL_IN_PREFIX) != 0) {
      order.push_back(i);
    }
  }
  // std::string compares through char_traits<char>, which orders as unsigned char: byte order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return platform(ports[a]).name < platform(ports[b]).name;
  });
  return order;
}

const PlatformPort& itself(const PlatformPort& port) { return port; }
const PlatformPort& platform_of(const DetailedPort& port) { return port.port; }

PortEntry port_entry(std::string name, const PlatformPort& p) {
  PortEntry entry{std::move(name), std::nullopt, std::nullopt};
  if (p.kind == PortKind::Usb) {
    entry.interface = std::string(usb_label(p.vendor_id));
    entry.usb = usb_ids(p.vendor_id, p.product_id);
  }
  return entry;
}

// The entries of the listed ports in listing order, and beside them `render` of their details
// and of the selector that names each alone among all of them.
template <class Render>
auto listed_with_details(const std::vector<DetailedPort>& ports, Render render) {
  const std::vector<std::optional<std::string>> selectors = unique_selectors(ports);
  std::vector<PortEntry> entries;
  std::vector<std::invoke_result_t<Render, const PortDetails&, const std::optional<std::string>&>>
      details;
  for (const std::size_t i : listing_order(ports, platform_of)) {
    entries.push_back(port_entry(ports[i].port.name, ports[i].port));
    details.push_back(render(ports[i].details, selectors[i]));
  }
  return std::pair{std::move(entries), std::move(details)};
}

// The document with the members of `members[i]` (an object) added to entry i.
std::string json_document(const std::vector<PortEntry>& entries,
                          const std::vector<nlohmann::json>& members) {
  nlohmann::json ports = nlohmann::json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PortEntry& e = entries[i];
    nlohmann::json entry = i < members.size() ? members[i] : nlohmann::json::object();
    entry["port"] = e.port;
    if (e.interface) {
      entry["interface"] = *e.interface;
    }
    if (e.usb) {
      entry["usb"] = *e.usb;
    }
    ports.push_back(std::move(entry));
  }
  const nlohmann::json document = {{"boards", {{"check", 1}, {"run", 2}}},
                                   {"cli", CLI_VERSION},
                                   {"ports", std::move(ports)},
                                   {"required", 2}};
  // A device name is whatever the platform calls it; bytes that are not UTF-8 must not abort
  // the listing, so they are replaced rather than thrown on.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

// The table with `after[i]` (whole lines) printed after entry i's line.
std::string text_table(const std::vector<PortEntry>& entries,
                       const std::vector<std::string>& after) {
  std::string text;
  text += "tavrik ";
  text += CLI_VERSION;
  text += ' ';
  text += model::MIDDLE_DOT;
  text += " serial ports (no connections opened)\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PortEntry& e = entries[i];
    text += "  ";
    text += model::left_aligned(e.port, NAME_COLUMN);
    text += ' ';
    text += e.interface ? std::string_view(*e.interface) : NO_LABEL;
    text += '\n';
    if (i < after.size()) {
      text += after[i];
    }
  }
  text += TEXT_FOOTER;
  text += '\n';
  return text;
}

}  // namespace

std::string_view usb_label(std::uint16_t vendor_id) {
  switch (vendor_id) {
    case 0x303a:
      return "Espressif USB";
    case 0x10c4:
      return "Silicon Labs USB bridge";
    case 0x1a86:
      return "WCH USB bridge";
    case 0x0403:
      return "FTDI USB bridge";
    default:
      return "USB serial";
  }
}

std::vector<PortEntry> list_ports(std::vector<PlatformPort> ports) {
  std::vector<PortEntry> entries;
  for (const std::size_t i : listing_order(ports, itself)) {
    PlatformPort& p = ports[i];
    entries.push_back(port_entry(std::move(p.name), p));
  }
  return entries;
}

std::string listing_json(const std::vector<PortEntry>& entries) {
  return json_document(entries, {});
}

std::string listing_text(const std::vector<PortEntry>& entries) { return text_table(entries, {}); }

std::string detailed_listing_json(const std::vector<DetailedPort>& ports) {
  const auto [entries, members] = listed_with_details(ports, port_details_json);
  return json_document(entries, members);
}

std::string detailed_listing_text(const std::vector<DetailedPort>& ports) {
  const auto [entries, after] = listed_with_details(ports, port_details_text);
  return text_table(entries, after);
}

}  // namespace tavrik::ports
