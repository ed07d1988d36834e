#include "cli/suggest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrik::cli {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsReplacementsAndSwaps) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t want;
  };
  for (const Case& c : std::vector<Case>{{"", "", 0},
                                         {"run", "run", 0},
                                         {"rnu", "run", 1},           // neighbours swapped
                                         {"--taget", "--target", 1},  // one left out
                                         {"--tarrget", "--target", 1},
                                         {"chek", "check", 1},
                                         {"stael", "stale", 1},
                                         {"FIXED", "fixed", 0},  // either case
                                         {"ca", "abc", 3},  // a swapped pair is not edited again
                                         {"", "demo", 4},
                                         {"doctor", "demo", 4}}) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.want) << c.a << " " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.want) << c.b << " " << c.a;
  }
}

TEST(ClosestWord, NearOrOnlyPrefixOrNothing) {
  const std::vector<std::string> options = {"--tester", "--target",   "--arm",  "--repeat",
                                            "--save",   "--log",      "--json", "--help",
                                            "-h",       "--outage-ms"};
  struct Case {
    const char* word;
    std::optional<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"--taget", "--target"},
           {"--tster", "--tester"},
           {"--tarter", "--tester"},  // two edits from both: the first listed
           {"--amr", "--arm"},
           {"--outage", "--outage-ms"},  // the only option it begins
           {"--te", std::nullopt},       // too short to be taken for a beginning
           {"--rpeaet", "--repeat"},     // two edits in a longer word
           {"--sav", "--save"},
           {"--svea", std::nullopt},    // two edits in a short word
           {"--target", std::nullopt},  // already valid
           {"-V", std::nullopt},        // one letter: no guess
           {"--colour", std::nullopt},
       }) {
    EXPECT_EQ(closest_word(c.word, options), c.want) << c.word;
  }
}

}  // namespace
}  // namespace tavrik::cli
