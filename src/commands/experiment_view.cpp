#include "commands/experiment_view.hpp"

#include <algorithm>
#include <utility>

#include "bench/protocol.hpp"
#include "commands/port_locator.hpp"
#include "model/os_error.hpp"
#include "model/text.hpp"
#include "report/check_report.hpp"
#include "report/summary.hpp"

namespace tavrik::commands {

namespace {

using namespace std::chrono_literals;

constexpr auto REDRAW_EVERY = 100ms;
constexpr std::uint16_t FALLBACK_COLUMNS = 80;
constexpr std::string_view ERASE_LINE = "\r\x1b[K";
constexpr std::size_t FAILURES_KEPT = 8;
constexpr const char* SAME_FILES_MESSAGE = "Select two different files for --save and --log";

// The terminal's width as it is now, 80 when it does not say.
std::uint16_t width_of(const OutputSink& err) {
  const std::uint16_t reported = err.terminal_columns();
  return reported > 0 ? reported : FALLBACK_COLUMNS;
}

}  // namespace

ExperimentView::ExperimentView(OutputSink& err, model::Progress plan,
                               std::optional<report::Transcript> transcript,
                               const std::array<std::string, 2>& ports, bench::PortLocator* locator)
    : m_err(err),
      m_progress(plan),
      m_transcript(std::move(transcript)),
      m_terminal(err.is_terminal()) {
  m_seen.check = plan.check;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    BoardSeen& board = m_seen.boards[i];
    board.path = port_shown(ports[i], locator);
    if (locator == nullptr) {
      board.device = ports[i];
    } else if (auto located = locator->locate(ports[i])) {
      board.device = std::move(located).value().device;
    }
  }
}

void ExperimentView::started(bench::Instant at) {
  m_start = at;
  m_phase_start = at;
}

void ExperimentView::phase(model::Phase phase, std::uint16_t number, bench::Instant at) {
  if (number != m_progress.number) {
    m_progress.last_seen.reset();  // what was seen belongs to its trial
  }
  m_progress.phase = phase;
  m_progress.number = number;
  m_phase_start = at;
}

void ExperimentView::event(model::EventKind kind) { m_progress.last_seen = kind; }

void ExperimentView::recorded(const model::Trial& trial) {
  const bool passed = trial.outcome == model::Outcome::Pass;
  const bool failed = trial.outcome == model::Outcome::Fail;
  if (passed) {
    ++m_progress.passed;
  } else if (failed) {
    ++m_progress.failed;
  }
  if (m_progress.soak) {
    ++m_progress.soak->trials;
    m_progress.soak->passed += passed ? 1 : 0;
    m_progress.soak->failed += failed ? 1 : 0;
  }
  // A trial that began stays on the screen; a failure while the boards were set up is the
  // summary's to show.
  if (m_progress.number != 0) {
    print_above(report::trial_line(trial));
  }
}

void ExperimentView::received(model::Board board, std::string_view frame, bench::Instant at) {
  if (m_transcript) {
    m_transcript->line(at - m_start, board, true, frame);
  }
  BoardSeen& seen = m_seen.boards[static_cast<std::size_t>(board)];
  ++seen.lines;
  seen.last_line = frame;
}

void ExperimentView::sent(model::Board board, std::string_view line, bench::Instant at) {
  if (m_transcript) {
    m_transcript->line(at - m_start, board, false, line);
  }
  if (board == model::Board::Tester && line == bench::RESTORE_COMMAND) {
    m_restored = true;
  }
}

void ExperimentView::identified(model::Board board, std::string_view name, std::string_view) {
  m_seen.boards[static_cast<std::size_t>(board)].name = std::string(name);
}

void ExperimentView::failed(model::Board board, bench::BenchReason reason,
                            std::chrono::nanoseconds silent_for) {
  if (m_seen.failures.size() < FAILURES_KEPT) {
    m_seen.failures.push_back(LinkFailure{board, reason, silent_for});
  }
}

void ExperimentView::cycle_done(std::uint16_t number, const model::CheckCycle& cycle) {
  print_above(report::cycle_line(number, cycle));
}

// What no poll took is still what the board said: complete lines as any other, and the bytes
// after the last line feed marked as never ended.
void ExperimentView::left_over(model::Board board, std::string_view bytes, bench::Instant at) {
  if (!m_transcript) {
    return;
  }
  for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
    std::string_view frame = bytes.substr(0, lf);
    if (frame.ends_with('\r')) {
      frame.remove_suffix(1);
    }
    m_transcript->line(at - m_start, board, true, frame);
    bytes.remove_prefix(lf + 1);
  }
  if (!bytes.empty()) {
    m_transcript->unterminated(at - m_start, board, bytes);
  }
}

