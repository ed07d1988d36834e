#pragma once
// A soak's verdict: the figures of every run it saved (report/figures.hpp, each run re-judged
// from its saved evidence) and one plainly stated criterion.
//
//   1. ended by --max-inconclusive K inconclusive runs     Inconclusive
//   2. ended by Ctrl-C                                     Inconclusive
//   3. no trial judged pass or fail                        Inconclusive
//   4. with --max-failure-rate P: failed / (passed + failed), the observed rate (not an
//      interval bound), at most P %                        Pass, otherwise Fail
//   5. otherwise any failed trial                          Fail, none: Pass
//
// Text, after the last run's summary (each line ends in LF):
//
//   (empty line)
//   Soak · {runs} runs · {counts line}
//   {rates line}
//   Ended: all 10 runs (the 1 run) | Ended: --for 8h has passed | Ended: 3 inconclusive runs
//     (--max-inconclusive 3) | Ended: Ctrl-C
//   Verdict: Fail · 2 trials failed (any failed trial fails the soak)
//   Verdict: Pass · 0.20 % failed, at most 0.5 % allowed
//   Verdict: Inconclusive · {K} inconclusive runs end the soak | stopped by Ctrl-C | no trial
//     was judged
//
// JSON (--json; the only document on stdout then), compact, keys in byte order, final LF:
//   figures (report/figures.hpp) and
//   {"criterion": {"max_failure_rate": percent | null, "max_inconclusive": K},
//    "ended": "runs" | "time" | "inconclusive_runs" | "cancelled", "inconclusive_runs": n,
//    "outcome": "pass" | "fail" | "inconclusive", "reports": [path...], "save_dir": DIR,
//    "version": 1}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "report/figures.hpp"

namespace tavrik::report {

enum class SoakEnd : std::uint8_t { Runs, Time, InconclusiveRuns, Cancelled };

struct SoakCriterion {
  std::optional<std::uint32_t> max_failure_rate_milli;  // thousandths of a percent
  std::uint16_t max_inconclusive = 3;
  std::optional<std::uint64_t> for_seconds;  // as given, for the "Ended" line
};

struct SoakResult {
  Figures figures;
  std::uint64_t inconclusive_runs = 0;
  SoakEnd ended = SoakEnd::Runs;
  std::string save_dir;
  std::vector<std::string> reports;  // the paths saved, in order
};

model::Outcome soak_outcome(const SoakResult& result, const SoakCriterion& criterion);

// "8h", "45m", "1h30m", "90s" as --for reads them: 5400 is "1h30m".
std::string duration_text(std::uint64_t seconds);

std::string soak_text(const SoakResult& result, const SoakCriterion& criterion);
std::string soak_json(const SoakResult& result, const SoakCriterion& criterion);

}  // namespace tavrik::report
