/*
 * Counts trial outcomes over one or many reports, derives the pass rate, its interval and the
 * distribution of first fresh readings, and words the result as text or JSON. Data flows one way:
 * FigureTally::add collects counters and raw readings, figures() sorts the readings and fills a
 * Figures, and counts_line, rates_line and figures_json only format that value. The optional
 * members of Figures decide which parts are shown, so the formatters test them instead of looking
 * for zeros.
 */
#include "report/figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "model/text.hpp"

namespace tavrik::report {

// A pass stored without a reading is left out, so the result can be shorter than the number of
// passes.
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

// The smallest and largest values are simply the two ends, so unsorted input gives wrong figures
// without any error.
std::optional<FreshDistribution> distribution_of(const std::vector<std::uint32_t>& sorted) {
  if (sorted.empty()) {
    return std::nullopt;
  }
  return FreshDistribution{sorted.size(), sorted.front(), nearest_rank(sorted, 50),
                           nearest_rank(sorted, 95), sorted.back()};
}

std::optional<FreshDistribution> fresh_distribution(const model::Report& report) {
  return distribution_of(passing_readings(report));
}

// The zero test avoids 0/0, which would be NaN. A returned 0 can therefore mean "all failed" or
// "nothing judged"; pass_interval tells the two apart.
double Figures::pass_rate() const {
  return judged() == 0 ? 0.0 : static_cast<double>(passed) / static_cast<double>(judged());
}

// The counters come from walking the trial list; the report's own stored totals are not consulted.
void FigureTally::add(const model::Report& report) {
  ++m_runs;
  for (const model::Trial& trial : report.trials) {
    switch (trial.outcome) {
      case model::Outcome::Pass:
        ++m_passed;
        // A pass that held up always carries its first fresh reading.
        if (trial.first_fresh_sample_ms) {
          m_readings.push_back(*trial.first_fresh_sample_ms);
          // Appending can break the ascending order, so the next readings() call has to sort
          // again.
          m_sorted = false;
        }
        break;
      case model::Outcome::Fail:
        ++m_failed;
        break;
      case model::Outcome::Inconclusive:
        ++m_inconclusive;
        break;
    }
  }
}

// Sorting is put off until someone asks, so adding many reports costs one sort. Although const,
// the call may reorder m_readings; calls on one tally from several threads need a lock. The
// returned reference shows later add() calls too, and then no longer in order until readings()
// runs again.
const std::vector<std::uint32_t>& FigureTally::readings() const {
  if (!m_sorted) {
    std::sort(m_readings.begin(), m_readings.end());
    m_sorted = true;
  }
  return m_readings;
}

Figures FigureTally::figures() const {
  Figures f;
  f.runs = m_runs;
  f.passed = m_passed;
  f.failed = m_failed;
  f.inconclusive = m_inconclusive;
  f.trials = m_passed + m_failed + m_inconclusive;
  // Inconclusive trials stay out of the rate: 8 passed, 2 failed and 5 inconclusive give 15 trials
  // but an interval over 8 of 10.
  f.pass_interval = wilson_interval(m_passed, m_passed + m_failed);
  f.recovery = distribution_of(readings());
  for (const std::uint32_t ms : m_readings) {
    f.recovery_sum_ms += ms;
  }
  return f;
}

Figures figures_of(const model::Report& report) {
  FigureTally tally;
  tally.add(report);
  return tally.figures();
}

namespace {

// "99.00": a proportion in percent, two decimals.
std::string percent_number(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ratio * 100);
  return text;
}

}  // namespace

std::string percent_text(double ratio) { return percent_number(ratio) + " %"; }

// For example 0.9455431 becomes 945543.1, rounds to 945543 and is divided back to 0.945543.
double document_ratio(double ratio) { return std::round(ratio * 1e6) / 1e6; }

std::string ratio_text(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", document_ratio(ratio));
  std::string out = text;
  // Six decimals are always printed, so the erase stops at the point at the latest and cannot eat
  // zeros of the whole part: "1.000000" becomes "1.", and the point is dropped next.
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') {
    out.pop_back();
  }
  return out;
}

// The remainder needs its leading zeros: 3050 ms is "3.050", not "3.50".
std::string seconds_text(std::uint64_t ms) {
  return std::to_string(ms / 1000) + '.' + model::zero_padded(ms % 1000, 3);
}

std::string counts_line(const Figures& f) {
  return model::dot_joined(
      {std::to_string(f.trials) + " trials", std::to_string(f.passed) + " passed",
       std::to_string(f.failed) + " failed", std::to_string(f.inconclusive) + " inconclusive"});
}

// Rate and readings are absent independently: five failed trials give "pass rate 0.00 %" with its
// interval, followed by "no passing trial".
std::string rates_line(const Figures& f) {
  std::string rate = "no trial judged";
  if (f.pass_interval) {
    rate = "pass rate " + percent_text(f.pass_rate()) + " (95 % interval " +
           percent_number(f.pass_interval->low) + std::string(model::EN_DASH) +
           percent_text(f.pass_interval->high) + ")";
  }
  if (!f.recovery) {
    return model::dot_joined({rate, "no passing trial"});
  }
  const FreshDistribution& d = *f.recovery;
  return model::dot_joined({rate,
                            "first fresh reading median " + std::to_string(d.median_ms) + " ms",
                            "95th percentile " + std::to_string(d.p95_ms) + " ms",
                            "max " + std::to_string(d.max_ms) + " ms"});
}

nlohmann::json figures_json(const Figures& f) {
  nlohmann::json doc = nlohmann::json::object();
  doc["runs"] = f.runs;
  doc["trials"] = f.trials;
  doc["passed"] = f.passed;
  doc["failed"] = f.failed;
  doc["inconclusive"] = f.inconclusive;
  // Set to null first so that the key is present even when no trial was judged; recovery_ms below
  // works the same way.
  doc["pass_rate"] = nullptr;
  if (f.pass_interval) {
    doc["pass_rate"] = {{"value", document_ratio(f.pass_rate())},
                        {"low", document_ratio(f.pass_interval->low)},
                        {"high", document_ratio(f.pass_interval->high)}};
  }
  doc["recovery_ms"] = nullptr;
  if (f.recovery) {
    doc["recovery_ms"] = {{"count", f.recovery->count},
                          {"median", f.recovery->median_ms},
                          {"p95", f.recovery->p95_ms},
                          {"max", f.recovery->max_ms}};
  }
  return doc;
}

}  // namespace tavrik::report