void ExperimentView::print_above(const std::string& line) {
  if (!m_terminal) {
    return;
  }
  std::string text = clear_text();
  text += line;
  text += '\n';
  m_err.write(text);
}

void ExperimentView::note(model::Board board, std::string_view text, bench::Instant at) {
  if (m_transcript) {
    m_transcript->note(at - m_start, board, text);
  }
}

void ExperimentView::tick(bench::Instant now) {
  if (m_transcript) {
    m_transcript->flush_if_due(now - m_start);
  }
  // A terminal that does not take its output (stopped with Ctrl-S) is not waited for: the boards
  // would lose their heartbeat while the line waited.
  if (m_terminal && (!m_drawn_at || now - *m_drawn_at >= REDRAW_EVERY) && m_err.ready_for_more()) {
    draw(now);
  }
}

void ExperimentView::draw(bench::Instant now) {
  m_drawn_at = now;
  m_progress.phase_elapsed = now - m_phase_start;
  m_progress.run_elapsed = now - m_start;
  const std::uint16_t columns = width_of(m_err);
  const std::string line = model::status_line(m_progress, columns);
  // The line is written over the old one and the rest of it erased after, so it never flickers;
  // only an old line the terminal may have rewrapped is erased first.
  std::string text = clear_text();
  if (text.empty() || text == ERASE_LINE) {
    text = "\r";
  }
  text += line;
  text += "\x1b[K";
  m_err.write(text);
  m_shown = true;
  m_drawn_length = model::columns_of(line);
  m_drawn_width = columns;
}

std::string ExperimentView::clear_text() {
  if (!m_shown) {
    return {};
  }
  m_shown = false;
  const std::uint16_t columns = width_of(m_err);
  // A line of n characters rewrapped to c columns takes ceil(n / c) rows, the cursor on the last.
  const std::size_t rows = std::max<std::size_t>(1, (m_drawn_length + columns - 1) / columns);
  if (columns == m_drawn_width || rows == 1) {
    return std::string(ERASE_LINE);
  }
  return "\r\x1b[" + std::to_string(rows - 1) + "A\x1b[J";
}

void ExperimentView::erase() {
  if (m_shown) {
    m_err.write(clear_text());
  }
}

std::optional<std::string> ExperimentView::finish_transcript() {
  if (!m_transcript) {
    return std::nullopt;
  }
  const int error = m_transcript->finish();
  const std::string path = m_transcript->path();
  m_transcript.reset();
  if (error == 0) {
    return std::nullopt;
  }
  return "Cannot write log " + path + " (" + model::os_error_text(error) + ")\n";
}

std::string ExperimentView::after_summary(std::string_view reason,
                                          const std::optional<std::string>& saved_to,
                                          bool summary_here, bool text_mode,
                                          const NodeDescriber& describe) const {
  if (!m_terminal) {
    return {};
  }
  const bool cancelled = reason == bench::reason_code(bench::BenchReason::Cancelled);
  std::string text;
  if (saved_to && summary_here) {
    text += saved_line(*saved_to, cancelled, m_progress.check);
  }
  if (!text_mode) {
    return text;
  }
  if (cancelled) {
    std::string done;
    if (m_restored) {
      done = "the access point was restored";
    }
    if (!m_progress.saving) {
      done += done.empty() ? "nothing was saved" : "; nothing was saved";
    }
    if (!done.empty()) {
      text += "Stopped by Ctrl-C: " + done + "\n";
    }
  } else if (const auto hint = bench_hint(reason, m_seen, describe)) {
    text += *hint + "\n";
  }
  return text;
}

Result<ExperimentFiles> create_experiment_files(const std::optional<std::string>& save,
                                                const std::optional<std::string>& log) {
  if (save && log && *save == *log) {
    return Failure{SAME_FILES_MESSAGE};
  }
  ExperimentFiles files;
  TAVRIK_TRY(files.report, report::open_report_file(save));
  // "./r.json", a link or a folder reached another way: the report file exists now, and a name
  // that leads to it is the same file.
  if (log && files.report && report::names_file(*log, *files.report)) {
    report::discard_new_file(std::move(*files.report), *save);
    return Failure{SAME_FILES_MESSAGE};
  }
  if (log) {
    auto transcript = report::Transcript::create(*log);
    if (!transcript) {
      if (files.report) {
        report::discard_new_file(std::move(*files.report), *save);
      }
      return Failure{std::move(transcript).error()};
    }
    files.transcript.emplace(std::move(transcript).value());
  }
  return files;
}

std::string saved_line(const std::string& path, bool cancelled, bool check) {
  std::string line = "Saved " + path;
  if (cancelled) {
    line += check ? " with the cancelled cycle" : " with the cancelled trial";
  }
  line += '\n';
  return line;
}

}  // namespace tavrik::commands
