/*
 * Assembles the simulator's manual page as a docs::ManualPage value and leaves rendering and file
 * writing to the caller. The command line comes from describe_options and the fault list from
 * scenarios(), so a new option or scenario reaches the page without an edit here. The description,
 * exit codes, file notes and examples are literal text and have to be changed by hand when the
 * behaviour they describe changes.
 */
#include "manual_page.hpp"

#include <string>

#include "options.hpp"
#include "scenarios.hpp"

namespace tavrik::sim {

docs::ManualPage sim_page(const std::string& date) {
  docs::ManualPage page;
  page.program = describe_options();
  page.date = date;
  page.description = {
      "tavrik-sim stands in for the two boards of a tavrik bench, both running the tester "
      "firmware, on two pseudo-terminals: a tester that runs the access point and a target that "
      "joins it. tavrik talks to them as it would to real boards.",
      "On start it prints \"tester PATH\" and \"target PATH\", the two ports, once both links "
      "exist. It stops on SIGTERM, SIGINT or SIGHUP, and at end of standard input unless "
      "--ignore-stdin is given.",
      "--time-scale 0.001 plays a 30 s outage and a 10 s recovery window in a few milliseconds. "
      "check compares the tester's outage with the host's own clock, so run the simulator in "
      "real time for it. --deadline-ms must match the case's deadline_ms.",
  };
  // The last member, empty here, is the list of entries. The loop fills it in catalogue order,
  // which is also the order --list prints.
  docs::Section catalogue{"SCENARIOS", {"The faults --scenario plays, as --list shows them:"}, {}};
  for (const Scenario& s : scenarios()) {
    catalogue.entries.push_back({std::string(s.name), std::string(s.summary)});
  }
  page.sections.push_back(std::move(catalogue));
  page.exit_status = {
      {"0", "Stopped by a signal or at end of standard input; also help, version and --list."},
      {"2", "A usage error."},
  };
  page.files = {
      {"/dev/pts/*", "The two pseudo-terminals, named on the first two lines of output."},
      {"--log and --board-log files",
       "Every line the host sent, or the boards sent, as \"tester LINE\" or \"target LINE\", one "
       "per line, flushed as it arrives."},
      {"--tester-link and --target-link paths",
       "Symbolic links to the two ports, made before the first line is printed; an existing "
       "symbolic link there is replaced, anything else is an error."},
  };
  // Both simulator runs go through a FIFO so that read blocks until the first port line is
  // written, which keeps tavrik from opening links that do not exist yet. They pass --ignore-stdin
  // because a shell without job control gives a background command an empty standard input, and
  // end of file there would stop the simulator.
  page.examples = {
      {"Show the catalogue of faults:", {"tavrik-sim --list"}},
      {"Run a case against simulated boards, in fast time, once the simulator has said where its "
       "ports are:",
       {"rm -f /tmp/sim.ready && mkfifo /tmp/sim.ready",
        "tavrik-sim --time-scale 0.001 --ignore-stdin \\",
        ("    --tester-link /tmp/tester --target-link /tmp/target --log /tmp/sim.log > "
         "/tmp/sim.ready &"),
        "read -r ports < /tmp/sim.ready",
        ("tavrik run case.yaml --tester /tmp/tester --target /tmp/target --repeat 3 --arm --save "
         "run.json"),
        "kill $!"}},
      {"Check a simulated tester in real time:",
       {"rm -f /tmp/sim.ready && mkfifo /tmp/sim.ready",
        "tavrik-sim --ignore-stdin --tester-link /tmp/tester > /tmp/sim.ready &",
        "read -r ports < /tmp/sim.ready",
        "tavrik check --tester /tmp/tester --outage-ms 1000 --repeat 3 --arm", "kill $!"}},
  };
  page.see_also = {"tavrik(1)"};
  return page;
}

}  // namespace tavrik::sim
