#include "report/junit.hpp"

#include <cstdint>

#include "model/text.hpp"
#include "report/figures.hpp"
#include "report/markup.hpp"
#include "report/run_names.hpp"
#include "report/summary.hpp"

namespace tavrik::report {

namespace {

struct Counts {
  std::uint64_t tests = 0;
  std::uint64_t failures = 0;
  std::uint64_t errors = 0;
  std::uint64_t skipped = 0;
  std::uint64_t time_ms = 0;
};

std::uint32_t trial_time_ms(const model::Trial& trial, const model::Case& c) {
  if (trial.first_fresh_sample_ms) {
    return *trial.first_fresh_sample_ms;
  }
  if (trial.outcome == model::Outcome::Fail && trial.reason == model::REASON_FRESH_SAMPLE_TIMEOUT) {
    return c.deadline_ms;
  }
  return 0;
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_markup(out, value);
  out += '"';
}

// Our own texts (numbers, fixed words) need no escaping.
void append_own_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// <testsuites> takes no skipped count in the common schemas; a suite does.
void append_counts(std::string& out, const Counts& counts, bool with_skipped) {
  append_own_attribute(out, "tests", std::to_string(counts.tests));
  append_own_attribute(out, "failures", std::to_string(counts.failures));
  append_own_attribute(out, "errors", std::to_string(counts.errors));
  if (with_skipped) {
    append_own_attribute(out, "skipped", std::to_string(counts.skipped));
  }
  append_own_attribute(out, "time", seconds_text(counts.time_ms));
}

void append_testcase_open(std::string& out, std::size_t number, const std::string& classname,
                          std::uint32_t time_ms, bool empty) {
  out += "    <testcase";
  append_own_attribute(out, "name", trial_label(static_cast<std::uint32_t>(number)));
  append_attribute(out, "classname", classname);
  append_own_attribute(out, "time", seconds_text(time_ms));
  out += empty ? "/>\n" : ">\n";
}

void append_trial(std::string& out, const model::Trial& trial, const model::Report& report,
                  const std::string& classname) {
  append_testcase_open(out, trial.trial, classname, trial_time_ms(trial, report.case_),
                       trial.outcome == model::Outcome::Pass);
  if (trial.outcome == model::Outcome::Pass) {
    return;
  }
  const std::string_view element = trial.outcome == model::Outcome::Fail ? "failure" : "error";
  out += "      <";
  out += element;
  append_attribute(out, "message", trial.reason);
  if (trial.events.empty()) {
    out += "/>\n";
  } else {
    out += '>';
    // The summary's lines without their indent: a viewer shows the body as it is.
    std::string lines;
    for (const model::Event& event : trial.events) {
      append_event_line(lines, event);
    }
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at) + 1;
      out.append(lines, at + 2, end - at - 2);
      at = end;
    }
    out += "</";
    out += element;
    out += ">\n";
  }
  out += "    </testcase>\n";
}

void append_property(std::string& out, std::string_view name, std::string_view value) {
  out += "      <property";
  append_attribute(out, "name", name);
  append_attribute(out, "value", value);
  out += "/>\n";
}

// The run's figures, as `stats` gives them; the rate and the readings only where there are any.
void append_figures(std::string& out, const Figures& f) {
  append_property(out, "recorded_trials", std::to_string(f.trials));
  append_property(out, "passed", std::to_string(f.passed));
  append_property(out, "failed", std::to_string(f.failed));
  append_property(out, "inconclusive", std::to_string(f.inconclusive));
  if (f.pass_interval) {
    append_property(out, "pass_rate", ratio_text(f.pass_rate()));
    append_property(out, "pass_rate_low", ratio_text(f.pass_interval->low));
    append_property(out, "pass_rate_high", ratio_text(f.pass_interval->high));
  }
  if (f.recovery) {
    append_property(out, "recovery_median_ms", std::to_string(f.recovery->median_ms));
    append_property(out, "recovery_p95_ms", std::to_string(f.recovery->p95_ms));
    append_property(out, "recovery_max_ms", std::to_string(f.recovery->max_ms));
  }
}

// Counted from the test cases written, so the document agrees with itself whatever it is given.
Counts suite_counts(const model::Report& report) {
  Counts counts;
  for (const model::Trial& trial : report.trials) {
    ++counts.tests;
    counts.failures += trial.outcome == model::Outcome::Fail ? 1 : 0;
    counts.errors += trial.outcome == model::Outcome::Inconclusive ? 1 : 0;
    counts.time_ms += trial_time_ms(trial, report.case_);
  }
  if (report.case_.trials > report.trials.size()) {
    counts.skipped = report.case_.trials - report.trials.size();
    counts.tests += counts.skipped;
  }
  return counts;
}

// "The run stopped at Trial 03: tester_timeout": why the trials after it never ran.
std::string stop_message(const model::Report& report) {
  if (report.trials.empty()) {
    return "The run stopped before its first trial";
  }
  const model::Trial& last = report.trials.back();
  return "The run stopped at " + trial_label(last.trial) + ": " + markup_text(last.reason);
}

void append_suite(std::string& out, const NamedReport& run, const Counts& counts) {
  const model::Report& report = run.report;
  const model::Case& c = report.case_;
  out += "  <testsuite name=\"";
  append_markup(out, report.target, Quoting::Quoted);
  out += ' ';
  out += model::MIDDLE_DOT;
  out += ' ';
  append_markup(out, c.experiment);
  out += ' ';
  out += model::MIDDLE_DOT;
  out += ' ';
  append_markup(out, run.name);
  out += '"';
  append_counts(out, counts, true);
  out += ">\n    <properties>\n";
  append_property(out, "report", run.path);
  append_property(out, "target", report.target);
  append_property(out, "origin", report.origin);
  append_property(out, "cli", report.cli);
  append_property(out, "outage_ms", std::to_string(c.outage_ms));
  append_property(out, "deadline_ms", std::to_string(c.deadline_ms));
  append_property(out, "trials", std::to_string(c.trials));
  if (report.previous_target) {
    append_property(out, "previous_target", *report.previous_target);
  }
  append_figures(out, figures_of(report));
  out += "    </properties>\n";
  for (const model::Trial& trial : report.trials) {
    append_trial(out, trial, report, run.name);
  }
  if (report.trials.size() < c.trials) {
    const std::string skipped = "      <skipped message=\"" + stop_message(report) + "\"/>\n";
    for (std::size_t n = report.trials.size() + 1; n <= c.trials; ++n) {
      append_testcase_open(out, n, run.name, 0, false);
      out += skipped;
      out += "    </testcase>\n";
    }
  }
  out += "  </testsuite>\n";
}

}  // namespace

std::string render_junit(const std::vector<NamedReport>& runs) {
  std::vector<Counts> suites;
  suites.reserve(runs.size());
  Counts total;
  for (const NamedReport& run : runs) {
    const Counts& counts = suites.emplace_back(suite_counts(run.report));
    total.tests += counts.tests;
    total.failures += counts.failures;
    total.errors += counts.errors;
    total.skipped += counts.skipped;
    total.time_ms += counts.time_ms;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
  append_counts(out, total, false);
  out += ">\n";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    append_suite(out, runs[i], suites[i]);
  }
  out += "</testsuites>\n";
  return out;
}

}  // namespace tavrik::report
