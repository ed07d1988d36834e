// Every statistic against a computation of its own: published values, brute-force enumeration of
// every arrangement, or a second algorithm.
#include "report/statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/stats_reference.hpp"

namespace tavrik::report {
namespace {

TEST(Statistics, NearestRankIsAlwaysAReading) {
  const std::vector<std::uint32_t> ten = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  EXPECT_EQ(nearest_rank(ten, 50), 50u);   // rank 5
  EXPECT_EQ(nearest_rank(ten, 95), 100u);  // rank ceil(9.5) = 10
  EXPECT_EQ(nearest_rank(ten, 90), 90u);   // rank 9 exactly
  EXPECT_EQ(nearest_rank(ten, 1), 10u);
  const std::vector<std::uint32_t> one = {7};
  EXPECT_EQ(nearest_rank(one, 50), 7u);
  EXPECT_EQ(nearest_rank(one, 95), 7u);
}

// Newcombe (1998), table I, the score method without continuity correction.
TEST(Statistics, WilsonIntervalMatchesPublishedValues) {
  struct Row {
    std::uint64_t successes, n;
    double low, high;
  };
  const Row rows[] = {
      {81, 263, 0.2553, 0.3662}, {15, 148, 0.0624, 0.1605}, {0, 20, 0.0, 0.1611},
      {1, 29, 0.0061, 0.1718},   {29, 29, 0.8830, 1.0},
  };
  for (const Row& row : rows) {
    const auto interval = wilson_interval(row.successes, row.n);
    ASSERT_TRUE(interval.has_value());
    EXPECT_NEAR(interval->low, row.low, 5e-5) << row.successes << "/" << row.n;
    EXPECT_NEAR(interval->high, row.high, 5e-5) << row.successes << "/" << row.n;
  }
  EXPECT_EQ(wilson_interval(0, 20)->low, 0.0);
  EXPECT_EQ(wilson_interval(29, 29)->high, 1.0);
  EXPECT_EQ(wilson_interval(0, 0), std::nullopt);
}

// The bounds are the roots of (p^ - p)^2 = z^2 p (1 - p) / n, solved here as a quadratic.
TEST(Statistics, WilsonIntervalSolvesTheScoreEquation) {
  for (std::uint64_t n : {1u, 2u, 7u, 100u, 1000u, 65535u}) {
    for (std::uint64_t s : {std::uint64_t{0}, n / 3, n / 2, n - 1, n}) {
      const auto [low, high] = testing::wilson_by_quadratic(s, n);
      const auto interval = wilson_interval(s, n);
      EXPECT_NEAR(interval->low, low, 1e-9) << s << "/" << n;
      EXPECT_NEAR(interval->high, high, 1e-9) << s << "/" << n;
    }
  }
}

TEST(Statistics, FisherExactTwoSided) {
  // Fisher's tea-tasting table, and two of Agresti's textbook tables.
  EXPECT_NEAR(*fisher_exact_two_sided(3, 1, 1, 3), 0.4857, 5e-5);
  EXPECT_NEAR(*fisher_exact_two_sided(1, 9, 11, 3), 0.002759, 5e-7);
  struct Row {
    std::uint64_t a, b, c, d;
  };
  const Row rows[] = {{10, 0, 10, 0},  {9, 1, 10, 0},  {5, 5, 5, 5}, {0, 10, 10, 0},
                      {98, 2, 100, 0}, {20, 3, 7, 12}, {1, 0, 0, 1}, {30, 0, 25, 5}};
  for (const Row& r : rows) {
    EXPECT_NEAR(*fisher_exact_two_sided(r.a, r.b, r.c, r.d),
                testing::fisher_by_enumeration(r.a, r.b, r.c, r.d), 1e-9)
        << r.a << " " << r.b << " " << r.c << " " << r.d;
  }
  EXPECT_EQ(fisher_exact_two_sided(0, 0, 3, 4), std::nullopt);
  EXPECT_EQ(fisher_exact_two_sided(3, 4, 0, 0), std::nullopt);
  // Large tables stay finite and within 0..1.
  const double p = *fisher_exact_two_sided(99000, 1000, 98000, 2000);
  EXPECT_GT(p, 0.0);
  EXPECT_LT(p, 1e-20);
}

TEST(Statistics, MannWhitneyDistributionAgreesWithEnumeration) {
  for (unsigned m = 1; m <= 7; ++m) {
    for (unsigned n = 1; n <= 7; ++n) {
      const std::vector<std::uint64_t> counts = testing::u_by_enumeration(m, n);
      const double total = static_cast<double>(testing::choose(m + n, m));
      std::uint64_t running = 0;
      for (std::uint64_t u = 0; u < counts.size(); ++u) {
        running += counts[u];
        EXPECT_NEAR(mann_whitney_cdf(m, n, u), static_cast<double>(running) / total, 1e-12)
            << m << "x" << n << " u=" << u;
      }
    }
  }
  // Tables of the exact distribution: m = n = 5, P(U <= 2) = 4/252, P(U <= 3) = 7/252.
  EXPECT_NEAR(mann_whitney_cdf(5, 5, 2), 4.0 / 252, 1e-12);
  EXPECT_NEAR(mann_whitney_cdf(5, 5, 3), 7.0 / 252, 1e-12);
}

// Larger sizes against the textbook recursion P(m, n, u) = (m P(m-1, n, u-n) + n P(m, n-1, u))
// / (m + n), which only adds.
TEST(Statistics, MannWhitneyDistributionAgreesWithTheRecursion) {
  const unsigned m_max = 40;
  const unsigned n_max = 60;
  // p[m][n] is the distribution for sizes m, n.
  std::vector<std::vector<std::vector<double>>> p(m_max + 1,
                                                  std::vector<std::vector<double>>(n_max + 1));
  for (unsigned m = 0; m <= m_max; ++m) {
    for (unsigned n = 0; n <= n_max; ++n) {
      p[m][n].assign(m * n + 1, 0.0);
      if (m == 0 || n == 0) {
        p[m][n][0] = 1;
        continue;
      }
      for (unsigned u = 0; u <= m * n; ++u) {
        const double a = u >= n && u - n < p[m - 1][n].size() ? p[m - 1][n][u - n] : 0.0;
        const double b = u < p[m][n - 1].size() ? p[m][n - 1][u] : 0.0;
        p[m][n][u] = (m * a + n * b) / (m + n);
      }
    }
  }
  for (auto [m, n] : {std::pair{12u, 15u}, std::pair{40u, 60u}, std::pair{3u, 60u}}) {
    double running = 0;
    for (unsigned u = 0; u <= m * n; u += 7) {
      running = 0;
      for (unsigned v = 0; v <= u; ++v) {
        running += p[m][n][v];
      }
      EXPECT_NEAR(mann_whitney_cdf(m, n, u), running, 1e-10) << m << "x" << n << " u=" << u;
    }
  }
}

// The estimate and the interval from every difference, sorted, and k from the enumerated
// distribution: the largest count c with P(U <= c) <= 2.5 %, bounds at ranks c + 1 and
// m n - c.
TEST(Statistics, HodgesLehmannShiftAgreesWithEveryDifference) {
  struct Row {
    std::vector<std::uint32_t> before, after;
  };
  const Row rows[] = {
      {{3200, 3400, 3100, 3900, 3300}, {2900, 3000, 3100, 2800, 3500}},
      {{1000, 1000, 1000, 1000, 1000, 1000}, {1000, 1200, 1000, 1000, 1000, 1000, 1500}},
      {{500, 600, 700, 800, 900, 1000, 1100}, {400}},
      {{100, 250, 330, 410, 520, 600}, {120, 140, 700, 900, 910, 1200, 1300}},
      {{7, 7}, {9, 9}},  // too few for 95 %: no interval
  };
  for (const Row& row : rows) {
    const testing::ShiftReference want = testing::shift_by_enumeration(row.before, row.after);
    const auto shift = hodges_lehmann_shift(row.before, row.after);
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift->method, ShiftMethod::Exact);
    EXPECT_EQ(shift->estimate_ms, want.estimate);
    if (!want.bounds) {
      EXPECT_EQ(shift->ci_ms, std::nullopt) << row.before.size() << "x" << row.after.size();
      continue;
    }
    ASSERT_TRUE(shift->ci_ms.has_value()) << row.before.size() << "x" << row.after.size();
    EXPECT_EQ(shift->ci_ms->low, want.bounds->first);
    EXPECT_EQ(shift->ci_ms->high, want.bounds->second);
  }
  EXPECT_EQ(hodges_lehmann_shift({}, {1, 2}), std::nullopt);
}

// Past 20000 pairs the rank comes from the normal approximation: k = floor(m n / 2 - 0.5 -
// z sqrt(m n (m + n + 1) / 12)) + 1, checked here against every difference sorted.
TEST(Statistics, HodgesLehmannShiftOfLargeSamplesUsesTheNormalRank) {
  std::vector<std::uint32_t> before, after;
  for (std::uint32_t i = 0; i < 150; ++i) {
    before.push_back(3000 + (i * 37) % 800);
    after.push_back(2800 + (i * 53) % 900);
  }
  std::vector<std::int64_t> differences;
  for (std::uint32_t x : before) {
    for (std::uint32_t y : after) {
      differences.push_back(std::int64_t{y} - std::int64_t{x});
    }
  }
  std::sort(differences.begin(), differences.end());
  const double mn = 150.0 * 150.0;
  const auto k = static_cast<std::size_t>(
      std::floor(mn / 2 - 0.5 - Z_95 * std::sqrt(mn * (150 + 150 + 1) / 12.0)) + 1);
  const auto shift = hodges_lehmann_shift(before, after);
  ASSERT_TRUE(shift && shift->ci_ms);
  EXPECT_EQ(shift->method, ShiftMethod::NormalApproximation);
  EXPECT_EQ(shift->estimate_ms, static_cast<double>(differences[11249] + differences[11250]) / 2);
  EXPECT_EQ(shift->ci_ms->low, static_cast<double>(differences[k - 1]));
  EXPECT_EQ(shift->ci_ms->high, static_cast<double>(differences[differences.size() - k]));
}

}  // namespace
}  // namespace tavrik::report
