#pragma once
// The largest report a run can write: 100 trials of `events_per_trial` events each (256, the
// most one trial records, unless a benchmark wants longer ones), every verdict judged from its
// events, so `compare` accepts it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "model/evaluate.hpp"
#include "model/records.hpp"

namespace tavrik::benchmarks {

inline model::Report make_report(std::size_t events_per_trial) {
  const model::Case c{1, "wifi-recovery", 30000, 60000, 100, "local-mqtt", "sample-token-v1"};
  model::Report r = model::new_report(c, model::ORIGIN_HARDWARE, "target-a1b2c3", std::nullopt);
  for (std::uint16_t n = 1; n <= 100; ++n) {
    model::Trial t = model::new_trial(n);
    t.observed_outage_ms = 30412;
    t.ack_ms = 37;
    for (std::size_t k = 0; k < events_per_trial; ++k) {
      t.events.push_back(
          {static_cast<std::uint32_t>(1000 + k * 211), static_cast<model::EventKind>(k % 3)});
    }
    model::evaluate_trial(t, c);
    model::record_trial(r, std::move(t));
  }
  return r;
}

}  // namespace tavrik::benchmarks
