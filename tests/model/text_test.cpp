#include "model/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrik::model {
namespace {

TEST(MessageText, OneRuleForBothReaders) {
  struct Row {
    std::string in;
    bool quoted;
    std::string want;
  };
  const Row rows[] = {
      {"plain", false, "plain"},
      {"a\"b\\c", false, "a\"b\\c"},
      {"a\"b\\c", true, "\"a\\\"b\\\\c\""},
      {std::string("\0\t\r\n", 4), false, "\\0\\t\\r\\n"},
      {"\x1b[2J\x7f\u009b", false, "\\u{1b}[2J\\u{7f}\\u{9b}"},
      // Invisible or attaching characters: no-break space, zero-width joiner, bidi override,
      // combining marks (both blocks), the byte order mark, private use.
      {"\u00a0\u200d\u202e\u0301\u1ab0\u1dc0\ufeff\ue000", false,
       "\\u{a0}\\u{200d}\\u{202e}\\u{301}\\u{1ab0}\\u{1dc0}\\u{feff}\\u{e000}"},
      // Visible text stays as it is, Arabic punctuation included.
      {"\u00e9\u061b\u4e2d\U0001F600", false, "\u00e9\u061b\u4e2d\U0001F600"},
      // One replacement per maximal ill-formed subpart.
      {"\xe2\x82x\xff", false, "\\u{fffd}x\\u{fffd}"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(message_text(row.in, row.quoted), row.want) << ::testing::PrintToString(row.in);
  }
}

TEST(Utf8, Validity) {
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
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
  }
}

TEST(MessageText, DebugQuoted) {
  EXPECT_EQ(debug_quoted("x"), "\"x\"");
  EXPECT_EQ(debug_quoted(std::string("a\"\\\t\r\n\0\x01\x7f", 9)),
            "\"a\\\"\\\\\\t\\r\\n\\0\\u{1}\\u{7f}\"");
  EXPECT_EQ(debug_quoted("'\xc3\xa9\xe2\x80\x93/"), "\"'\xc3\xa9\xe2\x80\x93/\"");
  EXPECT_EQ(debug_quoted("\xc2\x85\xc2\xa0\xe2\x80\x8b\xef\xbb\xbf"),
            "\"\\u{85}\\u{a0}\\u{200b}\\u{feff}\"");
}

TEST(MessageText, EchoedNamesStayOneLine) {
  EXPECT_EQ(echo_name("Cli"), "Cli");
  EXPECT_EQ(echo_name("a\nb\x1b[2J\x7f\xc2\x9b"), "a\\u{a}b\\u{1b}[2J\\u{7f}\\u{9b}");
  EXPECT_EQ(echo_name("\xc3\xa9 \"q\""), "\xc3\xa9 \"q\"");
}

TEST(Utf8, LossyDecodingReplacesEachMaximalIllFormedSubpart) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xFF", R},
      {"a\xFF\xFE"
       "b",
       "a" + R + R + "b"},
      {"\xC3", R},
      {"\xE2\x82", R},
      {"\xE2\x82"
       "A",
       R + "A"},
      {"\xF0\x9F\x98", R},
      {"\xF0\x9F\x98"
       "\xF0\x9F\x98\x80",
       R + "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", R + R},
      {"\xC1\xBF", R + R},
      {"\xE0\x80\x80", R + R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xF5\x80", R + R},
      {"\x80\xBF", R + R},
      {"\xE2\x28\xA1", R + "(" + R},
      {"\xF1\x80\x80", R},
      {"\xF1\x80\x80\xC3\xA9", R + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.want) << ::testing::PrintToString(c.in);
  }
}

TEST(QuotedText, Escapes) {
  const std::pair<std::string, std::string> rows[] = {
      {"", "\"\""},
      {"target-a1", "\"target-a1\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x1f", 2), "\"\\u0000\\u001f\""},
      // DEL and the C1 controls (an 8-bit CSI among them) like the others; the characters on
      // either side of the C1 block, and bytes that are not UTF-8, as they are.
      {"/\x7f\u00b7", "\"/\\u007f\u00b7\""},
      {"\u0080\u009b[2J\u009f", "\"\\u0080\\u009b[2J\\u009f\""},
      {"~\u00a0\u00ff", "\"~\u00a0\u00ff\""},
      {"\xc2\xc2\x9b\xc2", "\"\xc2\\u009b\xc2\""},
  };
  for (const auto& [in, want] : rows) {
    EXPECT_EQ(quoted_text(in), want) << in;
  }
}

TEST(TemplateLayouts, PaddingAlignmentAndDots) {
  EXPECT_EQ(zero_padded(7, 2), "07");
  EXPECT_EQ(zero_padded(100, 2), "100");
  EXPECT_EQ(right_aligned(780, 6), "   780");
  EXPECT_EQ(right_aligned(1234567, 6), "1234567");
  EXPECT_EQ(left_aligned("/dev/ttyACM0", 14), "/dev/ttyACM0  ");
  EXPECT_EQ(left_aligned("/dev/\u00e9", 8), "/dev/\u00e9  ");  // one column per character
  EXPECT_EQ(hex4(0x303a), "303a");
  EXPECT_EQ(hex4(0x1), "0001");
  EXPECT_EQ(dot_joined({"a", "b c", ""}), "a \u00b7 b c \u00b7 ");
  EXPECT_EQ(dot_joined({"", "b"}), " \u00b7 b");
  EXPECT_EQ(dot_joined({"alone"}), "alone");
}

}  // namespace
}  // namespace tavrik::model
