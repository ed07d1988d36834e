// Placeholder until the recovery run lands.
#include "bench/run.hpp"

namespace tavrik::bench {

model::CommandResult run_on_boards(model::Case, const cli::Boards&, std::optional<std::string>,
                                   bool) {
  return Failure{"run is not built yet"};
}
model::CommandResult replay_report(const std::string&, const cli::Boards&, bool) {
  return Failure{"replay is not built yet"};
}

}  // namespace tavrik::bench
