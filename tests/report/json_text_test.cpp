#include "report/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrik::report {
namespace {

TEST(JsonText, ShortestDoubleInMessageForm) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e5, "100000.0"},
      {123.0, "123.0"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {2.5e-6, "2.5e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e16, "1.25e16"},
      {1234567890123456.7, "1234567890123456.8"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {1e300, "1e300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_shortest_double(c.value), c.text) << c.text;
  }
}

}  // namespace
}  // namespace tavrik::report
