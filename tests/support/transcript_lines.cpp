#include "support/transcript_lines.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/regex.hpp"

namespace tavrik::testing {

std::vector<TranscriptLine> parse_transcript(const std::string& text) {
  std::vector<TranscriptLine> lines;
  std::istringstream in(text);
  const std::regex grammar(R"(^\+([0-9]+\.[0-9]{3}) (tester|target) ([<>=]) (.*)$)");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, grammar)) << l;
    if (!m.empty()) {
      lines.push_back({std::stod(m[1]), m[2], m[3], m[4]});
    }
  }
  EXPECT_TRUE(text.empty() || text.ends_with("\n"));
  return lines;
}

std::vector<std::string> texts(const std::vector<TranscriptLine>& lines, const std::string& board,
                               const std::string& direction) {
  std::vector<std::string> out;
  for (const TranscriptLine& l : lines) {
    if (l.board == board && l.direction == direction) {
      out.push_back(l.text);
    }
  }
  return out;
}

}  // namespace tavrik::testing
