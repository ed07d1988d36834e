#pragma once
// What every subcommand handler gives back to the dispatcher: an exit code (0, 1 or 2) after it
// has printed its result, or a one-line error message (no "tavrik: " prefix, no newline) that
// only the dispatcher prints, with the hint for a person that may go with it (model/error.hpp).

#include <cstdint>

#include "model/error.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace tavrik::commands {

using CommandResult = Result<std::uint8_t, model::Error>;

// Pass 0, Fail 1, Inconclusive 2: the process exit code of every verdict.
constexpr std::uint8_t exit_code(model::Outcome outcome) {
  return static_cast<std::uint8_t>(outcome);
}

}  // namespace tavrik::commands
