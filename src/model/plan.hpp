#pragma once

#include <optional>
#include <string>

#include "model/command_result.hpp"

namespace tavrik::model {

// `plan`: prints the case (the example without a path) as YAML, or with --json as the compact
// JSON form and a LF. Returns 0, or the loader's message.
CommandResult plan(const std::optional<std::string>& path, bool json);

}  // namespace tavrik::model
