#pragma once
// A --log transcript as the tests read it back: each line checked against its grammar
// ("+{s}.{ms:03} {board} {<|>|=} {text}").

#include <string>
#include <vector>

namespace tavrik::testing {

struct TranscriptLine {
  double at = 0;  // seconds since the experiment started
  std::string board;
  std::string direction;  // "<" from the board, ">" to it, "=" a note about its port
  std::string text;
};

// The lines of a transcript; a line that breaks the grammar is a test failure.
std::vector<TranscriptLine> parse_transcript(const std::string& text);

// The texts of the lines of one board in one direction, in order.
std::vector<std::string> texts(const std::vector<TranscriptLine>& lines, const std::string& board,
                               const std::string& direction);

}  // namespace tavrik::testing
