#pragma once
// The host's port registry as the engines' locator (bench/locator.hpp).
//
//   port text               device opened             found again after it went away
//   usb:KEY=VALUE,...       the one port it selects   the same selector, resolved again
//   a symbolic link         the text                  the same link (udev re-points by-id and
//   (/dev/serial/by-id/...)                           by-path links to the board's new node)
//   a device path           the text                  its by-id and by-path links as they were
//                                                     at opening, then the same path
//   a pseudo-terminal       the text                  never: its number goes to the next taker
//   rfc2217://HOST:PORT     the text                  never: a lost connection says nothing
//                                                     of the board, and another client may
//                                                     take the port meanwhile
//
// A selector is resolved once per command (the header line and the engine see the same
// device); looking for a board again always asks the registry afresh. Holders of a busy port
// come from the holder scan of doctor --verbose.

#include <map>
#include <memory>
#include <string>

#include "bench/locator.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

class RegistryLocator final : public bench::PortLocator {
 public:
  // `identities`: the ports with their USB details (ports::enumerate_port_identities on a real
  // host).
  explicit RegistryLocator(DetailedPortLister identities) : m_identities(std::move(identities)) {}

  Result<Located> locate(const std::string& text) override;
  std::unique_ptr<bench::BoardFinder> finder(const std::string& text,
                                             const std::string& device) override;
  std::string holders(const std::string& device) override;

 private:
  DetailedPortLister m_identities;
  std::map<std::string, Result<Located>> m_located;
};

// Whether two device paths lead to the same node.
bool same_node(const std::string& a, const std::string& b);

// A port as the header line and the transcript show it: the text as typed, and for a selector
// the device it named: "usb:serial=A0:B1:C2 (/dev/ttyACM0)". The text alone when nothing was
// selected, or when the locator could not resolve it (the engine then says why).
std::string port_shown(const std::string& text, bench::PortLocator* locator);

}  // namespace tavrik::commands
