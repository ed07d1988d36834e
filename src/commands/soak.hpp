#pragma once
// `soak CASE --tester A --target B --save-dir DIR (--runs N | --for DURATION) --arm`: the case
// run again and again on the same boards, every run a normal run with its own report.
//
// Before anything is touched: --runs or --for, then the checks of `run` (--repeat, the case,
// --arm, two ports); then DIR (and --log-dir) are made if missing. Each run then:
//   - takes the next free number n (after the highest run-N.json or run-N.log already in the
//     folders, and past any name taken meanwhile): DIR/run-{n:04}.json is created exclusively,
//     and with --log-dir its transcript DIR2/run-{n:04}.log, so no name is ever reused;
//   - says "Run {n}/{N} · {path}" (or "Run {n} · {path}" with --for) and the header line of `run`
//     on io.err, runs on the boards (opened anew for every run), saves the report, prints its
//     summary on io.out (not with --json) and, on a terminal, "Saved {path}" and what `run`
//     says after its summary (the Ctrl-C words, a bench failure's hint);
//   - loads the saved file back and trusts it as `stats` does (report::load_recorded_report):
//     the soak's figures are those of its reports' evidence, the same `stats DIR/*.json` gives.
// A run that ends inconclusive (a bench failure) is followed by a pause of three seconds, for a
// board that drops off USB to come back, before the next run opens the boards again.
//
// The soak ends before a run when --runs are done or --for has passed (a run is never cut
// short), after a run with Ctrl-C (that run is saved like any other) or at the K-th
// inconclusive run. Then the verdict (report/soak.hpp) goes to io.out, as text after the last
// summary or as the one JSON document with --json, and is the exit code.

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

CommandResult soak(const cli::Soak& options, const Context& context);

}  // namespace tavrik::commands
