// The remote serial port over a socket pair: the test plays the RFC 2217 server on one end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "bench/rfc2217_port_posix.hpp"
#include "support/telnet_wire.hpp"

namespace tavrik::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::bytes;
using testing::CONFIRMATIONS;
using testing::GREETING;
using testing::OFFERS;
using testing::SETTINGS;

// The server's end of the pair; the other end goes to the port under test.
class Server {
 public:
  // A connected stream pair inside the kernel, with no network involved. What one end sends waits
  // in the socket buffer, so a test can send the server's whole part before the port exists and
  // needs no second thread.
  Server() {
    std::array<int, 2> fds{};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds.data()) != 0) {
      ADD_FAILURE() << "no socket pair";
    }
    m_fd = fds[0];
    m_client = fds[1];
  }
  // Closes the server's end only; the descriptor given out by client_end() is never closed by this
  // class.
  ~Server() { hang_up(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int client_end() const { return m_client; }
  // ASSERT_EQ returns from this helper only, so a failed send marks the test as failed but the
  // test body goes on.
  void send(const std::string& b) const {
    ASSERT_EQ(::send(m_fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
  }
  // Collects for the whole wait instead of returning at the first bytes, so exact comparisons also
  // catch anything surplus the port sends. Tests that ignore the result call it to drain the
  // opening's negotiation.
  std::string receive(std::chrono::milliseconds wait = 100ms) const {
    std::string got;
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
      pollfd pfd{m_fd, POLLIN, 0};
      // Polls in 5 ms slices so that the deadline is checked again even when nothing arrives.
      if (poll(&pfd, 1, 5) > 0) {
        char buf[65536];
        const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        // Zero is the end of the stream and a negative value an error; poll would keep reporting
        // either at once, so the loop has to stop here.
        if (n <= 0) {
          break;
        }
        got.append(buf, static_cast<std::size_t>(n));
      }
    }
    return got;
  }
  void hang_up() {
    if (m_fd >= 0) {
      close(m_fd);
      // Makes a second call do nothing. Without it the destructor, after an explicit hang_up(),
      // would close a descriptor number that may by then belong to something else.
      m_fd = -1;
    }
  }

 private:
  int m_fd = -1;
  int m_client = -1;
};

// Queues the server's complete side of the dialogue first, then opens the port on the same thread.
// The text in `early` lies between greeting and confirmations, so it reaches the port while the
// opening is still under way. Returns nullptr after recording a failure, so callers must check the
// pointer.
std::unique_ptr<SerialPort> negotiated(Server& server, const std::string& early = "") {
  server.send(GREETING + early + CONFIRMATIONS);
  auto port = rfc2217_port_over(server.client_end(), 1000ms);
  if (!port) {
    ADD_FAILURE() << port.error();
    return nullptr;
  }
  return std::move(port).value();
}

// Makes exactly one read of at most 256 bytes. The status comes back through the reference so the
// text can be compared directly; a read without data gives an empty string.
std::string read_data(SerialPort& port, SerialPort::ReadStatus& status,
                      std::chrono::milliseconds wait = READ_TIMEOUT) {
  std::array<std::uint8_t, 256> buf{};
  const SerialPort::ReadResult r = port.read(buf, wait);
  status = r.status;
  return std::string(reinterpret_cast<const char*>(buf.data()), r.count);
}

TEST(RemotePort, OpeningSendsOffersAndTheLineSettingsAndKeepsEarlyData) {
  Server server;
  auto port = negotiated(server, "TV1 tester 3f9a0c11d2e4b587\r\n");
  ASSERT_TRUE(port);
  // Bytes 255 254 1 are the telnet command IAC DONT ECHO, expected between the offers and the
  // settings. The comparison is exact, so order matters and nothing else may be sent.
  EXPECT_EQ(server.receive(), OFFERS + bytes({255, 254, 1}) + SETTINGS);
  SerialPort::ReadStatus status{};
  EXPECT_EQ(read_data(*port, status), "TV1 tester 3f9a0c11d2e4b587\r\n");
  EXPECT_EQ(status, SerialPort::ReadStatus::Data);
}

TEST(RemotePort, IacBytesAreDoubledOutAndUndoubledIn) {
  Server server;
  auto port = negotiated(server);
  ASSERT_TRUE(port);
  server.receive();
  ASSERT_EQ(port->write_all(bytes({'a', 255, 'b', '\n'})), SerialPort::WriteStatus::Written);
  EXPECT_EQ(server.receive(), bytes({'a', 255, 255, 'b', '\n'}));
  // The four 255 bytes in a row are two escaped pairs and must come out as two bytes, not one or
  // three: nine bytes on the wire become six bytes of data.
  server.send(bytes({'x', 255, 255, 'y', 255, 255, 255, 255, '\n'}));
  SerialPort::ReadStatus status{};
  EXPECT_EQ(read_data(*port, status), bytes({'x', 255, 'y', 255, 255, '\n'}));
}

TEST(RemotePort, NegotiationAloneIsATimedOutReadThatWaitsItsTime) {
  Server server;
  auto port = negotiated(server);
  ASSERT_TRUE(port);
  server.receive();
  // A notification and a request: no data, but an answer owed to the server.
  server.send(bytes({255, 250, 44, 107, 48, 255, 240, 255, 253, 24}));
  const auto started = Clock::now();
  SerialPort::ReadStatus status{};
  EXPECT_EQ(read_data(*port, status), "");
  const auto took = Clock::now() - started;
  EXPECT_EQ(status, SerialPort::ReadStatus::TimedOut);
  // The lower bound catches a read that returns as soon as it has swallowed the negotiation, which
  // would make a polling caller spin.
  EXPECT_GE(took, 9ms);
  EXPECT_LT(took, 200ms);
  // Only the request is answered: DO 24 (255 253 24) gets WONT 24 (255 252 24), while the
  // subnegotiation before it gets no reply.
  EXPECT_EQ(server.receive(), bytes({255, 252, 24}));
  // Data after negotiation within the same wait still arrives in that read.
  std::thread later([&] {
    // The delay puts the data after the telnet NOP (255 241) sent below, so the read first meets
    // bytes that carry no data and must go on waiting for the rest of its time.
    std::this_thread::sleep_for(3ms);
    server.send("ok\n");
  });
  server.send(bytes({255, 241}));
  EXPECT_EQ(read_data(*port, status), "ok\n");
  later.join();
}

TEST(RemotePort, TakesPartInTheMultiPortWaitWithoutSpinning) {
  Server server;
  auto port = negotiated(server, "TV1 ");
  ASSERT_TRUE(port);
  server.receive();
  SerialPort* const ports[] = {port.get()};
  // Device bytes kept from the opening are buffered input: the wait returns at once.
  EXPECT_TRUE(port->buffered_input());
  auto started = Clock::now();
  system_host().wait_readable(ports, 200ms);
  EXPECT_LT(Clock::now() - started, 50ms);
  SerialPort::ReadStatus status{};
  // A zero wait shows that the kept bytes are handed over without touching the clock. Once they
  // are gone buffered_input() must turn false, or later waits would never sleep.
  EXPECT_EQ(read_data(*port, status, 0ms), "TV1 ");
  EXPECT_FALSE(port->buffered_input());
  // Negotiation wakes the wait; a zero-wait read takes it and yields no data, and then the
  // wait sleeps its time again.
  server.send(bytes({255, 250, 44, 107, 48, 255, 240}));
  system_host().wait_readable(ports, 200ms);
  started = Clock::now();
  EXPECT_EQ(read_data(*port, status, 0ms), "");
  EXPECT_EQ(status, SerialPort::ReadStatus::TimedOut);
  EXPECT_LT(Clock::now() - started, 50ms);
  started = Clock::now();
  system_host().wait_readable(ports, 100ms);
  // This holds only if the zero-wait read took the negotiation off the socket; bytes left there
  // would keep it readable and end the wait at once.
  EXPECT_GE(Clock::now() - started, 90ms);
}

TEST(RemotePort, ServerThatHangsUpIsAClosedPort) {
  Server server;
  auto port = negotiated(server);
  ASSERT_TRUE(port);
  server.send("TV1 ");
  server.hang_up();
  SerialPort::ReadStatus status{};
  // Bytes sent before the hang-up are still delivered as data. Only the following read, which
  // finds nothing more, reports Closed.
  EXPECT_EQ(read_data(*port, status), "TV1 ");
  EXPECT_EQ(read_data(*port, status), "");
  EXPECT_EQ(status, SerialPort::ReadStatus::Closed);
  EXPECT_EQ(port->write_all("MARK 1\n"), SerialPort::WriteStatus::Failed);
}

TEST(RemotePort, WriteThatCannotDrainFailsWithinItsBudgetOrEndsAtCtrlC) {
  for (const bool ctrl_c : {false, true}) {
    Server server;  // reads nothing once negotiated
    auto port = negotiated(server);
    ASSERT_TRUE(port);
    // Each block is 65536 bytes and the loop offers up to 256 of them, 16 MiB in all. That is
    // meant to be far more than the socket buffers hold, so some write_all must get stuck.
    const std::string block(1 << 16, 'x');
    std::thread press;
    if (ctrl_c) {
      press = std::thread([] {
        std::this_thread::sleep_for(300ms);
        cancel_requested = true;
      });
    }
    const auto started = Clock::now();
    SerialPort::WriteStatus status = SerialPort::WriteStatus::Written;
    for (int i = 0; i < 256 && status == SerialPort::WriteStatus::Written; ++i) {
      status = port->write_all(block);
    }
    const auto took = Clock::now() - started;
    // Only the Ctrl-C round started a thread. It has to be joined before it is destroyed, and
    // before the flag is cleared, or it could set the flag again afterwards.
    if (press.joinable()) {
      press.join();
    }
    // The flag is shared by the whole process; left set, it would cancel the ports of the next
    // round and of later tests.
    cancel_requested = false;
    if (ctrl_c) {
      EXPECT_EQ(status, SerialPort::WriteStatus::Cancelled);
      EXPECT_LT(took, 1s);
    } else {
      EXPECT_EQ(status, SerialPort::WriteStatus::Failed);
      // The time covers filling the buffers as well as the write that gets stuck, so the bounds
      // are loose: the port must neither give up at once nor hang.
      EXPECT_GE(took, 2s);
      EXPECT_LT(took, 5s);
    }
  }
}

TEST(RemotePort, OpeningFailsWithAReasonAPersonCanActOn) {
  struct Case {
    std::string from_server;
    bool hang_up;
    const char* message;
  };
  // The server's text is cleaned before it is quoted: in the second case the control byte and the
  // tab become spaces, while the line ends and the doubled 255 at the edges disappear, leaving "No
  // such device". "Port already in use" is recognised and gets a lead of its own. The last case
  // greets but never confirms, so it runs out its 300 ms.
  const Case cases[] = {
      {GREETING + "Port already in use\r\n", true,
       "port in use by another client; the server said \"Port already in use\""},
      {GREETING + "\r\nNo\x01such\tdevice\xff\xff\r\n", true,
       "the server closed the connection; it said \"No such device\""},
      {"", true, "the server closed the connection"},
      {bytes({255, 254, 44}), false, "the server offers no serial port control (COM-PORT-OPTION)"},
      {GREETING, false, "no RFC 2217 negotiation within 300 ms"},
  };
  for (const Case& c : cases) {
    Server server;
    server.send(c.from_server);
    if (c.hang_up) {
      // Hanging up before the port opens leaves the sent text readable, followed by the end of the
      // stream, so the reason must be found although the peer is already gone.
      server.hang_up();
    }
    const auto port = rfc2217_port_over(server.client_end(), 300ms);
    ASSERT_FALSE(port) << c.message;
    EXPECT_EQ(port.error(), c.message);
  }
}

// A listener on 127.0.0.1 whose accept queue is full: a further connection is never answered.
class FullListener {
 public:
  FullListener() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port number is still zero at bind, so the kernel picks a free one. getsockname writes it
    // back into `address`, which the URL and the filler connections then use.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_fd, 0) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listener";
    }
    m_url = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Nothing ever calls accept, so the fillers stay in the queue, which was given a backlog of 0,
    // and keep it full while this object lives.
    for (int& filler : m_fillers) {
      filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      // Non-blocking: the connection is still being made when this returns.
      static_cast<void>(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address));
    }
    // Gives the filler handshakes time to settle, so the queue is full before a test tries its own
    // connection.
    std::this_thread::sleep_for(50ms);
  }
  ~FullListener() {
    for (int filler : m_fillers) {
      close(filler);
    }
    close(m_fd);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  const std::string& url() const { return m_url; }

 private:
  int m_fd = -1;
  std::array<int, 4> m_fillers{};
  std::string m_url;
};

