/*
 * Stands in for two serial ports with pseudo-terminals, driven by one poll loop. open() has to
 * succeed before run(), because it makes both the ports and the signal pipe that run() polls. A
 * turn runs due actions, looks for arriving hosts, gives the firmware its turn, flushes output and
 * sleeps in poll. Output waits in Port::out between send_bytes() and flush(); input gathers in
 * Port::in until read_host() can cut whole lines from it. The flags present, gone and held decide
 * which steps touch a port.
 */
#include "event_loop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tavrik::sim {
namespace {

using namespace std::chrono_literals;

// Applies per port, to bytes still waiting in Port::out. A chunk that would pass the limit is
// refused whole, so a line is never queued in part.
constexpr std::size_t OUTPUT_LIMIT = 1 << 20;
constexpr std::size_t INPUT_LIMIT = 1 << 16;

// The write end is what the signal handler may touch; the loop polls the read end.
int g_signal_pipe[2] = {-1, -1};

// Restricted to write(), which is async-signal-safe. The pipe is non-blocking, so a full one
// cannot stall the handler, and the bytes already in it still wake the loop.
extern "C" void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signal_pipe[1], &byte, 1);
}

bool install_signal_handlers() {
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "tavrik-sim: cannot make a pipe: %s\n", std::strerror(errno));
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

// Closing hold_fd also gives up the lock taken in open(). Links are not touched here; run()
// removes them when it returns.
EventLoop::~EventLoop() {
  for (Port* p : {&m_tester, &m_target}) {
    if (p->master >= 0) {
      close(p->master);
    }
    if (p->hold_fd >= 0) {
      close(p->hold_fd);
    }
  }
  for (std::FILE* log : {m_log, m_board_log}) {
    if (log != nullptr) {
      std::fclose(log);
    }
  }
}

