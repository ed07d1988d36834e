/*
 * Translates between the text form of a USB port selector and its fields, and matches those fields
 * against enumerated ports. Parsing splits the text at commas, decodes each value and stores it by
 * key; select_port then demands exactly one matching port. In the other direction,
 * unique_selectors tries short candidates for each USB port and writes out the first that singles
 * it out. Both directions share one matching rule, and the percent encoding lets serials and
 * locations pass through the text form unchanged.
 */
#include "ports/selector.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "model/text.hpp"

namespace tavrik::ports {

namespace {

constexpr std::string_view PREFIX = "usb:";
constexpr std::string_view KEYS = "the keys are serial, id, location and interface";

// Letters, digits and "-._:+@" are left as they are: enough for serial numbers, locations and ids,
// and nothing a shell would expand or split.
bool plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == ':' || c == '+' || c == '@';
}

// Comma and % are outside the plain set, so an encoded value can neither end its item early nor be
// mistaken for an escape: "A,1" becomes "A%2C1".
std::string encoded(std::string_view value) {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    if (plain(c)) {
      out += c;
    } else {
      // Where char is signed, a byte above 0x7F would be negative and index HEX out of range; the
      // unsigned copy keeps both nibbles within 0 to 15.
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += HEX[b >> 4];
      out += HEX[b & 0x0F];
    }
  }
  return out;
}

Result<std::string> decoded(std::string_view key, std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // A % too near the end yields -1 here, so a cut-off escape fails just like one with bad
    // digits.
    const int high = i + 1 < value.size() ? model::hex_digit_value(value[i + 1]) : -1;
    const int low = i + 2 < value.size() ? model::hex_digit_value(value[i + 2]) : -1;
    if (high < 0 || low < 0) {
      return Failure{std::string(key) + "= has a % that is not followed by two hexadecimal digits"};
    }
    // For "%2C" this is 2 * 16 + 12 = 44, the comma. The extra step of 2 together with the loop's
    // own passes the whole escape.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Exactly four digits are required, so the value cannot overflow 16 bits: "303a" runs through 3,
// 48 and 771 to 12346.
std::optional<std::uint16_t> hex16(std::string_view text) {
  if (text.size() != 4) {
    return std::nullopt;
  }
  std::uint16_t value = 0;
  for (const char c : text) {
    const int d = model::hex_digit_value(c);
    if (d < 0) {
      return std::nullopt;
    }
    value = static_cast<std::uint16_t>(value * 16 + d);
  }
  return value;
}

// Stores one decoded value under its key. A field that is already set means the key was repeated,
// which fails instead of letting the last one win.
Status set_item(UsbSelector& s, std::string_view key, std::string value) {
  const auto twice = [key] { return Failure{std::string(key) + "= is given twice"}; };
  if (key == "serial") {
    if (s.serial) {
      return twice();
    }
    s.serial = std::move(value);
  } else if (key == "location") {
    if (s.location) {
      return twice();
    }
    s.location = std::move(value);
  } else if (key == "id") {
    // Vendor and product are only ever set together here, so testing one of them is enough to
    // notice a repeat.
    if (s.vendor_id) {
      return twice();
    }
    const std::string_view v = value;
    const auto colon = v.find(':');
    const auto vendor = colon == std::string_view::npos ? std::nullopt : hex16(v.substr(0, colon));
    const auto product =
        colon == std::string_view::npos ? std::nullopt : hex16(v.substr(colon + 1));
    if (!vendor || !product) {
      return Failure{
          "id= takes the vendor and product id as four hexadecimal digits each, like "
          "id=303a:1001"};
    }
    s.vendor_id = vendor;
    s.product_id = product;
  } else if (key == "interface") {
    if (s.interface) {
      return twice();
    }
    unsigned number = 0;
    const char* end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, number);
    const bool digits =
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The number is parsed as unsigned, so 256 is still seen as too large before the cast to 8
    // bits could wrap it to 0. Longer overflows show up in ec.
    if (!digits || ec != std::errc{} || at != end || number > 255) {
      return Failure{"interface= takes a number from 0 to 255"};
    }
    s.interface = static_cast<std::uint8_t>(number);
  } else {
    return Failure{"unknown key " + model::message_text(key, false) + "=; " + std::string(KEYS)};
  }
  return Ok{};
}

}  // namespace

bool is_usb_selector(std::string_view text) { return text.starts_with(PREFIX); }

