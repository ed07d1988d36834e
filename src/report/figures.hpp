#pragma once
// The figures of saved runs, one report or many together: what `soak` ends with, what `stats`
// prints, and what the JUnit suites carry as properties.
//
//   runs           reports counted
//   trials         trials recorded: passed + failed + inconclusive (unrun trials count nowhere)
//   passed, failed, inconclusive
//   pass rate      passed / (passed + failed), the trials with a verdict from their evidence,
//                  with its 95 % Wilson score interval; none when no trial was judged
//   first fresh    over the passing trials' first fresh readings: median, 95th percentile and
//   reading        maximum by the nearest-rank rule (report/statistics.hpp), so every value is a
//                  reading; none when no trial passed
//
// Every report counted must have held up under report::check_evidence first (load it with
// load_recorded_report): the verdicts counted are then the ones its evidence gives.
//
//   text  "{trials} trials · {passed} passed · {failed} failed · {inconclusive} inconclusive"
//         "pass rate 99.00 % (95 % interval 94.55–99.82 %) · first fresh reading median 3200 ms
//          · 95th percentile 3400 ms · max 3900 ms"  (one line)
//   JSON  {"failed","inconclusive","pass_rate":{"high","low","value"}|null,"passed",
//          "recovery_ms":{"count","max","median","p95"}|null,"runs","trials"}

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "report/statistics.hpp"

namespace tavrik::report {

struct FreshDistribution {
  std::size_t count = 0;
  std::uint32_t min_ms = 0;
  std::uint32_t median_ms = 0;
  std::uint32_t p95_ms = 0;
  std::uint32_t max_ms = 0;

  friend bool operator==(const FreshDistribution&, const FreshDistribution&) = default;
};

// The first fresh readings of the report's passing trials, ascending.
std::vector<std::uint32_t> passing_readings(const model::Report& report);

// Over readings in ascending order; nullopt when there are none.
std::optional<FreshDistribution> distribution_of(const std::vector<std::uint32_t>& sorted);

// Over the passing trials' first fresh readings; nullopt when no trial passed.
std::optional<FreshDistribution> fresh_distribution(const model::Report& report);

struct Figures {
  std::uint64_t runs = 0;
  std::uint64_t trials = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t inconclusive = 0;
  std::optional<Interval> pass_interval;  // Wilson 95 %, over passed + failed
  std::optional<FreshDistribution> recovery;
  std::uint64_t recovery_sum_ms = 0;  // of the same readings

  std::uint64_t judged() const { return passed + failed; }
  // passed / judged; 0 when nothing was judged.
  double pass_rate() const;

  friend bool operator==(const Figures&, const Figures&) = default;
};

// Reports added one at a time; the figures of all of them so far.
class FigureTally {
 public:
  void add(const model::Report& report);
  Figures figures() const;
  // The passing trials' first fresh readings so far, ascending.
  const std::vector<std::uint32_t>& readings() const;

 private:
  std::uint64_t m_runs = 0;
  std::uint64_t m_passed = 0;
  std::uint64_t m_failed = 0;
  std::uint64_t m_inconclusive = 0;
  mutable std::vector<std::uint32_t> m_readings;
  mutable bool m_sorted = true;
};

Figures figures_of(const model::Report& report);

// A proportion as the texts show it: "99.00 %".
std::string percent_text(double ratio);
// A ratio as the documents carry it: rounded to six decimals; as text without trailing zeros
// ("0.99", "1", "0.945543").
double document_ratio(double ratio);
std::string ratio_text(double ratio);
// A time in ms as the documents carry it in seconds, to the millisecond: "3.200".
std::string seconds_text(std::uint64_t ms);

// The text forms above.
std::string counts_line(const Figures& f);
std::string rates_line(const Figures& f);

nlohmann::json figures_json(const Figures& f);

}  // namespace tavrik::report
