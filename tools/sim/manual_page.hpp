#pragma once
// tavrik-sim's manual page: its command line as parse_options defines it, the scenario
// catalogue, and the page's own texts (the examples are the README's command lines).

#include <string>

#include "manual.hpp"

namespace tavrik::sim {

docs::ManualPage sim_page(const std::string& date);

}  // namespace tavrik::sim