TEST(RemotePort, ConnectionThatIsNeverAnsweredTimesOut) {
  FullListener listener;
  const auto started = Clock::now();
  const auto port = open_rfc2217_port(listener.url(), {.connect = 300ms});
  const auto took = Clock::now() - started;
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error(), "no connection within 300 ms");
  // A refused connection would fail at once, so the lower bound shows that the attempt really
  // waited out its limit.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1s);
}

// Ctrl-C while connecting or negotiating ends the opening at once, with a port that reports
// the cancellation through the link's next poll instead of a "Cannot open" line.
TEST(RemotePort, CtrlCEndsTheOpeningWithACancelledPort) {
  for (const bool connecting : {true, false}) {
    SCOPED_TRACE(connecting ? "connecting" : "negotiating");
    FullListener listener;
    Server server;  // never answers
    std::thread press([] {
      std::this_thread::sleep_for(100ms);
      cancel_requested = true;
    });
    const auto started = Clock::now();
    // Both limits are 5 s and the flag is set after 100 ms, so an opening that ends within 1 s can
    // only have been ended by the cancellation.
    auto port = connecting ? open_rfc2217_port(listener.url(), {.connect = 5s})
                           : rfc2217_port_over(server.client_end(), 5s);
    const auto took = Clock::now() - started;
    press.join();
    // Cleared before the port is used: the Interrupted and Cancelled results below must come from
    // what the port itself remembers, not from the flag.
    cancel_requested = false;
    ASSERT_TRUE(port) << port.error();
    EXPECT_LT(took, 1s);
    SerialPort::ReadStatus status{};
    EXPECT_EQ(read_data(*port.value(), status), "");
    EXPECT_EQ(status, SerialPort::ReadStatus::Interrupted);
    EXPECT_EQ(port.value()->write_all("RESTORE\n"), SerialPort::WriteStatus::Cancelled);
  }
}

