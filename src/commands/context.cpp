#include "commands/context.hpp"

namespace tavrik::commands {

Machine system_machine() {
  return Machine{bench::system_host(), ports::enumerate_ports, ports::enumerate_detailed_ports};
}

}  // namespace tavrik::commands
