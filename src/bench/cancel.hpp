#pragma once

#include <optional>

#include "bench/reason.hpp"

namespace tavrik::bench {

// Catches SIGINT for the rest of the process (interrupted calls restarted) and starts the one
// notification thread, which only sets `cancel_requested`. Idempotent: a second call keeps the
// first installation. nullopt on success, InterruptHandler on failure.
BenchStatus install_cancel_handler();

}  // namespace tavrik::bench
