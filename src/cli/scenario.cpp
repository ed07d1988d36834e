#include "cli/cli.hpp"

namespace tavrik::cli {

std::string_view scenario_name(Scenario s) {
  switch (s) {
    case Scenario::Stale:
      return "stale";
    case Scenario::Fixed:
      return "fixed";
    case Scenario::Reboot:
      return "reboot";
  }
  return "fixed";
}

bool raw_json_request(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--json") {
      return true;
    }
  }
  return false;
}

}  // namespace tavrik::cli
