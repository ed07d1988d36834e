#pragma once
// The figures of saved runs (report/figures.hpp) per report and for all of them together, and
// with two groups, a before and an after, what changed between them:
//
//   first fresh reading   the Hodges–Lehmann shift after - before of the passing trials'
//                         readings, with its 95 % interval (report/statistics.hpp: exact
//                         Mann–Whitney ranks up to 20000 pairs, the normal approximation above)
//   pass rate             Fisher's exact test, two-sided, of passed and failed before and after:
//                         a change beyond chance when p < 0.05
//
// Text (every line ends in LF; names and targets as the summary quotes them):
//
//   {name} · "{target}" · {counts line}                 one pair of lines per report
//     {rates line}
//   All {n} runs · {counts line}                        or "Before {n} runs" / "After {n} runs"
//     {rates line}                                      after each group's reports
//   Change in the first fresh reading: median 3200 ms → 2900 ms · shift -300 ms (95 % interval
//     -410 to -180 ms; Hodges–Lehmann, exact Mann–Whitney ranks)          (one line)
//   Change in the pass rate: 95.00 % → 100.00 % · p = 0.0594 (Fisher's exact test, two-sided) ·
//     not beyond chance                                                   (one line)
//
// JSON, compact, keys in byte order, with a final LF:
//
//   one group   {"all": figures, "reports": [report...], "version": 1}
//   two groups  {"after": {"all", "reports"}, "before": {"all", "reports"}, "change": {
//                 "pass_rate": {"after", "before", "beyond_chance", "method", "p_value"} | null,
//                 "recovery_ms": {"after_median", "before_median", "high", "low", "method",
//                                 "shift"} | null},
//                "version": 1}
//   report      figures with "name", "path" and "target"
//
// OpenMetrics (ending in "# EOF"), which Prometheus scrapes and which also reads as the
// Prometheus text of promtool, its push gateway and node exporter's textfile collector. Every
// family is a gauge: OpenMetrics names a counter's family without its "_total" and the
// Prometheus text with it, so no counter reads right in both, and the figures of a set of
// reports are its values at one moment anyway. Labels: report (the name), target and, with two
// groups, group. The whole set (or each group) is the series without a report label.
//
//   tavrik_runs                       reports in the set (set series only)
//   tavrik_trials{verdict}            recorded trials by verdict: pass, fail, inconclusive
//   tavrik_pass_ratio                 passed / (passed + failed), and its 95 % Wilson bounds
//   tavrik_pass_ratio_wilson_low      (only where a trial was judged)
//   tavrik_pass_ratio_wilson_high
//   tavrik_recovery_seconds           summary: quantile 0.5 and 0.95 (nearest rank), _sum and
//                                     _count of the passing trials' first fresh readings
//   tavrik_recovery_max_seconds       the slowest of them (only where a trial passed)
//
// Label values are report texts: shown with the visible escapes of the exported documents
// (model::append_document_escape) and then the format's own (\\ \" \n).

#include <optional>
#include <string>
#include <vector>

#include "report/figures.hpp"
#include "report/run_names.hpp"
#include "report/statistics.hpp"

namespace tavrik::report {

struct StatsGroup {
  std::string label;  // "All", "Before" or "After"
  std::vector<NamedReport> runs;
};

struct StatsChange {
  std::optional<Shift> recovery;  // nullopt when a group has no passing trial
  std::optional<std::uint32_t> before_median_ms;
  std::optional<std::uint32_t> after_median_ms;
  std::optional<double> pass_p_value;  // nullopt when a group has no judged trial
  Figures before;
  Figures after;
};

struct Stats {
  std::vector<StatsGroup> groups;          // one, or before and after
  std::vector<std::vector<Figures>> each;  // per group, per report
  std::vector<Figures> all;                // per group
  std::optional<StatsChange> change;       // with two groups
};

// The reports must each have held up under check_evidence (load_recorded_report).
Stats compute_stats(std::vector<StatsGroup> groups);

std::string stats_text(const Stats& stats);
std::string stats_json(const Stats& stats);
std::string stats_openmetrics(const Stats& stats);

}  // namespace tavrik::report
