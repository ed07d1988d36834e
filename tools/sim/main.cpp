// tavrik-sim: a bench of two simulated boards running the tester firmware, on pseudo-terminals.
//
// On start it prints exactly two lines on stdout, then flushes:
//   tester /dev/pts/N
//   target /dev/pts/M
// and, with --tester-link / --target-link, makes symbolic links at those paths before it prints
// (an existing symbolic link there is replaced; anything else is an error). It stops on SIGTERM,
// SIGINT or SIGHUP, and when its standard input reaches end of file (unless --ignore-stdin).
// Exit code 0, or 2 for a usage error.
//
// --log FILE: every line the host sends, as "tester <line>" or "target <line>" (the line without
// its LF and a CR before it), one per line, flushed as it arrives. --board-log FILE: every line
// the boards send (once queued for a host that has the port open), in the same form.
// --reenumerate-ms N: in the usb-* scenarios a board with native USB restarts; its port closes
// and after N ms (real time) a new pseudo-terminal takes its place under the same link.
//
// options.hpp is the command line, firmware.hpp what the boards say, scenarios.hpp how a
// scenario bends it, event_loop.hpp the ports and the timing.

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

#include "event_loop.hpp"
#include "firmware.hpp"
#include "options.hpp"
#include "scenarios.hpp"

// Only running out of memory throws here; std::terminate ends the simulator then.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  using namespace tavrik::sim;
  const auto parsed = parse_options(argc, argv);
  if (const auto* exit = std::get_if<OptionsExit>(&parsed)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    return exit->code;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.list) {
    for (const Scenario& s : scenarios()) {
      std::printf("%-22s %.*s\n", std::string(s.name).c_str(), static_cast<int>(s.summary.size()),
                  s.summary.data());
    }
    return 0;
  }
  const Scenario& scenario = *find_scenario(options.scenario);
  EventLoop loop({.log = options.log,
                  .board_log = options.board_log,
                  .tester_link = options.tester_link,
                  .target_link = options.target_link,
                  .watch_stdin = options.watch_stdin,
                  .hold_tester = scenario.tester_in_use});
  BenchFirmware firmware(loop, scenario, options.time_scale, options.deadline_ms,
                         std::chrono::milliseconds{options.reenumerate_ms},
                         options.reading_floor_ms);
  if (!loop.open()) {
    return 2;
  }
  loop.run(firmware);
  return 0;
}
