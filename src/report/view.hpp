#pragma once
// Saved runs drawn as one self-contained HTML5 page: inline CSS and inline SVG, no script and no
// resource of any kind loaded from anywhere (a Content-Security-Policy of default-src 'none' says
// so to the browser too), so the page can be attached to a CI job or mailed.
//
//   <title>    "tavrik · {target}: {name} vs {name}" (each run's target when they differ)
//   <header>   "Recovery timelines", one line comparing every run's median first fresh reading
//              and pass count, the legend of the marks, and what the axis means
//   <section>  per report, in the order given:
//     <h2>     "Run {n} · "{target}" · {name}": the run's identity (report/run_names.hpp)
//     <dl>     case, report file, origin, target, previous target (when present), cli, verdict,
//              counts
//     lanes    the time axis (0 to the largest deadline of all reports, so every run is drawn
//              to the same scale), the report's deadline, and one lane per trial of the case:
//                "Trial 01" | event marks on the axis           | verdict, reason, ack, outage
//              unrun trials are lanes too, drawn as "not run"; a lane's tooltip says it all
//     <h3>     the first fresh readings of the passing trials: every reading as a ring, the
//              span from min to max, the median to 95th percentile as a bar, the median as a
//              heavy line, the numbers beside it, and a legend saying so
//   <section>  "Reasons": every reason code of the runs once, with what it means
//
// The words are the page's own and each is used for one thing: "Inconclusive" (never
// "invalid"), "not run". Every text from a report or the command line is escaped
// (report/markup.hpp: visible backslash escapes, so no control or bidirectional control
// reaches the page), sits in its own <bdi>, so that right-to-left text cannot carry the page's
// words along, and targets are quoted as the summary quotes them. Long texts are cut with the
// whole text in the tooltip.
//
// Layout: the text is HTML, the drawings are SVG without text. The lanes keep their size on a
// narrow screen and scroll sideways in their own box; everything else wraps, so the page itself
// never scrolls sideways. No text is smaller than 10 CSS px. Printed, the lanes narrow to the
// A4 page and break between lanes, the header staying with the first lanes.
//
// Marks: Wi-Fi connected is a triangle, an ignored (queued or duplicate) reading a hollow square,
// a fresh reading a dot, the first fresh reading a large outlined dot, a restart a cross, the
// deadline a heavy dashed line, which stops at the lanes and so crosses no label. Colours follow
// a palette that colour-blind readers can tell apart and that stays legible in grey on paper;
// the shapes and labels alone tell every kind apart. Marks of one kind in one lane that fall on
// the same pixel column are drawn once; a report where that happened says how many events were
// merged.
//
// The numbers of the first fresh readings are those of report/figures.hpp (nearest rank, so
// every value shown is a reading).
//
// Same reports, same bytes; the page ends with one LF.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "report/run_names.hpp"

namespace tavrik::report {

// Layout, in CSS pixels: the plot of a lane is VIEW_PLOT_WIDTH_PX wide; a report of up to
// VIEW_FULL_LANES_MAX lanes gets VIEW_LANE_PX per lane, a larger one VIEW_COMPRESSED_LANE_PX.
inline constexpr int VIEW_PLOT_WIDTH_PX = 520;
inline constexpr int VIEW_LANE_PX = 22;
inline constexpr int VIEW_COMPRESSED_LANE_PX = 12;
inline constexpr std::size_t VIEW_FULL_LANES_MAX = 25;

// The reports are drawn as given; load them with load_recorded_report first.
std::string render_view(const std::vector<NamedReport>& runs);

}  // namespace tavrik::report
