#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/records.hpp"
#include "model/result.hpp"

namespace tavrik::demo {

// The complete simulated report: the example case (deadline overridden, validated), trial 1 with
// the requested outage observed exactly, the marker confirmed after 8 ms and the trace's events
// up to the deadline, judged like a physical trial. Origin "simulation", target the scenario's
// name. Fails with the case validation message.
Result<model::Report> simulate_report(std::string_view scenario,
                                      const std::vector<model::Event>& trace,
                                      std::optional<std::uint32_t> deadline_ms);

}  // namespace tavrik::demo
