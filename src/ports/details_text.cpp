/*
 * Renders one port's details in two forms, indented label lines and a JSON object, from the same
 * PortDetails and optional selector. An absent optional drops its line from the text but stays in
 * the JSON as null. The line writer does no escaping, so names and USB strings are quoted, or
 * found plain enough to stand bare, before they reach it. The JSON form stores the strings
 * unquoted and leaves escaping to the JSON library when the object is serialized.
 */
#include "ports/details_text.hpp"

#include <algorithm>
#include <string_view>

#include "model/text.hpp"

namespace tavrik::ports {

namespace {

constexpr std::string_view INDENT = "    ";
constexpr std::size_t LABEL_COLUMN = 14;

// A name is shown bare only when nothing in it could be taken for something else: a terminal
// control, a space that hides where it ends, a quote or an escape.
std::string name_text(std::string_view name) {
  // all_of is true for an empty range, so the explicit test is what makes an empty name show as a
  // quoted empty string instead of nothing.
  const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    // Bytes from 0x80 up fail one of the two bounds whether char is signed (negative, below the
    // space) or unsigned (above 0x7F), so a non-ASCII name is quoted on every platform.
    return c > ' ' && c < 0x7F && c != '"' && c != '\\';
  });
  return bare ? std::string(name) : model::debug_quoted(name);
}

void add_line(std::string& out, std::string_view label, std::string_view value) {
  out += INDENT;
  out += label;
  // "by-id" has 5 characters and gets 9 spaces. The cap at 13 leaves at least one space after a
  // longer label and keeps the unsigned subtraction from wrapping.
  out.append(LABEL_COLUMN - std::min(LABEL_COLUMN - 1, label.size()), ' ');
  out += value;
  out += '\n';
}

std::string location_text(const PortDetails& d) {
  std::string text = d.usb_location ? name_text(*d.usb_location) : std::string();
  if (d.usb_interface) {
    // With no location the text is still empty here, so the result is "interface 0" without a
    // leading comma.
    text += text.empty() ? "" : ", ";
    text += "interface " + std::to_string(*d.usb_interface);
  }
  return text;
}

}  // namespace

std::string port_access_text(const NodeAccess& a) {
  std::string text;
  if (a.verdict.may_open) {
    text = "read and write";
  } else if (a.verdict.join_group) {
    text = "denied: join group " + name_text(a.group) + ", then log in again";
  } else {
    text = "denied";
  }
  text += " (" + mode_text(a.mode) + " " + name_text(a.owner) + " " + name_text(a.group) + ")";
  return text;
}

namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::string holder_text(const Holder& h) {
  return model::debug_quoted(h.program) + " (pid " + std::to_string(h.pid) + ")";
}

std::string holders_text(const std::vector<Holder>& holders) {
  std::string text;
  for (const Holder& h : holders) {
    // Empty text marks the first holder; this holds because holder_text always returns at least
    // the pid part.
    text += text.empty() ? "" : ", ";
    text += holder_text(h);
  }
  return text;
}

std::string port_details_text(const PortDetails& d, const std::optional<std::string>& selector) {
  std::string out;
  for (const std::string& name : d.by_id) {
    add_line(out, "by-id", name_text(name));
  }
  for (const std::string& name : d.by_path) {
    add_line(out, "by-path", name_text(name));
  }
  if (selector) {
    add_line(out, "selector", *selector);
  }
  const auto add_quoted = [&out](std::string_view label, const std::optional<std::string>& value) {
    if (value) {
      add_line(out, label, model::debug_quoted(*value));
    }
  };
  add_quoted("manufacturer", d.manufacturer);
  add_quoted("product", d.product);
  add_quoted("serial", d.serial_number);
  if (const std::string location = location_text(d); !location.empty()) {
    add_line(out, "location", location);
  }
  if (d.driver) {
    add_line(out, "driver", name_text(*d.driver));
  }
  // Written for every port: when the lookup failed, its error text takes the place of the verdict.
  add_line(out, "access",
           d.access ? port_access_text(*d.access) : "cannot tell: " + d.access.error());
  for (const Holder& h : d.held_by) {
    add_line(out, "held by", holder_text(h));
  }
  return out;
}

nlohmann::json port_details_json(const PortDetails& d, const std::optional<std::string>& selector) {
  // A braced list of pairs that each start with a string becomes a JSON object, not an array.
  nlohmann::json members = {
      {"driver", or_null(d.driver)},
      {"manufacturer", or_null(d.manufacturer)},
      {"product", or_null(d.product)},
      {"selector", or_null(selector)},
      {"serial_number", or_null(d.serial_number)},
      {"usb_interface", or_null(d.usb_interface)},
      {"usb_location", or_null(d.usb_location)},
  };
  if (d.access) {
    const NodeAccess& a = *d.access;
    members["access"] = {
        {"group", a.group},
        {"join_group", a.verdict.join_group ? nlohmann::json(a.group) : nlohmann::json(nullptr)},
        {"may_open", a.verdict.may_open},
        {"mode", mode_text(a.mode)},
        {"owner", a.owner},
    };
  } else {
    members["access"] = nullptr;
  }
  // Stable names and holders exist only where the platform has /dev/serial and /proc.
  if (d.source == DetailSource::Sysfs) {
    members["by_id"] = d.by_id;
    members["by_path"] = d.by_path;
    // Starting from an explicit array makes a port without holders give [], where a default json
    // value would give null.
    nlohmann::json holders = nlohmann::json::array();
    for (const Holder& h : d.held_by) {
      holders.push_back({{"pid", h.pid}, {"program", h.program}});
    }
    members["held_by"] = std::move(holders);
  }
  return members;
}

}  // namespace tavrik::ports
