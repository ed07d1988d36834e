#pragma once

#include <optional>

#include "commands/context.hpp"
#include "model/records.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

// The end of `demo`, `run` and `replay`: renders the report, saves it to the file if one is open
// (saving before printing, so whoever reads the console knows the file is complete), then
// prints the JSON text and a LF, or the summary, on io.out. Returns the report's exit code, or
// an error message with nothing printed.
CommandResult finish_report(const model::Report& report, std::optional<report::ReportFile> file,
                            const Context& context);

// Its first step: the report's text with its LF, saved to the file if one is open; or
// "Cannot save report: {}".
Result<std::string> save_report(const model::Report& report,
                                std::optional<report::ReportFile> file);

}  // namespace tavrik::commands
