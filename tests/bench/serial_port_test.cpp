// The POSIX serial port against real pseudo-terminals: the test holds the master side, the port
// under test opens the slave path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/link.hpp"
#include "bench/serial_port_posix.hpp"

namespace tavrik::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// CPU time this process has used so far, user and system.
std::chrono::microseconds cpu_used() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return std::chrono::seconds{r.ru_utime.tv_sec + r.ru_stime.tv_sec} +
         std::chrono::microseconds{r.ru_utime.tv_usec + r.ru_stime.tv_usec};
}

class Pty {
 public:
  Pty() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    m_path = ptsname(m_master);
    termios tio{};
    tcgetattr(m_master, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_master, TCSANOW, &tio);
  }
  ~Pty() { unplug(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& path() const { return m_path; }
  int master() const { return m_master; }
  void send(std::string_view bytes) const {
    ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the slave side wrote within `wait`.
  std::string receive(std::chrono::milliseconds wait = 200ms) const {
    std::string got;
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
      pollfd pfd{m_master, POLLIN, 0};
      if (poll(&pfd, 1, 10) > 0) {
        char buf[4096];
        const ssize_t n = read(m_master, buf, sizeof buf);
        if (n <= 0) {
          break;
        }
        got.append(buf, static_cast<std::size_t>(n));
      }
    }
    return got;
  }
  void unplug() {
    if (m_master >= 0) {
      close(m_master);
      m_master = -1;
    }
  }

 private:
  int m_master = -1;
  std::string m_path;
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { cancel_requested = false; }

  BoardLink open(const std::string& path) {
    auto opened = open_board(system_host(), path);
    EXPECT_TRUE(opened.has_value());
    return std::move(opened).value();
  }

  // Polls until something other than NoLine comes, for at most a second.
  static PollResult next(BoardLink& link) {
    const auto end = Clock::now() + 1s;
    PollResult r = NoLine{};
    while (r.ok() && std::holds_alternative<NoLine>(*r) && Clock::now() < end) {
      r = poll_line(link);
    }
    return r;
  }

  Pty pty;
};

PollResult line(std::string text) { return Line{std::move(text)}; }

TEST_F(SerialPortTest, LinesArriveDecodedAndTrimmed) {
  BoardLink link = open(pty.path());
  pty.send(
      "TV1 tester 00112233aabbccdd\r\nDOWN\r\n  ACK 7 \r\nA\xFF"
      "B\n\r\n");
  EXPECT_EQ(next(link), line("DOWN"));
  EXPECT_EQ(link.name, "tester");
  EXPECT_EQ(link.boot_id, "00112233aabbccdd");
  EXPECT_EQ(next(link), line("ACK 7"));
  EXPECT_EQ(next(link), line("A\xEF\xBF\xBD"
                             "B"));
  EXPECT_EQ(next(link), line(""));
}

TEST_F(SerialPortTest, InputThatArrivedBeforeOpeningIsKept) {
  pty.send("EARLY\n");
  BoardLink link = open(pty.path());
  EXPECT_EQ(next(link), line("EARLY"));
}

TEST_F(SerialPortTest, LinesAreWrittenWithOneLineFeed) {
  BoardLink link = open(pty.path());
  EXPECT_TRUE(send_line(link, "JOIN 00112233aabbccdd").ok());
  EXPECT_TRUE(send_line(link, "MARK 1").ok());
  EXPECT_EQ(pty.receive(), "JOIN 00112233aabbccdd\nMARK 1\n");
}

TEST_F(SerialPortTest, PortIsRawEightBitsWithoutHangUpOnClose) {
  BoardLink link = open(pty.path());
  termios tio{};
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);  // a pty master reports its slave's settings
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_cc[VMIN], 1);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST_F(SerialPortTest, SecondOpenerIsRefusedWhileThePortIsHeld) {
  {
    BoardLink first = open(pty.path());
    auto second = system_host().open_port(pty.path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "port is in use by another program");

    ::testing::internal::CaptureStderr();
    auto refused = open_board(system_host(), pty.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Cannot open " + pty.path() + " (port is in use by another program)\n");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), BenchReason::PortUnavailable);
  }
  EXPECT_TRUE(system_host().open_port(pty.path()).ok());  // released on close
}

// A serial monitor claims its port with TIOCEXCL alone. Root gets through that claim, so the
// port asks the kernel first; either way the port is refused and the monitor keeps its claim.
TEST_F(SerialPortTest, PortClaimedByAnotherProgramIsRefused) {
  const int monitor = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(monitor, 0);
  ASSERT_EQ(ioctl(monitor, TIOCEXCL), 0);
  // Without root, opening fails in the kernel already, with its own description.
  const std::string reason = geteuid() == 0 ? "port is in use by another program"
                                            : "Device or resource busy (os error 16)";
  ::testing::internal::CaptureStderr();
  auto refused = open_board(system_host(), pty.path());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open " + pty.path() + " (" + reason + ")\n");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), BenchReason::PortUnavailable);
#ifdef TIOCGEXCL
  int still_claimed = 0;
  EXPECT_EQ(ioctl(monitor, TIOCGEXCL, &still_claimed), 0);
  EXPECT_NE(still_claimed, 0);
#endif
  ioctl(monitor, TIOCNXCL);
  ::close(monitor);
  EXPECT_TRUE(system_host().open_port(pty.path()).ok());
}

TEST_F(SerialPortTest, MissingOrUnsuitableDevicesAreDescribed) {
  auto missing = system_host().open_port("/dev/tavrik-no-such-port");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto not_a_tty = system_host().open_port("/dev/null");
  ASSERT_FALSE(not_a_tty.ok());
  EXPECT_EQ(not_a_tty.error(), "Inappropriate ioctl for device (os error 25)");
}

TEST_F(SerialPortTest, UnpluggedBoardIsDisconnected) {
  BoardLink link = open(pty.path());
  pty.send("DOWN\n");
  EXPECT_EQ(next(link), line("DOWN"));
  pty.unplug();
  EXPECT_EQ(next(link), PollResult{BenchFailure{BenchReason::SerialDisconnected}});
  EXPECT_EQ(send_line(link, "RESTORE"), BenchStatus{BenchFailure{BenchReason::SerialWrite}});
}

TEST_F(SerialPortTest, SilentPollWaitsTenMillisecondsWithoutSpinning) {
  BoardLink link = open(pty.path());
  const auto cpu_before = cpu_used();
  const auto start = Clock::now();
  constexpr int POLLS = 30;
  for (int i = 0; i < POLLS; ++i) {
    ASSERT_EQ(poll_line(link), PollResult{NoLine{}});
  }
  const auto wall = Clock::now() - start;
  EXPECT_GE(wall, POLLS * 10ms);
  EXPECT_LT(wall, POLLS * 25ms);
  EXPECT_LT(cpu_used() - cpu_before, 60ms);
}

TEST_F(SerialPortTest, LargeWritesContinueWhileTheReaderDrains) {
  auto port = system_host().open_port(pty.path());
  ASSERT_TRUE(port.ok());
  const std::string big(200000, 'x');
  std::string got;
  std::thread reader([&] {
    while (got.size() < big.size()) {
      got += pty.receive(50ms);
    }
  });
  EXPECT_EQ((*port)->write_all(big), SerialPort::WriteStatus::Written);
  reader.join();
  EXPECT_EQ(got, big);
}

TEST_F(SerialPortTest, WriteGivesUpWhenTheOutputNeverDrains) {
  auto port = system_host().open_port(pty.path());
  ASSERT_TRUE(port.ok());
  const auto start = Clock::now();
  EXPECT_EQ((*port)->write_all(std::string(1 << 20, 'x')), SerialPort::WriteStatus::Failed);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 3s);
}

