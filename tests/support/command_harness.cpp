#include "support/command_harness.hpp"

namespace tavrik::testing {

CommandHarness::CommandHarness()
    : machine{bench,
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
              },
              &locator} {}

commands::Context CommandHarness::context(bool json) {
  return commands::Context{json, commands::Io{out, err}, machine};
}

}  // namespace tavrik::testing