bool EventLoop::open() {
  if (!install_signal_handlers()) {
    return false;
  }
  for (auto [path, log] : {std::pair{&m_setup.log, &m_log}, {&m_setup.board_log, &m_board_log}}) {
    if (path->empty()) {
      continue;
    }
    *log = std::fopen(path->c_str(), "w");
    if (*log == nullptr) {
      std::fprintf(stderr, "tavrik-sim: cannot write %s: %s\n", path->c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  m_tester.link = m_setup.tester_link;
  m_target.link = m_setup.target_link;
  if (!create(m_tester) || !create(m_target)) {
    return false;
  }
  if (m_setup.hold_tester) {
    // check_presence() skips a held port, so the simulator's own open slave is not mistaken for a
    // host. The lock is taken before the link exists and the path is printed, so no caller can get
    // in first.
    m_tester.held = true;
    m_tester.hold_fd = ::open(m_tester.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_tester.hold_fd < 0 || flock(m_tester.hold_fd, LOCK_EX | LOCK_NB) != 0) {
      std::fprintf(stderr, "tavrik-sim: cannot lock %s\n", m_tester.path.c_str());
      return false;
    }
  }
  if (!make_link(m_tester) || !make_link(m_target)) {
    remove_links();
    return false;
  }
  // Only now: whoever waits for the first line may open the links at once.
  std::printf("tester %s\ntarget %s\n", m_tester.path.c_str(), m_target.path.c_str());
  // Standard output is block-buffered when it is a pipe; without the flush a caller waiting for
  // the first line could wait forever.
  std::fflush(stdout);
  return true;
}

// Overwrites port.master without closing it, so the old descriptor must already be closed, as
// unplug() does before a re-enumeration. The caller sets the port's flags.
bool EventLoop::create(Port& port) {
  port.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port.master < 0 || grantpt(port.master) != 0 || unlockpt(port.master) != 0) {
    std::fprintf(stderr, "tavrik-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return false;
  }
  const char* name = ptsname(port.master);
  if (name == nullptr) {
    return false;
  }
  port.path = name;
  termios tio{};
  // Without raw mode the terminal would echo what the board writes, and the loop would read it
  // back as lines from the host.
  if (tcgetattr(port.master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(port.master, TCSANOW, &tio);
  }
  fcntl(port.master, F_SETFL, fcntl(port.master, F_GETFL) | O_NONBLOCK);
  // Opening and closing the slave once puts the master into its "no host" (POLLHUP) state; a
  // never-opened slave would look attached.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    close(slave);
  }
  return true;
}

bool EventLoop::make_link(const Port& port) {
  if (port.link.empty()) {
    return true;
  }
  // lstat() looks at the link itself, so a dangling link left by an earlier run is found and
  // replaced, while a real file at that path is kept and reported.
  struct stat st {};
  if (lstat(port.link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "tavrik-sim: %s exists and is not a symbolic link\n", port.link.c_str());
      return false;
    }
    unlink(port.link.c_str());
  }
  if (symlink(port.path.c_str(), port.link.c_str()) != 0) {
    std::fprintf(stderr, "tavrik-sim: cannot link %s: %s\n", port.link.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

void EventLoop::remove_link(const Port& port) {
  struct stat st {};
  if (!port.link.empty() && lstat(port.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    unlink(port.link.c_str());
  }
}

void EventLoop::remove_links() {
  for (const Port* p : {&m_tester, &m_target}) {
    remove_link(*p);
  }
}

void EventLoop::send_bytes(Port& port, std::string_view bytes) {
  if (port.present && !port.gone && port.out.size() + bytes.size() <= OUTPUT_LIMIT) {
    port.out.append(bytes);
  }
}

void EventLoop::log_line(std::FILE* log, const Port& port, std::string_view line) {
  if (log == nullptr) {
    return;
  }
  std::string entry = port.role + " " + std::string(line) + "\n";
  std::fwrite(entry.data(), 1, entry.size(), log);
  std::fflush(log);
}

void EventLoop::send(Port& port, std::string_view line) {
  // send_bytes() does not report a drop, so growth of the queue is the test. CR LF makes even an
  // empty line two bytes long, so an accepted line always shows.
  const std::size_t before = port.out.size();
  send_bytes(port, std::string(line) + "\r\n");
  if (port.out.size() != before) {
    log_line(m_board_log, port, line);
  }
}

void EventLoop::flush(Port& port) {
  while (port.present && !port.out.empty()) {
    const ssize_t n = write(port.master, port.out.data(), port.out.size());
    if (n > 0) {
      port.out.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // full (EAGAIN) or the host is leaving: poll tells which
    }
  }
}

// Clearing `in` keeps an unfinished line of this host from being joined to the first bytes of the
// next one.
void EventLoop::host_left(Port& port) {
  port.present = false;
  port.in.clear();
  port.out.clear();
  // Nothing the board said to the previous host may reach the next one: drop what is still
  // queued on the master and what already sits in the port's input buffer.
  tcflush(port.master, TCOFLUSH);
  const int slave = ::open(port.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave >= 0) {
    tcflush(slave, TCIFLUSH);
    close(slave);
  }
}

void EventLoop::unplug(Port& port) {
  if (port.gone) {
    return;
  }
  // udev removes a departed board's links with its node; removing it before the hang-up means
  // that a host that sees the hang-up never finds the link leading to the old node.
  remove_link(port);
  port.gone = true;
  port.present = false;
  port.in.clear();
  port.out.clear();
  close(port.master);
  // With -1 here the destructor does not close the descriptor again, when its number may already
  // belong to another file.
  port.master = -1;
}

void EventLoop::reenumerate(Port& port, RealClock::duration away) {
  if (port.gone) {
    return;
  }
  unplug(port);
  // `gone` stays true until both the new terminal and its link exist, so the loop leaves the port
  // alone meanwhile; if either fails, the port stays unplugged. Capturing the port by reference
  // works because it and the queue are members of the same loop.
  at(RealClock::now() + away, [this, &port] {
    if (create(port) && make_link(port)) {
      port.gone = false;
    }
  });
}

// Drains the master first, then hands over complete lines: from "MARK 7\r\nCU" the firmware gets
// "MARK 7", and "CU" waits for the next read.
void EventLoop::read_host(Port& port, Firmware& firmware) {
  char buf[4096];
  bool gone_host = false;
  for (;;) {
    const ssize_t n = read(port.master, buf, sizeof buf);
    if (n > 0) {
      port.in.append(buf, static_cast<std::size_t>(n));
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
  // `present` is tested again for each line because the firmware may unplug the port while
  // handling one. The line is a copy for the same reason: unplug() clears port.in.
  while (port.present && (lf = port.in.find('\n')) != std::string::npos) {
    std::string line = port.in.substr(0, lf);
    port.in.erase(0, lf + 1);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    log_line(m_log, port, line);
    firmware.line_from_host(port, line);
  }
  if (port.in.size() > INPUT_LIMIT) {
    port.in.clear();  // a runaway line without LF: the firmware would drop it too
  }
  // Comes after the line loop, so commands a host wrote just before closing still reach the
  // firmware.
  if (gone_host && port.present) {
    host_left(port);
  }
}

void EventLoop::check_presence(Port& port, RealClock::time_point now, Firmware& firmware) {
  if (port.present || port.gone || port.held) {
    return;
  }
  // POLLHUP is reported even with no events requested, so this asks only whether the slave side is
  // open, and the zero timeout keeps it from waiting.
  pollfd pfd{port.master, 0, 0};
  if (poll(&pfd, 1, 0) >= 0 && (pfd.revents & POLLHUP) == 0) {
    port.present = true;
    port.in.clear();
    firmware.host_arrived(port, now);
  }
}

void EventLoop::run(Firmware& firmware) {
  bool stdin_open = m_setup.watch_stdin;
  bool stop = false;
  while (!stop) {
    const auto now = RealClock::now();
    // Each action is taken off the queue before it runs, since it may queue others through at().
    // `now` stays fixed during the pass, so an action that requeues itself for later cannot hold
    // the loop here.
    while (!m_events.empty() && m_events.begin()->first <= now) {
      auto action = std::move(m_events.begin()->second);
      m_events.erase(m_events.begin());
      action();
    }
    for (Port* p : {&m_tester, &m_target}) {
      check_presence(*p, now, firmware);
    }
    // The one-second cap also covers a firmware that returns time_point::max() because no port is
    // open.
    RealClock::time_point wake = std::min(now + 1s, firmware.turn(now));
    for (Port* p : {&m_tester, &m_target}) {
      flush(*p);
    }
    for (const Port* p : {&m_tester, &m_target}) {
      if (!p->present && !p->gone && !p->held) {
        wake = std::min(wake, now + 20ms);  // watch for a host opening the port
      }
    }
    if (!m_events.empty()) {
      wake = std::min(wake, m_events.begin()->first);
    }
    // Rounded up, because a remaining 0.4 ms cut to 0 would make the loop spin until the deadline.
    // An overdue deadline gives a negative count, which is clamped to 0 below, as poll takes a
    // negative timeout as endless.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - RealClock::now());

    std::vector<pollfd> fds;
    fds.push_back({g_signal_pipe[0], POLLIN, 0});
    if (stdin_open) {
      fds.push_back({STDIN_FILENO, POLLIN, 0});
    }
    std::vector<Port*> polled;
    for (Port* p : {&m_tester, &m_target}) {
      // A port without a host would report POLLHUP at once and keep poll from sleeping, so it is
      // left to check_presence(). POLLOUT is asked for only with output left over, for the same
      // reason.
      if (p->present) {
        const short events = static_cast<short>(POLLIN | (p->out.empty() ? 0 : POLLOUT));
        fds.push_back({p->master, events, 0});
        polled.push_back(p);
      }
    }
    const int ready =
        poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, wait.count())));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    std::size_t i = 0;
    if (fds[i++].revents != 0) {
      stop = true;
    }
    if (stdin_open) {
      if (fds[i++].revents != 0) {
        // The input is read only to notice its end; its content is discarded.
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
          stop = true;
        }
      }
    }
    for (Port* p : polled) {
      const short revents = fds[i++].revents;
      if ((revents & POLLIN) != 0) {
        read_host(*p, firmware);
      }
      // When POLLIN is set too, read_host() has already drained the data and dealt with the
      // hang-up itself.
      if (p->present && (revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLIN) == 0) {
        host_left(*p);
      }
    }
  }
  remove_links();
}

}  // namespace tavrik::sim
