#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/command_result.hpp"
#include "report/check_report.hpp"

namespace tavrik::bench {

// `check --arm`: save file, header line, the AP check, then the report or the console lines.
model::CommandResult run_check(const std::string& tester, std::uint32_t outage_ms,
                               std::uint16_t cycles, const std::optional<std::string>& save,
                               bool json);

// The console form of a check report:
//   "One-board AP + MQTT loopback · {chip or unidentified}"
//   "Cycle {:02} · AP offline {observed} ms · MQTT echo {echo} ms"   one per completed cycle
//   "{Outcome} · {reason} · target recovery untested"
// each line ending in LF.
std::string check_summary_text(const report::CheckReport& report);

}  // namespace tavrik::bench
