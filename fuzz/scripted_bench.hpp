#pragma once
// Fuzzed firmware for the engine harnesses: the input is a small script of lines that the fake
// boards send, at fixed times or in answer to the host's commands, on the fake bench (manual
// clock, scripted ports).
//
//   #<a> <b> <c> <flags>     optional first line: the engine's parameters (each harness maps
//                            them into its valid ranges) and flag bits
//   <port><when><ms> <text>  one line the board sends, LF appended
//
// port: T tester, G target. when: @ at start + ms; or ms after every host command of a kind:
// J JOIN, M any MARK, m MARK of a trial marker, o MARK of an outage marker, C CUT, R RESTORE,
// P PROBE. In the text, $A is the command's argument, $S a fresh sequence number, $B / $T the
// target's / tester's boot id, $n a LF; a text ending in $- gets no LF. A text !hangup,
// !readerror, !writeerror or !cancel does that to the board (or the whole run) at that moment.
// Flags bit 0 / 1 turn off the tester's / target's identity heartbeat (every second).

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "support/fake_bench.hpp"

namespace tavrik::fuzz {

inline constexpr std::string_view TESTER_BOOT = "00112233aabbccdd";
inline constexpr std::string_view TARGET_BOOT = "8899aabbccddeeff";

struct ScriptLine {
  char port = 'T';
  char when = '@';
  std::chrono::milliseconds delay{};
  std::string text;
};

struct Script {
  std::vector<std::uint32_t> params;  // from the optional header line
  std::uint32_t flags = 0;
  std::vector<ScriptLine> lines;

  // Header number i taken as it is within [lo, hi], otherwise folded into that range.
  std::uint32_t param(std::size_t i, std::uint32_t fallback, std::uint32_t lo,
                      std::uint32_t hi) const {
    const std::uint32_t v = i < params.size() ? params[i] : fallback;
    return v >= lo && v <= hi ? v : lo + v % (hi - lo + 1);
  }
};

inline std::uint32_t lenient_number(std::string_view& s) {
  std::uint64_t v = 0;
  while (!s.empty() && (s.front() < '0' || s.front() > '9')) {
    s.remove_prefix(1);
  }
  bool any = false;
  while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
    v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(s.front() - '0'), 0xFFFFFFFFu);
    s.remove_prefix(1);
    any = true;
  }
  return any ? static_cast<std::uint32_t>(v) : 0;
}

inline Script parse_script(std::string_view input) {
  Script script;
  bool first = true;
  while (!input.empty()) {
    const std::size_t lf = input.find('\n');
    std::string_view line = input.substr(0, lf);
    input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);
    if (first && line.starts_with('#')) {
      first = false;
      line.remove_prefix(1);
      std::vector<std::uint32_t> numbers;
      while (!line.empty() && numbers.size() < 8) {
        const bool has_digit = line.find_first_of("0123456789") != std::string_view::npos;
        if (!has_digit) {
          break;
        }
        numbers.push_back(lenient_number(line));
      }
      if (numbers.size() >= 4) {
        script.flags = numbers[3];
      }
      script.params = std::move(numbers);
      continue;
    }
    first = false;
    if (line.size() < 2 || (line[0] != 'T' && line[0] != 'G')) {
      continue;
    }
    ScriptLine s;
    s.port = line[0];
    s.when = line[1];
    line.remove_prefix(2);
    std::uint64_t ms = 0;
    while (!line.empty() && line.front() >= '0' && line.front() <= '9') {
      ms =
          std::min<std::uint64_t>(ms * 10 + static_cast<std::uint64_t>(line.front() - '0'), 200000);
      line.remove_prefix(1);
    }
    s.delay = std::chrono::milliseconds{ms};
    if (!line.empty() && line.front() == ' ') {
      line.remove_prefix(1);
    }
    s.text = std::string(line);
    script.lines.push_back(std::move(s));
    if (script.lines.size() > 512) {
      break;
    }
  }
  return script;
}

