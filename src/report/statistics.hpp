#pragma once
// The few statistics the figures of saved runs need, each by one plainly stated method and
// deterministic (same readings, same numbers):
//
//   nearest rank       the p-th percentile is the smallest reading with at least p % of the
//                      readings at or below it (the reading at rank ceil(p/100 * n)); the
//                      median is the 50th. Every value given is a reading.
//   Wilson score       the 95 % interval of a proportion (z = 1.959964), which stays inside
//                      0..1 and is sound at 0 or n successes and for few trials.
//   Fisher's exact     the two-sided p-value of a 2x2 table: the sum of the probabilities of
//                      every table with the same margins that is at most as likely as the one
//                      seen (a relative tolerance of 1e-7 counts equal ones as equal).
//   Hodges–Lehmann     the shift between two samples: the median of every difference
//                      after - before; its 95 % interval is bounded by the k-th smallest and
//                      the k-th largest difference, k from the Mann–Whitney distribution of
//                      the two sample sizes: exact while m * n <= 20000 pairs, above that its
//                      normal approximation with continuity correction (without the ties
//                      correction, which could only narrow it).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrik::report {

// The reading at rank ceil(percent/100 * n) of `sorted` (ascending, not empty); percent 1..100.
std::uint32_t nearest_rank(std::span<const std::uint32_t> sorted, unsigned percent);

struct Interval {
  double low = 0;
  double high = 0;

  friend bool operator==(const Interval&, const Interval&) = default;
};

inline constexpr double Z_95 = 1.959963984540054;  // the two-sided 95 % point of the normal

// The 95 % Wilson score interval of `successes` in `n` trials; nullopt for n = 0.
std::optional<Interval> wilson_interval(std::uint64_t successes, std::uint64_t n);

// Fisher's exact test, two-sided, of the table {{a, b}, {c, d}}: whether the proportion
// a / (a + b) differs from c / (c + d) beyond chance. nullopt when a row is empty.
std::optional<double> fisher_exact_two_sided(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                             std::uint64_t d);

// P(U <= u) for the Mann–Whitney count U (the pairs in which the first sample's value is the
// smaller) of samples of m and n values under the null hypothesis, computed exactly.
double mann_whitney_cdf(std::uint64_t m, std::uint64_t n, std::uint64_t u);

inline constexpr std::uint64_t EXACT_PAIRS_MAX = 20000;

enum class ShiftMethod : std::uint8_t { Exact, NormalApproximation };

struct Shift {
  double estimate_ms = 0;         // median of the differences (a half when two share it)
  std::optional<Interval> ci_ms;  // nullopt when the samples are too small for 95 %
  ShiftMethod method = ShiftMethod::Exact;

  friend bool operator==(const Shift&, const Shift&) = default;
};

// The Hodges–Lehmann shift after - before with its 95 % interval; nullopt if either is empty.
// Neither needs to be sorted.
std::optional<Shift> hodges_lehmann_shift(std::vector<std::uint32_t> before,
                                          std::vector<std::uint32_t> after);

}  // namespace tavrik::report
