#include "commands/context.hpp"

#include "commands/port_locator.hpp"

namespace tavrik::commands {

Machine system_machine() {
  static RegistryLocator locator(ports::enumerate_port_identities);
  return Machine{bench::system_host(), ports::enumerate_ports, ports::enumerate_detailed_ports,
                 &locator};
}

}  // namespace tavrik::commands
