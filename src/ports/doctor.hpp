#pragma once

#include "model/command_result.hpp"

namespace tavrik::ports {

// `doctor`: lists the host's serial ports without opening any of them.
model::CommandResult doctor(bool json);

}  // namespace tavrik::ports
