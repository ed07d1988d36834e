#include "commands/soak.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "commands/experiment_view.hpp"
#include "commands/finish_report.hpp"
#include "commands/run.hpp"
#include "model/case_file.hpp"
#include "model/text.hpp"
#include "report/evidence.hpp"
#include "report/figures.hpp"
#include "report/run_folder.hpp"
#include "report/soak.hpp"
#include "report/summary.hpp"

namespace tavrik::commands {

namespace {

using namespace std::chrono_literals;

constexpr const char* LENGTH_MESSAGE = "Give either --runs N or --for DURATION";
// A board with native USB that restarts drops off the bus for a moment; the next run waits this
// long before it opens the boards again.
constexpr auto REOPEN_PAUSE = 3s;
constexpr std::chrono::milliseconds PAUSE_STEP{100};

// Sleeps on the bench's clock for `pause`, or until Ctrl-C.
void pause_before_reopening(bench::BenchHost& host) {
  const bench::Instant end = host.now() + REOPEN_PAUSE;
  while (!bench::cancel_requested.load(std::memory_order_relaxed) && host.now() < end) {
    host.wait_readable({}, PAUSE_STEP);
  }
}

std::string run_line(std::uint64_t run, const std::optional<std::uint32_t>& runs,
                     const std::string& path) {
  std::string label = "Run " + std::to_string(run);
  if (runs) {
    label += "/" + std::to_string(*runs);
  }
  return model::dot_joined({label, path}) + "\n";
}

}  // namespace

CommandResult soak(const cli::Soak& options, const Context& context) {
  TAVRIK_TRY(model::Case c, model::load_case(options.case_path));
  if (options.runs.has_value() == options.for_seconds.has_value()) {
    return Failure{LENGTH_MESSAGE};
  }
  TAVRIK_TRY(std::ignore, check_boards(c, options.boards, context.machine.locator));
  TAVRIK_TRY(report::RunFolder folder,
             report::RunFolder::prepare(options.save_dir, options.log_dir));

  const report::SoakCriterion criterion{options.max_failure_rate_milli, options.max_inconclusive,
                                        options.for_seconds};
  report::SoakResult result;
  result.save_dir = options.save_dir;
  report::FigureTally tally;
  bench::BenchHost& host = context.machine.bench;
  const bench::Instant start = host.now();
  // --for; zero without it.
  const std::chrono::nanoseconds length = std::chrono::seconds{options.for_seconds.value_or(0)};
  model::SoakProgress progress;
  progress.runs = options.runs;
  for (std::uint32_t run = 1;; ++run) {
    const std::chrono::nanoseconds elapsed = host.now() - start;
    if (options.runs && run > *options.runs) {
      result.ended = report::SoakEnd::Runs;
      break;
    }
    if (options.for_seconds && run > 1 && elapsed >= length) {
      result.ended = report::SoakEnd::Time;
      break;
    }
    if (bench::cancel_requested.load(std::memory_order_relaxed)) {
      result.ended = report::SoakEnd::Cancelled;
      break;
    }
    TAVRIK_TRY(report::RunFolder::RunFiles files, folder.next());
    context.io.err.write(run_line(run, options.runs, files.report_path));
    context.io.err.write(header_line(c, options.boards, context.machine.locator));

    progress.run = run;
    progress.elapsed_before = elapsed;
    if (options.for_seconds) {
      progress.time_left = length - elapsed;
    }
    model::Progress plan;
    plan.soak = progress;
    plan.saving = true;  // every run is saved
    Experiment done =
        run_experiment(c, options.boards, std::nullopt, plan, std::move(files.transcript), context);
    TAVRIK_TRY(std::ignore, save_report(done.report, std::move(files.report)));
    if (!context.json) {
      context.io.out.write(report::summary_text(done.report));
    }
    if (context.io.err.is_terminal()) {
      context.io.err.write(saved_line(files.report_path, done.cancelled, false));
    }
    // After Ctrl-C or a bench failure: what became of the access point, or which board and what
    // to do, as after a run.
    context.io.err.write(done.after_summary);
    if (done.log_failure) {
      context.io.err.write(*done.log_failure);
    }
    // The figures come from the file as saved, trusted as any saved run is.
    TAVRIK_TRY(const model::Report saved, report::load_recorded_report(files.report_path));
    tally.add(saved);
    result.reports.push_back(files.report_path);
    const bool inconclusive = saved.outcome == model::Outcome::Inconclusive;
    result.inconclusive_runs += inconclusive ? 1 : 0;
    const report::Figures so_far = tally.figures();
    progress.trials = so_far.trials;
    progress.passed = so_far.passed;
    progress.failed = so_far.failed;

    if (done.cancelled || bench::cancel_requested.load(std::memory_order_relaxed)) {
      result.ended = report::SoakEnd::Cancelled;
      break;
    }
    if (result.inconclusive_runs >= options.max_inconclusive) {
      result.ended = report::SoakEnd::InconclusiveRuns;
      break;
    }
    if (inconclusive) {
      pause_before_reopening(host);
    }
  }
  result.figures = tally.figures();
  context.io.out.write(context.json ? report::soak_json(result, criterion)
                                    : report::soak_text(result, criterion));
  return exit_code(report::soak_outcome(result, criterion));
}

}  // namespace tavrik::commands
