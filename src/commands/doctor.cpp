#include "commands/doctor.hpp"

#include <utility>

#include "ports/listing.hpp"

namespace tavrik::commands {

CommandResult doctor(const cli::Doctor& options, const Context& context) {
  if (options.verbose) {
    TAVRIK_TRY(const auto detailed, context.machine.list_detailed_ports());
    context.io.out.write(context.json ? ports::detailed_listing_json(detailed)
                                      : ports::detailed_listing_text(detailed));
    return std::uint8_t{0};
  }
  TAVRIK_TRY(auto ports, context.machine.list_ports());
  const std::vector<ports::PortEntry> entries = ports::list_ports(std::move(ports));
  context.io.out.write(context.json ? ports::listing_json(entries) : ports::listing_text(entries));
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
