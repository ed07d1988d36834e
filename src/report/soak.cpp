/*
 * Judges a finished soak and renders the verdict as text and as JSON. soak_outcome is the one
 * place that decides; soak_text and soak_json both call it, and verdict_reason puts the same
 * decision into words. Its branches therefore have to keep the order of those in soak_outcome, or
 * the reason shown would not belong to the outcome beside it.
 */
#include "report/soak.hpp"

#include <nlohmann/json.hpp>

#include "model/text.hpp"

namespace tavrik::report {

namespace {

// Thousandths of a percent as --max-failure-rate takes them: 2500 is "2.5".
std::string milli_percent_text(std::uint32_t milli) {
  std::string out = std::to_string(milli / 1000);
  if (milli % 1000 != 0) {
    // The padding keeps the place value: 50 gives "050", then "05", so "0.05" and not "0.5". The
    // remainder is not 0 here, so a digit is left after the zeros are cut.
    std::string fraction = model::zero_padded(milli % 1000, 3);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  return out;
}

std::string ended_text(const SoakResult& result, const SoakCriterion& criterion) {
  switch (result.ended) {
    case SoakEnd::Runs:
      return result.figures.runs == 1
                 ? std::string("Ended: the 1 run")
                 : "Ended: all " + std::to_string(result.figures.runs) + " runs";
    case SoakEnd::Time:
      return "Ended: --for " + duration_text(criterion.for_seconds.value_or(0)) + " has passed";
    case SoakEnd::InconclusiveRuns:
      return "Ended: " + std::to_string(result.inconclusive_runs) +
             " inconclusive runs (--max-inconclusive " +
             std::to_string(criterion.max_inconclusive) + ")";
    case SoakEnd::Cancelled:
      return "Ended: Ctrl-C";
  }
  return {};
}

// The early ends come before the figures, as in soak_outcome: a cancelled soak gives that as its
// reason even when trials failed.
std::string verdict_reason(const SoakResult& result, const SoakCriterion& criterion) {
  const Figures& f = result.figures;
  if (result.ended == SoakEnd::InconclusiveRuns) {
    return std::to_string(criterion.max_inconclusive) + " inconclusive runs end the soak";
  }
  if (result.ended == SoakEnd::Cancelled) {
    return "stopped by Ctrl-C";
  }
  if (f.judged() == 0) {
    return "no trial was judged";
  }
  if (criterion.max_failure_rate_milli) {
    const std::string allowed = milli_percent_text(*criterion.max_failure_rate_milli) + " %";
    // Taken from soak_outcome instead of comparing the rounded percentages, which may look equal
    // when the rates differ. The cases that give Inconclusive have returned above, so anything but
    // Pass is Fail here.
    const bool within = soak_outcome(result, criterion) == model::Outcome::Pass;
    return percent_text(1 - f.pass_rate()) + " failed, " +
           (within ? "at most " + allowed : "more than the " + allowed) + " allowed";
  }
  const std::string rule = " (any failed trial fails the soak)";
  if (f.failed == 0) {
    return "no trial failed" + rule;
  }
  return std::to_string(f.failed) + (f.failed == 1 ? " trial failed" : " trials failed") + rule;
}

}  // namespace

model::Outcome soak_outcome(const SoakResult& result, const SoakCriterion& criterion) {
  const Figures& f = result.figures;
  if (result.ended == SoakEnd::InconclusiveRuns || result.ended == SoakEnd::Cancelled ||
      f.judged() == 0) {
    return model::Outcome::Inconclusive;
  }
  // The bound itself passes. With 500 (0.5 %) and 1000 judged trials, 5 failed give 500000 <=
  // 500000, a Pass; 6 give 600000, a Fail. Whole numbers keep rounding out of this edge.
  if (criterion.max_failure_rate_milli) {
    // failed / judged <= P / 100, in whole numbers: failed * 100000 <= P_milli * judged.
    const bool within =
        f.failed * 100000 <= std::uint64_t{*criterion.max_failure_rate_milli} * f.judged();
    return within ? model::Outcome::Pass : model::Outcome::Fail;
  }
  return f.failed > 0 ? model::Outcome::Fail : model::Outcome::Pass;
}

// Parts that are zero are left out: 3605 is "1h5s" and 90 is "1m30s".
std::string duration_text(std::uint64_t seconds) {
  std::string out;
  const std::uint64_t h = seconds / 3600;
  const std::uint64_t m = seconds / 60 % 60;
  const std::uint64_t s = seconds % 60;
  if (h > 0) {
    out += std::to_string(h) + "h";
  }
  if (m > 0) {
    out += std::to_string(m) + "m";
  }
  // Without the empty check 0 seconds would give an empty text instead of "0s".
  if (s > 0 || out.empty()) {
    out += std::to_string(s) + "s";
  }
  return out;
}

std::string soak_text(const SoakResult& result, const SoakCriterion& criterion) {
  const Figures& f = result.figures;
  std::string out = "\nSoak " + std::string(model::MIDDLE_DOT) + " " +
                    model::dot_joined({std::to_string(f.runs) + (f.runs == 1 ? " run" : " runs"),
                                       counts_line(f)}) +
                    "\n";
  out += rates_line(f) + "\n";
  out += ended_text(result, criterion) + "\n";
  out += "Verdict: " +
         model::dot_joined({model::outcome_name(soak_outcome(result, criterion)),
                            verdict_reason(result, criterion)}) +
         "\n";
  return out;
}

std::string soak_json(const SoakResult& result, const SoakCriterion& criterion) {
  // Indexed by the value of SoakEnd, so the order must follow the enum's; a new enumerator needs
  // its entry here.
  static constexpr const char* ENDED[] = {"runs", "time", "inconclusive_runs", "cancelled"};
  nlohmann::json doc = figures_json(result.figures);
  // The key starts as null and stays in the document when no rate was given, so a reader finds the
  // same keys either way.
  doc["criterion"] = {{"max_failure_rate", nullptr},
                      {"max_inconclusive", criterion.max_inconclusive}};
  if (criterion.max_failure_rate_milli) {
    doc["criterion"]["max_failure_rate"] = *criterion.max_failure_rate_milli / 1000.0;
  }
  doc["ended"] = ENDED[static_cast<std::size_t>(result.ended)];
  doc["inconclusive_runs"] = result.inconclusive_runs;
  doc["outcome"] = std::string(model::outcome_text(soak_outcome(result, criterion)));
  doc["reports"] = result.reports;
  doc["save_dir"] = result.save_dir;
  doc["version"] = 1;
  // The paths may hold bytes that are not UTF-8. With the replace handler dump writes a
  // replacement character for them; the default handler would throw.
  std::string out = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += '\n';
  return out;
}

}  // namespace tavrik::report
