// Placeholder until the serial link lands.
#include "bench/link.hpp"

namespace tavrik::bench {

std::variant<BoardLink, BenchReason> open_board(BenchHost&, const std::string&) {
  return BenchReason::PortUnavailable;
}
PollResult poll_line(BoardLink&) { return Failed{BenchReason::SerialRead}; }
std::optional<BenchReason> send_line(BoardLink&, std::string_view) {
  return BenchReason::SerialWrite;
}

}  // namespace tavrik::bench
