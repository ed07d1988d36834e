#include "report/junit.hpp"

#include <cstdint>

#include "model/text.hpp"
#include "report/markup.hpp"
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

std::string seconds(std::uint64_t ms) {
  std::string fraction = std::to_string(ms % 1000);
  return std::to_string(ms / 1000) + '.' + std::string(3 - fraction.size(), '0') + fraction;
}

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
  append_markup(out, value, MarkupPlace::Attribute);
  out += '"';
}

void append_counts(std::string& out, const Counts& counts) {
  append_attribute(out, "tests", std::to_string(counts.tests));
  append_attribute(out, "failures", std::to_string(counts.failures));
  append_attribute(out, "errors", std::to_string(counts.errors));
  append_attribute(out, "skipped", std::to_string(counts.skipped));
  append_attribute(out, "time", seconds(counts.time_ms));
}

void append_testcase_open(std::string& out, std::size_t number, const std::string& target,
                          std::uint32_t time_ms, bool empty) {
  out += "    <testcase";
  append_attribute(out, "name", trial_label(static_cast<std::uint32_t>(number)));
  append_attribute(out, "classname", target);
  append_attribute(out, "time", seconds(time_ms));
  out += empty ? "/>\n" : ">\n";
}

void append_trial(std::string& out, const model::Trial& trial, const model::Report& report) {
  append_testcase_open(out, trial.trial, report.target, trial_time_ms(trial, report.case_),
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
    for (const model::Event& event : trial.events) {
      append_event_line(out, event);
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

void append_suite(std::string& out, const model::Report& report, const Counts& counts) {
  const model::Case& c = report.case_;
  out += "  <testsuite";
  std::string name = report.target;
  name += ' ';
  name += model::MIDDLE_DOT;
  name += ' ';
  name += c.experiment;
  append_attribute(out, "name", name);
  append_counts(out, counts);
  out += ">\n    <properties>\n";
  append_property(out, "origin", report.origin);
  append_property(out, "cli", report.cli);
  append_property(out, "outage_ms", std::to_string(c.outage_ms));
  append_property(out, "deadline_ms", std::to_string(c.deadline_ms));
  append_property(out, "trials", std::to_string(c.trials));
  if (report.previous_target) {
    append_property(out, "previous_target", *report.previous_target);
  }
  out += "    </properties>\n";
  for (const model::Trial& trial : report.trials) {
    append_trial(out, trial, report);
  }
  for (std::size_t n = report.trials.size() + 1; n <= c.trials; ++n) {
    append_testcase_open(out, n, report.target, 0, false);
    out += "      <skipped/>\n    </testcase>\n";
  }
  out += "  </testsuite>\n";
}

}  // namespace

std::string render_junit(const std::vector<model::Report>& reports) {
  std::vector<Counts> suites;
  suites.reserve(reports.size());
  Counts total;
  for (const model::Report& report : reports) {
    const Counts& counts = suites.emplace_back(suite_counts(report));
    total.tests += counts.tests;
    total.failures += counts.failures;
    total.errors += counts.errors;
    total.skipped += counts.skipped;
    total.time_ms += counts.time_ms;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
  append_counts(out, total);
  out += ">\n";
  for (std::size_t i = 0; i < reports.size(); ++i) {
    append_suite(out, reports[i], suites[i]);
  }
  out += "</testsuites>\n";
  return out;
}

}  // namespace tavrik::report
