#include "report/statistics.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace tavrik::report {

namespace {

constexpr double TAIL_95 = 0.025;          // each side of a two-sided 95 % interval
constexpr double EQUAL_TABLES = 1 + 1e-7;  // Fisher: tables this close count as equally likely

double log_choose(std::uint64_t n, std::uint64_t k) {
  return std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(k) + 1) -
         std::lgamma(static_cast<double>(n - k) + 1);
}

// How many orderings of m + n values give U = 0, 1, ..., h: the coefficients of the Gaussian
// binomial [m+n choose m], built one factor (1 - q^(n+i)) / (1 - q^i) at a time and cut at
// degree h. After each factor the coefficients are those of the sizes so far, never negative.
std::vector<long double> u_counts(std::uint64_t m, std::uint64_t n, std::uint64_t h) {
  if (m > n) {
    std::swap(m, n);
  }
  std::vector<long double> f(h + 1, 0.0L);
  f[0] = 1.0L;
  for (std::uint64_t i = 1; i <= m; ++i) {
    for (std::uint64_t u = h; u >= n + i; --u) {
      f[u] -= f[u - n - i];
    }
    for (std::uint64_t u = i; u <= h; ++u) {
      f[u] += f[u - i];
    }
  }
  return f;
}

// P(U <= u) for u = 0 .. floor(m n / 2), from the counts and the symmetry of U about m n / 2.
std::vector<double> lower_tail(std::uint64_t m, std::uint64_t n) {
  const std::uint64_t pairs = m * n;
  const std::uint64_t h = pairs / 2;
  const std::vector<long double> f = u_counts(m, n, h);
  long double half = 0;
  for (long double count : f) {
    half += count;
  }
  const long double total = 2 * half - (pairs % 2 == 0 ? f[h] : 0.0L);
  std::vector<double> cdf(h + 1);
  long double running = 0;
  for (std::uint64_t u = 0; u <= h; ++u) {
    running += f[u];
    cdf[u] = static_cast<double>(running / total);
  }
  return cdf;
}

// The largest c with P(U <= c) <= 2.5 %, or nullopt when even P(U = 0) is larger.
std::optional<std::uint64_t> critical_count(std::uint64_t m, std::uint64_t n, ShiftMethod& method) {
  const std::uint64_t pairs = m * n;
  if (pairs <= EXACT_PAIRS_MAX) {
    method = ShiftMethod::Exact;
    const std::vector<double> cdf = lower_tail(m, n);
    if (cdf[0] > TAIL_95) {
      return std::nullopt;
    }
    std::uint64_t c = 0;
    while (c + 1 < cdf.size() && cdf[c + 1] <= TAIL_95) {
      ++c;
    }
    return c;
  }
  method = ShiftMethod::NormalApproximation;
  const double mn = static_cast<double>(pairs);
  const double sigma = std::sqrt(mn * (static_cast<double>(m + n) + 1) / 12);
  const double c = std::floor(mn / 2 - 0.5 - Z_95 * sigma);
  if (c < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(c);
}

// The number of pairs with after - before <= v; both ascending.
std::uint64_t pairs_at_most(std::span<const std::uint32_t> before,
                            std::span<const std::uint32_t> after, std::int64_t v) {
  // The after values within reach only grow with the before value: one pass for both.
  std::uint64_t count = 0;
  std::size_t j = 0;
  for (const std::uint32_t x : before) {
    const std::int64_t limit = static_cast<std::int64_t>(x) + v;
    while (j < after.size() && static_cast<std::int64_t>(after[j]) <= limit) {
      ++j;
    }
    count += j;
  }
  return count;
}

// The k-th smallest (from 1) of all differences after - before.
std::int64_t kth_difference(std::span<const std::uint32_t> before,
                            std::span<const std::uint32_t> after, std::uint64_t k) {
  std::int64_t lo = static_cast<std::int64_t>(after.front()) - before.back();
  std::int64_t hi = static_cast<std::int64_t>(after.back()) - before.front();
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (pairs_at_most(before, after, mid) >= k) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

}  // namespace

std::uint32_t nearest_rank(std::span<const std::uint32_t> sorted, unsigned percent) {
  assert(!sorted.empty() && percent >= 1 && percent <= 100);
  const std::size_t rank = (sorted.size() * percent + 99) / 100;
  return sorted[rank - 1];
}

std::optional<Interval> wilson_interval(std::uint64_t successes, std::uint64_t n) {
  if (n == 0) {
    return std::nullopt;
  }
  const double nn = static_cast<double>(n);
  const double p = static_cast<double>(successes) / nn;
  const double z2 = Z_95 * Z_95;
  const double denominator = 1 + z2 / nn;
  const double centre = (p + z2 / (2 * nn)) / denominator;
  const double half = Z_95 * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn)) / denominator;
  Interval interval{std::max(0.0, centre - half), std::min(1.0, centre + half)};
  // At the ends the bound is the end itself; rounding must not move it.
  if (successes == 0) {
    interval.low = 0;
  }
  if (successes == n) {
    interval.high = 1;
  }
  return interval;
}

std::optional<double> fisher_exact_two_sided(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                             std::uint64_t d) {
  const std::uint64_t row1 = a + b;
  const std::uint64_t row2 = c + d;
  if (row1 == 0 || row2 == 0) {
    return std::nullopt;
  }
  const std::uint64_t column1 = a + c;
  const std::uint64_t n = row1 + row2;
  const std::uint64_t lo = column1 > row2 ? column1 - row2 : 0;
  const std::uint64_t hi = std::min(row1, column1);
  const double denominator = log_choose(n, column1);
  auto log_p = [&](std::uint64_t x) {
    return log_choose(row1, x) + log_choose(row2, column1 - x) - denominator;
  };
  const double seen = log_p(a) + std::log(EQUAL_TABLES);
  double p = 0;
  for (std::uint64_t x = lo; x <= hi; ++x) {
    const double lp = log_p(x);
    if (lp <= seen) {
      p += std::exp(lp);
    }
  }
  return std::min(1.0, p);
}

double mann_whitney_cdf(std::uint64_t m, std::uint64_t n, std::uint64_t u) {
  const std::uint64_t pairs = m * n;
  if (u >= pairs) {
    return 1.0;
  }
  const std::vector<double> cdf = lower_tail(m, n);
  if (u < cdf.size()) {
    return cdf[u];
  }
  // P(U <= u) = 1 - P(U >= u + 1) = 1 - P(U <= pairs - u - 1), by symmetry.
  return 1.0 - cdf[pairs - u - 1];
}

std::optional<Shift> hodges_lehmann_shift(std::vector<std::uint32_t> before,
                                          std::vector<std::uint32_t> after) {
  if (before.empty() || after.empty()) {
    return std::nullopt;
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  const std::uint64_t m = before.size();
  const std::uint64_t n = after.size();
  const std::uint64_t pairs = m * n;
  Shift shift;
  if (pairs % 2 == 1) {
    shift.estimate_ms = static_cast<double>(kth_difference(before, after, (pairs + 1) / 2));
  } else {
    const std::int64_t lower = kth_difference(before, after, pairs / 2);
    const std::int64_t upper = kth_difference(before, after, pairs / 2 + 1);
    shift.estimate_ms = static_cast<double>(lower + upper) / 2;
  }
  if (const auto c = critical_count(m, n, shift.method)) {
    const std::uint64_t k = *c + 1;
    shift.ci_ms = Interval{static_cast<double>(kth_difference(before, after, k)),
                           static_cast<double>(kth_difference(before, after, pairs + 1 - k))};
  }
  return shift;
}

}  // namespace tavrik::report
