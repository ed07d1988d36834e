// tavrik-sim: a bench of two simulated boards running the tester firmware, on pseudo-terminals.
//
// Usage:
//   tavrik-sim [--scenario NAME] [--time-scale X] [--deadline-ms N] [--log FILE]
//              [--tester-link PATH] [--target-link PATH] [--ignore-stdin]
//   tavrik-sim --list        (the scenario catalogue, one "name  summary" a line)
//
// On start it prints exactly two lines on stdout, then flushes:
//   tester /dev/pts/N
//   target /dev/pts/M
// and, with --tester-link / --target-link, also makes symbolic links at those paths (an existing
// symbolic link there is replaced; anything else is an error). Exit: on SIGTERM, SIGINT or
// SIGHUP, and when its standard input reaches end of file (unless --ignore-stdin; run it with
// --ignore-stdin from scripts whose stdin is /dev/null). Exit code 0, or 2 for a usage error.
//
// --log FILE: every line the host sends, as "tester <line>" or "target <line>" (the line without
// its LF and a CR before it), one per line, flushed as it arrives.
//
// The boards: the tester is "TV1 tester 3f9a0c11d2e4b587", the target
// "TV1 target-c3 8899aabbccddeeff" (after a simulated restart 8899aabbccdd0001); each repeats
// its identity line every second while a host has its port open, and sends nothing while no host
// has it open (output meant for a host that went away is discarded). Lines end in CR LF.
//   target: "JOIN <tester boot id>" joins the AP (other ids are ignored); once joined it
//           publishes a reading every 500 ms (tester time, at least 50 ms real), reported by the
//           tester as "RX <at> <boot id> <seq> <marker>" with seq counting up from 42 and the
//           marker of the last "MARK <m>", which the target confirms with "ACK <m>" after 5 ms.
//   tester: "CUT <ms>" -> "DOWN", and after the outage "UP <observed> <marker>", marker
//           2864434397 + the number of earlier cuts. The recovery window opens when the target
//           has received "MARK <marker>" (or 1 s after UP): "AP", a stale re-report of the last
//           reading, fresh readings, and "CLOCK" every tenth of the deadline up to
//           "CLOCK <deadline+1>", which closes the window. "RESTORE" brings the AP back at once,
//           silently. "PROBE <id>" -> "ECHO <id> ESP32C3" after 15 ms.
// --deadline-ms (default 10000) must match the case's deadline_ms.
// --time-scale X (default 1): every tester-time delay lasts X times as long in real time, so
// 0.001 plays a 30 s outage and a 10 s recovery window in 40 ms. The times in UP, AP, RX and
// CLOCK stay tester times: at scale 1 UP reports the outage the simulator measured; at any other
// scale it reports the requested outage plus 4 ms. Identity lines, ACK and ECHO delays are real
// time at every scale, so use scale 1 for `tavrik check` (it compares UP with its own clock).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/protocol.hpp"
#include "scenarios.hpp"

namespace tavrik::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view TESTER_BOOT_ID = "3f9a0c11d2e4b587";
constexpr std::string_view TARGET_BOOT_ID = "8899aabbccddeeff";
constexpr std::string_view REBOOTED_BOOT_ID = "8899aabbccdd0001";
constexpr std::string_view FOREIGN_BOOT_ID = "7766554433221100";
constexpr std::uint32_t FIRST_OUTAGE_MARKER = 2864434397u;
constexpr std::uint32_t FIRST_SEQ = 42;
constexpr std::size_t OUTPUT_LIMIT = 1 << 20;
constexpr std::size_t INPUT_LIMIT = 1 << 16;

struct Options {
  std::string scenario = "healthy";
  double time_scale = 1.0;
  std::uint32_t deadline_ms = 10000;
  std::string log;
  std::string tester_link;
  std::string target_link;
  bool watch_stdin = true;
  bool list = false;
};

