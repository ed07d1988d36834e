#pragma once
// Saved runs drawn as one self-contained HTML5 page: inline CSS and inline SVG, no script and no
// resource of any kind loaded from anywhere (a Content-Security-Policy of default-src 'none' says
// so to the browser too), so the page can be attached to a CI job or mailed.
//
//   <header>   "Recovery timelines", one line comparing every run's median first fresh reading
//              and pass count, the legend, and what the axis and the marks mean
//   <section>  per report, in the order given:
//     <h2>     "Run {n} · {origin} / {target}"
//     <dl>     case, origin, target, previous target (when present), cli, verdict, counts
//     <svg>    the time axis (0 to the largest deadline of all reports, so every run is drawn to
//              the same scale), the report's deadline, and one lane per trial of the case:
//                "Trial 01" | event marks on the axis           | verdict, reason, ack, outage
//              unrun trials are lanes too, drawn as "not run"
//     <svg>    the first fresh readings of the passing trials: every reading as a dot, the span
//              from min to max, the median to 95th percentile as a bar, the numbers beside it
//
// Marks: Wi-Fi connected is a triangle, an ignored (queued or duplicate) reading a hollow square,
// a fresh reading a dot, the first fresh reading a large outlined dot, a restart a cross, the
// deadline a heavy dashed line. Colours follow a palette that colour-blind readers can tell apart
// and that stays legible in grey on paper; the shapes and labels alone tell every kind apart.
// Marks of one kind in one lane that fall on the same pixel column are drawn once; a report where
// that happened says how many events were merged.
//
// Percentiles use the nearest-rank rule: the p-th is the smallest reading with at least p % of
// the readings at or below it; the median is the 50th. Every value shown is a reading.
//
// Every text from a report is escaped (report/markup.hpp). Same reports, same bytes; the page ends
// with one LF.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace tavrik::report {

// Layout, in CSS pixels: the drawing is VIEW_WIDTH_PX wide; a report of up to
// VIEW_FULL_LANES_MAX lanes gets VIEW_LANE_PX per lane, a larger one VIEW_COMPRESSED_LANE_PX.
inline constexpr int VIEW_WIDTH_PX = 1000;
inline constexpr int VIEW_PLOT_WIDTH_PX = 520;
inline constexpr int VIEW_LANE_PX = 22;
inline constexpr int VIEW_COMPRESSED_LANE_PX = 11;
inline constexpr std::size_t VIEW_FULL_LANES_MAX = 25;

struct FreshDistribution {
  std::size_t count = 0;
  std::uint32_t min_ms = 0;
  std::uint32_t median_ms = 0;
  std::uint32_t p95_ms = 0;
  std::uint32_t max_ms = 0;

  friend bool operator==(const FreshDistribution&, const FreshDistribution&) = default;
};

// Over the passing trials' first fresh readings; nullopt when no trial passed.
std::optional<FreshDistribution> fresh_distribution(const model::Report& report);

// The reports are drawn as given; load them with load_recorded_report first.
std::string render_view(const std::vector<model::Report>& reports);

}  // namespace tavrik::report
