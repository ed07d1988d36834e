#include "model/progress.hpp"

#include <algorithm>
#include <vector>

#include "model/text.hpp"

namespace tavrik::model {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr nanoseconds SETTLING = std::chrono::seconds{1};  // baseline of a trial, probe of a cycle
constexpr std::string_view HINT_SAVING = "Ctrl-C stops and saves";
constexpr std::string_view HINT = "Ctrl-C stops";

nanoseconds at_least_zero(nanoseconds d) { return std::max(d, nanoseconds{0}); }

// "1:23", or "1:02:03" from an hour on.
std::string clock_text(nanoseconds d) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(at_least_zero(d)).count();
  const auto h = s / 3600;
  const auto m = s / 60 % 60;
  const std::string ss = zero_padded(static_cast<std::uint64_t>(s % 60), 2);
  if (h > 0) {
    return std::to_string(h) + ":" + zero_padded(static_cast<std::uint64_t>(m), 2) + ":" + ss;
  }
  return std::to_string(m) + ":" + ss;
}

std::string phase_text(const Progress& p) {
  switch (p.phase) {
    case Phase::Identifying:
      return "identifying boards";
    case Phase::Baseline:
      return "baseline";
    case Phase::Cut:
      if (p.phase_elapsed >= milliseconds{p.outage_ms}) {
        return "waiting for UP";
      }
      return "AP cut " + tenths_text(p.phase_elapsed) + "/" +
             tenths_text(milliseconds{p.outage_ms}) + " s";
    case Phase::Recovery:
      return "recovery window " + tenths_text(p.phase_elapsed) + "/" +
             tenths_text(milliseconds{p.deadline_ms}) + " s";
    case Phase::Probing:
      return "probing";
  }
  return {};
}

// The first `columns` characters of a text.
std::string cut_to(std::string text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u && seen++ == columns) {
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace

std::string_view board_name(Board board) { return board == Board::Tester ? "tester" : "target"; }

namespace {

nanoseconds run_remaining(const Progress& p) {
  const nanoseconds outage = milliseconds{p.outage_ms};
  const nanoseconds each =
      p.check ? outage + SETTLING : SETTLING + outage + milliseconds{p.deadline_ms};
  nanoseconds current{};
  switch (p.phase) {
    case Phase::Identifying:
      break;
    case Phase::Baseline:
      current = each - at_least_zero(std::min(p.phase_elapsed, SETTLING));
      break;
    case Phase::Cut:
      current = at_least_zero(outage - p.phase_elapsed) +
                (p.check ? SETTLING : milliseconds{p.deadline_ms});
      break;
    case Phase::Recovery:
      current = at_least_zero(milliseconds{p.deadline_ms} - p.phase_elapsed);
      break;
    case Phase::Probing:
      current = at_least_zero(SETTLING - p.phase_elapsed);
      break;
  }
  // Before the first trial or cycle (identifying, a check's first probe) all are still to come.
  const std::uint16_t begun = p.number;
  const auto to_come = static_cast<std::int64_t>(p.total > begun ? p.total - begun : 0);
  return current + each * to_come;
}

}  // namespace

nanoseconds estimated_remaining(const Progress& p) {
  const nanoseconds run = run_remaining(p);
  if (!p.soak) {
    return run;
  }
  if (p.soak->time_left) {
    return std::max(run, at_least_zero(*p.soak->time_left - p.run_elapsed));
  }
  Progress whole = p;
  whole.number = 0;
  whole.phase = Phase::Identifying;
  const std::uint32_t runs = p.soak->runs.value_or(p.soak->run);
  const auto to_come = static_cast<std::int64_t>(runs > p.soak->run ? runs - p.soak->run : 0);
  return run + run_remaining(whole) * to_come;
}

std::string status_line(const Progress& p, std::uint16_t columns) {
  const bool counting = p.number != 0;
  const std::string count = counting ? std::string(p.check ? "Cycle " : "Trial ") +
                                           std::to_string(p.number) + "/" + std::to_string(p.total)
                                     : std::string();
  // A run counts its own trials; a soak counts those of all its runs.
  std::string tally =
      counting && !p.check && !p.soak
          ? dot_joined({std::to_string(p.passed) + " passed", std::to_string(p.failed) + " failed"})
          : std::string();
  const std::string phase = phase_text(p);
  const std::string_view seen = p.last_seen ? event_kind_label(*p.last_seen) : std::string_view();
  nanoseconds elapsed_time = p.run_elapsed;
  std::string run;
  if (p.soak) {
    const SoakProgress& s = *p.soak;
    run = "Run " + std::to_string(s.run);
    if (s.runs) {
      run += "/" + std::to_string(*s.runs);
    }
    tally = std::to_string(s.trials) + (s.trials == 1 ? " trial" : " trials");
    if (s.passed + s.failed > 0) {
      // Hundredths of a percent, rounded down, so 99.99 % is never shown as 100 %.
      const std::uint64_t hundredths = s.passed * 10000 / (s.passed + s.failed);
      tally += " " + std::string(MIDDLE_DOT) + " pass rate " + std::to_string(hundredths / 100) +
               "." + zero_padded(hundredths % 100, 2) + " %";
    }
    elapsed_time += s.elapsed_before;
  }
  const std::string elapsed = clock_text(elapsed_time) + " elapsed";
  const std::string left =
      std::string("~").append(clock_text(estimated_remaining(p))).append(" left");
  // In the order shown; dropped from the least needed first, the count and the phase never.
  constexpr int ALWAYS = 9;
  struct Part {
    std::string_view text;
    int keep;  // higher is kept longer
  };
  const std::string_view hint = p.saving ? HINT_SAVING : HINT;
  // A soak's tally and what is left of it are what its watcher came for.
  std::vector<Part> parts =
      p.soak ? std::vector<Part>{{run, ALWAYS}, {count, ALWAYS}, {phase, ALWAYS}, {tally, 6},
                                 {seen, 2},     {elapsed, 3},    {left, 5},       {hint, 4}}
             : std::vector<Part>{{count, ALWAYS}, {tally, 5}, {phase, ALWAYS}, {seen, 2},
                                 {elapsed, 3},    {left, 1},  {hint, 4}};
  std::erase_if(parts, [](const Part& part) { return part.text.empty(); });
  const std::size_t width = columns > 0 ? columns - 1u : 0u;
  for (;;) {
    std::string line;
    for (const Part& part : parts) {
      if (!line.empty()) {
        line += " ";
        line += MIDDLE_DOT;
        line += " ";
      }
      line += part.text;
    }
    const auto least = std::min_element(
        parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.keep < b.keep; });
    if (columns_of(line) <= width || least == parts.end() || least->keep == ALWAYS) {
      return columns_of(line) <= width ? line : cut_to(std::move(line), width);
    }
    parts.erase(least);
  }
}

}  // namespace tavrik::model
