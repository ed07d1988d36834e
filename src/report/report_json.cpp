#include "report/report_json.hpp"

#include <array>
#include <charconv>
#include <string>
#include <unordered_map>

#include "report/json_reader_inline.hpp"
#include "report/json_text.hpp"
#include "report/pretty_json.hpp"

namespace tavrik::report {

namespace {

using model::Case;
using model::Event;
using model::Report;
using model::Trial;

// ---- writing -------------------------------------------------------------------------------

void write_case(PrettyWriter& w, const Case& c) {
  w.open_object();
  w.key("version");
  w.number(c.version);
  w.key("experiment");
  w.string(c.experiment);
  w.key("outage_ms");
  w.number(c.outage_ms);
  w.key("deadline_ms");
  w.number(c.deadline_ms);
  w.key("trials");
  w.number(c.trials);
  w.key("receiver");
  w.string(c.receiver);
  w.key("freshness");
  w.string(c.freshness);
  w.close_object();
}

void write_trial(PrettyWriter& w, const Trial& t) {
  w.open_object();
  w.key("trial");
  w.number(t.trial);
  w.key("outcome");
  w.string(model::outcome_text(t.outcome));
  w.key("reason");
  w.string(t.reason);
  w.key("observed_outage_ms");
  w.optional_number(t.observed_outage_ms);
  w.key("ack_ms");
  w.optional_number(t.ack_ms);
  w.key("first_fresh_sample_ms");
  w.optional_number(t.first_fresh_sample_ms);
  w.key("events");
  w.open_array();
  for (const Event& e : t.events) {
    w.element();
    w.open_object();
    w.key("at_ms");
    w.number(e.at_ms);
    w.key("kind");
    w.string(model::event_kind_text(e.kind));
    w.close_object();
  }
  w.close_array();
  w.close_object();
}

// ---- reading -------------------------------------------------------------------------------

constexpr std::array<std::string_view, 12> REPORT_MEMBERS = {
    "version", "cli",    "origin", "target",  "previous_target", "case",
    "outcome", "passed", "failed", "invalid", "unrun",           "trials"};
constexpr std::array<std::string_view, 7> CASE_MEMBERS = {
    "version", "experiment", "outage_ms", "deadline_ms", "trials", "receiver", "freshness"};
constexpr std::array<std::string_view, 7> TRIAL_MEMBERS = {
    "trial", "outcome", "reason", "observed_outage_ms", "ack_ms", "first_fresh_sample_ms",
    "events"};
constexpr std::array<std::string_view, 2> EVENT_MEMBERS = {"at_ms", "kind"};

constexpr StructShape REPORT_SHAPE{"Report", REPORT_MEMBERS, 1u << 4};
constexpr StructShape CASE_SHAPE{"Case", CASE_MEMBERS, 0};
constexpr StructShape TRIAL_SHAPE{"Trial", TRIAL_MEMBERS, (1u << 3) | (1u << 4) | (1u << 5)};
constexpr StructShape EVENT_SHAPE{"Event", EVENT_MEMBERS, 0};

constexpr VariantShape OUTCOME_SHAPE{model::OUTCOME_TEXTS};
constexpr VariantShape EVENT_KIND_SHAPE{model::EVENT_KIND_TEXTS};

bool read_outcome(JsonReader& r, model::Outcome& out) {
  std::size_t index = 0;
  if (!r.read_variant(OUTCOME_SHAPE, index)) {
    return false;
  }
  out = static_cast<model::Outcome>(index);
  return true;
}

bool read_event(JsonReader& r, Event& e) {
  std::uint32_t at_ms = 0;
  std::size_t kind = 0;
  const bool ok = r.read_struct(EVENT_SHAPE, [&](std::size_t i) {
    return i == 0 ? r.read_u32(at_ms) : r.read_variant(EVENT_KIND_SHAPE, kind);
  });
  e = Event{at_ms, static_cast<model::EventKind>(kind)};
  return ok;
}

[[gnu::flatten]] bool read_events(JsonReader& r, std::vector<Event>& events) {
  return r.read_sequence([&] {
    Event e;
    if (!read_event(r, e)) {
      return false;
    }
    events.push_back(e);
    return true;
  });
}

bool read_case(JsonReader& r, Case& c) {
  return r.read_struct(CASE_SHAPE, [&](std::size_t i) {
    switch (i) {
      case 0:
        return r.read_u8(c.version);
      case 1:
        return r.read_string(c.experiment);
      case 2:
        return r.read_u32(c.outage_ms);
      case 3:
        return r.read_u32(c.deadline_ms);
      case 4:
        return r.read_u16(c.trials);
      case 5:
        return r.read_string(c.receiver);
      default:
        return r.read_string(c.freshness);
    }
  });
}

bool read_trial(JsonReader& r, Trial& t) {
  return r.read_struct(TRIAL_SHAPE, [&](std::size_t i) {
    switch (i) {
      case 0:
        return r.read_u16(t.trial);
      case 1:
        return read_outcome(r, t.outcome);
      case 2:
        return r.read_string(t.reason);
      case 3:
        return r.read_optional_u32(t.observed_outage_ms);
      case 4:
        return r.read_optional_u32(t.ack_ms);
      case 5:
        return r.read_optional_u32(t.first_fresh_sample_ms);
      default:
        return read_events(r, t.events);
    }
  });
}

bool read_report(JsonReader& r, Report& rep) {
  return r.read_struct(REPORT_SHAPE, [&](std::size_t i) {
    switch (i) {
      case 0:
        return r.read_u8(rep.version);
      case 1:
        return r.read_string(rep.cli);
      case 2:
        return r.read_string(rep.origin);
      case 3:
        return r.read_string(rep.target);
      case 4:
        return r.read_optional_string(rep.previous_target);
      case 5:
        return read_case(r, rep.case_);
      case 6:
        return read_outcome(r, rep.outcome);
      case 7:
        return r.read_u16(rep.passed);
      case 8:
        return r.read_u16(rep.failed);
      case 9:
        return r.read_u16(rep.invalid);
      case 10:
        return r.read_u16(rep.unrun);
      default: {
        // Trials of one run record about as many events each: the previous trial's count saves
        // most of the growth steps, and never reserves more than was already read.
        std::size_t events_hint = 0;
        return r.read_sequence([&] {
          Trial& trial = rep.trials.emplace_back();
          trial.events.reserve(events_hint);
          if (!read_trial(r, trial)) {
            return false;
          }
          events_hint = trial.events.size();
          return true;
        });
      }
    }
  });
}

}  // namespace

std::string write_report_text(const model::Report& report) {
  std::string out;
  std::size_t estimate = 512;
  for (const Trial& t : report.trials) {
    estimate += 320 + t.reason.size() + 64 * t.events.size();
  }
  out.reserve(estimate);

  PrettyWriter w(out);
  w.open_object();
  w.key("version");
  w.number(report.version);
  w.key("cli");
  w.string(report.cli);
  w.key("origin");
  w.string(report.origin);
  w.key("target");
  w.string(report.target);
  w.key("previous_target");
  w.optional_string(report.previous_target);
  w.key("case");
  write_case(w, report.case_);
  w.key("outcome");
  w.string(model::outcome_text(report.outcome));
  w.key("passed");
  w.number(report.passed);
  w.key("failed");
  w.number(report.failed);
  w.key("invalid");
  w.number(report.invalid);
  w.key("unrun");
  w.number(report.unrun);
  w.key("trials");
  w.open_array();
  for (const Trial& t : report.trials) {
    w.element();
    write_trial(w, t);
  }
  w.close_array();
  w.close_object();
  return out;
}

Result<model::Report> parse_report_text(std::string_view text) {
  JsonReader r(text);
  Report report;
  if (!read_report(r, report) || !r.end()) {
    return Failure{r.message()};
  }
  return report;
}

Result<EventMap> parse_event_map(std::string_view text) {
  JsonReader r(text);
  EventMap map;
  // A repeated name replaces the earlier list in its place, so each name appears once.
  std::unordered_map<std::string, std::size_t> where;
  const bool ok = r.read_map([&](std::string key) {
    std::vector<Event> events;
    if (!read_events(r, events)) {
      return false;
    }
    const auto [it, inserted] = where.try_emplace(key, map.size());
    if (inserted) {
      map.emplace_back(std::move(key), std::move(events));
    } else {
      map[it->second].second = std::move(events);
    }
    return true;
  });
  if (!ok || !r.end()) {
    return Failure{r.message()};
  }
  return map;
}

}  // namespace tavrik::report
