#include "cli/suggest.hpp"

#include <algorithm>
#include <vector>

namespace tavrik::cli {

namespace {

constexpr std::size_t SHORT_WORD = 5;
constexpr std::size_t MIN_PREFIX = 3;

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view without_dashes(std::string_view word) {
  while (word.starts_with('-')) {
    word.remove_prefix(1);
  }
  return word;
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the distance table: the one being filled and the two before it (the swap of
  // two neighbours looks two rows back).
  const std::size_t n = b.size();
  std::vector<std::size_t> before(n + 1);
  std::vector<std::size_t> previous(n + 1);
  std::vector<std::size_t> current(n + 1);
  for (std::size_t j = 0; j <= n; ++j) {
    previous[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= n; ++j) {
      const bool same = folded(a[i - 1]) == folded(b[j - 1]);
      current[j] =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
          folded(a[i - 2]) == folded(b[j - 1])) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[n];
}

std::optional<std::string> closest_word(std::string_view word,
                                        std::span<const std::string> candidates) {
  if (std::find(candidates.begin(), candidates.end(), word) != candidates.end()) {
    return std::nullopt;
  }
  // One letter is too little to guess from: "-V" is no more "-h" than anything else.
  const std::size_t length = without_dashes(word).size();
  if (length < 2) {
    return std::nullopt;
  }
  const std::size_t allowed = length <= SHORT_WORD ? 1 : 2;
  const std::string* best = nullptr;
  std::size_t best_distance = allowed + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t d = edit_distance(word, candidate);
    if (d < best_distance) {
      best = &candidate;
      best_distance = d;
    }
  }
  if (best != nullptr) {
    return *best;
  }
  if (length < MIN_PREFIX) {
    return std::nullopt;
  }
  const std::string* only = nullptr;
  for (const std::string& candidate : candidates) {
    if (candidate.size() > word.size() && candidate.starts_with(word)) {
      if (only != nullptr) {
        return std::nullopt;
      }
      only = &candidate;
    }
  }
  return only != nullptr ? std::optional<std::string>(*only) : std::nullopt;
}

}  // namespace tavrik::cli
