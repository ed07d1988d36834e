#include "support/stats_reference.hpp"

#include <algorithm>
#include <cmath>

namespace tavrik::testing {

namespace {

constexpr double Z = 1.959963984540054;

}  // namespace

std::uint64_t choose(std::uint64_t n, std::uint64_t k) {
  std::uint64_t r = 1;
  for (std::uint64_t i = 1; i <= k; ++i) {
    r = r * (n - k + i) / i;
  }
  return r;
}

std::pair<double, double> wilson_by_quadratic(std::uint64_t successes, std::uint64_t n) {
  const double p = static_cast<double>(successes) / static_cast<double>(n);
  const double k = Z * Z / static_cast<double>(n);
  const double a = 1 + k;
  const double b = -(2 * p + k);
  const double c = p * p;
  const double root = std::sqrt(std::max(0.0, b * b - 4 * a * c));
  return {(-b - root) / (2 * a), (-b + root) / (2 * a)};
}

double fisher_by_enumeration(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  const std::uint64_t r1 = a + b, r2 = c + d, c1 = a + c;
  const std::uint64_t seen = choose(r1, a) * choose(r2, c);
  std::uint64_t at_most = 0;
  for (std::uint64_t x = 0; x <= std::min(r1, c1); ++x) {
    if (c1 - x > r2) {
      continue;
    }
    const std::uint64_t weight = choose(r1, x) * choose(r2, c1 - x);
    if (weight <= seen) {
      at_most += weight;
    }
  }
  return static_cast<double>(at_most) / static_cast<double>(choose(r1 + r2, c1));
}

std::vector<std::uint64_t> u_by_enumeration(unsigned m, unsigned n) {
  std::vector<std::uint64_t> counts(m * n + 1, 0);
  for (std::uint32_t mask = 0; mask < (1u << (m + n)); ++mask) {
    if (static_cast<unsigned>(__builtin_popcount(mask)) != m) {
      continue;
    }
    std::uint64_t u = 0;
    unsigned seconds_above = 0;
    for (int bit = static_cast<int>(m + n) - 1; bit >= 0; --bit) {
      if ((mask >> bit & 1u) != 0) {
        u += seconds_above;
      } else {
        ++seconds_above;
      }
    }
    ++counts[u];
  }
  return counts;
}

ShiftReference shift_by_enumeration(const std::vector<std::uint32_t>& before,
                                    const std::vector<std::uint32_t>& after) {
  std::vector<std::int64_t> differences;
  for (std::uint32_t x : before) {
    for (std::uint32_t y : after) {
      differences.push_back(std::int64_t{y} - std::int64_t{x});
    }
  }
  std::sort(differences.begin(), differences.end());
  const std::size_t pairs = differences.size();
  ShiftReference r;
  r.estimate = pairs % 2 == 1
                   ? static_cast<double>(differences[pairs / 2])
                   : static_cast<double>(differences[pairs / 2 - 1] + differences[pairs / 2]) / 2;
  const auto m = static_cast<unsigned>(before.size());
  const auto n = static_cast<unsigned>(after.size());
  const std::vector<std::uint64_t> counts = u_by_enumeration(m, n);
  const double total = static_cast<double>(choose(m + n, m));
  std::optional<std::size_t> c;
  std::uint64_t running = 0;
  for (std::size_t u = 0; u < counts.size(); ++u) {
    running += counts[u];
    if (static_cast<double>(running) / total > 0.025) {
      break;
    }
    c = u;
  }
  if (c) {
    r.bounds = {static_cast<double>(differences[*c]),
                static_cast<double>(differences[pairs - 1 - *c])};
  }
  return r;
}

}  // namespace tavrik::testing
