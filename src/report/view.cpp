/*
 * Renders saved runs as one HTML page with inline styles and SVG drawings. render_view first fixes
 * a time axis shared by all runs, then appends the title, headline, legend, one section per run
 * and a glossary of reason codes to a single string. Geometry turns milliseconds into pixels or
 * percentages for everything drawn, so lanes, tick labels and distributions line up. Report texts
 * pass through the append_markup functions, while fixed words and numbers are appended directly.
 * Each run's lanes are built before its details are finished, because drawing them yields the
 * count of merged marks shown there.
 */
#include "report/view.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "model/reasons.hpp"
#include "model/text.hpp"
#include "report/figures.hpp"
#include "report/markup.hpp"
#include "report/summary.hpp"

namespace tavrik::report {

namespace {

// Holds both rows of the distribution: the dots around y 14 and the span, bar and median line
// around y 32, which reach down to y 40.
constexpr int DISTRIBUTION_HEIGHT_PX = 48;
// The axis of a page without runs; with runs, render_view replaces it.
constexpr std::uint32_t DEFAULT_AXIS_MS = 10000;
// Texts longer than this are cut on the page, the whole text in the tooltip.
constexpr std::size_t SHORT_TEXT_CHARACTERS = 48;
constexpr std::size_t LONG_TEXT_CHARACTERS = 200;

// The 532 px plot column has to equal the SVG width that append_plot writes, VIEW_PLOT_WIDTH_PX +
// 12. The axis margin of 6 px repeats the 6 px border of the drawing, so tick labels stand over
// their grid lines. In print the plot shrinks to 340 px and the margin to 4 px, about the same
// proportion. Classes for marks must match KIND_CLASSES, and those for verdicts come from
// model::outcome_text.
constexpr std::string_view STYLE = R"(:root{color-scheme:light}
body{font:14px/1.4 system-ui,sans-serif;color:#111;background:#fff;margin:16px;overflow-wrap:anywhere;-webkit-print-color-adjust:exact;print-color-adjust:exact}
h1{font-size:20px;margin:0 0 4px}
h2{font-size:16px;margin:24px 0 4px;border-top:1px solid #999;padding-top:8px}
h3{font-size:14px;margin:8px 0 2px}
.comparison{font-weight:600;margin:4px 0}
.note{color:#333;margin:4px 0}
ul.legend{list-style:none;padding:0;margin:4px 0;display:flex;flex-wrap:wrap;gap:2px 16px}
ul.legend svg{display:inline-block;vertical-align:middle;margin-right:4px}
dl{display:grid;grid-template-columns:max-content minmax(0,1fr);gap:0 12px;margin:4px 0 8px}
dt{color:#444}
dd{margin:0;min-width:0}
svg{display:block}
.lanes{overflow-x:auto;max-width:100%}
.lane{display:grid;grid-template-columns:5em 532px minmax(18em,1fr);align-items:center;font-size:12px;line-height:1.3}
.lane:nth-child(odd):not(.head):not(.dist){background:#f0f0f0}
.compressed .lane{font-size:10px;line-height:1.2}
.lane>span{padding:0 4px}
.lane>.verdict{padding-left:16px}
.axis{position:relative;height:32px;margin:0 6px;font-size:11px;color:#444}
.axis span{position:absolute;white-space:nowrap;padding:0}
.axis .tick{top:16px;transform:translateX(-50%)}
.axis .deadline-label{top:0;color:#111;font-weight:600}
.head{color:#444}
.plot{width:532px;height:auto}
.grid{stroke:#d0d0d0;stroke-width:1}
.base{stroke:#aaa;stroke-width:1}
.notrun{stroke:#888;stroke-width:1;stroke-dasharray:2 3}
.deadline{stroke:#000;stroke-width:2.5;stroke-dasharray:6 3}
.assoc{fill:#0072b2}
.stale{fill:#fff;stroke:#555;stroke-width:1.2}
.fresh{fill:#009e73}
.first{fill:#009e73;stroke:#000;stroke-width:2}
.reboot{fill:none;stroke:#d55e00;stroke-width:2.2}
.span{stroke:#111;stroke-width:1.5}
.bar{fill:#009e73;fill-opacity:.35;stroke:#111;stroke-width:1}
.median{stroke:#000;stroke-width:3}
.reading{fill:none;stroke:#006d50;stroke-width:1.2}
.pass{color:#00734f;font-weight:700}
.fail{color:#a63d00;font-weight:700}
.inconclusive{color:#6b5000;font-weight:700}
.unrun{color:#555;font-style:italic}
.meta{color:#444}
@page{size:A4;margin:12mm}
@media print{body{margin:0;font-size:12px}h2{margin-top:12px}.lanes{overflow:visible}.lane{grid-template-columns:5.5em 340px minmax(0,1fr)}.plot{width:340px}.axis{margin:0 4px}.lane>.verdict{padding-left:14px;font-size:10px}h1,h2,h3,dl,.axis,header{break-after:avoid}.lane{break-inside:avoid}}
)";

// The scale shared by all drawings of a page. axis_ms is a divisor in both methods, so it must not
// be 0; render_view raises it to at least 1.
struct Geometry {
  std::uint32_t axis_ms = DEFAULT_AXIS_MS;

  // The x of a time in the plot, 0 to VIEW_PLOT_WIDTH_PX.
  int x(std::uint32_t ms) const {
    // Rounds to the nearest pixel: with both sides doubled, adding axis_ms adds one half before
    // the integer division. The product is formed in 64 bits because a large ms times the width
    // does not fit in 32.
    const std::uint64_t scaled =
        (std::uint64_t{ms} * VIEW_PLOT_WIDTH_PX * 2 + axis_ms) / (std::uint64_t{axis_ms} * 2);
    // A time beyond the axis is pinned to its right end instead of being drawn outside the plot.
    return static_cast<int>(std::min<std::uint64_t>(scaled, VIEW_PLOT_WIDTH_PX));
  }
  // The same place as a percentage of the plot's width, to one decimal: "61.5".
  std::string percent(std::uint32_t ms) const {
    // Counts tenths of a percent, rounded to nearest. With an axis of 10000, 6150 ms gives
    // 12310000 / 20000 = 615, shown as "61.5", and 5 ms gives 1, shown as "0.1". Labels use
    // percentages because they have to follow the plot when print narrows it.
    const std::uint64_t tenths =
        (std::uint64_t{std::min(ms, axis_ms)} * 2000 + axis_ms) / (std::uint64_t{axis_ms} * 2);
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10);
  }
};

std::string num(std::int64_t value) { return std::to_string(value); }

std::string ms_text(std::uint32_t ms) { return std::to_string(ms) + " ms"; }

std::string optional_ms(const std::optional<std::uint32_t>& ms) {
  return ms ? ms_text(*ms) : std::string("none");
}

// A text from a report or the command line in its own isolated span.
void append_isolated(std::string& out, std::string_view text, Quoting quoting = Quoting::Plain) {
  // The bdi element isolates text direction, so right-to-left characters in a report's text cannot
  // reorder the words around it.
  out += "<bdi>";
  append_markup(out, text, quoting);
  out += "</bdi>";
}

// The same, cut after `max_characters`, the whole text in the span's tooltip.
void append_isolated_cut(std::string& out, std::string_view text, std::size_t max_characters) {
  // Built aside because the opening tag depends on the result: only a text that was really cut
  // gets a tooltip, and the tooltip comes before the shown text.
  std::string shown;
  if (!append_markup_cut(shown, text, max_characters)) {
    out += "<bdi>" + shown + "</bdi>";
    return;
  }
  out += "<bdi title=\"";
  append_markup(out, text);
  out += "\">" + shown + "</bdi>";
}

// "Run 1 · "target-c3" · stale5.json": how the page names a run, in the headline and heading.
void append_identity(std::string& out, std::size_t index, const NamedReport& run) {
  out += "Run " + std::to_string(index) + " ";
  out += model::MIDDLE_DOT;
  out += ' ';
  append_isolated(out, run.report.target, Quoting::Quoted);
  out += ' ';
  out += model::MIDDLE_DOT;
  out += ' ';
  append_isolated(out, run.name);
}

std::size_t lane_count(const model::Report& report) {
  // Planned trials that were never recorded still get a lane. With 5 planned and 3 recorded there
  // are 5 lanes, the last two marked as not run.
  return std::max<std::size_t>(report.case_.trials, report.trials.size());
}

int lane_height(const model::Report& report) {
  // One height for the whole run: above VIEW_FULL_LANES_MAX lanes, all of them are compressed.
  // append_lane and append_lanes recognise the full size by comparing with VIEW_LANE_PX.
  return lane_count(report) <= VIEW_FULL_LANES_MAX ? VIEW_LANE_PX : VIEW_COMPRESSED_LANE_PX;
}

// Shapes as path commands around (x, y), s the half size: one path per kind and lane keeps a
// 256-event lane small.
void put(std::string& d, int value) {
  // The longest 32-bit int, -2147483648, has 11 characters, so the conversion cannot run out of
  // room and its error code needs no check.
  char digits[12];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  d.append(digits, end);
}
// Without this overload a path letter would be promoted to int and written as its character code.
void put(std::string& d, char c) { d += c; }
void put(std::string& d, std::string_view text) { d += text; }

// Appends numbers and path letters without building a string for each.
template <class... Parts>
void append_all(std::string& d, const Parts&... parts) {
  (put(d, parts), ...);
}

// Each shape starts with an absolute move and continues with relative commands, so shapes can be
// strung together in one path. A triangle with s 5 at (100, 15) becomes "M100 10l5 10h-10z". The
// minus sign separates numbers by itself, which is why some parts have no space between them.
void append_mark(std::string& d, model::EventKind kind, int x, int y, int s) {
  switch (kind) {
    case model::EventKind::Associated:  // triangle
      append_all(d, 'M', x, ' ', y - s, 'l', s, ' ', 2 * s, 'h', -2 * s, 'z');
      break;
    case model::EventKind::Stale:  // hollow square
      // One pixel smaller on each side than the other shapes, which leaves room for the outline: s
      // 5 gives a square 8 px wide.
      append_all(d, 'M', x - s + 1, ' ', y - s + 1, 'h', 2 * s - 2, 'v', 2 * s - 2, 'h',
                 -(2 * s - 2), 'z');
      break;
    case model::EventKind::Fresh:  // dot
      // Two half circles, out to the right and back, since SVG draws nothing for an arc that ends
      // where it starts. With s 5 the radius is 4.
      append_all(d, 'M', x - s + 1, ' ', y, 'a', s - 1, ' ', s - 1, " 0 1 0 ", 2 * s - 2, " 0a",
                 s - 1, ' ', s - 1, " 0 1 0 ", -(2 * s - 2), " 0");
      break;
    case model::EventKind::Reboot:  // cross
      // The second stroke begins with a relative move straight up by 2 * s, from the bottom right
      // corner to the top right one.
      append_all(d, 'M', x - s, ' ', y - s, 'l', 2 * s, ' ', 2 * s, "m0 ", -2 * s, 'l', -2 * s, ' ',
                 2 * s);
      break;
  }
}

// Indexed by the numeric value of EventKind, so the order has to follow the enum. A further kind
// also needs the arrays in append_event_marks and the loop in append_legend extended.
constexpr std::array<std::string_view, 4> KIND_CLASSES = {"assoc", "stale", "fresh", "reboot"};

// Marks of one kind drawn per pixel column; returns how many events were merged into another.
std::size_t append_event_marks(std::string& out, const model::Trial& trial, const Geometry& g,
                               int mid, int s) {
  std::size_t merged = 0;
  std::array<std::vector<bool>, 4> taken;
  std::array<std::string, 4> paths;
  for (auto& column : taken) {
    // One column more than the width, because Geometry::x can return both 0 and
    // VIEW_PLOT_WIDTH_PX.
    column.assign(VIEW_PLOT_WIDTH_PX + 1, false);
  }
  for (const model::Event& event : trial.events) {
    const auto k = static_cast<std::size_t>(event.kind);
    const int x = g.x(event.at_ms);
    const auto column = static_cast<std::size_t>(x);
    // Only marks of the same kind merge. Three stale events on one column draw one square and add
    // 2 to the count, while a fresh event on that column still gets its dot.
    if (taken[k][column]) {
      ++merged;
      continue;
    }
    taken[k][column] = true;
    append_mark(paths[k], event.kind, x, mid, s);
  }
  // Paths go out in the order of the kinds, not of time, so where marks overlap a later kind
  // covers an earlier one.
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!paths[k].empty()) {
      out += "<path class=\"";
      out += KIND_CLASSES[k];
      out += "\" d=\"";
      out += paths[k];
      out += "\"/>";
    }
  }
  return merged;
}

// Picks the smallest step that divides the axis into at most ten whole intervals, and 20000 when
// none does. An axis of 10000 gives 20 intervals at 500 but 10 at 1000, so the step is 1000; an
// axis of 30000 gets 5000.
std::uint32_t tick_step_ms(std::uint32_t axis_ms) {
  for (std::uint32_t step : {500u, 1000u, 2000u, 5000u, 10000u}) {
    if (axis_ms / step <= 10) {
      return step;
    }
  }
  return 20000;
}

// One decimal is exact for the ticks, as every step is a multiple of 500 ms: 2500 becomes "2.5 s"
// and 3000 becomes "3 s".
std::string seconds_label(std::uint32_t ms) {
  std::string out = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    out += '.';
    out += std::to_string(ms % 1000 / 100);
  }
  return out + " s";
}

// An SVG of the plot's width and `height` with the grid and the deadline line; `body` between.
void append_plot(std::string& out, const Geometry& g, int height, std::uint32_t deadline_ms,
                 const std::string& body) {
  // 6 px on either side keep the marks at 0 and at the end of the axis whole.
  out += "<svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         num(VIEW_PLOT_WIDTH_PX + 12) + "\" height=\"" + num(height) + "\" viewBox=\"-6 0 " +
         num(VIEW_PLOT_WIDTH_PX + 12) + ' ' + num(height) + "\" aria-hidden=\"true\">";
  const std::uint32_t step = tick_step_ms(g.axis_ms);
  std::string grid;
  // Steps exactly as append_axis does, so each grid line has its label; a change to one loop has
  // to be made in the other.
  for (std::uint32_t ms = 0; ms <= g.axis_ms; ms += step) {
    append_all(grid, 'M', g.x(ms), " 0v", height);
  }
  out += "<path class=\"grid\" d=\"" + grid + "\"/>";
  out += body;
  // Drawn after the body, so marks cannot hide the deadline: SVG paints later elements over
  // earlier ones.
  const int x = g.x(deadline_ms);
  out += "<line class=\"deadline\" x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"0\" y2=\"" +
         num(height) + "\"/></svg>";
}

void append_lane_title(std::string& out, const model::Trial& trial) {
  std::string title = model::dot_joined(
      {trial_label(trial.trial), std::string(model::outcome_name(trial.outcome)), trial.reason});
  // Left out when there was no fresh reading, whereas a missing ack or outage is spelled out as
  // "none".
  if (trial.first_fresh_sample_ms) {
    title =
        model::dot_joined({title, "first fresh reading " + ms_text(*trial.first_fresh_sample_ms)});
  }
  title = model::dot_joined({title, "ack " + optional_ms(trial.ack_ms),
                             "outage " + optional_ms(trial.observed_outage_ms),
                             std::to_string(trial.events.size()) + " events"});
  out += " title=\"";
  // The title is joined as plain text and escaped once here, as a whole. Escaping its parts
  // earlier would escape them twice.
  append_markup(out, title);
  out += '"';
}

// A null trial means a planned trial without a record: its lane has a dashed line and "not run",
// but no tooltip or marks. Returns how many events append_event_marks merged.
std::size_t append_lane(std::string& out, const model::Trial* trial, std::size_t number, int height,
                        const Geometry& g, std::uint32_t deadline_ms) {
  const int mid = height / 2;
  // Half the size of a mark, reduced to 3 so that it fits a compressed lane.
  const int s = height == VIEW_LANE_PX ? 5 : 3;
  std::size_t merged = 0;
  out += "<div class=\"lane\"";
  if (trial != nullptr) {
    append_lane_title(out, *trial);
  }
  out += "><span>" + trial_label(static_cast<std::uint32_t>(number)) + "</span>";
  // The base line stops at the deadline, so in a run whose deadline is shorter than the shared
  // axis it ends before the plot does.
  std::string body = "<line class=\"" + std::string(trial != nullptr ? "base" : "notrun") +
                     "\" x1=\"0\" x2=\"" + num(g.x(deadline_ms)) + "\" y1=\"" + num(mid) +
                     "\" y2=\"" + num(mid) + "\"/>";
  if (trial != nullptr) {
    merged = append_event_marks(body, *trial, g, mid, s);
    // Comes after the event marks so that it lies on top. Its radius s + 1 exceeds the fresh dot's
    // s - 1, so the outlined circle covers the dot at the same time.
    if (trial->first_fresh_sample_ms) {
      body += "<circle class=\"first\" cx=\"" + num(g.x(*trial->first_fresh_sample_ms)) +
              "\" cy=\"" + num(mid) + "\" r=\"" + num(s + 1) + "\"/>";
    }
  }
  append_plot(out, g, height, deadline_ms, body);
  out += "<span class=\"verdict\">";
  if (trial == nullptr) {
    out += "<span class=\"unrun\">not run</span></span></div>\n";
    return 0;
  }
  out += "<span class=\"";
  out += model::outcome_text(trial->outcome);
  out += "\">";
  out += model::outcome_name(trial->outcome);
  out += "</span> ";
  append_isolated_cut(out, trial->reason, SHORT_TEXT_CHARACTERS);
  out += " <span class=\"meta\">";
  out += model::dot_joined(
      {"ack " + optional_ms(trial->ack_ms), "outage " + optional_ms(trial->observed_outage_ms)});
  out += "</span></span></div>\n";
  return merged;
}

// The axis above the lanes: the deadline on its own row, the tick labels under it.
void append_axis(std::string& out, const Geometry& g, std::uint32_t deadline_ms) {
  out += "<div class=\"lane head\"><span>trial</span><div class=\"axis\">";
  // The deadline's label ends at its line in the right half of the axis, starts there in the
  // left half, so it never leaves the axis.
  const bool right_half = std::uint64_t{deadline_ms} * 2 > g.axis_ms;
  out += "<span class=\"deadline-label\" style=\"";
  out += right_half ? "right:" : "left:";
  // "right" measures from the other end of the axis: a deadline of 8000 on an axis of 10000 gives
  // right:20.0%, one of 3000 gives left:30.0%. The min keeps the unsigned subtraction from
  // wrapping below 0.
  out +=
      right_half ? g.percent(g.axis_ms - std::min(deadline_ms, g.axis_ms)) : g.percent(deadline_ms);
  out += "%\">deadline " + ms_text(deadline_ms) + "</span>";
  const std::uint32_t step = tick_step_ms(g.axis_ms);
  for (std::uint32_t ms = 0; ms <= g.axis_ms; ms += step) {
    out += "<span class=\"tick\" style=\"left:" + g.percent(ms) + "%\">" + seconds_label(ms) +
           "</span>";
  }
  out +=
      "</div><span class=\"verdict\">verdict, reason, marker ack, measured outage</span>"
      "</div>\n";
}

std::size_t append_lanes(std::string& out, const model::Report& report, const Geometry& g) {
  const int h = lane_height(report);
  const std::size_t lanes = lane_count(report);
  out += "<div class=\"lanes";
  out += h == VIEW_LANE_PX ? "" : " compressed";
  out += "\" role=\"list\" aria-label=\"" + std::to_string(lanes) + " trial lanes\">\n";
  // Sits inside the scrolling box, so on a narrow screen the labels move together with the lanes.
  append_axis(out, g, report.case_.deadline_ms);
  std::size_t merged = 0;
  for (std::size_t i = 0; i < lanes; ++i) {
    // Trials are matched to lanes by position, not by their own number; positions past the
    // recorded trials get a null trial.
    const model::Trial* trial = i < report.trials.size() ? &report.trials[i] : nullptr;
    merged += append_lane(out, trial, i + 1, h, g, report.case_.deadline_ms);
  }
  out += "</div>\n";
  return merged;
}

std::string distribution_numbers(const FreshDistribution& d) {
  return model::dot_joined(
      {"min " + std::to_string(d.min_ms), "median " + std::to_string(d.median_ms),
       "95th percentile " + std::to_string(d.p95_ms), "max " + ms_text(d.max_ms)});
}

// The legend's small pictures: one mark, a line, a bar.
void append_icon(std::string& out, std::string_view shapes) {
  out +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"14\" viewBox=\"0 0 20 "
      "14\" aria-hidden=\"true\">";
  out += shapes;
  out += "</svg>";
}

void append_legend_item(std::string& out, std::string_view shapes, std::string_view label) {
  out += "<li>";
  append_icon(out, shapes);
  out += label;
  out += "</li>\n";
}

void append_distribution(std::string& out, const model::Report& report, const Geometry& g) {
  const std::vector<std::uint32_t> readings = passing_readings(report);
  const auto d = distribution_of(readings);
  out += "<h3>First fresh readings of the passing trials (" + std::to_string(readings.size()) +
         ")</h3>\n";
  // From here on d has a value; without a passing trial the section ends with this note and has no
  // drawing or legend.
  if (!d) {
    out += "<p class=\"note\">No trial passed: there is no first fresh reading to show.</p>\n";
    return;
  }
  const int h = DISTRIBUTION_HEIGHT_PX;
  std::string body;
  std::string dots;
  // No pixel is -1, so the first reading is drawn in any case. Only the preceding reading is
  // compared, which finds all shared pixels as long as the readings are in ascending order. Dots
  // merged here are not part of the run's count of merged marks.
  int previous = -1;
  for (std::uint32_t ms : readings) {
    const int x = g.x(ms);
    if (x != previous) {  // equal pixels merge, as in the lanes
      append_mark(dots, model::EventKind::Fresh, x, 14, 4);
      previous = x;
    }
  }
  body += "<path class=\"reading\" d=\"" + dots + "\"/>";
  const int y = 32;
  body += "<line class=\"span\" x1=\"" + num(g.x(d->min_ms)) + "\" x2=\"" + num(g.x(d->max_ms)) +
          "\" y1=\"" + num(y) + "\" y2=\"" + num(y) + "\"/>";
  // Short upright strokes that close the span line at its two ends.
  for (std::uint32_t end : {d->min_ms, d->max_ms}) {
    body += "<line class=\"span\" x1=\"" + num(g.x(end)) + "\" x2=\"" + num(g.x(end)) + "\" y1=\"" +
            num(y - 6) + "\" y2=\"" + num(y + 6) + "\"/>";
  }
  const int bar_x = g.x(d->median_ms);
  // At least 1 px wide, because SVG does not render a rectangle of width 0, which would result
  // when the median and the 95th percentile fall on the same pixel.
  body += "<rect class=\"bar\" x=\"" + num(bar_x) + "\" y=\"" + num(y - 5) + "\" width=\"" +
          num(std::max(g.x(d->p95_ms) - bar_x, 1)) + "\" height=\"10\"/>";
  body += "<line class=\"median\" x1=\"" + num(bar_x) + "\" x2=\"" + num(bar_x) + "\" y1=\"" +
          num(y - 8) + "\" y2=\"" + num(y + 8) + "\"/>";
  out += "<div class=\"lanes\"><div class=\"lane dist\"><span>readings</span>";
  // Uses the same geometry and deadline as the lanes, so a reading stands directly below its mark
  // in the lanes above.
  append_plot(out, g, h, report.case_.deadline_ms, body);
  out += "<span class=\"verdict\">" + distribution_numbers(*d) + "</span></div></div>\n";
  out += "<ul class=\"legend\">\n";
  append_legend_item(out, "<path class=\"reading\" d=\"M6 7a4 4 0 1 0 8 0a4 4 0 1 0 -8 0\"/>",
                     "one passing trial's first fresh reading");
  append_legend_item(out, "<path class=\"span\" d=\"M2 7h16M2 2v10M18 2v10\"/>",
                     "from the fastest (min) to the slowest (max)");
  append_legend_item(out, "<rect class=\"bar\" x=\"4\" y=\"2\" width=\"14\" height=\"10\"/>",
                     "from the median to the 95th percentile");
  append_legend_item(out, "<path class=\"median\" d=\"M6 0v14\"/>",
                     "the median: half the readings are at or below it");
  out += "</ul>\n";
}

void append_definition(std::string& out, std::string_view term, std::string_view value) {
  out += "<dt>";
  out += term;
  out += "</dt><dd>";
  // The value may come from a report and is escaped and cut; the term is written as it is, so it
  // must be fixed text.
  append_isolated_cut(out, value, LONG_TEXT_CHARACTERS);
  out += "</dd>\n";
}

// Our own words, no text from the report in them.
void append_own_definition(std::string& out, std::string_view term, std::string_view value) {
  out += "<dt>";
  out += term;
  out += "</dt><dd>";
  out += value;
  out += "</dd>\n";
}

// "1 passed · 1 failed · 1 inconclusive · 1 not run": the page's words for the counts.
std::string counts_text(const model::Report& r) {
  return model::dot_joined(
      {std::to_string(r.passed) + " passed", std::to_string(r.failed) + " failed",
       std::to_string(r.invalid) + " inconclusive", std::to_string(r.unrun) + " not run"});
}

void append_median_item(std::string& out, std::size_t index, const NamedReport& run) {
  // Empty when no trial passed; the item then reads "no pass, 0 of 5 passed" for 5 planned trials.
  // The total is the planned number, so trials that were not run count in it.
  const auto d = fresh_distribution(run.report);
  append_identity(out, index, run);
  out += ": ";
  out += d ? "median " + ms_text(d->median_ms) : std::string("no pass");
  out += ", " + std::to_string(d ? d->count : 0) + " of " +
         std::to_string(run.report.case_.trials) + " passed";
}

void append_legend(std::string& out) {
  out += "<ul class=\"legend\">\n";
  for (std::size_t k = 0; k < 4; ++k) {
    // Turns the index back into a kind and draws it with append_mark, so the legend changes along
    // with the marks in the lanes. The centre (10, 7) is the middle of the 20 by 14 icon.
    const auto kind = static_cast<model::EventKind>(k);
    std::string d;
    append_mark(d, kind, 10, 7, 5);
    append_legend_item(out,
                       "<path class=\"" + std::string(KIND_CLASSES[k]) + "\" d=\"" + d + "\"/>",
                       model::event_kind_label(kind));
  }
  append_legend_item(out, "<circle class=\"first\" cx=\"10\" cy=\"7\" r=\"5\"/>",
                     "First fresh reading");
  append_legend_item(out, "<line class=\"deadline\" x1=\"10\" x2=\"10\" y1=\"0\" y2=\"14\"/>",
                     "Deadline");
  out += "</ul>\n";
}

// "tavrik · target-c3: stale5.json vs healthy4.json"; each run's target when they differ.
void append_title(std::string& out, const std::vector<NamedReport>& runs) {
  out += "<title>tavrik ";
  out += model::MIDDLE_DOT;
  out += ' ';
  // Returns early so that runs[0] below exists.
  if (runs.empty()) {
    out += "no runs</title>\n";
    return;
  }
  const bool one_target = std::all_of(runs.begin(), runs.end(), [&](const NamedReport& r) {
    return r.report.target == runs[0].report.target;
  });
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      out += " vs ";
    }
    // A target shared by all runs is named once, before the first. Otherwise each run has its own,
    // as in "a: one.json vs b: two.json".
    if (i == 0 || !one_target) {
      // Not wrapped in a bdi element as elsewhere, since an HTML title can contain only text.
      append_markup(out, runs[i].report.target);
      out += ": ";
    }
    append_markup(out, runs[i].name);
  }
  out += "</title>\n";
}

// Every reason code of the runs once, in the order they first appear, with what it means.
void append_glossary(std::string& out, const std::vector<NamedReport>& runs) {
  // Views into the runs' own reason texts, not copies, so the loops below must take runs and
  // trials by reference.
  std::vector<std::string_view> codes;
  for (const NamedReport& run : runs) {
    for (const model::Trial& trial : run.report.trials) {
      if (std::find(codes.begin(), codes.end(), trial.reason) == codes.end()) {
        codes.push_back(trial.reason);
      }
    }
  }
  if (codes.empty()) {
    return;
  }
  out += "<section>\n<h2>Reasons</h2>\n<dl>\n";
  for (const std::string_view code : codes) {
    out += "<dt>";
    append_isolated_cut(out, code, SHORT_TEXT_CHARACTERS);
    out += "</dt><dd>";
    const std::string_view explanation = model::reason_explanation(code);
    // model::reason_explanation gives an empty text for a code it does not know, and such a code
    // is still listed, with this remark.
    out += explanation.empty() ? std::string_view("not a reason tavrik gives") : explanation;
    out += "</dd>\n";
  }
  out += "</dl>\n</section>\n";
}

void append_run(std::string& out, std::size_t index, const NamedReport& run, const Geometry& g) {
  const model::Report& r = run.report;
  const model::Case& c = r.case_;
  out += "<section>\n<h2>";
  append_identity(out, index, run);
  out += "</h2>\n<dl>\n";
  append_definition(
      out, "Case",
      model::dot_joined({case_timing_text(c), std::to_string(c.trials) + " trial(s)", c.experiment,
                         c.receiver, c.freshness, "version " + std::to_string(c.version)}));
  append_definition(out, "Report", run.path);
  append_definition(out, "Origin", r.origin);
  out += "<dt>Target</dt><dd>";
  append_isolated(out, r.target, Quoting::Quoted);
  out += "</dd>\n";
  if (r.previous_target) {
    out += "<dt>Previous target</dt><dd>";
    append_isolated_cut(out, *r.previous_target, LONG_TEXT_CHARACTERS);
    out += "</dd>\n";
  }
  append_definition(out, "CLI", r.cli);
  append_own_definition(out, "Verdict", model::outcome_name(r.outcome));
  append_own_definition(out, "Trials", counts_text(r));
  // Drawn into a string of its own because the merged count it returns belongs in the definition
  // list, which is written before the lanes.
  std::string lanes;
  const std::size_t merged = append_lanes(lanes, r, g);
  if (merged > 0) {
    append_own_definition(out, "Merged marks",
                          std::to_string(merged) +
                              " events fell on the same pixel as another of their kind in their "
                              "lane and are drawn merged");
  }
  out += "</dl>\n";
  out += lanes;
  append_distribution(out, r, g);
  out += "</section>\n";
}

}  // namespace

std::string render_view(const std::vector<NamedReport>& runs) {
  Geometry g;
  if (!runs.empty()) {
    // Starts from 0 because the default would act as a lower limit: deadlines of 5000 and 8000
    // must give an axis of 8000, not 10000.
    g.axis_ms = 0;
    for (const NamedReport& run : runs) {
      g.axis_ms = std::max(g.axis_ms, run.report.case_.deadline_ms);
    }
    // If every deadline is 0, the axis would be 0 too and Geometry would divide by it.
    g.axis_ms = std::max<std::uint32_t>(g.axis_ms, 1);
  }
  std::string out;
  std::size_t size = 0;
  for (const NamedReport& run : runs) {
    for (const model::Trial& trial : run.report.trials) {
      // An estimate that only saves reallocations; a larger page still grows as needed.
      size += trial.events.size() * 48 + trial.reason.size() * 2 + 1024;
    }
  }
  out.reserve(16384 + size);
  // The policy forbids scripts and anything loaded from elsewhere, and allows inline styles, which
  // the style block and the axis labels need. It precedes the styles because a policy in a meta
  // element applies only to what follows it.
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  append_title(out, runs);
  out += "<style>\n";
  out += STYLE;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>Recovery timelines</h1>\n";
  out += "<p class=\"comparison\">";
  if (runs.empty()) {
    out += "No runs";
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      out += " \u2013 ";
    }
    // Numbered from 1, as append_run is below, so "Run 2" in the headline and in the section
    // heading are the same run.
    append_median_item(out, i + 1, runs[i]);
  }
  out += "</p>\n";
  append_legend(out);
  out += "<p class=\"note\">Every lane is one trial, from 0 to " + ms_text(g.axis_ms) +
         " after the access point came back, the same scale for every run. Marks of one kind "
         "closer than one pixel are drawn as one. Each lane's tooltip tells all of it.</p>\n"
         "</header>\n";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    append_run(out, i + 1, runs[i], g);
  }
  // One glossary for the whole page, so a reason that occurs in several runs is explained once.
  append_glossary(out, runs);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tavrik::report