int g_signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signal_pipe[1], &byte, 1);
}

struct Board {
  std::string role = {};
  std::string path = {};
  std::string link = {};
  int master = -1;
  bool present = false;  // a host has the port open
  bool gone = false;     // unplugged
  bool held = false;     // locked by the simulator itself: no host can have it
  int hold_fd = -1;
  std::string in = {};
  std::string out = {};
  std::string name = {};
  std::string boot_id = {};
  bool silent = false;
  Clock::time_point next_identity{};
  std::size_t garbage_index = 0;
};

class Simulator {
 public:
  Simulator(Options options, const Scenario& scenario)
      : m_options(std::move(options)), m_scenario(scenario) {}

  int run();

 private:
  bool create(Board& board);
  bool make_link(const Board& board);
  void remove_links();
  void send(Board& board, std::string_view line) {
    send_bytes(board, std::string(line) + "\r\n");
  }
  void send_bytes(Board& board, std::string_view bytes) {
    if (board.present && !board.gone && board.out.size() + bytes.size() <= OUTPUT_LIMIT) {
      board.out.append(bytes);
    }
  }
  void flush(Board& board);
  void read_host(Board& board);
  void host_left(Board& board);
  void unplug(Board& board);
  void check_presence(Board& board, Clock::time_point now);
  void identities(Clock::time_point now);
  void log_line(const Board& board, std::string_view line);
  void on_target_line(std::string_view line);
  void on_tester_line(std::string_view line);
  void start_cut(std::uint32_t requested_ms);
  void take_up(const CutStep& step);
  void open_recovery();
  void on_probe(std::uint32_t id);
  void publish();
  std::string reading(std::uint32_t at, std::string_view boot, std::uint32_t seq,
                      std::uint32_t marker) const {
    return "RX " + std::to_string(at) + " " + std::string(boot) + " " + std::to_string(seq) +
           " " + std::to_string(marker);
  }
  // Real delay of a tester-time duration.
  Clock::duration scaled(std::uint32_t tester_ms) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(tester_ms * m_options.time_scale));
  }
  std::uint32_t tester_clock_ms() const {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_origin).count() /
                      m_options.time_scale;
    return static_cast<std::uint32_t>(std::fmod(ms, 4294967296.0));
  }
  void at(Clock::time_point when, std::function<void()> action) {
    m_events.emplace(when, std::move(action));
  }
  // An action that only runs if no CUT or RESTORE came in between.
  void at_epoch(Clock::time_point when, std::function<void()> action) {
    const std::uint64_t epoch = m_epoch;
    at(when, [this, epoch, action = std::move(action)] {
      if (epoch == m_epoch) {
        action();
      }
    });
  }

  Options m_options;
  const Scenario& m_scenario;
  Board m_tester{.role = "tester"};
  Board m_target{.role = "target"};
  std::FILE* m_log = nullptr;
  std::multimap<Clock::time_point, std::function<void()>> m_events;
  Clock::time_point m_origin = Clock::now();
  bool m_stop = false;

  // Tester state.
  std::uint64_t m_epoch = 0;  // bumped by CUT and RESTORE; cancels what the last one scheduled
  bool m_ap_up = true;
  bool m_recovering = false;       // between UP and the CLOCK that closes the window
  bool m_recovery_open = false;    // the window's timeline is playing
  std::uint32_t m_outage_marker = 0;
  std::uint32_t m_cuts = 0;
  Clock::time_point m_cut_at{};
  std::uint32_t m_probes = 0;

  // Target state.
  bool m_joined = false;
  bool m_publishing = false;
  std::uint32_t m_marker = 0;
  std::uint32_t m_seq = FIRST_SEQ - 1;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> m_last_reading;  // seq, marker
  std::uint32_t m_marks = 0;
};

