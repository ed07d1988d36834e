#include "bench/link.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "bench/progress.hpp"
#include "support/fake_bench.hpp"

namespace tavrik::bench {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::FakeLocator;
using testing::FakePort;

constexpr const char* PATH = "/dev/cu.usbmodem1101";

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { cancel_requested = false; }
  void TearDown() override { cancel_requested = false; }

  BoardLink open(const std::string& path = PATH) {
    auto opened = open_board(host, path);
    EXPECT_TRUE(opened.has_value());
    return std::move(opened).value();
  }

  FakeHost host;
  FakePort& port = host.add_port(PATH);
};

PollResult line(std::string text) { return Line{std::move(text)}; }
PollResult failed(BenchReason r) { return BenchFailure{r}; }

TEST_F(LinkTest, OpenStartsUnidentifiedAtTheCurrentInstant) {
  host.advance(1234567ns);
  BoardLink link = open();
  EXPECT_EQ(link.host, &host);
  EXPECT_EQ(link.last_heard, host.now());
  EXPECT_TRUE(link.rx_buffer.empty());
  EXPECT_TRUE(link.name.empty());
  EXPECT_FALSE(link.identified());
  EXPECT_TRUE(port.is_open());
}

TEST_F(LinkTest, OpenFailurePrintsOneNoticeAndGivesPortUnavailable) {
  host.fail_open("/dev/ttyUSB9", "port is in use by another program");
  ::testing::internal::CaptureStderr();
  auto busy = open_board(host, "/dev/ttyUSB9");
  auto missing = open_board(host, "/dev/missing");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), BenchReason::PortUnavailable);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), BenchReason::PortUnavailable);
  EXPECT_EQ(err,
            "Cannot open /dev/ttyUSB9 (port is in use by another program)\n"
            "Cannot open /dev/missing (No such file or directory)\n");
}

TEST(LineSpeed, OnlyTtysFollowedByDigitsLeavesTheSpeedAlone) {
  struct Case {
    const char* path;
    std::uint32_t want;
  } cases[] = {
      {"/dev/ttys012", 0},     {"/dev/ttys004", 0},
      {"/dev/ttys0", 0},       {"/dev/ttys", 115200},
      {"/dev/ttyS4", 115200},  {"/dev/ttys4a", 115200},
      {"/dev/ttys/1", 115200}, {"/dev/cu.usbmodem1101", 115200},
      {"/dev/pts/3", 115200},  {"", 115200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_speed_for(c.path), c.want) << c.path;
  }
}

TEST_F(LinkTest, CancelIsCheckedBeforeAnythingIsRead) {
  BoardLink link = open();
  port.feed("HELLO\n");
  cancel_requested = true;
  EXPECT_EQ(poll_line(link), failed(BenchReason::Cancelled));
  EXPECT_EQ(poll_line(link), failed(BenchReason::Cancelled));
  EXPECT_EQ(port.read_calls(), 0u);
}

TEST_F(LinkTest, HeartbeatAllowsExactlyFourSeconds) {
  BoardLink link = open();
  host.advance(4s);
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});  // the read then moves the clock 10 ms on
  EXPECT_EQ(poll_line(link), failed(BenchReason::HeartbeatLost));

  BoardLink second = open();
  host.advance(4s + 1ns);
  EXPECT_EQ(poll_line(second), failed(BenchReason::HeartbeatLost));
}

TEST_F(LinkTest, ClockEarlierThanLastHeardCountsAsNoTimeElapsed) {
  BoardLink link = open();
  link.last_heard = host.now() + 10s;
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
}

TEST_F(LinkTest, DataLinesWithoutIdentityLoseTheHeartbeat) {
  BoardLink link = open();
  const Instant opened = host.now();
  port.repeat("RX 1 00112233aabbccdd 1 1", 100ms);
  PollResult r = NoLine{};
  int lines = 0;
  while ((r = poll_line(link)).ok()) {
    lines += line_of(r) != nullptr ? 1 : 0;
  }
  EXPECT_EQ(r, failed(BenchReason::HeartbeatLost));
  EXPECT_GT(host.now() - opened, 4s);
  EXPECT_LE(host.now() - opened, 4s + 10ms);
  EXPECT_GE(lines, 40);
}

