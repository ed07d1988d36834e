#include "commands/experiment_view.hpp"

#include <utility>

#include "model/os_error.hpp"

namespace tavrik::commands {

namespace {

using namespace std::chrono_literals;

constexpr auto REDRAW_EVERY = 100ms;
constexpr std::uint16_t FALLBACK_COLUMNS = 80;
constexpr std::string_view ERASE_LINE = "\r\x1b[K";

}  // namespace

ExperimentView::ExperimentView(OutputSink& err, model::Progress plan,
                               std::optional<report::Transcript> transcript)
    : m_err(err),
      m_progress(plan),
      m_transcript(std::move(transcript)),
      m_terminal(err.is_terminal()) {}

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
  if (m_progress.soak) {
    ++m_progress.soak->trials;
    m_progress.soak->passed += trial.outcome == model::Outcome::Pass ? 1 : 0;
    m_progress.soak->failed += trial.outcome == model::Outcome::Fail ? 1 : 0;
  }
}

void ExperimentView::received(model::Board board, std::string_view frame, bench::Instant at) {
  if (m_transcript) {
    m_transcript->line(at - m_start, board, true, frame);
  }
}

void ExperimentView::sent(model::Board board, std::string_view line, bench::Instant at) {
  if (m_transcript) {
    m_transcript->line(at - m_start, board, false, line);
  }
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
  const std::uint16_t columns = m_err.terminal_columns();
  std::string text = "\r";
  text += model::status_line(m_progress, columns > 0 ? columns : FALLBACK_COLUMNS);
  text += "\x1b[K";
  m_err.write(text);
  m_shown = true;
}

void ExperimentView::erase() {
  if (m_shown) {
    m_err.write(ERASE_LINE);
    m_shown = false;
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

Result<ExperimentFiles> create_experiment_files(const std::optional<std::string>& save,
                                                const std::optional<std::string>& log) {
  if (save && log && *save == *log) {
    return Failure{"Select two different files for --save and --log"};
  }
  ExperimentFiles files;
  TAVRIK_TRY(files.report, report::open_report_file(save));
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