Result<UsbSelector> parse_usb_selector(std::string_view text) {
  // The min keeps substr from throwing when the text is shorter than the prefix.
  std::string_view rest = text.substr(std::min(text.size(), PREFIX.size()));
  if (!is_usb_selector(text) || rest.empty()) {
    return Failure{"a USB selector is usb:KEY=VALUE[,KEY=VALUE...]; " + std::string(KEYS)};
  }
  UsbSelector selector;
  for (;;) {
    const std::size_t comma = rest.find(',');
    // Items are split before decoding, so an encoded %2C stays inside its value. A trailing comma
    // leaves an empty item, which the check below refuses.
    const std::string_view item = rest.substr(0, comma);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == item.size()) {
      return Failure{"each part of a USB selector is KEY=VALUE, not " +
                     model::message_text(item, true)};
    }
    const std::string_view key = item.substr(0, equals);
    TAVRIK_TRY(std::string value, decoded(key, item.substr(equals + 1)));
    TAVRIK_TRY(std::ignore, set_item(selector, key, std::move(value)));
    if (comma == std::string_view::npos) {
      return selector;
    }
    rest = rest.substr(comma + 1);
  }
}

std::string usb_selector_text(const UsbSelector& s) {
  std::string out(PREFIX);
  const auto add = [&out](std::string_view key, const std::string& value) {
    out += out.size() > PREFIX.size() ? "," : "";
    out += key;
    out += '=';
    out += value;
  };
  if (s.serial) {
    add("serial", encoded(*s.serial));
  }
  // The id is written only when both halves are present, since the parser accepts no half alone.
  if (s.vendor_id && s.product_id) {
    add("id", model::hex4(*s.vendor_id) + ":" + model::hex4(*s.product_id));
  }
  if (s.location) {
    add("location", encoded(*s.location));
  }
  if (s.interface) {
    add("interface", std::to_string(*s.interface));
  }
  return out;
}

// Fields the selector leaves out match anything, but one it names must be present on the port: a
// port without a serial number never matches serial=.
bool selector_matches(const UsbSelector& s, const DetailedPort& port) {
  const PortDetails& d = port.details;
  return port.port.kind == PortKind::Usb && (!s.serial || d.serial_number == s.serial) &&
         (!s.vendor_id || port.port.vendor_id == *s.vendor_id) &&
         (!s.product_id || port.port.product_id == *s.product_id) &&
         (!s.location || d.usb_location == s.location) &&
         (!s.interface || d.usb_interface == s.interface);
}

Result<std::string> select_port(std::string_view text, const std::vector<DetailedPort>& ports) {
  TAVRIK_TRY(const UsbSelector selector, parse_usb_selector(text));
  std::vector<std::string> names;
  for (const DetailedPort& port : ports) {
    if (selector_matches(selector, port)) {
      names.push_back(port.port.name);
    }
  }
  // Sorting makes the list in the ambiguity message independent of enumeration order.
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    return Failure{"no serial port matches " + std::string(text.substr(PREFIX.size()))};
  }
  if (names.size() > 1) {
    std::string list;
    for (const std::string& name : names) {
      list += list.empty() ? "" : ", ";
      list += name;
    }
    return Failure{std::to_string(names.size()) + " ports match: " + list +
                   "; add interface= or location="};
  }
  return names.front();
}

// The result runs parallel to the input: slot i belongs to ports[i] and stays empty for a non-USB
// port or one that no candidate singles out.
std::vector<std::optional<std::string>> unique_selectors(const std::vector<DetailedPort>& ports) {
  std::vector<std::optional<std::string>> out(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const DetailedPort& port = ports[i];
    if (port.port.kind != PortKind::Usb) {
      continue;
    }
    const PortDetails& d = port.details;
    // Order is preference: serial before location, each first alone and then with the interface.
    // Two ports of one device sharing a serial thus end up with serial plus interface, if their
    // interface numbers differ.
    std::vector<UsbSelector> candidates;
    if (d.serial_number && !d.serial_number->empty()) {
      candidates.push_back({.serial = d.serial_number});
      candidates.push_back({.serial = d.serial_number, .interface = d.usb_interface});
    }
    if (d.usb_location && !d.usb_location->empty()) {
      candidates.push_back({.location = d.usb_location});
      candidates.push_back({.location = d.usb_location, .interface = d.usb_interface});
    }
    for (const UsbSelector& candidate : candidates) {
      const auto matching = std::count_if(ports.begin(), ports.end(), [&](const DetailedPort& p) {
        return selector_matches(candidate, p);
      });
      // Each candidate is built from this port's own fields and so matches it at least; a count of
      // 1 therefore means this port and no other.
      if (matching == 1) {
        out[i] = usb_selector_text(candidate);
        break;
      }
    }
  }
  return out;
}

}  // namespace tavrik::ports
