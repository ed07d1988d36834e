#pragma once
// The statistics of saved runs computed a second way, for the tests to check the tool against:
// by the definitions themselves, enumerating every arrangement where the tool uses a formula or
// a faster algorithm. Small inputs only.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavrik::testing {

std::uint64_t choose(std::uint64_t n, std::uint64_t k);

// The 95 % Wilson bounds as the roots of (p^ - p)^2 = z^2 p (1 - p) / n.
std::pair<double, double> wilson_by_quadratic(std::uint64_t successes, std::uint64_t n);

// Fisher's two-sided p-value of {{a, b}, {c, d}}, every table of the margins weighed in whole
// numbers.
double fisher_by_enumeration(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d);

// How many of the C(m + n, m) splits of m + n ranks give each Mann–Whitney count U (pairs with a
// first-sample rank below a second-sample one); m + n <= 24.
std::vector<std::uint64_t> u_by_enumeration(unsigned m, unsigned n);

// The Hodges–Lehmann shift after - before from every difference sorted, with its 95 % bounds
// at ranks c + 1 and m n - c, c the largest count with P(U <= c) <= 2.5 % by enumeration.
struct ShiftReference {
  double estimate = 0;
  std::optional<std::pair<double, double>> bounds;
};
ShiftReference shift_by_enumeration(const std::vector<std::uint32_t>& before,
                                    const std::vector<std::uint32_t>& after);

}  // namespace tavrik::testing
