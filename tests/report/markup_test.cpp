#include "report/markup.hpp"

#include <gtest/gtest.h>

namespace tavrik::report {
namespace {

TEST(Markup, EscapesEveryCharacterThatCouldBreakOrHideInADocument) {
  struct Row {
    std::string in;
    std::string text;
    std::string attribute;
  };
  const Row rows[] = {
      {"target-c3", "target-c3", "target-c3"},
      {"<b a=\"1\" c='2'>&amp;</b>", "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;",
       "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;"},
      {"</script><!--", "&lt;/script&gt;&lt;!--", "&lt;/script&gt;&lt;!--"},
      {"a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
      {std::string("\x00\x01\x1b\x1f", 4), "\\u{0}\\u{1}\\u{1b}\\u{1f}",
       "\\u{0}\\u{1}\\u{1b}\\u{1f}"},
      {"\x7f\u0085\u009f", "\\u{7f}\\u{85}\\u{9f}", "\\u{7f}\\u{85}\\u{9f}"},
      {"\ufdd0\ufffe\uffff\U0001fffe", "\\u{fdd0}\\u{fffe}\\u{ffff}\\u{1fffe}",
       "\\u{fdd0}\\u{fffe}\\u{ffff}\\u{1fffe}"},
      {"\u00e9\u00b7\u2013\U0001f600\u00a0", "\u00e9\u00b7\u2013\U0001f600\u00a0",
       "\u00e9\u00b7\u2013\U0001f600\u00a0"},
      {"a\xff"
       "b\xe2\x82",
       "a\ufffdb\ufffd", "a\ufffdb\ufffd"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(markup_text(row.in), row.text) << row.in;
    EXPECT_EQ(markup_text(row.in, MarkupPlace::Attribute), row.attribute) << row.in;
  }
}

}  // namespace
}  // namespace tavrik::report
