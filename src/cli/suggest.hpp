#pragma once
// The valid word a mistyped one was most likely meant to be: "rnu" -> "run", "--taget" ->
// "--target", "--deadline" -> "--deadline-ms".

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrik::cli {

// Edits that turn one word into the other: a character inserted, deleted or replaced, or two
// neighbours swapped (each character moved at most once). ASCII letters match in either case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The candidate `word` is nearest to, when one is near: at most one edit for a word of up to five
// characters, two for a longer one (leading dashes not counted), or else the only candidate that
// begins with `word` (at least three characters). The first of equally near candidates; nothing
// for a word that is a candidate, one of a single character, or when none is near.
std::optional<std::string> closest_word(std::string_view word,
                                        std::span<const std::string> candidates);

}  // namespace tavrik::cli