TEST_F(LinkTest, SeveralLinesFromOneReadNeedNoFurtherReads) {
  BoardLink link = open();
  port.feed("DOWN\nUP 30012 2864434397\r\nCLOCK 5\n");
  EXPECT_EQ(poll_line(link), line("DOWN"));
  EXPECT_EQ(poll_line(link), line("UP 30012 2864434397"));
  EXPECT_EQ(poll_line(link), line("CLOCK 5"));
  EXPECT_EQ(port.read_calls(), 1u);
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
  EXPECT_EQ(port.read_calls(), 2u);
  EXPECT_EQ(port.oversized_reads(), 0u);
}

TEST_F(LinkTest, LinesAreTrimmedOfUnicodeWhiteSpace) {
  BoardLink link = open();
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"  ACK 7 \r\n", "ACK 7"},
      {"\r\n", ""},
      {"\n", ""},
      {"\t\v\fAP  12\t\n", "AP  12"},
      {"\xC2\xA0\xE3\x80\x80X\xE2\x80\xA9\xC2\x85\n", "X"},
      {"abc\n", "abc"},
      {"TV1\n", "TV1"},
      {"FAULTY\n", "FAULTY"},
      {"A\xFF"
       "B\n",
       "A\xEF\xBF\xBD"
       "B"},
  };
  for (const auto& c : cases) {
    port.feed(c.bytes);
    EXPECT_EQ(poll_line(link), line(c.want)) << c.bytes;
  }
}

TEST_F(LinkTest, PartialLinesWaitForTheirLineFeed) {
  BoardLink link = open();
  port.feed("CLO");
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
  port.feed("CK 9");
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
  port.feed("\nRX");
  EXPECT_EQ(poll_line(link), line("CLOCK 9"));
  EXPECT_EQ(link.rx_buffer, "RX");
}

TEST_F(LinkTest, FaultLineIsAnInstrumentFault) {
  BoardLink link = open();
  for (const char* bytes : {"FAULT\n", "  FAULT \r\n", "\tFAULT\n"}) {
    port.feed(bytes);
    EXPECT_EQ(poll_line(link), failed(BenchReason::InstrumentFault)) << bytes;
  }
  EXPECT_TRUE(link.rx_buffer.empty());
  port.feed("FAULT 1\n");
  EXPECT_EQ(poll_line(link), line("FAULT 1"));
}

TEST_F(LinkTest, FirstIdentityIsRememberedAndRepeatsResetTheHeartbeat) {
  BoardLink link = open();
  port.feed("TV1 tester 00112233aabbccdd\r\n");
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
  EXPECT_EQ(link.name, "tester");
  EXPECT_EQ(link.boot_id, "00112233aabbccdd");
  host.advance(3900ms);
  port.feed("TV1 tester 00112233aabbccdd\n");
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
  EXPECT_EQ(link.last_heard, host.now());
  host.advance(3900ms);
  EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
}

TEST_F(LinkTest, IdentityGrammar) {
  const std::string name48(48, 'a');
  struct Case {
    std::string line;
    bool valid;
    std::string name;
  } cases[] = {
      {"TV1 tester 00112233aabbccdd", true, "tester"},
      {"TV1 target-c3 8899aabbccddeeff", true, "target-c3"},
      {"TV1  00112233aabbccdd", true, ""},
      {"TV1 " + name48 + " 00112233aabbccdd", true, name48},
      {"TV1 Target-9Z 0123456789abcdef", true, "Target-9Z"},
      {"TV1 " + name48 + "a 00112233aabbccdd", false, ""},
      {"TV1 tester 00112233AABBCCDD", false, ""},
      {"TV1 tester 00112233aabbccd", false, ""},
      {"TV1 tester 00112233aabbccdde", false, ""},
      {"TV1 tester_1 00112233aabbccdd", false, ""},
      {"TV1 tester", false, ""},
      {"TV1 tester  00112233aabbccdd", false, ""},
      {"TV1 tester 00112233aabbccdd x", false, ""},
      {"TV1 tester 00112233\taabbccdd", false, ""},
      {"TV1 t\xC3\xA9st 00112233aabbccdd", false, ""},
      {"TV1 tester 00112233aabbccd\xFF", false, ""},
  };
  for (const auto& c : cases) {
    BoardLink link = open();
    const Instant heard = link.last_heard;
    host.advance(1ms);
    port.feed(c.line + "\n");
    if (c.valid) {
      EXPECT_EQ(poll_line(link), PollResult{NoLine{}}) << c.line;
      EXPECT_EQ(link.name, c.name);
      EXPECT_TRUE(link.identified()) << c.line;
    } else {
      EXPECT_EQ(poll_line(link), failed(BenchReason::BadIdentity)) << c.line;
      EXPECT_FALSE(link.identified()) << c.line;
      EXPECT_EQ(link.last_heard, heard) << c.line;
      EXPECT_TRUE(link.rx_buffer.empty()) << c.line;
    }
  }
}

