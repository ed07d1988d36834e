#pragma once
// The case file of the tests that run experiments: the one experiment, receiver and freshness rule,
// with the numbers a test needs, in the layout `tavrik plan` prints.
//
//   case_yaml(2000, 3000, 5) ==
//       "version: 1\nexperiment: wifi-recovery\noutage_ms: 2000\ndeadline_ms: 3000\n"
//       "trials: 5\nreceiver: local-mqtt\nfreshness: sample-token-v1\n"

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/process.hpp"

namespace tavrik::testing {

// Any numbers, in range or not, are written as given.
std::string case_yaml(std::uint32_t outage_ms, std::uint32_t deadline_ms, std::uint32_t trials);

// The case written as `dir`/case.yaml; returns its path.
std::filesystem::path write_case(const TempDir& dir, std::uint32_t outage_ms,
                                 std::uint32_t deadline_ms, std::uint32_t trials);

}  // namespace tavrik::testing
