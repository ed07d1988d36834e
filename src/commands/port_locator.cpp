#include "commands/port_locator.hpp"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "bench/rfc2217_port_posix.hpp"
#include "ports/details.hpp"
#include "ports/details_text.hpp"
#include "ports/selector.hpp"

namespace tavrik::commands {

namespace {

// The same selector, resolved against the registry as it is now.
class SelectorFinder final : public bench::BoardFinder {
 public:
  SelectorFinder(std::string text, DetailedPortLister identities)
      : m_text(std::move(text)), m_identities(std::move(identities)) {}

  std::optional<std::string> find() override {
    auto ports = m_identities();
    if (!ports) {
      return std::nullopt;
    }
    auto device = ports::select_port(m_text, *ports);
    return device ? std::optional<std::string>(std::move(device).value()) : std::nullopt;
  }

 private:
  std::string m_text;
  DetailedPortLister m_identities;
};

// The first of the paths that leads to something again.
class PathFinder final : public bench::BoardFinder {
 public:
  explicit PathFinder(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

  std::optional<std::string> find() override {
    for (const std::string& path : m_paths) {
      struct stat status {};
      if (::stat(path.c_str(), &status) == 0) {
        return path;
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<std::string> m_paths;
};

bool is_link(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

Result<bench::PortLocator::Located> RegistryLocator::locate(const std::string& text) {
  if (const auto known = m_located.find(text); known != m_located.end()) {
    return known->second;
  }
  Result<Located> located = Located{text, false};
  if (ports::is_usb_selector(text)) {
    auto ports = m_identities();
    if (!ports) {
      located = Failure{std::move(ports).error()};
    } else if (auto device = ports::select_port(text, *ports)) {
      located = Located{std::move(device).value(), true};
    } else {
      located = Failure{std::move(device).error()};
    }
  }
  m_located.emplace(text, located);
  return located;
}

std::unique_ptr<bench::BoardFinder> RegistryLocator::finder(const std::string& text,
                                                            const std::string& device) {
  if (bench::is_remote_port(text)) {
    return nullptr;
  }
  if (ports::is_usb_selector(text)) {
    return std::make_unique<SelectorFinder>(text, m_identities);
  }
  if (is_link(text)) {
    return std::make_unique<PathFinder>(std::vector<std::string>{text});
  }
  if (ports::is_pseudo_terminal(device)) {
    return nullptr;
  }
  // Its stable names first: a board that comes back as another node is found through them, and
  // another board that takes the old node's number is not taken for it.
  std::vector<std::string> paths = ports::stable_names_of(device);
  paths.push_back(text);
  return std::make_unique<PathFinder>(std::move(paths));
}

std::string RegistryLocator::holders(const std::string& device) {
  if (bench::is_remote_port(device)) {
    return {};  // the server says what it knows in its refusal
  }
  return ports::holders_text(ports::holders_of(device));
}

bool same_node(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
    return a == b;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string port_shown(const std::string& text, bench::PortLocator* locator) {
  if (locator == nullptr) {
    return text;
  }
  const auto located = locator->locate(text);
  return located && located->selected ? text + " (" + located->device + ")" : text;
}

}  // namespace tavrik::commands
