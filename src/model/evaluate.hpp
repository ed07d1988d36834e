#pragma once
// The one rule that judges a trial, shared by the demo, the physical run and compare, so that a
// simulated, a physical and a saved trial are judged identically.
//
//   first matching row                                   outcome       reason
//   outage absent, < outage_ms or > outage_ms + 2000     Inconclusive  outage_timing
//   some event is Reboot                                 Fail          target_reboot
//   ack absent or > 500                                  Inconclusive  marker_not_confirmed
//   first Fresh event at or before deadline_ms           Pass          fresh_sample
//   otherwise                                            Fail          fresh_sample_timeout

#include <cstdint>
#include <optional>

#include "model/records.hpp"

namespace tavrik::model {

inline constexpr std::uint32_t OUTAGE_TOLERANCE_MS = 2000;
inline constexpr std::uint32_t MARKER_CONFIRMATION_LIMIT_MS = 500;

// The time of the trial's first Fresh event: its first fresh reading as evaluate_trial takes it.
std::optional<std::uint32_t> first_fresh_reading(const Trial& trial);

// Sets first_fresh_sample_ms (whatever the verdict), outcome and reason from the trial's events,
// observed_outage_ms and ack_ms. Reads no clock; evaluating twice gives the same result.
void evaluate_trial(Trial& trial, const Case& c);

}  // namespace tavrik::model
