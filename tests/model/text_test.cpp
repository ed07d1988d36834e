#include "model/text.hpp"

#include <gtest/gtest.h>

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
