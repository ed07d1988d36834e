/*
 * Computes the figures of one or two groups of saved runs and writes them as text, JSON or
 * OpenMetrics. compute_stats does all the counting and testing; the three writers only read the
 * Stats it returns. The indexes run in parallel: each[g][i] belongs to groups[g].runs[i] and
 * all[g] to the whole of group g, so nothing may be reordered in one without the others. A
 * comparison is present only for exactly two groups, the first being the earlier state.
 */
#include "report/stats.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "model/text.hpp"

namespace tavrik::report {

namespace {

// The comparisons with it are strict: a p-value of exactly 0.05 is no change beyond chance. Text
// and JSON share it, so they give the same answer.
constexpr double BEYOND_CHANCE = 0.05;
constexpr std::string_view ARROW = "\u2192";

// A shift or bound in ms: whole, or with the half a median of two can give; "+" before a gain.
std::string ms_number(double ms, bool sign) {
  char text[48];
  // 12 gives "12" and 12.5 gives "12.5". A negative value brings its own minus, and 0 gets no
  // sign.
  const bool whole = std::floor(ms) == ms;
  std::snprintf(text, sizeof text, whole ? "%.0f" : "%.1f", ms);
  std::string out = text;
  if (sign && ms > 0) {
    out.insert(0, "+");
  }
  return out;
}

// Six significant digits: what a p-value needs, and the same bytes on every machine.
double six_digits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  // Read back as a number so that the JSON holds a number and not a string: 0.0123456789 becomes
  // 0.0123457.
  return std::strtod(text, nullptr);
}

// Four significant digits, for reading only: 0.0123456 is shown as "0.01235". Comparisons use the
// value before rounding.
std::string p_text(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", p);
  return text;
}

const char* shift_method_words(ShiftMethod method) {
  return method == ShiftMethod::Exact ? "Hodges\u2013Lehmann, exact Mann\u2013Whitney ranks"
                                      : "Hodges\u2013Lehmann, normal approximation of the "
                                        "Mann\u2013Whitney ranks";
}

// These are values in the JSON document: programs that read it may compare them, so they are less
// free to change than the wording above.
const char* shift_method_name(ShiftMethod method) {
  return method == ShiftMethod::Exact ? "hodges_lehmann_exact_mann_whitney"
                                      : "hodges_lehmann_normal_mann_whitney";
}

std::string run_count(std::size_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }

// Without a shift at least one side has no readings, and a missing median tells which; when both
// lack them, "before" is named. Further down the medians are dereferenced unchecked, so a shift
// may be present only together with both of them.
std::string change_of_recovery(const StatsChange& c) {
  std::string line = "Change in the first fresh reading: ";
  if (!c.recovery) {
    return line + "none to compare (no passing trial " + (c.before_median_ms ? "after" : "before") +
           ")\n";
  }
  // The shift is the median of all pairwise differences and need not equal the difference of the
  // two medians shown. Readings 0, 0, 10 before and 0, 9, 10 after have medians 0 and 9, yet their
  // shift is 0.
  line += "median " + std::to_string(*c.before_median_ms) + " ms " + std::string(ARROW) + " " +
          std::to_string(*c.after_median_ms) + " ms " + std::string(model::MIDDLE_DOT) + " shift " +
          ms_number(c.recovery->estimate_ms, true) + " ms (";
  if (c.recovery->ci_ms) {
    line += "95 % interval " + ms_number(c.recovery->ci_ms->low, false) + " to " +
            ms_number(c.recovery->ci_ms->high, false) + " ms; ";
  } else {
    // Three readings on each side are too few: the most extreme order alone has probability 1/20,
    // above the 2.5 % allowed at each end. With four on each side it is 1/70, and an interval
    // exists.
    line += "too few readings for a 95 % interval; ";
  }
  return line + shift_method_words(c.recovery->method) + ")\n";
}

// The p-value is missing when a side has no trial judged pass or fail, as no rate exists there. As
// an example of the line's ending, 10 of 10 passed before and 5 of 10 after give p = 0.03251, a
// change beyond chance; 7 of 10 after give p = 0.2105, none.
std::string change_of_pass_rate(const StatsChange& c) {
  std::string line = "Change in the pass rate: ";
  if (!c.pass_p_value) {
    return line + "none to compare (no trial judged " +
           (c.before.judged() == 0 ? "before" : "after") + ")\n";
  }
  return line + percent_text(c.before.pass_rate()) + " " + std::string(ARROW) + " " +
         percent_text(c.after.pass_rate()) + " " + std::string(model::MIDDLE_DOT) +
         " p = " + p_text(*c.pass_p_value) + " (Fisher's exact test, two-sided) " +
         std::string(model::MIDDLE_DOT) +
         (*c.pass_p_value < BEYOND_CHANCE ? " a change beyond chance\n"
                                          : " no change beyond chance\n");
}

nlohmann::json report_json(const NamedReport& run, const Figures& f) {
  nlohmann::json doc = figures_json(f);
  doc["name"] = run.name;
  doc["path"] = run.path;
  doc["target"] = run.report.target;
  return doc;
}

// Takes the whole group's figures from the pooled tally, not from the reports listed beside them,
// since medians and percentiles of single runs cannot be added up.
nlohmann::json group_json(const Stats& stats, std::size_t g) {
  nlohmann::json reports = nlohmann::json::array();
  for (std::size_t i = 0; i < stats.groups[g].runs.size(); ++i) {
    reports.push_back(report_json(stats.groups[g].runs[i], stats.each[g][i]));
  }
  return {{"all", figures_json(stats.all[g])}, {"reports", std::move(reports)}};
}

nlohmann::json change_json(const StatsChange& c) {
  // Both keys start as null and are replaced only when there is something to compare, so they are
  // present in either case.
  nlohmann::json doc = {{"pass_rate", nullptr}, {"recovery_ms", nullptr}};
  if (c.pass_p_value) {
    doc["pass_rate"] = {{"before", document_ratio(c.before.pass_rate())},
                        {"after", document_ratio(c.after.pass_rate())},
                        {"p_value", six_digits(*c.pass_p_value)},
                        {"beyond_chance", *c.pass_p_value < BEYOND_CHANCE},
                        {"method", "fisher_exact_two_sided"}};
  }
  if (c.recovery) {
    // A shift can exist without an interval; low and high then stay null while the estimate is
    // still given.
    nlohmann::json r = {{"before_median", *c.before_median_ms},
                        {"after_median", *c.after_median_ms},
                        {"shift", c.recovery->estimate_ms},
                        {"low", nullptr},
                        {"high", nullptr},
                        {"method", shift_method_name(c.recovery->method)}};
    if (c.recovery->ci_ms) {
      r["low"] = c.recovery->ci_ms->low;
      r["high"] = c.recovery->ci_ms->high;
    }
    doc["recovery_ms"] = std::move(r);
  }
  return doc;
}

// --- OpenMetrics ---------------------------------------------------------------------------

void append_label_value(std::string& out, std::string_view text) {
  // Names are raw text from the command line and may not be valid UTF-8. Made valid first, they
  // can be decoded one code point at a time below.
  const std::string valid = model::decode_utf8_lossy(text);
  std::string escape;
  std::size_t i = 0;
  while (i < valid.size()) {
    std::uint32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t len = model::decode_utf8(valid, i, cp, bad);
    escape.clear();
    // False means the code point needs no escape, and its own bytes are copied.
    if (!model::append_document_escape(escape, cp, false)) {
      escape.assign(valid, i, len);
    }
    // Label values give backslash and quote a meaning of their own. Both are escaped here, also
    // where the document escape brought them in, so a parser that undoes the label escaping gets
    // that text back unchanged.
    for (const char ch : escape) {
      if (ch == '\\' || ch == '"') {
        out += '\\';
      }
      out += ch;
    }
    i += len;
  }
}

// One labelled line of figures, for a single run or, with set true, for a whole group. The pointer
// leads into the Stats it was built from, which must outlive the series and stay unmodified.
struct Series {
  std::vector<std::pair<std::string, std::string>> labels;
  const Figures* figures = nullptr;
  bool set = false;
};

// The first label opens the brace and the later ones add a comma, so without labels the result is
// empty and not "{}". The extra label comes last, as in
// {report="a.json",target="t",verdict="pass"}.
std::string label_set(const Series& s, std::string_view extra_name = {},
                      std::string_view extra_value = {}) {
  std::string out;
  auto add = [&out](std::string_view name, std::string_view value) {
    out += out.empty() ? "{" : ",";
    out += name;
    out += "=\"";
    append_label_value(out, value);
    out += '"';
  };
  for (const auto& [name, value] : s.labels) {
    add(name, value);
  }
  if (!extra_name.empty()) {
    add(extra_name, extra_value);
  }
  if (!out.empty()) {
    out += '}';
  }
  return out;
}

// OpenMetrics wants a family's description ahead of its samples and its samples together, so write
// all samples of one family before calling this for the next. A unit must also be the ending of
// the name, as "seconds" is in tavrik_recovery_seconds.
void family(std::string& out, std::string_view name, std::string_view type, std::string_view unit,
            std::string_view help) {
  out += "# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
  if (!unit.empty()) {
    out += "# UNIT ";
    out += name;
    out += ' ';
    out += unit;
    out += '\n';
  }
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += '\n';
}

void sample(std::string& out, std::string_view name, const std::string& labels,
            const std::string& value) {
  out += name;
  out += labels;
  out += ' ';
  out += value;
  out += '\n';
}

// Each group gives one series per run, then one for the group as a whole. The whole has no
// "report" label, which tells it apart; a sum over all series would count every trial twice.
std::vector<Series> series_of(const Stats& stats) {
  std::vector<Series> series;
  const bool grouped = stats.groups.size() > 1;
  for (std::size_t g = 0; g < stats.groups.size(); ++g) {
    const StatsGroup& group = stats.groups[g];
    std::vector<std::pair<std::string, std::string>> base;
    if (grouped) {
      base.emplace_back("group", group.label == "Before" ? "before" : "after");
    }
    bool one_target = true;
    for (std::size_t i = 0; i < group.runs.size(); ++i) {
      Series s{base, &stats.each[g][i], false};
      s.labels.emplace_back("report", group.runs[i].name);
      s.labels.emplace_back("target", group.runs[i].report.target);
      series.push_back(std::move(s));
      one_target = one_target && group.runs[i].report.target == group.runs[0].report.target;
    }
    Series whole{base, &stats.all[g], true};
    // The whole group carries a target only when all its runs share it. With runs of targets "a"
    // and "b" the label is left out, since either value would be wrong for part of the figures.
    if (one_target && !group.runs.empty()) {
      whole.labels.emplace_back("target", group.runs[0].report.target);
    }
    series.push_back(std::move(whole));
  }
  return series;
}

}  // namespace