// Plays a script on two fake ports of a FakeHost (the target port may be unused).
class ScriptedBench {
 public:
  ScriptedBench(testing::FakeHost& host, testing::FakePort& tester, testing::FakePort& target,
                Script script)
      : m_host(host), m_tester(tester), m_target(target), m_script(std::move(script)) {
    if ((m_script.flags & 1u) == 0) {
      m_tester.repeat("TV1 tester " + std::string(TESTER_BOOT), std::chrono::seconds{1});
    }
    if ((m_script.flags & 2u) == 0) {
      m_target.repeat("TV1 target-c3 " + std::string(TARGET_BOOT), std::chrono::seconds{1});
    }
    m_tester.on_line = [this](const std::string& l) { heard(l); };
    m_target.on_line = [this](const std::string& l) { heard(l); };
    m_tester.on_read = [this] { due_actions(); };
    m_target.on_read = [this] { due_actions(); };
    m_start = m_host.now();
    for (const ScriptLine& s : m_script.lines) {
      if (s.when == '@') {
        play(s, "");
      }
    }
  }

  bench::Instant start() const { return m_start; }
  std::size_t reads() const { return m_reads; }

 private:
  void heard(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    char kind = 0;
    if (word == "JOIN") {
      kind = 'J';
    } else if (word == "MARK") {
      kind = 'M';
    } else if (word == "CUT") {
      kind = 'C';
    } else if (word == "RESTORE") {
      kind = 'R';
    } else if (word == "PROBE") {
      kind = 'P';
    }
    for (const ScriptLine& s : m_script.lines) {
      bool match = s.when == kind;
      if (kind == 'M' && (s.when == 'm' || s.when == 'o')) {
        const bool outage = argument.size() >= 10 && argument >= "2147483648";
        match = (s.when == 'o') == outage;
      }
      if (match) {
        play(s, argument);
      }
    }
  }

  void play(const ScriptLine& s, const std::string& argument) {
    testing::FakePort& port = s.port == 'T' ? m_tester : m_target;
    const bench::Instant at = m_host.now() + s.delay;
    if (s.text.starts_with('!')) {
      m_actions.emplace(at, Action{&port, s.text});
      return;
    }
    std::string text;
    bool lf = true;
    for (std::size_t i = 0; i < s.text.size(); ++i) {
      if (s.text[i] != '$' || i + 1 == s.text.size()) {
        text.push_back(s.text[i]);
        continue;
      }
      const char c = s.text[++i];
      if (c == 'A') {
        text += argument;
      } else if (c == 'S') {
        text += std::to_string(++m_seq);
      } else if (c == 'B') {
        text += TARGET_BOOT;
      } else if (c == 'T') {
        text += TESTER_BOOT;
      } else if (c == 'n') {
        text.push_back('\n');
      } else if (c == '-' && i + 1 == s.text.size()) {
        lf = false;
      } else {
        text.push_back('$');
        text.push_back(c);
      }
    }
    if (lf) {
      text.push_back('\n');
    }
    port.feed_at(at, std::move(text));
  }

  void due_actions() {
    ++m_reads;
    require(m_reads < 4'000'000, "an engine run stays bounded");
    while (!m_actions.empty() && m_actions.begin()->first <= m_host.now()) {
      const Action a = m_actions.begin()->second;
      m_actions.erase(m_actions.begin());
      if (a.what == "!hangup") {
        a.port->hang_up = true;
      } else if (a.what == "!readerror") {
        a.port->read_error = true;
      } else if (a.what == "!writeerror") {
        a.port->write_error = true;
      } else if (a.what == "!cancel") {
        bench::cancel_requested = true;
      }
    }
  }

  struct Action {
    testing::FakePort* port;
    std::string what;
  };

  testing::FakeHost& m_host;
  testing::FakePort& m_tester;
  testing::FakePort& m_target;
  Script m_script;
  std::multimap<bench::Instant, Action> m_actions;
  bench::Instant m_start{};
  std::uint32_t m_seq = 40;
  std::size_t m_reads = 0;
};

}  // namespace tavrik::fuzz
