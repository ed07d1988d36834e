// The report reader on any bytes: parse_report_text gives a Report or a one-line message ending
// in " at line N column M". A report it reads is written and read back unchanged, passes or
// fails load_report's content checks, and then goes through compare's re-judging, whose summary
// must agree with the case, and through the exports' looser check of a run as recorded and their
// two documents. The same bytes also go through the event map reader.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "model/case_file.hpp"
#include "model/text.hpp"
#include "report/compare.hpp"
#include "report/evidence.hpp"
#include "report/junit.hpp"
#include "report/markup.hpp"
#include "report/report_json.hpp"
#include "report/storage.hpp"
#include "report/summary.hpp"
#include "report/view.hpp"

namespace {

namespace model = tavrik::model;
namespace report = tavrik::report;
using tavrik::fuzz::require;

// load_report's checks after the schema: version 1, a target of at most 80 bytes, a known
// origin, a valid case.
bool loadable(const model::Report& r) {
  return r.version == 1 && r.target.size() <= 80 &&
         (r.origin == model::ORIGIN_SIMULATION || r.origin == model::ORIGIN_HARDWARE) &&
         model::validate_case(r.case_).ok();
}

// A text that the report reader takes is JSON (as a general strict JSON parser sees it), and its
// strings decode to the same texts.
void check_json(std::string_view text, const model::Report& r) {
  const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  require(!j.is_discarded(), "an accepted report is JSON");
  const auto member = [&j](const char* name, std::size_t index) -> const nlohmann::json& {
    return j.is_object() ? j.at(name) : j.at(index);
  };
  require(member("cli", 1).get<std::string>() == r.cli &&
              member("origin", 2).get<std::string>() == r.origin &&
              member("target", 3).get<std::string>() == r.target,
          "the report's texts decode as JSON strings do");
  if (r.previous_target) {
    require(member("previous_target", 4).get<std::string>() == *r.previous_target,
            "the previous target decodes as a JSON string does");
  }
  // Every event, however it is laid out, holds the number and the spelling a general parser
  // finds there (a spelling may stand as {"fresh": null}).
  const nlohmann::json& trials = member("trials", 11);
  require(trials.size() == r.trials.size(), "one trial per element");
  for (std::size_t i = 0; i < r.trials.size(); ++i) {
    const nlohmann::json& t = trials.at(i);
    const nlohmann::json& events = t.is_object() ? t.at("events") : t.at(6);
    require(events.size() == r.trials[i].events.size(), "one event per element");
    for (std::size_t k = 0; k < events.size(); ++k) {
      const nlohmann::json& e = events.at(k);
      const nlohmann::json& at = e.is_object() ? e.at("at_ms") : e.at(0);
      const nlohmann::json& kind = e.is_object() ? e.at("kind") : e.at(1);
      const std::string spelling = kind.is_string() ? kind.get<std::string>() : kind.begin().key();
      const model::Event& got = r.trials[i].events[k];
      require(at.get<std::uint64_t>() == got.at_ms && spelling == model::event_kind_text(got.kind),
              "an event reads as a general parser reads it");
    }
  }
}

void check_summary(const model::Report& r) {
  const auto summary = report::summarize_for_compare(r);
  if (!summary) {
    const std::string& e = summary.error().message;
    require(e == "Cannot compare an incomplete run" || e == "Invalid trial timeline" ||
                e == "Trial verdict does not match the evidence" ||
                e == "Report totals do not match its trials",
            "compare refuses with one of its four messages");
    const std::string& hint = summary.error().hint;
    require(!hint.empty() && std::none_of(hint.begin(), hint.end(),
                                          [](char c) {
                                            const auto b = static_cast<unsigned char>(c);
                                            return b < 0x20 || b == 0x7f;
                                          }),
            "every refusal says why on one line that holds no control character");
    return;
  }
  const report::RunSummary& s = summary.value();
  require(s.target == r.target, "the summary names the report's target");
  require(s.outcome != model::Outcome::Inconclusive, "a summary is never inconclusive");
  require(static_cast<unsigned>(s.passed) + s.failed == r.case_.trials,
          "passed + failed is the case's trial count");
  require((s.outcome == model::Outcome::Pass) == (s.failed == 0), "pass exactly when none failed");
  require(s.passed == r.passed && s.failed == r.failed && s.outcome == r.outcome,
          "an accepted report's totals are the recount");
  require(r.trials.size() == r.case_.trials && r.invalid == 0 && r.unrun == 0,
          "only complete runs are compared");
  require(s.slowest_pass_ms.has_value() == (s.passed > 0),
          "a slowest pass exactly when something passed");
  for (const model::Trial& t : r.trials) {
    require(t.events.size() <= model::MAX_TRIAL_EVENTS, "an accepted trial has at most 256 events");
    for (const model::Event& e : t.events) {
      require(e.at_ms <= r.case_.deadline_ms, "an accepted event is within the deadline");
    }
    if (t.outcome == model::Outcome::Pass) {
      require(t.first_fresh_sample_ms.has_value() && *t.first_fresh_sample_ms <= *s.slowest_pass_ms,
              "the slowest pass bounds every pass");
    }
  }
}

// No raw control character but tab and LF: nothing a report holds can break a document.
// No control but tab and LF, and no bidirectional control: a report's text cannot reorder the
// document's own words.
bool clean_markup(const std::string& document) {
  const bool controls = std::any_of(document.begin(), document.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t' && b != '\n') || b == 0x7f;
  });
  for (const char* bidi : {"\u061c", "\u200e", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d",
                           "\u202e", "\u2066", "\u2067", "\u2068", "\u2069"}) {
    if (document.find(bidi) != std::string::npos) {
      return false;
    }
  }
  return !controls;
}

