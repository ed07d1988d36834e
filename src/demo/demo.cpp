// Placeholder until the demo lands.
#include "demo/demo.hpp"

namespace tavrik::demo {

model::CommandResult run_demo(cli::Scenario, std::optional<std::uint32_t>,
                              const std::optional<std::string>&, bool) {
  return Failure{"demo is not built yet"};
}

}  // namespace tavrik::demo
