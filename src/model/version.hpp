#pragma once

#include <string_view>

namespace tavrik {

// Written into every report's `cli` member and printed by --version.
inline constexpr std::string_view CLI_VERSION = "0.1.0-alpha.1";

}  // namespace tavrik
