// Placeholder until the AP check lands.
#include "bench/check.hpp"

namespace tavrik::bench {

model::CommandResult run_check(const std::string&, std::uint32_t, std::uint16_t,
                               const std::optional<std::string>&, bool) {
  return Failure{"check is not built yet"};
}

}  // namespace tavrik::bench
