/*
 * Formats timestamped lines about the boards' traffic and collects them in a buffer that goes to
 * the log file in batches. line, note and unterminated build their text through any_line and hand
 * it to add, which writes out when the buffer is full or a second has passed. m_error keeps the
 * first failure: from then on nothing more is added or written, and finish returns it after
 * closing the file.
 */
#include "report/transcript.hpp"

#include <utility>

#include "model/text.hpp"

namespace tavrik::report {

namespace {

constexpr std::chrono::seconds WRITE_OUT_EVERY{1};
constexpr std::size_t BUFFER_LIMIT = std::size_t{64} * 1024;

std::string any_line(std::chrono::nanoseconds since_start, model::Board board,
                     std::string_view direction, std::string_view text) {
  // A negative time counts as 0, so the unsigned cast below never gets a negative remainder. 12345
  // ms gives "+12.345 ".
  const auto ms = std::max<std::chrono::milliseconds::rep>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
  std::string quoted = model::quoted_text(model::decode_utf8_lossy(text));
  std::string out = "+" + std::to_string(ms / 1000) + "." +
                    model::zero_padded(static_cast<std::uint64_t>(ms % 1000), 3) + " ";
  out += model::board_name(board);
  out += direction;
  // Leaves out the first and last character, the quotes that quoted_text puts around the text, and
  // keeps its escapes.
  out.append(quoted, 1, quoted.size() - 2);
  out += '\n';
  return out;
}

}  // namespace

std::string transcript_line(std::chrono::nanoseconds since_start, model::Board board,
                            bool from_board, std::string_view text) {
  return any_line(since_start, board, from_board ? " < " : " > ", text);
}

std::string transcript_note(std::chrono::nanoseconds since_start, model::Board board,
                            std::string_view text) {
  return any_line(since_start, board, " = ", text);
}

Result<Transcript> Transcript::create(const std::string& path) {
  auto file = create_new_file(path);
  if (!file) {
    return Failure{"Cannot create log: " + file.error()};
  }
  return Transcript(std::move(file).value(), path);
}

void Transcript::line(std::chrono::nanoseconds since_start, model::Board board, bool from_board,
                      std::string_view text) {
  if (m_error == 0) {
    add(since_start, transcript_line(since_start, board, from_board, text));
  }
}

void Transcript::note(std::chrono::nanoseconds since_start, model::Board board,
                      std::string_view text) {
  if (m_error == 0) {
    add(since_start, transcript_note(since_start, board, text));
  }
}

void Transcript::unterminated(std::chrono::nanoseconds since_start, model::Board board,
                              std::string_view bytes) {
  if (m_error == 0) {
    add(since_start, any_line(since_start, board, " <~ ", bytes));
  }
}

void Transcript::add(std::chrono::nanoseconds since_start, const std::string& text) {
  m_buffer += text;
  if (m_buffer.size() >= BUFFER_LIMIT) {
    write_out();
  }
  flush_if_due(since_start);
}

void Transcript::flush_if_due(std::chrono::nanoseconds since_start) {
  if (since_start - m_written_at >= WRITE_OUT_EVERY) {
    // Moves only here, so a write forced by a full buffer does not postpone the next timed one.
    m_written_at = since_start;
    write_out();
  }
}

void Transcript::write_out() {
  if (m_error == 0 && !m_buffer.empty()) {
    m_error = write_fully(m_file.fd(), m_buffer);
  }
  // Cleared after a failure too: a batch that failed is dropped, never written a second time.
  m_buffer.clear();
}

int Transcript::finish() {
  write_out();
  if (m_error == 0 && m_file.fd() >= 0) {
    m_error = sync_fully(m_file.fd());
  }
  m_file.close();
  return m_error;
}

}  // namespace tavrik::report