// A restart that compare takes as stored but whose stored first fresh reading no event gives.
bool restart_with_unverified_reading(const model::Report& r) {
  return std::any_of(r.trials.begin(), r.trials.end(), [](const model::Trial& t) {
    if (t.reason != model::REASON_TARGET_REBOOT || !t.first_fresh_sample_ms) {
      return false;
    }
    const auto fresh = std::find_if(t.events.begin(), t.events.end(), [](const model::Event& e) {
      return e.kind == model::EventKind::Fresh;
    });
    return fresh == t.events.end() || fresh->at_ms != *t.first_fresh_sample_ms;
  });
}

// The exports take a run as recorded: whatever compare accepts they accept with the same counts,
// and what they accept renders as a whole document with one test case or lane per trial.
void check_exports(const model::Report& r) {
  const auto recorded = report::check_evidence(r, report::Completeness::AsRecorded);
  const auto complete = report::check_evidence(r, report::Completeness::Complete);
  if (complete && !restart_with_unverified_reading(r)) {
    require(recorded.ok() && recorded.value() == complete.value(),
            "a complete run is accepted as recorded with the same counts");
  }
  if (!recorded) {
    return;
  }
  const std::size_t lanes = std::max<std::size_t>(r.case_.trials, r.trials.size());
  const std::vector<report::NamedReport> runs{{"r.json", "r.json", r}};
  const std::string xml = report::render_junit(runs);
  require(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites") &&
              xml.ends_with("</testsuites>\n"),
          "the JUnit document is whole");
  require(clean_markup(xml) && tavrik::model::is_valid_utf8(xml), "the JUnit document is clean");
  std::size_t cases = 0;
  for (std::size_t at = xml.find("<testcase "); at != std::string::npos;
       at = xml.find("<testcase ", at + 1)) {
    ++cases;
  }
  require(cases == lanes, "one test case per trial of the case");
  require(xml.find(report::markup_text(r.target, report::Quoting::Quoted)) != std::string::npos,
          "the target is in the document, escaped");
  const std::string page = report::render_view(runs);
  require(page.starts_with("<!DOCTYPE html>\n") && page.ends_with("</html>\n"),
          "the page is whole");
  require(clean_markup(page) && tavrik::model::is_valid_utf8(page), "the page is clean");
  require(page.find("<script") == std::string::npos && page.find("<b>") == std::string::npos,
          "no markup from the report");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > report::REPORT_FILE_LIMIT) {
    return 0;
  }
  const std::string_view text = tavrik::fuzz::as_text(data, size);

  const auto parsed = report::parse_report_text(text);
  if (!parsed) {
    require(tavrik::fuzz::one_line(parsed.error()), "a reading failure is one line");
    require(tavrik::fuzz::ends_with_position(parsed.error()),
            "a reading failure ends with its position");
  } else {
    const model::Report& r = parsed.value();
    check_json(text, r);
    const std::string written = report::write_report_text(r);
    require(!written.ends_with('\n'), "the report text has no trailing LF");
    const auto again = report::parse_report_text(written);
    require(again.ok() && again.value() == r, "a written report reads back unchanged");
    if (loadable(r)) {
      check_summary(r);
      // What compare and a replay print of a loaded report's texts: one quoted line, no raw
      // control character that could steer a terminal.
      for (const std::string* shown :
           {&r.target, r.previous_target ? &*r.previous_target : &r.cli}) {
        const std::string quoted = model::quoted_text(*shown);
        require(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"',
                "a quoted text stands between double quotes");
        require(std::none_of(quoted.begin(), quoted.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                "a quoted text holds no control character");
      }
      require(report::summary_text(r).ends_with('\n'), "the summary of a loaded report renders");
      check_exports(r);
    }
  }

  const auto events = report::parse_event_map(text);
  if (events) {
    require(nlohmann::json::accept(text.begin(), text.end()), "an accepted event map is JSON");
  } else {
    require(tavrik::fuzz::one_line(events.error()), "an event map failure is one line");
    require(tavrik::fuzz::ends_with_position(events.error()),
            "an event map failure ends with its position");
  }
  return 0;
}
