#pragma once

#include <optional>

#include "model/records.hpp"
#include "model/result.hpp"
#include "report/storage.hpp"

namespace tavrik::report {

// Renders the report, saves it to the file if one is open (saving before printing), then prints
// the JSON text or the summary on stdout. Returns the report's outcome or an error message;
// nothing is printed on failure.
Result<model::Outcome> finish_report(model::Report report, std::optional<ReportFile> file,
                                     bool json);

}  // namespace tavrik::report
