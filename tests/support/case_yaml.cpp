#include "support/case_yaml.hpp"

namespace tavrik::testing {

std::string case_yaml(std::uint32_t outage_ms, std::uint32_t deadline_ms, std::uint32_t trials) {
  return "version: 1\n"
         "experiment: wifi-recovery\n"
         "outage_ms: " +
         std::to_string(outage_ms) + "\ndeadline_ms: " + std::to_string(deadline_ms) +
         "\ntrials: " + std::to_string(trials) +
         "\n"
         "receiver: local-mqtt\n"
         "freshness: sample-token-v1\n";
}

std::filesystem::path write_case(const TempDir& dir, std::uint32_t outage_ms,
                                 std::uint32_t deadline_ms, std::uint32_t trials) {
  return dir.write("case.yaml", case_yaml(outage_ms, deadline_ms, trials));
}

}  // namespace tavrik::testing