TEST_F(LinkTest, BadIdentityAfterIdentificationKeepsTheIdentity) {
  BoardLink link = open();
  port.feed("TV1 tester 00112233aabbccdd\n");
  ASSERT_EQ(poll_line(link), PollResult{NoLine{}});
  const Instant heard = link.last_heard;
  host.advance(1s);
  port.feed("TV1 tester 00112233AABBCCDD\nDOWN\n");
  EXPECT_EQ(poll_line(link), failed(BenchReason::BadIdentity));
  EXPECT_EQ(link.name, "tester");
  EXPECT_EQ(link.boot_id, "00112233aabbccdd");
  EXPECT_EQ(link.last_heard, heard);
  EXPECT_EQ(poll_line(link), line("DOWN"));
}

TEST_F(LinkTest, ChangedIdentityIsARebootNamedAfterTheRememberedBoard) {
  struct Case {
    std::string first;
    std::string second;
    BenchReason want;
  } cases[] = {
      {"TV1 tester 00112233aabbccdd", "TV1 tester 99112233aabbccdd", BenchReason::TesterReboot},
      {"TV1 tester 00112233aabbccdd", "TV1 target-c3 00112233aabbccdd", BenchReason::TesterReboot},
      {"TV1 target-c3 00112233aabbccdd", "TV1 target-c3 00112233aabbccde",
       BenchReason::TargetReboot},
      {"TV1 target-c3 00112233aabbccdd", "TV1 tester 00112233aabbccdd", BenchReason::TargetReboot},
      {"TV1  00112233aabbccdd", "TV1 x 00112233aabbccdd", BenchReason::TargetReboot},
      {"TV1 Tester 00112233aabbccdd", "TV1 Tester 10112233aabbccdd", BenchReason::TargetReboot},
  };
  for (const auto& c : cases) {
    BoardLink link = open();
    port.feed(c.first + "\n");
    ASSERT_EQ(poll_line(link), PollResult{NoLine{}}) << c.first;
    const std::string name = link.name;
    const std::string boot_id = link.boot_id;
    const Instant heard = link.last_heard;
    host.advance(1s);
    port.feed(c.second + "\n");
    EXPECT_EQ(poll_line(link), failed(c.want)) << c.second;
    EXPECT_EQ(link.name, name);
    EXPECT_EQ(link.boot_id, boot_id);
    EXPECT_EQ(link.last_heard, heard);
  }
}

TEST_F(LinkTest, FrameLimitCountsEverythingBufferedAndSticks) {
  BoardLink link = open();
  port.feed(std::string(1024, 'a'));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(poll_line(link), PollResult{NoLine{}});
  }
  EXPECT_EQ(link.rx_buffer.size(), 1024u);
  port.feed("b\n");
  EXPECT_EQ(poll_line(link), failed(BenchReason::SerialFrameTooLong));
  EXPECT_EQ(link.rx_buffer.size(), 1025u);  // a full buffer reads one byte at a time
  const std::size_t reads = port.read_calls();
  EXPECT_EQ(poll_line(link), failed(BenchReason::SerialFrameTooLong));  // nothing more to read
  EXPECT_EQ(port.read_calls(), reads);
}

TEST_F(LinkTest, FrameLimitAppliesWhenALineFeedIsBuffered) {
  BoardLink link = open();
  port.feed(std::string(1020, 'a'));
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(poll_line(link), PollResult{NoLine{}});
  }
  port.feed("bbbb\nc");  // a frame of 1025 bytes
  PollResult r = NoLine{};
  while ((r = poll_line(link)) == PollResult{NoLine{}}) {
  }
  EXPECT_EQ(r, failed(BenchReason::SerialFrameTooLong));
}

