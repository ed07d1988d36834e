#pragma once
// How the engines find a board's port beyond a plain device path. Whoever starts an engine (the
// commands, which know the host's port registry) may give it a locator: the device a port text
// names now (a USB selector names one by who it is), the same board again after its port went
// away (a native-USB board that restarts drops off the bus and comes back, often as another
// node), and who holds a port that is in use. A locator only looks; it never opens a port.
//
// Without a locator a port text is a device path, a board that goes away is not looked for, and
// nobody is named as the holder of a busy port.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "model/result.hpp"

namespace tavrik::bench {

// Looks for one board that went away.
class BoardFinder {
 public:
  BoardFinder() = default;
  BoardFinder(const BoardFinder&) = delete;
  BoardFinder& operator=(const BoardFinder&) = delete;
  virtual ~BoardFinder() = default;

  // The path to open for the board now, opened as the first time; nullopt while it is not there.
  virtual std::optional<std::string> find() = 0;
};

class PortLocator {
 public:
  struct Located {
    std::string device;     // the path to open: the text itself, unless it selected a port
    bool selected = false;  // the text named the port by who it is: show the device beside it
  };

  PortLocator() = default;
  PortLocator(const PortLocator&) = delete;
  PortLocator& operator=(const PortLocator&) = delete;
  virtual ~PortLocator() = default;

  // Where `text` leads now; the failure is the description for "Cannot open {text} ({})".
  virtual Result<Located> locate(const std::string& text) = 0;
  // How to find the board behind `text` (just opened at `device`) again once its port goes
  // away; null when it cannot come back under any name known now (a remote port, a
  // pseudo-terminal, whose number the next program to ask for one is given).
  virtual std::unique_ptr<BoardFinder> finder(const std::string& text,
                                              const std::string& device) = 0;
  // Who holds `device` open, as doctor --verbose names holders: "\"minicom\" (pid 4242)", several
  // joined by ", "; empty when the platform cannot tell or no process this one may see holds it.
  virtual std::string holders(const std::string& device) = 0;
};

// How an engine opens its boards.
struct PortOptions {
  PortLocator* locator = nullptr;
  // How long a port that another program (or another client of a remote server) holds is tried
  // again before it is refused; zero refuses it at once.
  std::chrono::seconds busy_wait{0};
};

}  // namespace tavrik::bench
