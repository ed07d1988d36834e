#include "commands/doctor.hpp"

#include <utility>

#include "commands/port_details.hpp"
#include "ports/listing.hpp"

namespace tavrik::commands {

namespace {

// The listing with each port's details after its line, or among its members.
CommandResult verbose_doctor(const Context& context) {
  TAVRIK_TRY(const auto detailed, context.list_detailed_ports());
  std::vector<ports::PlatformPort> platform;
  platform.reserve(detailed.size());
  for (const ports::DetailedPort& p : detailed) {
    platform.push_back(p.port);
  }
  const std::vector<std::size_t> order = ports::listing_order(platform);
  const std::vector<ports::PortEntry> entries = ports::list_ports(std::move(platform));
  if (context.json) {
    std::vector<nlohmann::json> members;
    for (const std::size_t i : order) {
      members.push_back(port_details_json(detailed[i].details));
    }
    context.io.out.write(ports::listing_json(entries, members));
  } else {
    std::vector<std::string> lines;
    for (const std::size_t i : order) {
      lines.push_back(port_details_text(detailed[i].details));
    }
    context.io.out.write(ports::listing_text(entries, lines));
  }
  return std::uint8_t{0};
}

}  // namespace

CommandResult doctor(const cli::Doctor& options, const Context& context) {
  if (options.verbose) {
    return verbose_doctor(context);
  }
  TAVRIK_TRY(auto ports, context.list_ports());
  const std::vector<ports::PortEntry> entries = ports::list_ports(std::move(ports));
  context.io.out.write(context.json ? ports::listing_json(entries) : ports::listing_text(entries));
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