bool Simulator::create(Board& board) {
  board.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (board.master < 0 || grantpt(board.master) != 0 || unlockpt(board.master) != 0) {
    std::fprintf(stderr, "tavrik-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return false;
  }
  const char* name = ptsname(board.master);
  if (name == nullptr) {
    return false;
  }
  board.path = name;
  termios tio{};
  if (tcgetattr(board.master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(board.master, TCSANOW, &tio);
  }
  fcntl(board.master, F_SETFL, fcntl(board.master, F_GETFL) | O_NONBLOCK);
  // Opening and closing the slave once puts the master into its "no host" (POLLHUP) state; a
  // never-opened slave would look attached.
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    close(slave);
  }
  return true;
}

bool Simulator::make_link(const Board& board) {
  if (board.link.empty()) {
    return true;
  }
  struct stat st {};
  if (lstat(board.link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "tavrik-sim: %s exists and is not a symbolic link\n",
                   board.link.c_str());
      return false;
    }
    unlink(board.link.c_str());
  }
  if (symlink(board.path.c_str(), board.link.c_str()) != 0) {
    std::fprintf(stderr, "tavrik-sim: cannot link %s: %s\n", board.link.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

void Simulator::remove_links() {
  for (const Board* b : {&m_tester, &m_target}) {
    struct stat st {};
    if (!b->link.empty() && lstat(b->link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      unlink(b->link.c_str());
    }
  }
}

void Simulator::log_line(const Board& board, std::string_view line) {
  if (m_log == nullptr) {
    return;
  }
  std::string entry = board.role + " " + std::string(line) + "\n";
  std::fwrite(entry.data(), 1, entry.size(), m_log);
  std::fflush(m_log);
}

void Simulator::flush(Board& board) {
  while (board.present && !board.out.empty()) {
    const ssize_t n = write(board.master, board.out.data(), board.out.size());
    if (n > 0) {
      board.out.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // full (EAGAIN) or the host is leaving: poll tells which
    }
  }
}

void Simulator::host_left(Board& board) {
  board.present = false;
  board.in.clear();
  board.out.clear();
  // Nothing the board said to the previous host may reach the next one: drop what is still
  // queued on the master and what already sits in the port's input buffer.
  tcflush(board.master, TCOFLUSH);
  const int port = open(board.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port >= 0) {
    tcflush(port, TCIFLUSH);
    close(port);
  }
}

void Simulator::unplug(Board& board) {
  if (board.gone) {
    return;
  }
  board.gone = true;
  board.present = false;
  close(board.master);
  board.master = -1;
}

void Simulator::read_host(Board& board) {
  char buf[4096];
  bool gone_host = false;
  for (;;) {
    const ssize_t n = read(board.master, buf, sizeof buf);
    if (n > 0) {
      board.in.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      break;
    }
    gone_host = true;  // EIO: the host closed its side
    break;
  }
  std::size_t lf;
  while (board.present && (lf = board.in.find('\n')) != std::string::npos) {
    std::string line = board.in.substr(0, lf);
    board.in.erase(0, lf + 1);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    log_line(board, line);
    if (&board == &m_tester) {
      on_tester_line(line);
    } else {
      on_target_line(line);
    }
  }
  if (board.in.size() > INPUT_LIMIT) {
    board.in.clear();  // a runaway line without LF: the firmware would drop it too
  }
  if (gone_host && board.present) {
    host_left(board);
  }
}

void Simulator::check_presence(Board& board, Clock::time_point now) {
  if (board.present || board.gone || board.held) {
    return;
  }
  pollfd pfd{board.master, 0, 0};
  if (poll(&pfd, 1, 0) >= 0 && (pfd.revents & POLLHUP) == 0) {
    board.present = true;
    board.in.clear();
    board.next_identity = now;
  }
}

void Simulator::identities(Clock::time_point now) {
  for (Board* b : {&m_tester, &m_target}) {
    if (!b->present || now < b->next_identity) {
      continue;
    }
    b->next_identity = now + 1s;
    if (!b->silent) {
      send(*b, "TV1 " + b->name + " " + b->boot_id);
    }
    if (m_scenario.garbage) {
      const auto& junk = b == &m_tester ? tester_garbage() : target_garbage();
      send(*b, junk[b->garbage_index++ % junk.size()]);
    }
  }
}

void Simulator::on_target_line(std::string_view line) {
  const auto fields = bench::split_fields(line);
  if (fields.size() == 2 && fields[0] == "JOIN") {
    if (fields[1] == TESTER_BOOT_ID && !m_joined) {
      m_joined = true;
      if (!m_publishing) {
        m_publishing = true;
        at(Clock::now() + std::max<Clock::duration>(scaled(500), 50ms), [this] { publish(); });
      }
    }
    return;
  }
  if (fields.size() != 2 || fields[0] != "MARK") {
    return;
  }
  const auto parsed = bench::parse_decimal_field(fields[1]);
  if (!std::holds_alternative<std::uint32_t>(parsed)) {
    return;
  }
  const std::uint32_t marker = std::get<std::uint32_t>(parsed);
  m_marker = marker;
  const bool first = m_marks++ == 0;
  const bool outage = marker >= bench::OUTAGE_MARKER_MIN;
  const auto now = Clock::now();
  if (m_scenario.fault_target && first) {
    at(now + 5ms, [this] { send(m_target, "FAULT"); });
  } else {
    std::optional<std::string> ack = "ACK " + std::to_string(marker);
    Clock::duration delay = 5ms;
    switch (m_scenario.ack) {
      case AckMode::Normal:
        break;
      case AckMode::LateOutage:
        delay = outage ? Clock::duration{600ms} : delay;
        break;
      case AckMode::NeverOutage:
        ack = outage ? std::nullopt : ack;
        break;
      case AckMode::Never:
        ack = std::nullopt;
        break;
      case AckMode::PaddedOutage:
        ack = outage ? "ACK 0" + std::to_string(marker) : *ack;
        break;
    }
    if (ack) {
      at(now + delay, [this, text = *ack] { send(m_target, text); });
    }
  }
  if (m_recovering && !m_recovery_open && marker == m_outage_marker) {
    open_recovery();
  }
}

void Simulator::on_tester_line(std::string_view line) {
  const auto fields = bench::split_fields(line);
  if (fields.size() == 1 && fields[0] == bench::RESTORE_COMMAND) {
    ++m_epoch;
    m_ap_up = true;
    m_recovering = false;
    m_recovery_open = false;
    return;
  }
  if (fields.size() != 2) {
    return;
  }
  const auto parsed = bench::parse_decimal_field(fields[1]);
  if (!std::holds_alternative<std::uint32_t>(parsed)) {
    return;
  }
  const std::uint32_t value = std::get<std::uint32_t>(parsed);
  if (fields[0] == "CUT") {
    start_cut(value);
  } else if (fields[0] == "PROBE") {
    on_probe(value);
  }
}

void Simulator::start_cut(std::uint32_t requested_ms) {
  ++m_epoch;
  m_cut_at = Clock::now();
  m_recovering = false;
  m_recovery_open = false;
  m_outage_marker = m_scenario.up_marker != 0 ? m_scenario.up_marker : FIRST_OUTAGE_MARKER + m_cuts;
  ++m_cuts;
  for (const CutStep& step : cut_steps(m_scenario, requested_ms)) {
    at_epoch(m_cut_at + scaled(step.at), [this, step] {
      switch (step.action) {
        case CutAction::Down:
          m_ap_up = false;
          send(m_tester, "DOWN");
          break;
        case CutAction::Up:
          take_up(step);
          break;
        case CutAction::Line:
          send(m_tester, step.text);
          break;
        case CutAction::Bytes:
          send_bytes(m_tester, step.text);
          break;
        case CutAction::Fault:
          send(m_tester, "FAULT");
          break;
        case CutAction::Unplug:
          unplug(m_tester);
          break;
      }
    });
  }
}

void Simulator::take_up(const CutStep& step) {
  std::uint32_t observed = step.at + 4;
  if (m_options.time_scale == 1.0) {
    observed = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_cut_at).count());
  }
  const std::string marker = std::to_string(m_outage_marker);
  switch (step.style) {
    case UpStyle::Measured:
      send(m_tester, "UP " + std::to_string(observed) + " " + marker);
      break;
    case UpStyle::Overstated:
      send(m_tester, "UP " + std::to_string(observed + 1500) + " " + marker);
      break;
    case UpStyle::ShortFields:
      send(m_tester, "UP " + std::to_string(observed));
      break;
    case UpStyle::BadNumber:
      send(m_tester, "UP 20x0 " + marker);
      break;
  }
  m_ap_up = true;
  m_recovering = true;
  m_recovery_open = false;
  if (!m_joined) {
    open_recovery();
    return;
  }
  // The window opens once the target carries the new marker, so a compressed timeline does not
  // outrun the host's MARK; a host that never marks gets the window after a second anyway.
  at_epoch(Clock::now() + 1s, [this] {
    if (m_recovering && !m_recovery_open) {
      open_recovery();
    }
  });
}

void Simulator::open_recovery() {
  m_recovery_open = true;
  const auto start = Clock::now();
  for (const RecoveryStep& step : recovery_steps(m_scenario, m_options.deadline_ms)) {
    at_epoch(start + scaled(step.at), [this, step] {
      const std::string at_text = std::to_string(step.at);
      const bool target_on = m_joined && !m_target.gone;
      switch (step.action) {
        case RecoveryAction::Ap:
          if (target_on) {
            send(m_tester, "AP " + at_text);
          }
          break;
        case RecoveryAction::Stale:
          if (target_on && m_last_reading) {
            send(m_tester, reading(step.at, m_target.boot_id, m_last_reading->first,
                                   m_last_reading->second));
          }
          break;
        case RecoveryAction::Fresh:
          if (target_on) {
            m_last_reading = {++m_seq, m_marker};
            send(m_tester, reading(step.at, m_target.boot_id, m_seq, m_marker));
          }
          break;
        case RecoveryAction::Foreign:
          if (target_on) {
            send(m_tester, reading(step.at, FOREIGN_BOOT_ID, 1, m_marker));
          }
          break;
        case RecoveryAction::StaleSeq:
          if (target_on && m_last_reading) {
            send(m_tester, reading(step.at, m_target.boot_id, m_last_reading->first, m_marker));
          }
          break;
        case RecoveryAction::RxBadSeq:
          if (target_on) {
            send(m_tester, "RX " + at_text + " " + m_target.boot_id + " 4x2 " +
                               std::to_string(m_marker));
          }
          break;
        case RecoveryAction::Clock:
          send(m_tester, "CLOCK " + at_text);
          if (step.ends) {
            m_recovering = false;
            m_recovery_open = false;
          }
          break;
        case RecoveryAction::Line:
          send(m_tester, step.text);
          break;
        case RecoveryAction::RebootTarget:
          m_target.boot_id = std::string(REBOOTED_BOOT_ID);
          m_target.next_identity = Clock::now();
          m_seq = 0;
          m_marker = 0;
          break;
        case RecoveryAction::UnplugTarget:
          unplug(m_target);
          break;
      }
    });
  }
}

void Simulator::on_probe(std::uint32_t id) {
  const std::uint32_t index = m_probes++;
  const bool failing = index >= m_scenario.probe_fail_from;
  const std::string chip = m_scenario.changed_chip && index >= 1 ? "ESP32S3" : "ESP32C3";
  const std::string echo = "ECHO " + std::to_string(id) + " ";
  std::vector<std::string> reply;
  switch (failing ? m_scenario.probe : ProbeReply::Echo) {
    case ProbeReply::Echo:
      reply = {echo + chip};
      break;
    case ProbeReply::Busy:
      reply = {"BUSY"};
      break;
    case ProbeReply::RxFailed:
      reply = {"PROBE_RX_FAILED"};
      break;
    case ProbeReply::AckFailed:
      reply = {"PROBE_ACK_FAILED"};
      break;
    case ProbeReply::ConnectFailed:
      reply = {"PROBE_CONNECT_FAILED"};
      break;
    case ProbeReply::Never:
      break;
    case ProbeReply::NoChip:
      reply = {echo};
      break;
    case ProbeReply::LongChip:
      reply = {echo + std::string(33, 'C')};
      break;
    case ProbeReply::BadChip:
      reply = {echo + "ESP32-C3"};
      break;
    case ProbeReply::OtherIdFirst:
      reply = {"ECHO " + std::to_string(id + 1000) + " " + chip, echo + chip};
      break;
  }
  at(Clock::now() + 15ms, [this, reply] {
    for (const std::string& line : reply) {
      send(m_tester, line);
    }
  });
}

void Simulator::publish() {
  if (m_joined && m_ap_up && !m_recovering && !m_target.gone) {
    m_last_reading = {++m_seq, m_marker};
    send(m_tester, reading(tester_clock_ms(), m_target.boot_id, m_seq, m_marker));
  }
  at(Clock::now() + std::max<Clock::duration>(scaled(500), 50ms), [this] { publish(); });
}

int Simulator::run() {
  if (!m_options.log.empty()) {
    m_log = std::fopen(m_options.log.c_str(), "w");
    if (m_log == nullptr) {
      std::fprintf(stderr, "tavrik-sim: cannot write %s: %s\n", m_options.log.c_str(),
                   std::strerror(errno));
      return 2;
    }
  }
  m_tester.link = m_options.tester_link;
  m_target.link = m_options.target_link;
  const bool swapped = m_scenario.swapped;
  m_tester.name = std::string(swapped ? m_scenario.target_name : m_scenario.tester_name);
  m_tester.boot_id = std::string(swapped ? TARGET_BOOT_ID : TESTER_BOOT_ID);
  m_target.name = std::string(swapped ? m_scenario.tester_name : m_scenario.target_name);
  m_target.boot_id = std::string(swapped ? TESTER_BOOT_ID : TARGET_BOOT_ID);
  m_tester.silent = m_scenario.silent_tester;
  m_target.silent = m_scenario.silent_target;
  if (!create(m_tester) || !create(m_target)) {
    return 2;
  }
  if (m_scenario.tester_in_use) {
    m_tester.held = true;
    m_tester.hold_fd = open(m_tester.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_tester.hold_fd < 0 || flock(m_tester.hold_fd, LOCK_EX | LOCK_NB) != 0) {
      std::fprintf(stderr, "tavrik-sim: cannot lock %s\n", m_tester.path.c_str());
      return 2;
    }
  }
  if (!make_link(m_tester) || !make_link(m_target)) {
    remove_links();
    return 2;
  }
  std::printf("tester %s\ntarget %s\n", m_tester.path.c_str(), m_target.path.c_str());
  std::fflush(stdout);

  bool stdin_open = m_options.watch_stdin;
  while (!m_stop) {
    auto now = Clock::now();
    while (!m_events.empty() && m_events.begin()->first <= now) {
      auto action = std::move(m_events.begin()->second);
      m_events.erase(m_events.begin());
      action();
    }
    for (Board* b : {&m_tester, &m_target}) {
      check_presence(*b, now);
    }
    identities(now);
    for (Board* b : {&m_tester, &m_target}) {
      flush(*b);
    }

    Clock::time_point wake = now + 1s;
    for (Board* b : {&m_tester, &m_target}) {
      if (!b->present && !b->gone && !b->held) {
        wake = std::min(wake, now + 20ms);  // watch for a host opening the port
      } else if (b->present) {
        wake = std::min(wake, b->next_identity);
      }
    }
    if (!m_events.empty()) {
      wake = std::min(wake, m_events.begin()->first);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());

    std::vector<pollfd> fds;
    fds.push_back({g_signal_pipe[0], POLLIN, 0});
    if (stdin_open) {
      fds.push_back({STDIN_FILENO, POLLIN, 0});
    }
    std::vector<Board*> polled;
    for (Board* b : {&m_tester, &m_target}) {
      if (b->present) {
        const short events = static_cast<short>(POLLIN | (b->out.empty() ? 0 : POLLOUT));
        fds.push_back({b->master, events, 0});
        polled.push_back(b);
      }
    }
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, wait.count())));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    std::size_t i = 0;
    if (fds[i++].revents != 0) {
      m_stop = true;
    }
    if (stdin_open) {
      if (fds[i++].revents != 0) {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
          m_stop = true;
        }
      }
    }
    for (Board* b : polled) {
      const short revents = fds[i++].revents;
      if ((revents & POLLIN) != 0) {
        read_host(*b);
      }
      if (b->present && (revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLIN) == 0) {
        host_left(*b);
      }
    }
  }

  remove_links();
  for (Board* b : {&m_tester, &m_target}) {
    if (b->master >= 0) {
      close(b->master);
    }
    if (b->hold_fd >= 0) {
      close(b->hold_fd);
    }
  }
  if (m_log != nullptr) {
    std::fclose(m_log);
  }
  return 0;
}

