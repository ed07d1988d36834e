#pragma once
// The simulator's event loop: two pseudo-terminals that a host opens as serial ports, a queue
// of timed actions, and the host's lines handed to the boards' firmware one at a time.
//
// The loop knows nothing of the protocol. It notices a host opening or closing a port, reads and
// logs what the host sends, writes what the firmware queued, runs timed actions when they are
// due, and stops on SIGTERM, SIGINT or SIGHUP or at end of file on its standard input.

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tavrik::sim {

// Real (host) time; tester time is derived from it with the time scale.
using RealClock = std::chrono::steady_clock;

// One board's port as the simulator holds it.
struct Port {
  std::string role = {};  // "tester" or "target": the prefix of its lines in the log
  std::string path = {};  // the slave side a host opens
  std::string link = {};  // a symbolic link to `path` made on start, or empty
  int master = -1;
  bool present = false;  // a host has the port open
  bool gone = false;     // unplugged
  bool held = false;     // locked by the simulator itself: no host can have it
  int hold_fd = -1;
  std::string in = {};   // what the host sent, up to its next line feed
  std::string out = {};  // what the board said and the host has not taken yet
};

// What the boards' firmware does with the loop's events.
class Firmware {
 public:
  virtual ~Firmware() = default;
  // A host opened `port` at `now`.
  virtual void host_arrived(Port& port, RealClock::time_point now) = 0;
  // One line the host sent (without its LF, and without a CR before it).
  virtual void line_from_host(Port& port, std::string_view line) = 0;
  // Once every turn of the loop, before output is written; returns when it next wants a turn.
  virtual RealClock::time_point turn(RealClock::time_point now) = 0;
};

struct LoopSetup {
  std::string log = {};          // every host line, "tester <line>" / "target <line>"; or empty
  std::string board_log = {};    // every line the boards send, in the same form; or empty
  std::string tester_link = {};  // symbolic links made to the ports, or empty
  std::string target_link = {};
  bool watch_stdin = true;  // end of file on standard input stops the loop
  // The tester's port is locked by the simulator itself, as by another program.
  bool hold_tester = false;
};

class EventLoop {
 public:
  explicit EventLoop(LoopSetup setup) : m_setup(std::move(setup)) {}
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  // Opens the log, makes both ports (and their links), then prints "tester {path}" and
  // "target {path}" on standard output, in this order, so that a caller that has read the first
  // line can open either link. False after a message on standard error.
  bool open();
  // Runs until a signal or end of input, then removes the links.
  void run(Firmware& firmware);

  Port& tester() { return m_tester; }
  Port& target() { return m_target; }

  // Queues bytes for the host of `port`; dropped while no host has it, and past 1 MiB.
  void send_bytes(Port& port, std::string_view bytes);
  // Queues one line (CR LF added), and logs it when it was queued.
  void send(Port& port, std::string_view line);
  // The board goes away: its link is removed, then its port closes and the host sees a hang-up.
  void unplug(Port& port);
  // A native-USB board restarting: it goes away as unplugged, and after `away` a new
  // pseudo-terminal takes its place under the same link (a new path, as a re-enumerated USB
  // device often gets another ttyACM number).
  void reenumerate(Port& port, RealClock::duration away);
  // Runs `action` at `when` (actions due at the same time run in the order they were queued).
  void at(RealClock::time_point when, std::function<void()> action) {
    m_events.emplace(when, std::move(action));
  }

 private:
  bool create(Port& port);
  bool make_link(const Port& port);
  static void remove_link(const Port& port);
  void remove_links();
  void flush(Port& port);
  void read_host(Port& port, Firmware& firmware);
  void host_left(Port& port);
  void check_presence(Port& port, RealClock::time_point now, Firmware& firmware);
  static void log_line(std::FILE* log, const Port& port, std::string_view line);

  LoopSetup m_setup;
  Port m_tester{.role = "tester"};
  Port m_target{.role = "target"};
  std::FILE* m_log = nullptr;
  std::FILE* m_board_log = nullptr;
  std::multimap<RealClock::time_point, std::function<void()>> m_events;
};

}  // namespace tavrik::sim
