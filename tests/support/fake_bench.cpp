#include "support/fake_bench.hpp"

#include <algorithm>
#include <cstring>

namespace tavrik::testing {

void FakePort::materialise_repeats(bench::Instant upto) {
  while (m_repeat && m_repeat->next <= upto) {
    m_pending.emplace(m_repeat->next, m_repeat->line + "\n");
    m_repeat->next += m_repeat->period;
  }
}

std::optional<bench::Instant> FakePort::due_by(bench::Instant limit) {
  if (hang_up || read_error) {
    return m_host.now();
  }
  materialise_repeats(limit);
  if (m_pending.empty() || m_pending.begin()->first > limit) {
    return std::nullopt;
  }
  return std::max(m_pending.begin()->first, m_host.now());
}

bench::SerialPort::ReadResult FakePort::read(std::span<std::uint8_t> into,
                                             std::chrono::milliseconds wait) {
  ++m_read_calls;
  if (on_read) {
    on_read();
  }
  if (into.size() > 256) {
    ++m_oversized;
  }
  if (hang_up) {
    return {ReadStatus::Closed, 0};
  }
  if (read_error) {
    return {ReadStatus::Error, 0};
  }
  const bench::Instant now = m_host.now();
  const bench::Instant limit = now + wait;
  materialise_repeats(limit);
  if (m_pending.empty() || m_pending.begin()->first > limit) {
    m_host.set_now(limit);
    return {ReadStatus::TimedOut, 0};
  }
  auto it = m_pending.begin();
  if (it->first > now) {
    m_host.set_now(it->first);  // the read waited for the bytes to arrive
  }
  std::string& bytes = it->second;
  const std::size_t n = std::min(bytes.size(), into.size());
  std::memcpy(into.data(), bytes.data(), n);
  if (n == bytes.size()) {
    m_pending.erase(it);
  } else {
    bytes.erase(0, n);
  }
  return {ReadStatus::Data, n};
}

bench::SerialPort::WriteStatus FakePort::write_all(std::string_view bytes) {
  if (write_error) {
    return WriteStatus::Failed;
  }
  m_partial_write.append(bytes);
  std::size_t lf;
  while ((lf = m_partial_write.find('\n')) != std::string::npos) {
    std::string line = m_partial_write.substr(0, lf);
    m_partial_write.erase(0, lf + 1);
    m_written.push_back(line);
    if (on_line) {
      on_line(line);
    }
  }
  return WriteStatus::Written;
}

void FakePort::feed(std::string bytes) { feed_at(m_host.now(), std::move(bytes)); }

void FakePort::feed_at(bench::Instant at, std::string bytes) {
  m_pending.emplace(at, std::move(bytes));
}

void FakePort::feed_after(std::chrono::nanoseconds delay, std::string bytes) {
  feed_at(m_host.now() + delay, std::move(bytes));
}

void FakePort::repeat(std::string line, std::chrono::nanoseconds period,
                      std::chrono::nanoseconds first) {
  m_repeat = Repeat{std::move(line), period, m_host.now() + first};
}

namespace {

// What the engine owns: a handle onto a port that the host keeps.
class PortHandle : public bench::SerialPort {
 public:
  explicit PortHandle(FakePort& port) : m_port(port) { m_port.set_open(true); }
  ~PortHandle() override { m_port.set_open(false); }
  ReadResult read(std::span<std::uint8_t> into, std::chrono::milliseconds wait) override {
    return m_port.read(into, wait);
  }
  WriteStatus write_all(std::string_view bytes) override { return m_port.write_all(bytes); }
  FakePort& port() { return m_port; }

 private:
  FakePort& m_port;
};

}  // namespace

Result<std::unique_ptr<bench::SerialPort>> FakeHost::open_port(const std::string& path) {
  opened.push_back(path);
  if (auto f = m_failures.find(path);
      f != m_failures.end() && (!f->second.until || m_now < *f->second.until)) {
    return Failure{f->second.description};
  }
  auto it = m_ports.find(path);
  if (it == m_ports.end()) {
    return Failure{"No such file or directory"};
  }
  std::unique_ptr<bench::SerialPort> port = std::make_unique<PortHandle>(*it->second);
  return port;
}

void FakeHost::wait_readable(std::span<bench::SerialPort* const> ports,
                             std::chrono::milliseconds timeout) {
  ++m_waits;
  if (on_wait) {
    on_wait();
  }
  bench::Instant until = m_now + timeout;
  for (bench::SerialPort* p : ports) {
    auto* handle = dynamic_cast<PortHandle*>(p);
    if (handle == nullptr) {
      return;  // not one of this host's ports: nothing to wait for
    }
    if (const auto due = handle->port().due_by(until)) {
      until = std::min(until, *due);
    }
  }
  m_now = std::max(m_now, until);
}

FakePort& FakeHost::add_port(const std::string& path) {
  auto port = std::make_unique<FakePort>(*this);
  FakePort& ref = *port;
  m_ports[path] = std::move(port);
  return ref;
}

void FakeHost::fail_open(const std::string& path, std::string description,
                         std::optional<bench::Instant> until) {
  m_failures[path] = OpenFailure{std::move(description), until};
}

namespace {

class FakeFinder : public bench::BoardFinder {
 public:
  FakeFinder(FakeHost& host, FakeLocator& locator, std::string text)
      : m_host(host), m_locator(locator), m_text(std::move(text)) {}
  // As the test has set the return by now.
  std::optional<std::string> find() override {
    ++m_locator.looks;
    const FakeLocator::Return& back = m_locator.returns.at(m_text);
    if (back.at && m_host.now() >= *back.at) {
      return back.path;
    }
    return std::nullopt;
  }

 private:
  FakeHost& m_host;
  FakeLocator& m_locator;
  std::string m_text;
};

}  // namespace

Result<bench::PortLocator::Located> FakeLocator::locate(const std::string& text) {
  if (auto it = located.find(text); it != located.end()) {
    return it->second;
  }
  return Located{text, false};
}

std::unique_ptr<bench::BoardFinder> FakeLocator::finder(const std::string& text,
                                                        const std::string&) {
  const auto it = returns.find(text);
  if (it == returns.end()) {
    return nullptr;
  }
  return std::make_unique<FakeFinder>(m_host, *this, text);
}

}  // namespace tavrik::testing