// Whether a line fits depends on the line alone, never on how the bytes after it fall into reads.
TEST_F(LinkTest, ALineUnderTheLimitIsTakenWhateverFollowsIt) {
  const std::size_t rows[][2] = {{99, 1000}, {1023, 1023}, {0, 1023}, {255, 1023}};
  for (const auto& [first, second] : rows) {
    SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
    FakeHost bench;
    FakePort& board = bench.add_port(PATH);
    auto opened = open_board(bench, PATH);
    BoardLink link = std::move(opened).value();
    board.feed(std::string(first, 'a') + "\n" + std::string(second, 'b') + "\nTAIL\n");
    std::vector<PollResult> got;
    while (got.size() < 3) {
      PollResult r = poll_line(link);
      if (r != PollResult{NoLine{}}) {
        got.push_back(std::move(r));
      }
    }
    EXPECT_EQ(got, (std::vector<PollResult>{line(std::string(first, 'a')),
                                            line(std::string(second, 'b')), line("TAIL")}));
    EXPECT_EQ(board.oversized_reads(), 0u);
  }
}

TEST_F(LinkTest, AFullFrameWithItsLineFeedIsOneLine) {
  BoardLink link = open();
  port.feed(std::string(1023, 'a') + "\n");
  PollResult r = NoLine{};
  while ((r = poll_line(link)) == PollResult{NoLine{}}) {
  }
  EXPECT_EQ(r, line(std::string(1023, 'a')));
}

// A port that answers each read with the next scripted status.
class ScriptedPort : public SerialPort {
 public:
  explicit ScriptedPort(std::deque<ReadResult> script) : m_script(std::move(script)) {}
  ReadResult read(std::span<std::uint8_t> into, std::chrono::milliseconds) override {
    sizes.push_back(into.size());
    ReadResult r = m_script.front();
    m_script.pop_front();
    for (std::size_t i = 0; i < r.count; ++i) {
      into[i] = 'x';
    }
    return r;
  }
  WriteStatus write_all(std::string_view) override { return WriteStatus::Written; }
  std::vector<std::size_t> sizes;

 private:
  std::deque<ReadResult> m_script;
};

TEST_F(LinkTest, ReadStatusesMapToResults) {
  using S = SerialPort::ReadStatus;
  struct Case {
    S status;
    std::size_t count;
    PollResult want;
  } cases[] = {
      {S::TimedOut, 0, NoLine{}},
      {S::Interrupted, 0, NoLine{}},
      {S::Error, 0, failed(BenchReason::SerialRead)},
      {S::Closed, 0, failed(BenchReason::SerialDisconnected)},
      {S::Data, 0, failed(BenchReason::SerialDisconnected)},
      {S::Data, 3, NoLine{}},
  };
  for (const auto& c : cases) {
    BoardLink link = open();
    auto scripted =
        std::make_unique<ScriptedPort>(std::deque{SerialPort::ReadResult{c.status, c.count}});
    ScriptedPort& ref = *scripted;
    link.port = std::move(scripted);
    EXPECT_EQ(poll_line(link), c.want) << static_cast<int>(c.status);
    EXPECT_EQ(ref.sizes, std::vector<std::size_t>{256});
    EXPECT_EQ(link.rx_buffer, std::string(c.count, 'x'));
  }
}

TEST_F(LinkTest, ReadsNeverTakeTheBufferPastTheLimit) {
  using S = SerialPort::ReadStatus;
  BoardLink link = open();
  auto scripted = std::make_unique<ScriptedPort>(std::deque<SerialPort::ReadResult>{
      {S::Data, 256}, {S::Data, 256}, {S::Data, 256}, {S::Data, 250}, {S::Data, 6}, {S::Data, 1}});
  ScriptedPort& ref = *scripted;
  link.port = std::move(scripted);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(poll_line(link), PollResult{NoLine{}});
  }
  EXPECT_EQ(link.rx_buffer.size(), 1024u);
  EXPECT_EQ(poll_line(link), failed(BenchReason::SerialFrameTooLong));
  EXPECT_EQ(ref.sizes, (std::vector<std::size_t>{256, 256, 256, 256, 6, 1}));
}

TEST_F(LinkTest, FakePortFailuresAreReported) {
  BoardLink link = open();
  port.read_error = true;
  EXPECT_EQ(poll_line(link), failed(BenchReason::SerialRead));
  port.read_error = false;
  port.hang_up = true;
  EXPECT_EQ(poll_line(link), failed(BenchReason::SerialDisconnected));
}