Stats compute_stats(std::vector<StatsGroup> groups) {
  Stats stats;
  // Every reading of each group, kept only for the shift below, which needs the single values and
  // not their summary.
  std::vector<std::vector<std::uint32_t>> readings;
  for (const StatsGroup& group : groups) {
    FigureTally tally;
    std::vector<Figures> each;
    each.reserve(group.runs.size());
    for (const NamedReport& run : group.runs) {
      // Each run is counted twice over: into the group's tally, which pools the trials of all
      // runs, and by itself for its own line.
      tally.add(run.report);
      each.push_back(figures_of(run.report));
    }
    stats.each.push_back(std::move(each));
    stats.all.push_back(tally.figures());
    readings.push_back(tally.readings());
  }
  if (groups.size() == 2) {
    StatsChange change;
    change.before = stats.all[0];
    change.after = stats.all[1];
    if (change.before.recovery) {
      change.before_median_ms = change.before.recovery->median_ms;
    }
    if (change.after.recovery) {
      change.after_median_ms = change.after.recovery->median_ms;
    }
    // Before comes first, so a positive shift means that the first fresh reading came later in the
    // second group.
    change.recovery = hodges_lehmann_shift(readings[0], readings[1]);
    // Only passed and failed trials enter the table; inconclusive ones say nothing about the pass
    // rate.
    change.pass_p_value = fisher_exact_two_sided(change.before.passed, change.before.failed,
                                                 change.after.passed, change.after.failed);
    stats.change = change;
  }
  // Moved last, because the loop above still reads the groups by reference.
  stats.groups = std::move(groups);
  return stats;
}

