#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `stats REPORT...` or `stats --before A... --after B...`: every report loaded and trusted as
// the exports trust it (report::load_recorded_report), named as they name it (report_names of
// all the paths, in the order given), then the figures of report/stats.hpp as text, JSON
// (--json) or OpenMetrics (--openmetrics) on io.out. Offline; exit 0 once printed, any error a
// message with nothing printed.
CommandResult stats(const cli::Stats& options, const Context& context);

}  // namespace tavrik::commands
