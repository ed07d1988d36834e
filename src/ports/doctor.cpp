/*
 * Feeds the platform's port enumeration through the sorting and filtering listing, then prints
 * JSON or text to stdout, passing an enumeration failure on unprinted.
 */
#include "ports/doctor.hpp"

#include <iostream>
#include <utility>

#include "ports/enumerate.hpp"
#include "ports/listing.hpp"

namespace tavrik::ports {

model::CommandResult doctor(bool json) {
  auto ports = enumerate_ports();
  if (!ports) {
    return Failure{std::move(ports).error()};
  }
  const std::vector<PortEntry> entries = list_ports(std::move(ports).value());
  std::cout << (json ? listing_json(entries) : listing_text(entries));
  return std::uint8_t{0};
}

}  // namespace tavrik::ports
