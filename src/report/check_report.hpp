#pragma once
// The result of `check` and its JSON text (write-only: nothing reads a check report back).
//
//   CheckReport  version(u8, always 1) cli("0.1.0-alpha.1") origin("fixture") chip(string|null)
//                target_tested(always false) outage_ms(u32) requested(u16)
//                baseline_echo_ms(u32|null) cycles([CheckCycle]) outcome("pass"|"inconclusive")
//                reason("incomplete" | "ap_and_mqtt_loopback" | a bench reason code)
//   CheckCycle   observed_outage_ms(u32) host_elapsed_ms(u32) echo_ms(u32)
//
// Written in the pretty form of the run report: two-space indent, members in this order, one per
// line, "key": value, `[]` for no cycles, null for an absent value, no trailing newline.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "model/result.hpp"
#include "model/version.hpp"

namespace tavrik::report {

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
  model::Outcome outcome = model::Outcome::Inconclusive;
  std::string reason = "incomplete";

  friend bool operator==(const CheckReport&, const CheckReport&) = default;
};

// The record before the check starts: no chip, no baseline, no cycles, inconclusive, "incomplete".
CheckReport new_check_report(std::uint32_t outage_ms, std::uint16_t requested);

// The pretty form, without a trailing LF. Fails only if the JSON writer does (its message).
Result<std::string> write_check_report_text(const CheckReport& report);

}  // namespace tavrik::report
