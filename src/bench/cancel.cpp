// Placeholder until the Ctrl-C notification lands.
#include "bench/cancel.hpp"

namespace tavrik::bench {

std::optional<BenchReason> install_cancel_handler() { return BenchReason::InterruptHandler; }

}  // namespace tavrik::bench
