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

TEST(JsonText, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"ascii \x7f", true},
      {"\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", true},
      {"\xc0\x80", false},          // overlong NUL
      {"\xc1\xbf", false},          // overlong
      {"\xe0\x9f\xbf", false},      // overlong three-byte
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf0\x8f\xbf\xbf", false},  // overlong four-byte
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},      // lone continuation
      {"\xe2\x82", false},  // truncated
      {"\xff", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(JsonText, QuotedForMessages) {
  EXPECT_EQ(debug_quoted("x"), "\"x\"");
  EXPECT_EQ(debug_quoted(std::string("a\"\\\t\r\n\0\x01\x7f", 9)),
            "\"a\\\"\\\\\\t\\r\\n\\0\\u{1}\\u{7f}\"");
  EXPECT_EQ(debug_quoted("'\xc3\xa9\xe2\x80\x93/"), "\"'\xc3\xa9\xe2\x80\x93/\"");
  EXPECT_EQ(debug_quoted("\xc2\x85\xc2\xa0\xe2\x80\x8b\xef\xbb\xbf"),
            "\"\\u{85}\\u{a0}\\u{200b}\\u{feff}\"");
}

TEST(JsonText, EchoedNamesStayOneLine) {
  EXPECT_EQ(echo_name("Cli"), "Cli");
  EXPECT_EQ(echo_name("a\nb\x1b[2J\x7f\xc2\x9b"), "a\\u{a}b\\u{1b}[2J\\u{7f}\\u{9b}");
  EXPECT_EQ(echo_name("\xc3\xa9 \"q\""), "\xc3\xa9 \"q\"");
}

}  // namespace
}  // namespace tavrik::report
