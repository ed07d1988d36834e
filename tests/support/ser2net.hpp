#pragma once
// Debian's ser2net as a test fixture: serial devices (the simulator's pseudo-terminals) served as
// RFC 2217 ports on 127.0.0.1, one client each unless asked otherwise, on free ports picked here.
//
//   BenchSim sim("healthy", 0.001, 3000);
//   Ser2net net({sim.tester(), sim.target()});
//   run_tavrik({"run", case_path, "--tester", net.url(0), "--target", net.url(1), "--arm"});
//
// ser2net is not part of the build: tests call GTEST_SKIP when ser2net_binary() is empty.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace tavrik::testing {

// The ser2net program, or empty when it is not installed.
std::string ser2net_binary();

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
std::uint16_t free_loopback_port();

struct Ser2netOptions {
  // Unless chardelay is off (as in the README's recipe), ser2net waits at least 1 ms after the
  // board's bytes before sending them on.
  bool chardelay = false;
  std::string line = "115200n81";  // the device settings ser2net starts with
  int max_connections = 1;         // clients let in at once, per port
};

class Ser2net {
 public:
  // Starts ser2net in the foreground and waits (at most 5 s) until every port listens. Throws
  // std::runtime_error if it does not.
  explicit Ser2net(const std::vector<std::string>& devices, const Ser2netOptions& options = {});
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;
  ~Ser2net();  // stops ser2net if it still runs

  std::uint16_t port(std::size_t i) const { return m_ports.at(i); }
  // "rfc2217://127.0.0.1:{port}"
  std::string url(std::size_t i) const;

  // Ends ser2net at once with SIGKILL (its connections are reset), and reaps it.
  void kill_now();
  // Ends it with SIGTERM and reaps it (SIGKILL after 5 s).
  void stop();

 private:
  TempDir m_dir;
  std::vector<std::uint16_t> m_ports;
  pid_t m_pid = -1;
};

}  // namespace tavrik::testing
