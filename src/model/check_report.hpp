#pragma once
// The result of `check`, filled by the AP check and written by the report folder:
//
//   CheckReport  version(u8, always 1) cli("0.1.0-alpha.1") origin("fixture") chip(string|null)
//                target_tested(always false) outage_ms(u32) requested(u16)
//                baseline_echo_ms(u32|null) cycles([CheckCycle]) outcome("pass"|"inconclusive")
//                reason("incomplete" | "ap_and_mqtt_loopback" | a bench reason code)
//   CheckCycle   observed_outage_ms(u32) host_elapsed_ms(u32) echo_ms(u32)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "model/version.hpp"

namespace tavrik::model {

struct CheckCycle {
  std::uint32_t observed_outage_ms = 0;  // as the tester reported it in "UP"
  std::uint32_t host_elapsed_ms = 0;     // from just before "CUT" until "UP" was taken
  std::uint32_t echo_ms = 0;             // the probe made after this outage

  friend bool operator==(const CheckCycle&, const CheckCycle&) = default;
};

struct CheckReport {
  std::uint8_t version = 1;
  std::string cli{CLI_VERSION};
  std::string origin = "fixture";
  std::optional<std::string> chip;
  bool target_tested = false;
  std::uint32_t outage_ms = 0;
  std::uint16_t requested = 0;
  std::optional<std::uint32_t> baseline_echo_ms;
  std::vector<CheckCycle> cycles;
  Outcome outcome = Outcome::Inconclusive;
  std::string reason = "incomplete";

  friend bool operator==(const CheckReport&, const CheckReport&) = default;
};

// The record before the check starts: no chip, no baseline, no cycles, inconclusive, "incomplete".
CheckReport new_check_report(std::uint32_t outage_ms, std::uint16_t requested);

}  // namespace tavrik::model
