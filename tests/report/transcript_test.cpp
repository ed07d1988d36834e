#include "report/transcript.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.hpp"

namespace tavrik::report {
namespace {

using namespace std::chrono_literals;
using model::Board;
using testing::read_file;
using testing::TempDir;

TEST(TranscriptLine, TimeBoardDirectionAndEscapedText) {
  const struct {
    std::chrono::nanoseconds at;
    Board board;
    bool from_board;
    std::string text;
    std::string want;
  } rows[] = {
      {12345ms, Board::Tester, true, "UP 30012 2147483650",
       "+12.345 tester < UP 30012 2147483650\n"},
      {12346999us, Board::Target, false, "MARK 2147483650", "+12.346 target > MARK 2147483650\n"},
      {0ms, Board::Tester, true, "", "+0.000 tester < \n"},
      {-5ms, Board::Target, true, "ACK 1", "+0.000 target < ACK 1\n"},
      {3723004ms, Board::Tester, true, "CLOCK 7", "+3723.004 tester < CLOCK 7\n"},
      // Nothing a board sends can drive the terminal of whoever reads the file.
      {1ms, Board::Tester, true, "a\tb\x1b[2J\"q\"\\",
       "+0.001 tester < a\\tb\\u001b[2J\\\"q\\\"\\\\\n"},
      {1ms, Board::Target, true, "\xFF ok \xC2\x9B", "+0.001 target < \xEF\xBF\xBD ok \\u009b\n"},
      {1ms, Board::Target, true, "  padded  ", "+0.001 target <   padded  \n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(transcript_line(row.at, row.board, row.from_board, row.text), row.want) << row.want;
  }
}

TEST(Transcript, RefusesAnythingAtThePath) {
  TempDir dir;
  const auto existing = dir.write("t.log", "earlier\n");
  auto refused = Transcript::create(existing.string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Cannot create log: File exists (os error 17)");
  EXPECT_EQ(read_file(existing), "earlier\n");
  auto missing = Transcript::create((dir / "no" / "t.log").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Cannot create log: No such file or directory (os error 2)");
}

// Buffered, but never for more than a second, so a run that hangs still shows what happened.
TEST(Transcript, LinesReachTheFileWithinASecondAndAllAtTheEnd) {
  TempDir dir;
  const std::string path = (dir / "t.log").string();
  auto created = Transcript::create(path);
  ASSERT_TRUE(created.ok()) << created.error();
  Transcript t = std::move(created).value();
  t.line(200ms, Board::Target, false, "MARK 1");
  t.line(900ms, Board::Target, true, "ACK 1");
  t.flush_if_due(999ms);
  EXPECT_EQ(read_file(path), "");
  t.flush_if_due(1000ms);
  EXPECT_EQ(read_file(path), "+0.200 target > MARK 1\n+0.900 target < ACK 1\n");
  t.line(1500ms, Board::Tester, false, "CUT 30000");
  t.line(2100ms, Board::Tester, true, "DOWN");  // a second after the last write-out
  EXPECT_EQ(read_file(path),
            "+0.200 target > MARK 1\n+0.900 target < ACK 1\n+1.500 tester > CUT 30000\n"
            "+2.100 tester < DOWN\n");
  t.line(2200ms, Board::Tester, true, "UP 30012 2147483650");
  EXPECT_EQ(t.finish(), 0);
  EXPECT_TRUE(
      read_file(path).ends_with("+2.100 tester < DOWN\n+2.200 tester < UP 30012 2147483650\n"));
}

}  // namespace
}  // namespace tavrik::report
