#pragma once
// What a person sees of a physical experiment besides its header and summary: a status line on
// standard error while it runs, when that is a terminal; the `--log` transcript of the boards'
// lines; and, on a terminal, where the report went.
//
// The status line is redrawn in place ("\r", the line, erase to the end of the line) from the
// engine's poll loop, at most 10 times a second, and erased ("\r", erase line) before anything
// else is written. Its width is the terminal's (80 when the terminal does not say).

#include <optional>
#include <string>

#include "bench/progress.hpp"
#include "commands/io.hpp"
#include "model/progress.hpp"
#include "model/result.hpp"
#include "report/storage.hpp"
#include "report/transcript.hpp"

namespace tavrik::commands {

class ExperimentView final : public bench::ProgressObserver {
 public:
  // `plan` holds what does not change: check or run, the count asked for, the durations.
  ExperimentView(OutputSink& err, model::Progress plan,
                 std::optional<report::Transcript> transcript);

  // Whether there is anything to show or keep; if not, the engine need not be told anything.
  bool active() const { return m_terminal || m_transcript.has_value(); }

  void started(bench::Instant at) override;
  void phase(model::Phase phase, std::uint16_t number, bench::Instant at) override;
  void event(model::EventKind kind) override;
  void recorded(const model::Trial& trial) override;
  void received(model::Board board, std::string_view frame, bench::Instant at) override;
  void sent(model::Board board, std::string_view line, bench::Instant at) override;
  void note(model::Board board, std::string_view text, bench::Instant at) override;
  void tick(bench::Instant now) override;

  // Takes the status line off the screen.
  void erase();
  // Ends the transcript (written out, forced to storage, closed). The notice for a failed
  // write, "Cannot write log {path} ({error})\n", or nothing.
  std::optional<std::string> finish_transcript();

 private:
  void draw(bench::Instant now);

  OutputSink& m_err;
  model::Progress m_progress;
  std::optional<report::Transcript> m_transcript;
  bool m_terminal = false;
  bool m_shown = false;
  bench::Instant m_start{};
  bench::Instant m_phase_start{};
  std::optional<bench::Instant> m_drawn_at;
};

// The files of an experiment, created before it starts and after every check that can refuse
// it: the report (--save), then the transcript (--log). The two may not be the same path
// ("Select two different files for --save and --log"); if the transcript cannot be created the
// report file is removed again, so a refused command leaves nothing behind.
struct ExperimentFiles {
  std::optional<report::ReportFile> report;
  std::optional<report::Transcript> transcript;
};
Result<ExperimentFiles> create_experiment_files(const std::optional<std::string>& save,
                                                const std::optional<std::string>& log);

// On a terminal, after the summary: "Saved {path}\n", or after Ctrl-C
// "Saved {path} with the cancelled {trial|cycle}\n".
std::string saved_line(const std::string& path, bool cancelled, bool check);

}  // namespace tavrik::commands
