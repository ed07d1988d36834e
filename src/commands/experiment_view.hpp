#pragma once
// What a person sees of a physical experiment besides its header and summary: a status line on
// standard error while it runs, when that is a terminal, with each finished trial's (or cycle's)
// summary line above it; the `--log` transcript of the boards' lines; and, on a terminal, after
// the summary, where the report went, what to do about a bench failure, and what Ctrl-C did.
//
// The status line is redrawn in place ("\r", the line, erase to the end of the line) from the
// engine's poll loop, at most 10 times a second, and erased ("\r", erase line) before anything
// else is written. Its width is the terminal's (80 when the terminal does not say). A terminal
// made narrower rewraps the old line over several rows: the first redraw after a change of width
// goes up to the first of them and erases to the end of the screen ("\r", up, erase below).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "bench/locator.hpp"
#include "bench/progress.hpp"
#include "commands/bench_hints.hpp"
#include "commands/io.hpp"
#include "model/progress.hpp"
#include "model/result.hpp"
#include "report/storage.hpp"
#include "report/transcript.hpp"

namespace tavrik::commands {

class ExperimentView final : public bench::ProgressObserver {
 public:
  // `plan` holds what does not change: check or run, the count asked for, the durations, whether
  // a report is saved. `ports`: the tester's and the target's port as typed (the target's empty
  // for a check), told apart through `locator` as the engine will open them.
  ExperimentView(OutputSink& err, model::Progress plan,
                 std::optional<report::Transcript> transcript,
                 const std::array<std::string, 2>& ports = {},
                 bench::PortLocator* locator = nullptr);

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
  void identified(model::Board board, std::string_view name, std::string_view boot_id) override;
  void failed(model::Board board, bench::BenchReason reason,
              std::chrono::nanoseconds silent_for) override;
  void cycle_done(std::uint16_t number, const model::CheckCycle& cycle) override;
  void left_over(model::Board board, std::string_view bytes, bench::Instant at) override;

  // Takes the status line off the screen.
  void erase();
  // Ends the transcript (written out, forced to storage, closed). The notice for a failed
  // write, "Cannot write log {path} ({error})\n", or nothing.
  std::optional<std::string> finish_transcript();

  // What a terminal is told after the summary of an experiment that ended with `reason`:
  //   "Saved {path}[ with the cancelled trial|cycle]"  with --save, when standard output is
  //                                                    this same terminal (else it would land
  //                                                    above the summary)
  //   "Stopped by Ctrl-C: the access point was restored; nothing was saved"   after Ctrl-C, each
  //                                                    part only when true; in text mode
  //   the bench hint (commands/bench_hints.hpp)        after any other bench failure; in text
  //                                                    mode
  // Every line ends in LF; empty when not on a terminal.
  std::string after_summary(std::string_view reason, const std::optional<std::string>& saved_to,
                            bool summary_here, bool text_mode, const NodeDescriber& describe) const;

  // What the engine told of the boards, for the hint.
  const BenchSeen& seen() const { return m_seen; }

 private:
  void draw(bench::Instant now);
  // Back to where the status line began, with it erased; nothing when it is not shown.
  std::string clear_text();
  // A line above the status line, which the next tick draws again.
  void print_above(const std::string& line);

  OutputSink& m_err;
  model::Progress m_progress;
  std::optional<report::Transcript> m_transcript;
  BenchSeen m_seen;
  bool m_terminal = false;
  bool m_shown = false;
  bool m_restored = false;          // "RESTORE" went out to the tester
  std::size_t m_drawn_length = 0;   // characters of the line last drawn
  std::uint16_t m_drawn_width = 0;  // the terminal's width then
  bench::Instant m_start{};
  bench::Instant m_phase_start{};
  std::optional<bench::Instant> m_drawn_at;
};

// The files of an experiment, created before it starts and after every check that can refuse
// it: the report (--save), then the transcript (--log). The two may not be the same file, however
// named ("Select two different files for --save and --log": the same text, or a name that leads
// to the report file once it exists); if the transcript cannot be created the report file is
// removed again, so a refused command leaves nothing behind.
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
