#include "report/markup.hpp"

#include <gtest/gtest.h>

namespace tavrik::report {
namespace {

// One form for the XML and the page: markup characters as references, everything a reader
// could not see or that would reorder the document as a visible backslash escape, and a
// backslash of the text itself escaped too, so no two texts look the same.
TEST(Markup, EscapesEveryCharacterThatCouldBreakHideOrReorderADocument) {
  struct Row {
    std::string in;
    std::string plain;
    std::string quoted;
  };
  const Row rows[] = {
      {"target-c3", "target-c3", "&quot;target-c3&quot;"},
      {"<b a=\"1\" c='2'>&amp;</b>", "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;",
       "&quot;&lt;b a=\\&quot;1\\&quot; c=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;&quot;"},
      {"</script><!--", "&lt;/script&gt;&lt;!--", "&quot;&lt;/script&gt;&lt;!--&quot;"},
      {"a\tb\nc\rd\be\ff", "a\\tb\\nc\\rd\\be\\ff", "&quot;a\\tb\\nc\\rd\\be\\ff&quot;"},
      {std::string("\x00\x01\x1b\x1f", 4), "\\u0000\\u0001\\u001b\\u001f",
       "&quot;\\u0000\\u0001\\u001b\\u001f&quot;"},
      // The literal text of an escape is not the escaped character.
      {"a\\u001bb", "a\\\\u001bb", "&quot;a\\\\u001bb&quot;"},
      {"a\x1b"
       "b",
       "a\\u001bb", "&quot;a\\u001bb&quot;"},
      {"\x7f\u0085\u009f", "\\u007f\\u0085\\u009f", "&quot;\\u007f\\u0085\\u009f&quot;"},
      {"x\u202e)y\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069",
       "x\\u202e)y\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069",
       "&quot;x\\u202e)y\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068"
       "\\u2069&quot;"},
      {"\ufdd0\ufffe\uffff\U0001fffe\U0010ffff",
       "\\ufdd0\\ufffe\\uffff\\ud83f\\udffe\\udbff\\udfff",
       "&quot;\\ufdd0\\ufffe\\uffff\\ud83f\\udffe\\udbff\\udfff&quot;"},
      // Right-to-left letters and other text stay as they are: only the controls move text.
      {"\u00e9\u00b7\u2013\U0001f600\u00a0\u05d0\u0627\u200b",
       "\u00e9\u00b7\u2013\U0001f600\u00a0\u05d0\u0627\u200b",
       "&quot;\u00e9\u00b7\u2013\U0001f600\u00a0\u05d0\u0627\u200b&quot;"},
      {"a\xff"
       "b\xe2\x82",
       "a\ufffdb\ufffd", "&quot;a\ufffdb\ufffd&quot;"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(markup_text(row.in), row.plain) << row.in;
    EXPECT_EQ(markup_text(row.in, Quoting::Quoted), row.quoted) << row.in;
  }
}

TEST(Markup, CutsLongTextsAtACharacterBoundary) {
  std::string out;
  EXPECT_FALSE(append_markup_cut(out, "a<b\u00e9", 4));
  EXPECT_EQ(out, "a&lt;b\u00e9");
  out.clear();
  EXPECT_TRUE(append_markup_cut(out, "a<b\u00e9\u202ez", 4, Quoting::Quoted));
  EXPECT_EQ(out, "&quot;a&lt;b\u00e9\u2026&quot;");
  out.clear();
  EXPECT_TRUE(append_markup_cut(out, std::string(1000000, 'x'), 3));
  EXPECT_EQ(out, "xxx\u2026");
}

}  // namespace
}  // namespace tavrik::report
