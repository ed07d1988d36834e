#pragma once
// The `--log FILE` transcript: every line each board sent and every line the host sent, one per
// line, in the order they happened.
//
//   +{s}.{ms:03} {board} {dir} {text}
//   +12.345 tester < UP 30012 2147483650       a line the tester sent (as framed)
//   +12.346 target > MARK 2147483650           a line the host sent to the target
//   +12.400 target = port closed; looking ...   what became of the board's port
//   +14.002 tester <~ CLOCK 12                 bytes the tester sent last, never ended by a LF
//
// s.ms: time since the engine started, on the bench's monotonic clock, in milliseconds with
// three decimals. board: "tester" or "target". dir: "<" from the board, ">" to it, "=" a note of
// the host about the board's port (the device a selector named, the port going away, the board
// found again; never written for a port opened by its path that stays), "<~" for what a board
// sent after its last LF, written when the experiment ends. text: the line
// without its LF (and a CR before it), bytes that are not UTF-8 as U+FFFD, and then escaped as
// the summary quotes names ('"' and '\' escaped, every control character as an escape), without
// the quotes.
//
// The file is created exclusively before the experiment, like a report. Lines are buffered and
// written out at least once a second (so a hung run still shows what happened), and at the end
// the file is forced to stable storage and closed. A failed write stops the transcript and is
// remembered, never thrown.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "model/progress.hpp"
#include "model/result.hpp"
#include "report/storage.hpp"

namespace tavrik::report {

// One transcript line, LF included.
std::string transcript_line(std::chrono::nanoseconds since_start, model::Board board,
                            bool from_board, std::string_view text);
// One note line, LF included.
std::string transcript_note(std::chrono::nanoseconds since_start, model::Board board,
                            std::string_view text);

class Transcript {
 public:
  // Creates the file; "Cannot create log: {} (os error {})" if anything is at the path.
  static Result<Transcript> create(const std::string& path);

  const std::string& path() const { return m_path; }

  void line(std::chrono::nanoseconds since_start, model::Board board, bool from_board,
            std::string_view text);
  void note(std::chrono::nanoseconds since_start, model::Board board, std::string_view text);
  // Bytes a board sent that no LF ended (dir "<~").
  void unterminated(std::chrono::nanoseconds since_start, model::Board board,
                    std::string_view bytes);
  // Writes what is buffered if a second has passed since the last write-out.
  void flush_if_due(std::chrono::nanoseconds since_start);
  // Writes the rest, forces it to stable storage and closes the file. Gives the errno of the
  // first failure of the whole transcript, 0 if there was none.
  int finish();

 private:
  Transcript(ReportFile file, std::string path)
      : m_file(std::move(file)), m_path(std::move(path)) {}
  void write_out();
  void add(std::chrono::nanoseconds since_start, const std::string& text);

  ReportFile m_file;
  std::string m_path;
  std::string m_buffer;
  std::chrono::nanoseconds m_written_at{};
  int m_error = 0;
};

}  // namespace tavrik::report
