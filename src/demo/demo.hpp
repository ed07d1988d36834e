#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/cli.hpp"
#include "model/command_result.hpp"
#include "model/records.hpp"

namespace tavrik::demo {

// The complete simulated report: the example case (deadline overridden, validated), trial 1 with
// the requested outage observed exactly, the marker confirmed after 8 ms and the scenario's
// events up to the deadline, judged like a physical trial. Origin "simulation", target the
// scenario's name. Fails with the case validation message.
Result<model::Report> simulate_report(cli::Scenario scenario,
                                      std::optional<std::uint32_t> deadline_ms);

// `demo`: one simulated trial from a built-in trace, reported exactly like a physical run.
model::CommandResult run_demo(cli::Scenario scenario, std::optional<std::uint32_t> deadline_ms,
                              const std::optional<std::string>& save, bool json);

}  // namespace tavrik::demo