TEST_F(LinkTest, SendLineWritesTheTextAndOneLineFeed) {
  BoardLink link = open();
  EXPECT_TRUE(send_line(link, "JOIN 00112233aabbccdd").ok());
  EXPECT_TRUE(send_line(link, "RESTORE").ok());
  EXPECT_EQ(port.written_lines(), (std::vector<std::string>{"JOIN 00112233aabbccdd", "RESTORE"}));
  port.write_error = true;
  EXPECT_EQ(send_line(link, "CUT 2000"), BenchStatus{BenchFailure{BenchReason::SerialWrite}});
}

TEST_F(LinkTest, DroppingTheLinkClosesThePort) {
  {
    BoardLink link = open();
    EXPECT_TRUE(port.is_open());
  }
  EXPECT_FALSE(port.is_open());
  EXPECT_TRUE(port.written_lines().empty());
}

TEST_F(LinkTest, BusyPortIsTriedAgainUntilItIsFreeOrTheTimeIsUp) {
  FakeLocator locator(host);
  locator.holders_text = "\"minicom\" (pid 42)";
  const Instant start = host.now();
  const std::string waiting =
      "Waiting up to 5 s for /dev/busy (port is in use by another program; held by \"minicom\" "
      "(pid 42))\n";

  host.add_port("/dev/busy");
  host.fail_open("/dev/busy", "port is in use by another program", start + 1s);
  ::testing::internal::CaptureStderr();
  auto freed = open_board(host, "/dev/busy", {&locator, 5s});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), waiting);
  ASSERT_TRUE(freed.ok());
  EXPECT_TRUE(freed->waited);
  EXPECT_GE(host.now() - start, 1s);
  EXPECT_LE(host.now() - start, 1s + 250ms);
  EXPECT_EQ(freed->last_heard, host.now());  // the heartbeat counts from the opening

  // Never freed: refused once the time is up, with the usual notice; a remote server's refusal
  // is waited for as well. What is missing, rather than held, is refused at once.
  host.fail_open("/dev/held", "port is in use by another program");
  host.fail_open("rfc2217://127.0.0.1:4001",
                 "port in use by another client; the server said \"Port already in use\"");
  for (const char* held : {"/dev/held", "rfc2217://127.0.0.1:4001"}) {
    const Instant before = host.now();
    ::testing::internal::CaptureStderr();
    auto refused = open_board(host, held, {nullptr, 2s});
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), BenchReason::PortUnavailable);
    EXPECT_EQ(host.now() - before, 2s) << held;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_TRUE(err.starts_with(std::string("Waiting up to 2 s for ") + held + " (")) << err;
  }
  const Instant before = host.now();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(open_board(host, "/dev/missing", {&locator, 5s}).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open /dev/missing (No such file or directory)\n");
  EXPECT_EQ(host.now(), before);
}

TEST_F(LinkTest, CtrlCEndsTheWaitForABusyPort) {
  host.add_port("/dev/held");
  host.fail_open("/dev/held", "port is in use by another program");
  const Instant start = host.now();
  host.on_wait = [&] { cancel_requested = cancel_requested || host.now() >= start + 500ms; };
  ::testing::internal::CaptureStderr();
  auto opened = open_board(host, "/dev/held", {nullptr, 30s});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Waiting up to 30 s for /dev/held (port is in use by another program)\n");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), BenchReason::Cancelled);
  EXPECT_LE(host.now() - start, 500ms + READ_TIMEOUT);
}

TEST_F(LinkTest, SelectedPortOpensItsDeviceAndSaysSo) {
  FakeLocator locator(host);
  locator.located.insert_or_assign("usb:serial=A0:B1:C2", PortLocator::Located{PATH, true});
  locator.located.insert_or_assign("usb:serial=Z", Failure{"no serial port matches serial=Z"});
  ::testing::internal::CaptureStderr();
  auto opened = open_board(host, "usb:serial=A0:B1:C2", {&locator, 0s});
  auto missing = open_board(host, "usb:serial=Z", {&locator, 0s});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open usb:serial=Z (no serial port matches serial=Z)\n");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), BenchReason::PortUnavailable);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(host.opened, std::vector<std::string>{PATH});
  EXPECT_EQ(opened->port_text, "usb:serial=A0:B1:C2");
  EXPECT_EQ(opened->device, PATH);
  EXPECT_TRUE(opened->selected);
}

// ---------------------------------------------------------------------------------------------
// A board found again after its port went away.

