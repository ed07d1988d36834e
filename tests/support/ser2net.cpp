#include "support/ser2net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavrik::testing {

namespace {

namespace fs = std::filesystem;

// Whether 127.0.0.1:port is in the LISTEN state, read from the kernel's socket table, so that
// waiting for ser2net makes no connection (which would open the device behind the port).
bool listening(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ser2net_binary() { return find_tool("ser2net"); }

std::uint16_t free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(fd);
  return ntohs(address.sin_port);
}

Ser2net::Ser2net(const std::vector<std::string>& devices, const Ser2netOptions& options) {
  const std::string program = ser2net_binary();
  if (program.empty()) {
    throw std::runtime_error("ser2net is not installed");
  }
  std::string yaml;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const std::uint16_t port = free_loopback_port();
    m_ports.push_back(port);
    yaml += "connection: &board" + std::to_string(i) +
            "\n"
            "  accepter: telnet(rfc2217),tcp,127.0.0.1," +
            std::to_string(port) +
            "\n"
            "  connector: serialdev," +
            devices[i] + "," + options.line +
            ",local\n"
            "  options:\n"
            "    max-connections: " +
            std::to_string(options.max_connections) + "\n";
    if (!options.chardelay) {
      yaml += "    chardelay: false\n";
    }
  }
  const std::string config = m_dir.write("ser2net.yaml", yaml).string();
  const std::string pidfile = (m_dir / "ser2net.pid").string();
  const std::string output = (m_dir / "ser2net.out").string();
  std::vector<std::string> args = {program, "-n", "-c", config, "-P", pidfile};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  m_pid = fork();
  if (m_pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (m_pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out, 1);
    dup2(out, 2);
    signal(SIGINT, SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
  for (;;) {
    bool all = true;
    for (std::uint16_t port : m_ports) {
      all = all && listening(port);
    }
    if (all) {
      return;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      throw std::runtime_error("ser2net exited: " + read_file(output));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error("ser2net did not listen within 5 s: " + read_file(output));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  }
}

Ser2net::~Ser2net() { stop(); }

std::string Ser2net::url(std::size_t i) const {
  return "rfc2217://127.0.0.1:" + std::to_string(port(i));
}

void Ser2net::kill_now() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
}

void Ser2net::stop() {
  if (m_pid <= 0) {
    return;
  }
  kill(m_pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
  int status = 0;
  while (waitpid(m_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  }
  m_pid = -1;
}

}  // namespace tavrik::testing
