#include "commands/doctor.hpp"

#include <utility>

#include "ports/listing.hpp"

namespace tavrik::commands {

CommandResult doctor(const cli::Doctor&, const Context& context) {
  auto ports = context.list_ports();
  if (!ports) {
    return Failure{std::move(ports).error()};
  }
  const std::vector<ports::PortEntry> entries = ports::list_ports(std::move(ports).value());
  context.io.out.write(context.json ? ports::listing_json(entries) : ports::listing_text(entries));
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