struct NoteTaker : ProgressObserver {
  void note(model::Board, std::string_view text, Instant at) override {
    notes.emplace_back(text);
    times.push_back(at);
  }
  void failed(model::Board, BenchReason reason, std::chrono::nanoseconds) override {
    failures.push_back(reason);
  }
  std::vector<std::string> notes;
  std::vector<Instant> times;
  std::vector<BenchReason> failures;
};

constexpr const char* BY_ID = "/dev/serial/by-id/usb-target-if00";
constexpr const char* TARGET = "TV1 target-c3 8899aabbccddeeff";
constexpr const char* RESTARTED = "TV1 target-c3 8899aabbccdd0001";

// The target on a bench of its own, identified at the start with its identity repeated `every`
// second; its port goes away at `lost`, and the board is found again at /dev/ttyACM1 from `back`
// on (never, without).
struct Refind {
  Refind(std::chrono::milliseconds lost, std::optional<std::chrono::milliseconds> back,
         std::chrono::seconds every = 1s)
      : lost_at(start + lost) {
    first.repeat(TARGET, every);
    first.on_read = [this] { first.hang_up = first.hang_up || host.now() >= lost_at; };
    locator.returns[BY_ID] = {back ? std::optional<Instant>(start + *back) : std::nullopt,
                              "/dev/ttyACM1"};
    auto opened = open_board(host, BY_ID, {&locator, 0s});
    EXPECT_TRUE(opened.ok());
    link = std::move(opened).value();
    watch_link(*link, &taker, model::Board::Target);
    while (!link->identified()) {
      EXPECT_TRUE(poll_line(*link).ok());
    }
  }

  // Polls until the link fails; lines handed over on the way are kept.
  BenchReason until_failure() {
    for (;;) {
      PollResult r = poll_line(*link);
      if (!r) {
        return r.error();
      }
      if (const Line* l = line_of(r)) {
        handed.push_back(l->text);
      }
    }
  }

  FakeHost host;
  const Instant start = host.now();
  const Instant lost_at;
  FakeLocator locator{host};
  FakePort& first = host.add_port(BY_ID);
  FakePort& again = host.add_port("/dev/ttyACM1");
  NoteTaker taker;
  std::optional<BoardLink> link;
  std::vector<std::string> handed;
};

class RefindTest : public ::testing::Test {
 protected:
  void SetUp() override { cancel_requested = false; }
  void TearDown() override { cancel_requested = false; }
};

TEST_F(RefindTest, BoardFoundAgainWithANewIdentityIsARestart) {
  Refind r(1500ms, 1900ms);
  // What a restarting ESP32 prints before its firmware runs is no business of the engine's.
  r.again.feed_at(r.start + 1950ms, "ESP-ROM:esp32s3-20210327\nFAULT\n");
  r.again.feed_at(r.start + 2000ms, std::string(RESTARTED) + "\n");
  EXPECT_EQ(r.until_failure(), BenchReason::TargetReboot);
  EXPECT_EQ(r.host.now(), r.start + 2000ms);
  EXPECT_TRUE(r.handed.empty());
  EXPECT_EQ(r.taker.notes,
            (std::vector<std::string>{"port closed; looking for the same board for 3.0 s",
                                      "found again at /dev/ttyACM1"}));
  ASSERT_EQ(r.taker.times.size(), 2u);
  EXPECT_GE(r.taker.times[0], r.lost_at);
  EXPECT_LE(r.taker.times[0], r.lost_at + READ_TIMEOUT);
  EXPECT_GE(r.taker.times[1], r.start + 1900ms);
  EXPECT_LE(r.taker.times[1], r.start + 2000ms);  // looked for every 100 ms
  EXPECT_EQ(r.link->device, "/dev/ttyACM1");
  EXPECT_EQ(r.host.opened, (std::vector<std::string>{BY_ID, "/dev/ttyACM1"}));
  EXPECT_FALSE(r.first.is_open());                 // let go of at once
  EXPECT_EQ(r.link->boot_id, "8899aabbccddeeff");  // the identity it had is kept
}

