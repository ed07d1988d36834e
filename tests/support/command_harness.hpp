#pragma once
// Running a subcommand handler without the binary: captured standard output and error, the fake
// bench, and a scripted list of serial ports.

#include <optional>
#include <string>
#include <vector>

#include "commands/context.hpp"
#include "commands/io.hpp"
#include "support/fake_bench.hpp"
#include "support/string_sink.hpp"

namespace tavrik::testing {

// Not copyable: the machine and the contexts it hands out refer to its own members.
struct CommandHarness {
  StringSink out;
  StringSink err;
  FakeHost bench;
  FakeLocator locator{bench};              // texts lead to themselves unless a test says otherwise
  std::vector<ports::PlatformPort> ports;  // what the port listing returns
  std::vector<ports::DetailedPort> detailed_ports;  // what the detailed listing returns
  std::optional<std::string> listing_failure;       // or this message, from either
  const commands::Machine machine;                  // the fake bench and the lists above

  CommandHarness();
  CommandHarness(const CommandHarness&) = delete;
  CommandHarness& operator=(const CommandHarness&) = delete;

  commands::Context context(bool json = false);
};

}  // namespace tavrik::testing