TEST_F(SerialPortTest, CtrlCEndsAWriteThatCannotDrainAsCancelled) {
  BoardLink link = open(pty.path());
  std::thread press([] {
    std::this_thread::sleep_for(100ms);
    cancel_requested = true;
  });
  const auto start = Clock::now();
  EXPECT_EQ(send_line(link, std::string(1 << 20, 'x')),
            BenchStatus{BenchFailure{BenchReason::Cancelled}});
  const auto took = Clock::now() - start;
  press.join();
  cancel_requested = false;
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 600ms);
}

// Two boards waited on together: a line on either ends the wait at once, and two silent boards
// cost one 10 ms sleep per round, not two.
TEST_F(SerialPortTest, WaitingOnTwoBoardsWakesForEitherAndSleepsWhenBothAreSilent) {
  Pty other;
  BoardLink a = open(pty.path());
  BoardLink b = open(other.path());
  BoardLink* const links[] = {&a, &b};
  const auto cpu_before = cpu_used();
  const auto start = Clock::now();
  constexpr int ROUNDS = 30;
  for (int i = 0; i < ROUNDS; ++i) {
    wait_for_lines(links);
    ASSERT_EQ(poll_line(a, 0ms), PollResult{NoLine{}});
    ASSERT_EQ(poll_line(b, 0ms), PollResult{NoLine{}});
  }
  const auto wall = Clock::now() - start;
  EXPECT_GE(wall, ROUNDS * 10ms);
  EXPECT_LT(wall, ROUNDS * 18ms);
  EXPECT_LT(cpu_used() - cpu_before, 60ms);

  // A chatty board on the second link: 1000 lines a second for half a second, each taken when
  // it arrives although the first board stays silent.
  std::thread chatter([&other] {
    const auto begin = Clock::now();
    for (int i = 0; i < 500; ++i) {
      std::this_thread::sleep_until(begin + i * 1ms);
      const auto sent =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
              .count();
      other.send("AT " + std::to_string(sent) + "\n");
    }
  });
  int taken = 0;
  std::chrono::microseconds worst{0};
  const auto end = Clock::now() + 3s;
  while (taken < 500 && Clock::now() < end) {
    wait_for_lines(links);
    ASSERT_EQ(poll_line(a, 0ms), PollResult{NoLine{}});
    PollResult r = poll_line(b, 0ms);
    ASSERT_TRUE(r.ok());
    if (const auto* l = line_of(r)) {
      const auto now =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
      worst = std::max(worst, now - std::chrono::microseconds{std::stoll(l->text.substr(3))});
      ++taken;
    }
  }
  chatter.join();
  EXPECT_EQ(taken, 500);
  // Alternating 10 ms waits would take these at 100 a second, four seconds behind at the end.
  EXPECT_LT(worst, 50ms);
}

}  // namespace
}  // namespace tavrik::bench