std::string stats_text(const Stats& stats) {
  std::string out;
  for (std::size_t g = 0; g < stats.groups.size(); ++g) {
    const StatsGroup& group = stats.groups[g];
    // The runs' own lines come first and the group's total closes them; the comparison follows
    // after both groups.
    for (std::size_t i = 0; i < group.runs.size(); ++i) {
      const NamedReport& run = group.runs[i];
      out += model::dot_joined({model::echo_name(run.name), model::quoted_text(run.report.target),
                                counts_line(stats.each[g][i])});
      out += "\n  " + rates_line(stats.each[g][i]) + "\n";
    }
    out += group.label + " " +
           model::dot_joined({run_count(group.runs.size()), counts_line(stats.all[g])});
    out += "\n  " + rates_line(stats.all[g]) + "\n";
  }
  if (stats.change) {
    out += change_of_recovery(*stats.change);
    out += change_of_pass_rate(*stats.change);
  }
  return out;
}

std::string stats_json(const Stats& stats) {
  nlohmann::json doc = nlohmann::json::object();
  // Two groups give "before", "after" and "change"; a single group has its "all" and "reports" at
  // the top level instead. Group 0 is read unchecked, so there must be at least one group.
  if (stats.change) {
    doc["before"] = group_json(stats, 0);
    doc["after"] = group_json(stats, 1);
    doc["change"] = change_json(*stats.change);
  } else {
    doc = group_json(stats, 0);
  }
  doc["version"] = 1;
  std::string out = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += '\n';
  return out;
}