int usage(const char* message) {
  std::fprintf(stderr,
               "tavrik-sim: %s\n"
               "usage: tavrik-sim [--scenario NAME] [--time-scale X] [--deadline-ms N] "
               "[--log FILE]\n"
               "                  [--tester-link PATH] [--target-link PATH] [--ignore-stdin]\n"
               "       tavrik-sim --list\n",
               message);
  return 2;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) {
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    if (arg == "--list") {
      o.list = true;
    } else if (arg == "--ignore-stdin") {
      o.watch_stdin = false;
    } else if (arg == "--scenario" || arg == "--log" || arg == "--tester-link" ||
               arg == "--target-link" || arg == "--time-scale" || arg == "--deadline-ms") {
      const auto v = value();
      if (!v) {
        return std::nullopt;
      }
      if (arg == "--scenario") {
        o.scenario = *v;
      } else if (arg == "--log") {
        o.log = *v;
      } else if (arg == "--tester-link") {
        o.tester_link = *v;
      } else if (arg == "--target-link") {
        o.target_link = *v;
      } else if (arg == "--time-scale") {
        char* end = nullptr;
        o.time_scale = std::strtod(v->c_str(), &end);
        if (end == v->c_str() || *end != '\0' || !(o.time_scale > 0.0) || o.time_scale > 1000.0) {
          return std::nullopt;
        }
      } else {
        const auto parsed = bench::parse_decimal_field(*v);
        if (!std::holds_alternative<std::uint32_t>(parsed)) {
          return std::nullopt;
        }
        o.deadline_ms = std::get<std::uint32_t>(parsed);
      }
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace
}  // namespace tavrik::sim

int main(int argc, char** argv) {
  using namespace tavrik::sim;
  const auto options = parse(argc, argv);
  if (!options) {
    return usage("invalid arguments");
  }
  if (options->list) {
    for (const Scenario& s : scenarios()) {
      std::printf("%-22s %.*s\n", std::string(s.name).c_str(), static_cast<int>(s.summary.size()),
                  s.summary.data());
    }
    return 0;
  }
  const Scenario* scenario = find_scenario(options->scenario);
  if (scenario == nullptr) {
    return usage(("unknown scenario " + options->scenario + " (see --list)").c_str());
  }
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return 2;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  Simulator sim(*options, *scenario);
  return sim.run();
}
