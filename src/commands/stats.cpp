#include "commands/stats.hpp"

#include <string>
#include <utility>
#include <vector>

#include "report/evidence.hpp"
#include "report/run_names.hpp"
#include "report/stats.hpp"

namespace tavrik::commands {

namespace {

constexpr const char* GROUPS_AND_REPORTS =
    "Give the reports either as REPORT... or as --before A... --after B...";
constexpr const char* ONE_GROUP = "Give both --before and --after";
constexpr const char* NO_REPORT = "Give at least one REPORT";
constexpr const char* TWO_FORMS = "Choose --json or --openmetrics";

}  // namespace

CommandResult stats(const cli::Stats& options, const Context& context) {
  const bool grouped = !options.before.empty() || !options.after.empty();
  if (grouped && !options.reports.empty()) {
    return Failure{GROUPS_AND_REPORTS};
  }
  if (grouped && (options.before.empty() || options.after.empty())) {
    return Failure{ONE_GROUP};
  }
  if (!grouped && options.reports.empty()) {
    return Failure{NO_REPORT};
  }
  if (context.json && options.openmetrics) {
    return Failure{TWO_FORMS};
  }
  std::vector<std::pair<std::string, const std::vector<std::string>*>> parts;
  if (grouped) {
    parts = {{"Before", &options.before}, {"After", &options.after}};
  } else {
    parts = {{"All", &options.reports}};
  }
  std::vector<std::string> paths;
  for (const auto& part : parts) {
    paths.insert(paths.end(), part.second->begin(), part.second->end());
  }
  // One name per report across both groups, as one document names them.
  const std::vector<std::string> names = report::report_names(paths);
  std::vector<report::StatsGroup> groups;
  std::size_t at = 0;
  for (const auto& [label, group_paths] : parts) {
    report::StatsGroup group{label, {}};
    group.runs.reserve(group_paths->size());
    for (const std::string& path : *group_paths) {
      TAVRIK_TRY(auto loaded, report::load_recorded_report(path));
      group.runs.push_back({path, names[at++], std::move(loaded)});
    }
    groups.push_back(std::move(group));
  }
  const report::Stats figures = report::compute_stats(std::move(groups));
  if (options.openmetrics) {
    context.io.out.write(report::stats_openmetrics(figures));
  } else if (context.json) {
    context.io.out.write(report::stats_json(figures));
  } else {
    context.io.out.write(report::stats_text(figures));
  }
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
