// Placeholder until `plan` lands.
#include "model/plan.hpp"

namespace tavrik::model {

CommandResult plan(const std::optional<std::string>&, bool) {
  return Failure{"plan is not built yet"};
}

}  // namespace tavrik::model
