#include "ports/listing.hpp"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "model/text.hpp"
#include "model/version.hpp"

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

std::vector<std::size_t> listing_order(const std::vector<PlatformPort>& ports) {
  std::vector<std::size_t> order;
  order.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].name.compare(0, DIAL_IN_PREFIX.size(), DIAL_IN_PREFIX) != 0) {
      order.push_back(i);
    }
  }
  // std::string compares through char_traits<char>, which orders as unsigned char: byte order.
  std::stable_sort(order.begin(), order.end(), [&ports](std::size_t a, std::size_t b) {
    return ports[a].name < ports[b].name;
  });
  return order;
}

std::vector<PortEntry> list_ports(std::vector<PlatformPort> ports) {
  std::vector<PortEntry> entries;
  for (const std::size_t i : listing_order(ports)) {
    PlatformPort& p = ports[i];
    PortEntry entry{std::move(p.name), std::nullopt, std::nullopt};
    if (p.kind == PortKind::Usb) {
      entry.interface = std::string(usb_label(p.vendor_id));
      entry.usb = usb_ids(p.vendor_id, p.product_id);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string listing_json(const std::vector<PortEntry>& entries) {
  return listing_json(entries, {});
}

std::string listing_json(const std::vector<PortEntry>& entries,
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

std::string listing_text(const std::vector<PortEntry>& entries) {
  return listing_text(entries, {});
}

std::string listing_text(const std::vector<PortEntry>& entries,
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

}  // namespace tavrik::ports
