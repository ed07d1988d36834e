// The recovery engine against fuzzed firmware (see scripted_bench.hpp for the script). Header
// numbers: outage_ms (1000-5000), deadline_ms (1000-5000), trials (1-3), flags (bit 2: a
// previous target). The report it returns must hold together: totals, verdict, trial numbers,
// events, reasons, time limits, closed ports, "RESTORE" only after a failure inside a trial; it
// must save and read back unchanged, every trial must keep the timeline rule of saved runs,
// and a complete run must pass compare's re-judging.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/recovery.hpp"
#include "model/case_file.hpp"
#include "model/evaluate.hpp"
#include "report/compare.hpp"
#include "report/evidence.hpp"
#include "report/report_json.hpp"
#include "scripted_bench.hpp"

namespace {

namespace bench = tavrik::bench;
namespace model = tavrik::model;
namespace fuzz = tavrik::fuzz;
using fuzz::require;

// Splits the reasons in two: these four mark a trial that ran through to its judgement, so
// evaluate_trial must reproduce it exactly. The harness counts any other reason as a bench
// failure, target restarts included, which is why the checks below name REASON_TARGET_REBOOT
// separately.
bool evaluation_reason(std::string_view r) {
  return r == model::REASON_FRESH_SAMPLE || r == model::REASON_FRESH_SAMPLE_TIMEOUT ||
         r == model::REASON_MARKER_NOT_CONFIRMED || r == model::REASON_OUTAGE_TIMING;
}

// `set_up`: the boards were identified and JOIN was sent, so every trial began.
void check_report(const model::Report& r, const model::Case& c, bool set_up) {
  require(r.case_ == c && r.origin == model::ORIGIN_HARDWARE && r.version == 1,
          "the report carries the case, origin hardware, version 1");
  // A run may stop early, and then the trials it never began count as unrun and have no entry in
  // r.trials. With 3 trials, a pass followed by an inconclusive one gives 1 + 0 + 1 + 1 == 3 here,
  // and 2 recorded trials in the next check.
  require(static_cast<unsigned>(r.passed) + r.failed + r.invalid + r.unrun == c.trials,
          "passed + failed + invalid + unrun == case.trials");
  require(static_cast<std::size_t>(r.passed) + r.failed + r.invalid == r.trials.size(),
          "passed + failed + invalid == trials.size()");
  require(r.outcome == model::report_outcome(r.failed, r.invalid, r.unrun),
          "the outcome follows the verdict rule");
  require(!r.trials.empty(), "a run records at least one trial");
  unsigned passed = 0;
  unsigned failed = 0;
  unsigned invalid = 0;
  for (std::size_t i = 0; i < r.trials.size(); ++i) {
    const model::Trial& t = r.trials[i];
    require(t.trial == i + 1, "trials are numbered from 1 in run order");
    require(t.events.size() <= model::MAX_TRIAL_EVENTS, "a trial holds at most 256 events");
    for (const model::Event& e : t.events) {
      require(e.at_ms <= c.deadline_ms, "no event after the deadline");
    }
    require(fuzz::known_trial_reason(t.reason) && t.reason != model::REASON_INCOMPLETE,
            "every reason is a known code, and no recorded trial is incomplete");
    passed += t.outcome == model::Outcome::Pass;
    failed += t.outcome == model::Outcome::Fail;
    invalid += t.outcome == model::Outcome::Inconclusive;
    // evaluate_trial works on the trial it is handed, so it gets a copy; equality afterwards means
    // that judging the recorded events again changes nothing.
    model::Trial again = t;
    model::evaluate_trial(again, c);
    const bool completed = again == t;
    if (evaluation_reason(t.reason)) {
      require(completed, "a completed trial is its own evaluation");
    } else if (t.reason == model::REASON_TARGET_REBOOT && set_up) {
      // Applies only once JOIN was sent. A restart seen during set-up falls to the next branch and
      // must be inconclusive.
      require(t.outcome == model::Outcome::Fail, "a target restart inside a trial fails it");
    } else {
      require(t.outcome == model::Outcome::Inconclusive, "a bench failure is inconclusive");
    }
    // A trial with a successor must be a pass or a fail that evaluate_trial reproduces, so a
    // restart may be followed by another trial only if it meets that too.
    if (i + 1 < r.trials.size()) {
      require(t.outcome != model::Outcome::Inconclusive && completed,
              "only the last trial may end the run");
    }
  }
  require(passed == r.passed && failed == r.failed && invalid == r.invalid,
          "the totals count the trials");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono_literals;
  if (size > 8192) {
    return 0;
  }
  const fuzz::Script script = fuzz::parse_script(fuzz::as_text(data, size));
  // A missing header number takes the fallback, and one out of range is folded: an outage of 6000
  // becomes 1000 + 6000 % 4001 = 2999, and 7 trials become 1 + 7 % 3 = 2.
  model::Case c{1,
                "wifi-recovery",
                script.param(0, 2000, 1000, 5000),
                script.param(1, 2000, 1000, 5000),
                static_cast<std::uint16_t>(script.param(2, 1, 1, 3)),
                "local-mqtt",
                "sample-token-v1"};
  require(model::validate_case(c).ok(), "the harness builds a valid case");
  // Bits 0 and 1 belong to ScriptedBench's heartbeats. A header with fewer than four numbers
  // leaves flags at 0, so there is no previous target.
  const std::optional<std::string> previous =
      (script.flags & 4u) != 0 ? std::optional<std::string>("target-a") : std::nullopt;

  // This flag is global and a script's !cancel sets it, so it is cleared before and after the run;
  // otherwise one input could cancel the next.
  bench::cancel_requested = false;
  tavrik::testing::FakeHost host;
  tavrik::testing::FakePort& tester = host.add_port("/dev/tester");
  tavrik::testing::FakePort& target = host.add_port("/dev/target");
  // Must exist before the run: its constructor hooks the ports' callbacks, notes the start time
  // and queues the '@' lines.
  fuzz::ScriptedBench bench_script(host, tester, target, script);

  const model::Report r = bench::run_recovery(host, c, previous, "/dev/tester", "/dev/target");
  bench::cancel_requested = false;

  if (std::getenv("TAVRIK_FUZZ_PRINT") != nullptr) {  // to look at what a corpus input does
    std::fprintf(stderr, "%s\n", tavrik::report::write_report_text(r).c_str());
  }
  const auto& to_target = target.written_lines();
  // Judged from what the target port was sent, not from the report, so the report is checked
  // against independent evidence.
  const bool set_up = !to_target.empty() && to_target.front().starts_with("JOIN ");
  require(set_up || r.trials.size() == 1, "a setup failure is trial 1");
  check_report(r, c, set_up);
  require(r.previous_target == previous, "the previous target is kept");
  require(!tester.is_open() && !target.is_open(), "both ports are closed on return");
  require(tester.oversized_reads() + target.oversized_reads() == 0, "reads ask for <= 256 bytes");
  // For 3 trials with outage and deadline both 2000 ms this is 4 + 3 * (25 + 9) + 1 = 107 s,
  // measured on the fake host's clock.
  const auto limit =
      4s + c.trials * (25s + std::chrono::milliseconds{c.outage_ms + c.deadline_ms + 5000}) + 1s;
  require(host.now() - bench_script.start() <= limit, "the run ends within its time limits");

  const auto& lines = tester.written_lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Also rules out a second RESTORE, since the first would then not be last.
    require(lines[i] != "RESTORE" || i + 1 == lines.size(), "RESTORE is the tester's last line");
  }
  const bool restored = !lines.empty() && lines.back() == "RESTORE";
  const model::Trial& last = r.trials.back();
  const bool bench_failure = !evaluation_reason(last.reason);
  if (restored) {
    require(set_up && bench_failure, "RESTORE only after a failure inside a trial");
  } else {
    // Two cases are let through without RESTORE: a tester whose writes fail, and a target restart,
    // which passes with or without it.
    require(!(set_up && bench_failure && !tester.write_error &&
              last.reason != model::REASON_TARGET_REBOOT),
            "a failure inside a trial sends RESTORE");
  }

  const auto back = tavrik::report::parse_report_text(tavrik::report::write_report_text(r));
  require(back.ok() && back.value() == r, "the saved report reads back unchanged");
  require(r.target.size() <= 80 && (r.target == "unknown" || r.target.starts_with("target-")),
          "the target is a target board's name or unknown, so the saved report loads again");

  // Every report the engine hands over keeps the timeline rule, whatever the boards said, so
  // tavrik never saves a run it would then refuse; a complete one passes compare as a whole.
  for (std::size_t i = 0; i < r.trials.size(); ++i) {
    require(tavrik::report::valid_timeline(r.trials[i], i + 1, c.deadline_ms),
            "every trial keeps the timeline rule of saved runs");
  }
  // Failed trials don't make a run incomplete; only invalid or unrun ones do.
  if (r.invalid == 0 && r.unrun == 0) {
    const auto summary = tavrik::report::summarize_for_compare(r);
    require(summary.ok(), "compare accepts every complete run");
    require(
        summary->passed == r.passed && summary->failed == r.failed && summary->outcome == r.outcome,
        "compare's recount is the engine's");
  }
  return 0;
}
