#include "report/view.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "model/text.hpp"
#include "report/markup.hpp"
#include "report/summary.hpp"

namespace tavrik::report {

namespace {

constexpr int PLOT_X0 = 80;
constexpr int END_X = PLOT_X0 + VIEW_PLOT_WIDTH_PX + 24;  // clear of the last tick label
constexpr int AXIS_TOP_PX = 30;  // deadline label, tick labels and column heads above the lanes
constexpr int LANES_BOTTOM_PX = 8;
constexpr int DISTRIBUTION_HEIGHT_PX = 48;
constexpr std::uint32_t DEFAULT_AXIS_MS = 10000;

constexpr std::string_view STYLE = R"(:root{color-scheme:light}
body{font:14px/1.4 system-ui,sans-serif;color:#111;background:#fff;margin:16px;-webkit-print-color-adjust:exact;print-color-adjust:exact}
h1{font-size:20px;margin:0 0 4px}
h2{font-size:16px;margin:24px 0 4px;border-top:1px solid #999;padding-top:8px}
h3{font-size:14px;margin:8px 0 2px}
.comparison{font-weight:600;margin:4px 0}
.note{color:#333;margin:4px 0}
dl{display:grid;grid-template-columns:max-content 1fr;gap:0 12px;margin:4px 0 8px}
dt{color:#444}
dd{margin:0}
svg{display:block;max-width:100%;height:auto}
svg text{font:11px system-ui,sans-serif;fill:#111}
svg.compressed text{font-size:9px}
.stripe{fill:#f0f0f0}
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
svg .pass{fill:#00734f;font-weight:700}
svg .fail{fill:#a63d00;font-weight:700}
svg .inconclusive{fill:#6b5000;font-weight:700}
svg .unrun{fill:#555;font-style:italic}
svg .meta,svg .head{fill:#444}
@media print{body{margin:0}h2,h3,dl{break-after:avoid}}
)";

struct Geometry {
  std::uint32_t axis_ms = DEFAULT_AXIS_MS;

  int x(std::uint32_t ms) const {
    const std::uint64_t scaled =
        (std::uint64_t{ms} * VIEW_PLOT_WIDTH_PX * 2 + axis_ms) / (std::uint64_t{axis_ms} * 2);
    return PLOT_X0 + static_cast<int>(std::min<std::uint64_t>(scaled, VIEW_PLOT_WIDTH_PX));
  }
};

std::string num(std::int64_t value) { return std::to_string(value); }

void append_text(std::string& out, std::string_view text) { append_markup(out, text); }

std::string ms_text(std::uint32_t ms) { return std::to_string(ms) + " ms"; }

std::string optional_ms(const std::optional<std::uint32_t>& ms) {
  return ms ? ms_text(*ms) : std::string("none");
}

std::size_t lane_count(const model::Report& report) {
  return std::max<std::size_t>(report.case_.trials, report.trials.size());
}

int lane_height(const model::Report& report) {
  return lane_count(report) <= VIEW_FULL_LANES_MAX ? VIEW_LANE_PX : VIEW_COMPRESSED_LANE_PX;
}

// Shapes as path commands around (x, y), s the half size: one path per kind and lane keeps a
// 256-event lane small.
void put(std::string& d, int value) {
  char digits[12];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  d.append(digits, end);
}
void put(std::string& d, char c) { d += c; }
void put(std::string& d, std::string_view text) { d += text; }

// Appends numbers and path letters without building a string for each.
template <class... Parts>
void append_all(std::string& d, const Parts&... parts) {
  (put(d, parts), ...);
}

void append_mark(std::string& d, model::EventKind kind, int x, int y, int s) {
  switch (kind) {
    case model::EventKind::Associated:  // triangle
      append_all(d, 'M', x, ' ', y - s, 'l', s, ' ', 2 * s, 'h', -2 * s, 'z');
      break;
    case model::EventKind::Stale:  // hollow square
      append_all(d, 'M', x - s + 1, ' ', y - s + 1, 'h', 2 * s - 2, 'v', 2 * s - 2, 'h',
                 -(2 * s - 2), 'z');
      break;
    case model::EventKind::Fresh:  // dot
      append_all(d, 'M', x - s + 1, ' ', y, 'a', s - 1, ' ', s - 1, " 0 1 0 ", 2 * s - 2, " 0a",
                 s - 1, ' ', s - 1, " 0 1 0 ", -(2 * s - 2), " 0");
      break;
    case model::EventKind::Reboot:  // cross
      append_all(d, 'M', x - s, ' ', y - s, 'l', 2 * s, ' ', 2 * s, "m0 ", -2 * s, 'l', -2 * s, ' ',
                 2 * s);
      break;
  }
}

constexpr std::array<std::string_view, 4> KIND_CLASSES = {"assoc", "stale", "fresh", "reboot"};

std::string_view outcome_class(model::Outcome o) { return model::outcome_text(o); }

// Marks of one kind drawn per pixel column; returns how many events were merged into another.
std::size_t append_event_marks(std::string& out, const model::Trial& trial, const Geometry& g,
                               int mid, int s) {
  std::size_t merged = 0;
  std::array<std::vector<bool>, 4> taken;
  std::array<std::string, 4> paths;
  for (auto& column : taken) {
    column.assign(VIEW_PLOT_WIDTH_PX + 1, false);
  }
  for (const model::Event& event : trial.events) {
    const auto k = static_cast<std::size_t>(event.kind);
    const int x = g.x(event.at_ms);
    const auto column = static_cast<std::size_t>(x - PLOT_X0);
    if (taken[k][column]) {
      ++merged;
      continue;
    }
    taken[k][column] = true;
    append_mark(paths[k], event.kind, x, mid, s);
  }
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!paths[k].empty()) {
      out += "<path class=\"";
      out += KIND_CLASSES[k];
      out += "\" d=\"";
      out += paths[k];
      out += "\"/>\n";
    }
  }
  return merged;
}

void append_lane_title(std::string& out, const model::Trial& trial) {
  out += "<title>";
  std::string title = model::dot_joined(
      {trial_label(trial.trial), std::string(model::outcome_name(trial.outcome)), trial.reason});
  if (trial.first_fresh_sample_ms) {
    title =
        model::dot_joined({title, "first fresh reading " + ms_text(*trial.first_fresh_sample_ms)});
  }
  title = model::dot_joined({title, "ack " + optional_ms(trial.ack_ms),
                             "outage " + optional_ms(trial.observed_outage_ms),
                             std::to_string(trial.events.size()) + " events"});
  append_text(out, title);
  out += "</title>\n";
}

std::size_t append_lane(std::string& out, const model::Trial* trial, std::size_t number, int top,
                        int height, const Geometry& g, std::uint32_t deadline_ms) {
  const int mid = top + height / 2;
  const int text_y = mid + (height == VIEW_LANE_PX ? 4 : 3);
  const int s = height == VIEW_LANE_PX ? 5 : 3;
  std::size_t merged = 0;
  out += "<g>\n";
  if (trial != nullptr) {
    append_lane_title(out, *trial);
  }
  out += "<text x=\"4\" y=\"" + num(text_y) + "\">" +
         trial_label(static_cast<std::uint32_t>(number)) + "</text>\n";
  out += "<line class=\"" + std::string(trial != nullptr ? "base" : "notrun") + "\" x1=\"" +
         num(PLOT_X0) + "\" x2=\"" + num(g.x(deadline_ms)) + "\" y1=\"" + num(mid) + "\" y2=\"" +
         num(mid) + "\"/>\n";
  if (trial == nullptr) {
    out += "<text x=\"" + num(END_X) + "\" y=\"" + num(text_y) +
           "\"><tspan class=\"unrun\">not run</tspan></text>\n</g>\n";
    return 0;
  }
  merged = append_event_marks(out, *trial, g, mid, s);
  if (trial->first_fresh_sample_ms) {
    out += "<circle class=\"first\" cx=\"" + num(g.x(*trial->first_fresh_sample_ms)) + "\" cy=\"" +
           num(mid) + "\" r=\"" + num(s + 1) + "\"/>\n";
  }
  out += "<text x=\"" + num(END_X) + "\" y=\"" + num(text_y) + "\"><tspan class=\"";
  out += outcome_class(trial->outcome);
  out += "\">";
  out += model::outcome_name(trial->outcome);
  out += "</tspan> ";
  append_text(out, trial->reason);
  out += "<tspan class=\"meta\"> ";
  out += model::dot_joined(
      {"ack " + optional_ms(trial->ack_ms), "outage " + optional_ms(trial->observed_outage_ms)});
  out += "</tspan></text>\n</g>\n";
  return merged;
}

std::uint32_t tick_step_ms(std::uint32_t axis_ms) {
  for (std::uint32_t step : {500u, 1000u, 2000u, 5000u, 10000u}) {
    if (axis_ms / step <= 10) {
      return step;
    }
  }
  return 20000;
}

std::string seconds_label(std::uint32_t ms) {
  std::string out = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    out += '.';
    out += std::to_string(ms % 1000 / 100);
  }
  return out + " s";
}

void append_grid(std::string& out, const Geometry& g, int top, int bottom, bool labels) {
  const std::uint32_t step = tick_step_ms(g.axis_ms);
  for (std::uint32_t ms = 0; ms <= g.axis_ms; ms += step) {
    const int x = g.x(ms);
    out += "<line class=\"grid\" x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(top) +
           "\" y2=\"" + num(bottom) + "\"/>\n";
    if (labels) {
      out += "<text x=\"" + num(x) + "\" y=\"" + num(top - 4) + "\" text-anchor=\"middle\">" +
             seconds_label(ms) + "</text>\n";
    }
  }
}

void append_deadline(std::string& out, const Geometry& g, std::uint32_t deadline_ms, int top,
                     int bottom, bool label) {
  const int x = g.x(deadline_ms);
  out += "<line class=\"deadline\" x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(top) +
         "\" y2=\"" + num(bottom) + "\"/>\n";
  if (label) {
    out += "<text x=\"" + num(x) + "\" y=\"11\" text-anchor=\"middle\">deadline " +
           ms_text(deadline_ms) + "</text>\n";
  }
}

std::size_t append_lanes(std::string& out, const model::Report& report, const Geometry& g) {
  const int h = lane_height(report);
  const std::size_t lanes = lane_count(report);
  const int bottom = AXIS_TOP_PX + static_cast<int>(lanes) * h;
  const int height = bottom + LANES_BOTTOM_PX;
  out += "<svg class=\"lanes";
  out += h == VIEW_LANE_PX ? "" : " compressed";
  out += "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(VIEW_WIDTH_PX) + "\" height=\"" +
         num(height) + "\" viewBox=\"0 0 " + num(VIEW_WIDTH_PX) + ' ' + num(height) +
         "\" role=\"img\" aria-label=\"" + std::to_string(lanes) + " trial lanes\">\n";
  out += "<text class=\"head\" x=\"4\" y=\"25\">trial</text>\n";
  out += "<text class=\"head\" x=\"" + num(END_X) +
         "\" y=\"25\">verdict, reason, marker ack, measured outage</text>\n";
  // Every second lane is striped, under the grid and the marks.
  for (std::size_t i = 1; i < lanes; i += 2) {
    out += "<rect class=\"stripe\" x=\"0\" y=\"" + num(AXIS_TOP_PX + static_cast<int>(i) * h) +
           "\" width=\"" + num(VIEW_WIDTH_PX) + "\" height=\"" + num(h) + "\"/>\n";
  }
  append_grid(out, g, AXIS_TOP_PX, bottom, true);
  std::size_t merged = 0;
  for (std::size_t i = 0; i < lanes; ++i) {
    const int top = AXIS_TOP_PX + static_cast<int>(i) * h;
    const model::Trial* trial = i < report.trials.size() ? &report.trials[i] : nullptr;
    merged += append_lane(out, trial, i + 1, top, h, g, report.case_.deadline_ms);
  }
  append_deadline(out, g, report.case_.deadline_ms, AXIS_TOP_PX - 16, bottom, true);
  out += "</svg>\n";
  return merged;
}

// Nearest rank: the smallest value with at least p % of the values at or below it.
std::uint32_t nearest_rank(const std::vector<std::uint32_t>& sorted, std::size_t percent) {
  const std::size_t rank = (percent * sorted.size() + 99) / 100;
  return sorted[std::max<std::size_t>(rank, 1) - 1];
}

std::vector<std::uint32_t> passing_readings(const model::Report& report) {
  std::vector<std::uint32_t> readings;
  for (const model::Trial& trial : report.trials) {
    if (trial.outcome == model::Outcome::Pass && trial.first_fresh_sample_ms) {
      readings.push_back(*trial.first_fresh_sample_ms);
    }
  }
  std::sort(readings.begin(), readings.end());
  return readings;
}

std::string distribution_numbers(const FreshDistribution& d) {
  return model::dot_joined(
      {"min " + std::to_string(d.min_ms), "median " + std::to_string(d.median_ms),
       "95th percentile " + std::to_string(d.p95_ms), "max " + ms_text(d.max_ms)});
}

void append_distribution(std::string& out, const model::Report& report, const Geometry& g) {
  const std::vector<std::uint32_t> readings = passing_readings(report);
  const auto d = fresh_distribution(report);
  out += "<h3>First fresh readings of the passing trials (" + std::to_string(readings.size()) +
         ")</h3>\n";
  if (!d) {
    out += "<p class=\"note\">No trial passed: there is no first fresh reading to show.</p>\n";
    return;
  }
  const int h = DISTRIBUTION_HEIGHT_PX;
  out += "<svg class=\"distribution\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         num(VIEW_WIDTH_PX) + "\" height=\"" + num(h) + "\" viewBox=\"0 0 " + num(VIEW_WIDTH_PX) +
         ' ' + num(h) + "\" role=\"img\" aria-label=\"";
  append_markup(out, distribution_numbers(*d), MarkupPlace::Attribute);
  out += "\">\n";
  append_grid(out, g, 4, h - 4, false);
  append_deadline(out, g, report.case_.deadline_ms, 4, h - 4, false);
  std::string dots;
  int previous = -1;
  for (std::uint32_t ms : readings) {
    const int x = g.x(ms);
    if (x != previous) {  // equal pixels merge, as in the lanes
      append_mark(dots, model::EventKind::Fresh, x, 14, 4);
      previous = x;
    }
  }
  out += "<path class=\"reading\" d=\"" + dots + "\"/>\n";
  const int y = 32;
  out += "<line class=\"span\" x1=\"" + num(g.x(d->min_ms)) + "\" x2=\"" + num(g.x(d->max_ms)) +
         "\" y1=\"" + num(y) + "\" y2=\"" + num(y) + "\"/>\n";
  for (std::uint32_t end : {d->min_ms, d->max_ms}) {
    out += "<line class=\"span\" x1=\"" + num(g.x(end)) + "\" x2=\"" + num(g.x(end)) + "\" y1=\"" +
           num(y - 6) + "\" y2=\"" + num(y + 6) + "\"/>\n";
  }
  const int bar_x = g.x(d->median_ms);
  out += "<rect class=\"bar\" x=\"" + num(bar_x) + "\" y=\"" + num(y - 5) + "\" width=\"" +
         num(std::max(g.x(d->p95_ms) - bar_x, 1)) + "\" height=\"10\"/>\n";
  out += "<line class=\"median\" x1=\"" + num(bar_x) + "\" x2=\"" + num(bar_x) + "\" y1=\"" +
         num(y - 8) + "\" y2=\"" + num(y + 8) + "\"/>\n";
  out += "<text x=\"" + num(END_X) + "\" y=\"" + num(y + 4) + "\">";
  append_text(out, distribution_numbers(*d));
  out += "</text>\n</svg>\n";
}

void append_definition(std::string& out, std::string_view term, std::string_view value) {
  out += "<dt>";
  out += term;
  out += "</dt><dd>";
  append_text(out, value);
  out += "</dd>\n";
}

std::string median_item(std::size_t index, const model::Report& report) {
  const auto d = fresh_distribution(report);
  std::string out = "Run " + std::to_string(index) + " (" + report.target + "): ";
  out += d ? "median " + ms_text(d->median_ms) : std::string("no pass");
  out += ", " + std::to_string(d ? d->count : 0) + " of " + std::to_string(report.case_.trials) +
         " passed";
  return out;
}

void append_legend(std::string& out) {
  struct Item {
    std::string_view label;
    std::string_view shape;
  };
  out += "<svg class=\"legend\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         num(VIEW_WIDTH_PX) + "\" height=\"22\" viewBox=\"0 0 " + num(VIEW_WIDTH_PX) +
         " 22\" role=\"img\" aria-label=\"legend\">\n";
  int x = 8;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto kind = static_cast<model::EventKind>(k);
    std::string d;
    append_mark(d, kind, x, 11, 5);
    out += "<path class=\"";
    out += KIND_CLASSES[k];
    out += "\" d=\"" + d + "\"/>\n<text x=\"" + num(x + 10) + "\" y=\"15\">";
    out += model::event_kind_label(kind);
    out += "</text>\n";
    x += 20 + static_cast<int>(model::event_kind_label(kind).size()) * 6;
  }
  out += "<circle class=\"first\" cx=\"" + num(x) + "\" cy=\"11\" r=\"6\"/>\n<text x=\"" +
         num(x + 10) + "\" y=\"15\">First fresh reading</text>\n";
  x += 130;
  out += "<line class=\"deadline\" x1=\"" + num(x) + "\" x2=\"" + num(x) +
         "\" y1=\"2\" y2=\"20\"/>\n<text x=\"" + num(x + 8) + "\" y=\"15\">Deadline</text>\n";
  out += "</svg>\n";
}

}  // namespace

std::optional<FreshDistribution> fresh_distribution(const model::Report& report) {
  const std::vector<std::uint32_t> readings = passing_readings(report);
  if (readings.empty()) {
    return std::nullopt;
  }
  return FreshDistribution{readings.size(), readings.front(), nearest_rank(readings, 50),
                           nearest_rank(readings, 95), readings.back()};
}

std::string render_view(const std::vector<model::Report>& reports) {
  Geometry g;
  if (!reports.empty()) {
    g.axis_ms = 0;
    for (const model::Report& report : reports) {
      g.axis_ms = std::max(g.axis_ms, report.case_.deadline_ms);
    }
    g.axis_ms = std::max<std::uint32_t>(g.axis_ms, 1);
  }
  std::string out;
  std::size_t events = 0;
  for (const model::Report& report : reports) {
    for (const model::Trial& trial : report.trials) {
      events += trial.events.size();
    }
  }
  out.reserve(8192 + events * 48);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>tavrik ";
  out += model::MIDDLE_DOT;
  out += " recovery timelines</title>\n<style>\n";
  out += STYLE;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>Recovery timelines</h1>\n";
  out += "<p class=\"comparison\">";
  std::string comparison;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (i > 0) {
      comparison += " \u2013 ";
    }
    comparison += median_item(i + 1, reports[i]);
  }
  append_text(out, reports.empty() ? std::string("No runs") : comparison);
  out += "</p>\n";
  append_legend(out);
  out += "<p class=\"note\">Every lane is one trial, from 0 to " + ms_text(g.axis_ms) +
         " after the access point came back, the same scale for every run. Marks of one kind "
         "closer than one pixel are drawn as one.</p>\n</header>\n";

  for (std::size_t i = 0; i < reports.size(); ++i) {
    const model::Report& r = reports[i];
    const model::Case& c = r.case_;
    out += "<section>\n<h2>";
    append_text(out, "Run " + std::to_string(i + 1) + " " + std::string(model::MIDDLE_DOT) + " " +
                         r.origin + " / " + r.target);
    out += "</h2>\n<dl>\n";
    append_definition(
        out, "Case",
        model::dot_joined({case_timing_text(c), std::to_string(c.trials) + " trial(s)",
                           c.experiment, c.receiver, c.freshness,
                           "version " + std::to_string(c.version)}));
    append_definition(out, "Origin", r.origin);
    append_definition(out, "Target", r.target);
    if (r.previous_target) {
      append_definition(out, "Previous target", *r.previous_target);
    }
    append_definition(out, "CLI", r.cli);
    append_definition(out, "Verdict", model::outcome_name(r.outcome));
    append_definition(out, "Trials", totals_text(r));
    std::string lanes;
    const std::size_t merged = append_lanes(lanes, r, g);
    if (merged > 0) {
      append_definition(out, "Merged marks",
                        std::to_string(merged) +
                            " events fell on the same pixel as another of their kind in their "
                            "lane and are drawn merged");
    }
    out += "</dl>\n";
    out += lanes;
    append_distribution(out, r, g);
    out += "</section>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tavrik::report
