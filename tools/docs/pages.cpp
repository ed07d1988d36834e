/*
 * Supplies the facts and prose that the documentation tool turns into files, and writes the
 * finished files to disk. The command-line records come from the subcommands themselves, while the
 * description, exit statuses, files, sections and examples are written here by hand as plain text.
 * main builds one page, passes the whole of it to render_manual and its program records to the
 * three completion writers, then hands each result to write_text. Roff escaping happens in
 * render_manual, so no string here carries roff markup.
 */
#include "pages.hpp"

#include <cstdio>
#include <string>

#include "main/dispatch.hpp"

namespace tavrik::docs {

// Described from app::subcommands(), so subcommand and option records are not repeated here; prose
// below that mentions an option has to be kept in step by hand.
cli::CommandDoc tavrik_command_line() { return cli::describe_command_line(app::subcommands()); }

// The date is passed through unchecked, and render_manual puts it unescaped and unquoted into the
// .TH line, so it has to be a single word such as YYYY-MM-DD.
ManualPage tavrik_page(const std::string& date) {
  ManualPage page;
  page.program = tavrik_command_line();
  page.date = date;
  // Each comma ends a paragraph. Adjacent literals join into one string, so every piece but a
  // paragraph's last needs its trailing space or two words run together.
  page.description = {
      "tavrik tests how an ESP32 device recovers when its Wi-Fi access point goes away. Two "
      "boards hang off the host's USB serial ports, both running tavrik's tester firmware: the "
      "tester runs an access point and an MQTT broker and cuts and restores the AP on command; "
      "the target, the device under test, joins that AP and publishes readings. tavrik cuts the "
      "AP for a case's outage, records how the target recovers, and judges every trial pass, "
      "fail or inconclusive from its evidence.",
      "Every command that touches hardware does nothing without --arm. The exit status is the "
      "verdict, --json switches a command's standard output to one JSON document, and reports "
      "written with --save go to new files only: tavrik never overwrites anything, and refuses "
      "a path that exists.",
      "A case file is seven keys of YAML; tavrik plan > case.yaml writes the example to start "
      "from.",
  };
  page.exit_status = {
      {"0",
       "Passed: every trial of a run or replay passed, the check passed, the newer run of a "
       "compare passed, a soak met its criterion; also help, version, and doctor, plan, junit, "
       "view and stats once their output is written."},
      {"1", "Failed: a trial failed, or a check cycle did, or a soak did not meet its criterion."},
      {"2",
       "Inconclusive, or invalid input: a command line the parser refuses, a case or "
       "report that does not hold, a file that cannot be read or written, a missing --arm, a "
       "soak ended by its inconclusive runs or by Ctrl-C, or one in which no trial was judged."},
  };
  // render_manual sets the whole term in bold, so placeholders such as CASE and DIR look the same
  // as real paths.
  page.files = {
      {"/dev/ttyACM*, /dev/ttyUSB*",
       "The serial ports boards appear as; doctor lists them without opening any."},
      {"/dev/serial/by-id/*, /dev/serial/by-path/*",
       "The names udev makes for a port, which stay put when boards are plugged in another "
       "order; pass one as --tester or --target."},
      {"/sys/class/tty, /proc/*/fd",
       "Where doctor --verbose finds a port's USB identity and driver and the processes that "
       "hold it open."},
      {"CASE", "A case file: YAML of at most 4096 bytes."},
      {"REPORT", "A run report written by --save: JSON, read back up to 4 MiB."},
      {"DIR/run-NNNN.json",
       "The report of each run of a soak, numbered on after the highest run-N already in the "
       "folder (and in the --log-dir folder, whose transcripts are run-NNNN.log), so no name is "
       "ever reused."},
  };
  // Printed between OPTIONS and EXIT STATUS. The trailing {} is the empty list of entries, as this
  // section has paragraphs only. The dashes in the statisticians' names are not ASCII:
  // render_manual turns the bytes E2 80 93 into \[u2013].
  page.sections = {
      {"SOAKS AND THEIR FIGURES",
       {"A soak's verdict follows one rule. By default any failed trial fails it. With "
        "--max-failure-rate PERCENT it passes when failed / (passed + failed), the observed "
        "rate and not a bound of its interval, is at most PERCENT. A soak ended by "
        "--max-inconclusive inconclusive runs, by Ctrl-C, or with no trial judged pass or fail "
        "is inconclusive. A run that ends inconclusive is saved like any other, and the next "
        "one opens the boards again after a pause of three seconds.",
        "The figures of soak, stats and the JUnit properties come from saved reports, each "
        "loaded and trusted as compare trusts it: the trial timeline checked, every verdict "
        "re-judged from its evidence, the totals recounted. Trials that never ran count "
        "nowhere. The pass rate is passed / (passed + failed) with its 95 % Wilson score "
        "interval; the first fresh reading's median, 95th percentile and maximum are taken "
        "over the passing trials by nearest rank, so each is a reading.",
        "With --before and --after, stats gives the change in the first fresh reading as the "
        "Hodges–Lehmann shift with its 95 % interval from the Mann–Whitney "
        "distribution (exact up to 20000 pairs of readings, its normal approximation beyond), "
        "and compares the pass rates by Fisher's exact test, two-sided: p < 0.05 is a change "
        "beyond chance."},
       {}},
  };
  // Each string in the inner list becomes one unfilled line. The soak command is two literals
  // without a comma between them, hence one line; a comma there would split it into two commands.
  page.examples = {
      {"Judge a built-in recovery trace offline, with no hardware:", {"tavrik demo fixed"}},
      {"Write the example case to start from:", {"tavrik plan > case.yaml"}},
      {"Tell boards of the same kind apart and see why a port cannot be used:",
       {"tavrik doctor --verbose"}},
      {"Run a case on two boards and keep the report, the JUnit XML and the HTML page:",
       {"tavrik run case.yaml --tester /dev/ttyACM0 --target /dev/ttyACM1 --arm --save run.json",
        "tavrik junit run.json --save junit.xml", "tavrik view run.json --save recovery.html"}},
      {"Draw a run before and after a fix on one page:",
       {"tavrik view old.json run.json --save fix.html"}},
      {"Soak the boards overnight, then look at the figures of every run in the folder:",
       {"tavrik soak case.yaml --tester /dev/ttyACM0 --target /dev/ttyACM1 --save-dir nightly "
        "--for 8h --arm",
        "tavrik stats nightly/*.json"}},
      {"Check a tester board that a bench host serves over RFC 2217:",
       {"tavrik check --tester rfc2217://exporter-7:53415 --arm"}},
  };
  // Each reference needs its parenthesis: render_manual splits there, setting tavrik-sim bold and
  // (1) plain, and without one its substr call would throw.
  page.see_also = {"tavrik-sim(1)", "ser2net(8)"};
  return page;
}

// Replaces a file that already exists, and does not create dir. Returns false when opening,
// writing or closing fails; after a failed write or close, a partial file may remain.
bool write_text(const std::filesystem::path& dir, const std::string& name,
                const std::string& text) {
  const std::string path = (dir / name).string();
  // Binary mode keeps the bytes exactly as generated, with no newline translation.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first so that a short write still closes the file. Its result counts because
  // buffered bytes may reach the disk only now, so a full disk can first show up here.
  return std::fclose(file) == 0 && written;
}

}  // namespace tavrik::docs
