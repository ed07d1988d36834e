// Placeholder until doctor lands.
#include "ports/doctor.hpp"

namespace tavrik::ports {

model::CommandResult doctor(bool) { return Failure{"doctor is not built yet"}; }

}  // namespace tavrik::ports
