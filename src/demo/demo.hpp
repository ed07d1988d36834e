#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/cli.hpp"
#include "model/command_result.hpp"

namespace tavrik::demo {

// `demo`: one simulated trial from a built-in trace, reported exactly like a physical run.
model::CommandResult run_demo(cli::Scenario scenario, std::optional<std::uint32_t> deadline_ms,
                              const std::optional<std::string>& save, bool json);

}  // namespace tavrik::demo