TEST_F(RefindTest, SameBoardBackOrNoBoardInTimeIsDisconnected) {
  const struct {
    const char* what;
    std::chrono::milliseconds lost;
    std::optional<std::chrono::milliseconds> back;
    const char* says;  // its first line once found again, at fails_at
    std::chrono::milliseconds fails_at;
    const char* last_note;
    std::chrono::seconds every = 1s;  // how often it said who it is before
  } rows[] = {
      // Back unchanged: a board that dropped off the bus without restarting.
      {"unchanged", 1500ms, 1900ms, TARGET, 1950ms, "found again at /dev/ttyACM1"},
      // Never back: given up 3 s after the port went away, inside the heartbeat.
      {"never", 1500ms, std::nullopt, nullptr, 4500ms, "not back in time"},
      // The heartbeat ends the look earlier: last identity line at 2 s, port gone at 3.5 s.
      {"heartbeat", 3500ms, std::nullopt, nullptr, 6000ms, "not back in time", 2s},
      // Found again but silent: the heartbeat ends it.
      {"silent", 1500ms, 1900ms, nullptr, 5000ms, "found again at /dev/ttyACM1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Refind r(row.lost, row.back, row.every);
    if (row.says != nullptr) {
      r.again.feed_at(r.start + row.fails_at, std::string(row.says) + "\n");
    }
    EXPECT_EQ(r.until_failure(), BenchReason::SerialDisconnected);
    EXPECT_GT(r.host.now(), r.start + row.fails_at - READ_TIMEOUT);
    EXPECT_LE(r.host.now(), r.start + row.fails_at + READ_TIMEOUT);
    ASSERT_FALSE(r.taker.notes.empty());
    EXPECT_EQ(r.taker.notes.back(), row.last_note);
    // Once given up, every later poll says the same, and nothing more is written.
    EXPECT_EQ(poll_line(*r.link), failed(BenchReason::SerialDisconnected));
    EXPECT_EQ(send_line(*r.link, "RESTORE"),
              BenchStatus{BenchFailure{BenchReason::SerialDisconnected}});
  }
}

// A board is looked for only when it can be told from another: it has said who it is, and the
// locator knows where it would come back.
TEST_F(RefindTest, NotLookedForWithoutAFinderOrAnIdentity) {
  FakeHost host;
  FakeLocator locator(host);
  FakePort& port = host.add_port("/dev/pts/7");
  BoardLink no_finder = open_board(host, "/dev/pts/7", {&locator, 0s}).value();
  no_finder.boot_id = "8899aabbccddeeff";
  port.hang_up = true;
  EXPECT_EQ(poll_line(no_finder), failed(BenchReason::SerialDisconnected));

  locator.returns["/dev/pts/7"] = {host.now(), "/dev/pts/7"};
  BoardLink unidentified = open_board(host, "/dev/pts/7", {&locator, 0s}).value();
  EXPECT_EQ(poll_line(unidentified), failed(BenchReason::SerialDisconnected));
  EXPECT_EQ(locator.looks, 0u);
}

// While the board is away a poll sleeps out its wait (as a read would), a line to the board is
// held back, and Ctrl-C ends it as everywhere else.
TEST_F(RefindTest, WhileAwayPollsSleepLinesAreHeldBackAndCtrlCCancels) {
  Refind r(1500ms, std::nullopt);
  while (r.link->presence == Presence::Here) {
    ASSERT_TRUE(poll_line(*r.link).ok());
  }
  const Instant away = r.host.now();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(poll_line(*r.link), PollResult{NoLine{}});
  }
  EXPECT_EQ(r.host.now() - away, 20 * READ_TIMEOUT);
  EXPECT_EQ(r.locator.looks, 2u);  // at once, then 100 ms later
  ASSERT_EQ(poll_line(*r.link, 0ms), PollResult{NoLine{}});
  EXPECT_EQ(r.host.now() - away, 20 * READ_TIMEOUT);

  EXPECT_TRUE(send_line(*r.link, "MARK 2864434397").ok());
  EXPECT_TRUE(r.first.written_lines().empty());
  EXPECT_EQ(r.taker.notes.back(), "not sent while the board is away: MARK 2864434397");

  EXPECT_TRUE(r.taker.failures.empty());
  EXPECT_EQ(unless_away({&*r.link}, BenchReason::TesterTimeout), BenchReason::SerialDisconnected);
  // Told as the link's failure, so what a person is told after the run names this board.
  EXPECT_EQ(r.taker.failures, std::vector<BenchReason>{BenchReason::SerialDisconnected});
  cancel_requested = true;
  EXPECT_EQ(poll_line(*r.link), failed(BenchReason::Cancelled));
}

}  // namespace
}  // namespace tavrik::bench
