#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/command_result.hpp"

namespace tavrik::bench {

// `check --arm`: save file, header line, the AP check, then the report or the console lines.
model::CommandResult run_check(const std::string& tester, std::uint32_t outage_ms,
                               std::uint16_t cycles, const std::optional<std::string>& save,
                               bool json);

}  // namespace tavrik::bench