std::string stats_openmetrics(const Stats& stats) {
  // Built once for all families, so a run carries the same labels in each of them and the samples
  // can be joined.
  const std::vector<Series> series = series_of(stats);
  std::string out;
  family(out, "tavrik_runs", "gauge", "", "Saved runs counted in the set.");
  for (const Series& s : series) {
    // Only whole groups are counted here.
    if (s.set) {
      sample(out, "tavrik_runs", label_set(s), std::to_string(s.figures->runs));
    }
  }
  family(out, "tavrik_trials", "gauge", "",
         "Recorded trials by verdict, each re-judged from its evidence; unrun trials count "
         "nowhere.");
  for (const Series& s : series) {
    // All three verdicts are written even when they are 0, so a series does not vanish because a
    // verdict did not occur.
    const Figures& f = *s.figures;
    sample(out, "tavrik_trials", label_set(s, "verdict", "pass"), std::to_string(f.passed));
    sample(out, "tavrik_trials", label_set(s, "verdict", "fail"), std::to_string(f.failed));
    sample(out, "tavrik_trials", label_set(s, "verdict", "inconclusive"),
           std::to_string(f.inconclusive));
  }
  const struct {
    std::string_view name;
    std::string_view help;
    int which;
  } rates[] = {
      {"tavrik_pass_ratio", "Passed trials among those judged pass or fail.", 0},
      {"tavrik_pass_ratio_wilson_low", "Lower bound of the pass ratio's 95 % Wilson interval.", 1},
      {"tavrik_pass_ratio_wilson_high", "Upper bound of the pass ratio's 95 % Wilson interval.", 2},
  };
  for (const auto& rate : rates) {
    family(out, rate.name, "gauge", "", rate.help);
    for (const Series& s : series) {
      const Figures& f = *s.figures;
      // Without an interval there is no ratio to give: the sample is left out, while the family's
      // description is still written.
      if (!f.pass_interval) {
        continue;
      }
      const double value = rate.which == 0   ? f.pass_rate()
                           : rate.which == 1 ? f.pass_interval->low
                                             : f.pass_interval->high;
      sample(out, rate.name, label_set(s), ratio_text(value));
    }
  }
  family(out, "tavrik_recovery_seconds", "summary", "seconds",
         "First fresh reading after the access point came back, over the passing trials "
         "(nearest-rank quantiles).");
  for (const Series& s : series) {
    const Figures& f = *s.figures;
    // Quantiles need at least one reading. The sum and count below are written regardless, with a
    // count of 0 when there is none.
    if (f.recovery) {
      sample(out, "tavrik_recovery_seconds", label_set(s, "quantile", "0.5"),
             seconds_text(f.recovery->median_ms));
      sample(out, "tavrik_recovery_seconds", label_set(s, "quantile", "0.95"),
             seconds_text(f.recovery->p95_ms));
    }
    sample(out, "tavrik_recovery_seconds_sum", label_set(s), seconds_text(f.recovery_sum_ms));
    sample(out, "tavrik_recovery_seconds_count", label_set(s),
           std::to_string(f.recovery ? f.recovery->count : 0));
  }
  family(out, "tavrik_recovery_max_seconds", "gauge", "seconds",
         "Slowest first fresh reading of a passing trial.");
  for (const Series& s : series) {
    // Skipped without readings, as a maximum of 0 would look like an instant recovery.
    if (s.figures->recovery) {
      sample(out, "tavrik_recovery_max_seconds", label_set(s),
             seconds_text(s.figures->recovery->max_ms));
    }
  }
  // OpenMetrics requires this as the last line; a parser takes a text without it as cut off.
  out += "# EOF\n";
  return out;
}

}  // namespace tavrik::report
