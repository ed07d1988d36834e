#include "support/command_harness.hpp"

namespace tavrik::testing {

commands::Machine CommandHarness::machine() {
  return commands::Machine{bench,
                           [this]() -> Result<std::vector<ports::PlatformPort>> {
                             if (listing_failure) {
                               return Failure{*listing_failure};
                             }
                             return ports;
                           },
                           [this]() -> Result<std::vector<ports::DetailedPort>> {
                             if (listing_failure) {
                               return Failure{*listing_failure};
                             }
                             return detailed_ports;
                           }};
}

commands::Context CommandHarness::context(bool json) {
  commands::Machine m = machine();
  return commands::Context{json, commands::Io{out, err}, m.bench, std::move(m.list_ports),
                           std::move(m.list_detailed_ports)};
}

}  // namespace tavrik::testing