// A TCP connection on 127.0.0.1 whose server end takes little at a time and reads nothing until
// told: what the port writes waits in its own send queue.
class SlowTcpServer {
 public:
  // The small receive buffer is set on the listener before listen, because the accepted socket
  // inherits it. The large send buffer lets the client queue a long write without blocking. One
  // thread can do all of this, since the kernel completes the connection into the listen queue
  // before accept is called.
  SlowTcpServer() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    m_client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int large = 1 << 20;
    setsockopt(m_client, SOL_SOCKET, SO_SNDBUF, &large, sizeof large);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "no connection";
    }
    m_fd = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~SlowTcpServer() { close(m_fd); }
  SlowTcpServer(const SlowTcpServer&) = delete;
  SlowTcpServer& operator=(const SlowTcpServer&) = delete;

  int client_end() const { return m_client; }
  void send(const std::string& b) const {
    ASSERT_EQ(::send(m_fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
  }
  // Everything until the client's end of the stream, then the server's own end; false if the
  // connection was reset instead.
  bool receive_to_end(std::string& got) const {
    char buf[65536];
    for (;;) {
      const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
      if (n <= 0) {
        // Ending the server's side releases a port that is waiting for it while closing. It
        // happens only after the client's data has been read to the end.
        shutdown(m_fd, SHUT_WR);
        return n == 0;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int m_fd = -1;
  int m_client = -1;
};

// The last command of a run must reach the server even though the board's lines keep coming and
// were never read: closing a socket with unread input would reset it and drop what is queued.
TEST(RemotePort, ClosingDeliversWhatWasWrittenWhileTheServerKeepsSending) {
  SlowTcpServer server;
  server.send(GREETING + CONFIRMATIONS);
  auto port = rfc2217_port_over(server.client_end(), 1000ms);
  ASSERT_TRUE(port) << port.error();
  server.send("TV1 tester 3f9a0c11d2e4b587\r\n");  // unread when the port closes
  // With the command this makes 200008 bytes against a receive buffer requested at 4096, so much
  // of it is still in the client's send queue when write_all returns.
  const std::string tail(200000, 'r');
  ASSERT_EQ(port.value()->write_all(tail + "RESTORE\n"), SerialPort::WriteStatus::Written);
  std::string got;
  bool ended = false;
  std::thread reader([&] {
    // The late start makes sure the closing begins while data is still queued and the server is
    // not reading.
    std::this_thread::sleep_for(100ms);
    ended = server.receive_to_end(got);
  });
  const auto started = Clock::now();
  // Destroying the port is the step under test: it must stay in here until the queued bytes are
  // delivered and the server has ended its side.
  port.value().reset();
  const auto took = Clock::now() - started;
  // `got` and `ended` are written by the reader thread, so they may be read only after the join.
  reader.join();
  EXPECT_TRUE(ended) << "the connection was reset";
  // Compares the end only, because the stream begins with the port's own negotiation bytes.
  EXPECT_TRUE(got.ends_with(tail + "RESTORE\n")) << got.size() << " bytes";
  // Less than the half second the closing is prepared to wait, so it ended because the server did
  // and not because time ran out.
  EXPECT_LT(took, 400ms);
}

// A server that never ends its side holds the closing for half a second, not longer.
TEST(RemotePort, ClosingWaitsForTheServerOnlySoLong) {
  Server server;
  auto port = negotiated(server);
  ASSERT_TRUE(port);
  server.send("TV1 tester 3f9a0c11d2e4b587\r\n");
  const auto started = Clock::now();
  port.reset();
  const auto took = Clock::now() - started;
  // The server object stays open and silent past the reset, so only the port's own limit can end
  // the closing.
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 1s);
}

TEST(RemotePort, AddressForms) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    const char* port;
  };
  // Accepted forms lose their brackets and leading zeros ("04000" gives "4000") but keep an IPv6
  // zone and the case of the host. An IPv6 address without brackets is refused, as are brackets
  // around anything else, a signed port and anything after the port.
  const Case cases[] = {
      {"rfc2217://localhost:4000", "localhost", "4000"},
      {"rfc2217://127.0.0.1:1", "127.0.0.1", "1"},
      {"rfc2217://[::1]:65535", "::1", "65535"},
      {"rfc2217://[fe80::1%eth0]:4000", "fe80::1%eth0", "4000"},
      {"rfc2217://bench-7.lab.example:04000", "bench-7.lab.example", "4000"},
      {"rfc2217://localhost", nullptr, nullptr},
      {"rfc2217://localhost:", nullptr, nullptr},
      {"rfc2217://localhost:0", nullptr, nullptr},
      {"rfc2217://localhost:65536", nullptr, nullptr},
      {"rfc2217://localhost:+400", nullptr, nullptr},
      {"rfc2217://localhost:4000/", nullptr, nullptr},
      {"rfc2217://localhost:4000?timeout=1", nullptr, nullptr},
      {"rfc2217://:4000", nullptr, nullptr},
      {"rfc2217://::1:4000", nullptr, nullptr},
      {"rfc2217://[::1]4000", nullptr, nullptr},
      {"rfc2217://[127.0.0.1]:4000", nullptr, nullptr},
      {"rfc2217://[::1:4000", nullptr, nullptr},
      {"rfc2217://user@host:4000", nullptr, nullptr},
      {"rfc2217://a b:4000", nullptr, nullptr},
      {"RFC2217://localhost:4000", "localhost", "4000"},  // the scheme in any case
      {"Rfc2217://Bench-7:4001", "Bench-7", "4001"},
  };
  for (const Case& c : cases) {
    // Holds for the refused addresses too: is_remote_port judges the scheme alone, and
    // parse_remote_port judges the rest.
    EXPECT_TRUE(is_remote_port(c.text)) << c.text;
    const auto address = parse_remote_port(c.text);
    if (c.host == nullptr) {
      ASSERT_FALSE(address) << c.text;
      EXPECT_EQ(address.error(),
                "expected rfc2217://HOST:PORT, HOST a name, an IPv4 address or an IPv6 address in "
                "brackets, PORT from 1 to 65535");
      // A refused case has null strings, from which no RemotePortAddress could be built for the
      // comparison below.
      continue;
    }
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address.value(), (RemotePortAddress{c.host, c.port})) << c.text;
  }
  EXPECT_FALSE(is_remote_port("/dev/ttyUSB0"));
  // One slash is missing here, so the full "://" is needed for a name to count as remote.
  EXPECT_FALSE(is_remote_port("rfc2217:/localhost:4000"));
  EXPECT_FALSE(is_remote_port("rfc2217"));
}

}  // namespace
}  // namespace tavrik::bench
