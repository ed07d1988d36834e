#pragma once
// What every subcommand handler is given besides its own options, and what it gives back.
//
//   CommandResult handler(const cli::<Options>& options, const Context& context);
//
// A handler prints its result on `context.io.out` only after the last step that can fail, and
// returns the exit code (0, 1 or 2); or it returns a one-line message and prints nothing, and
// the dispatcher prints the message. Progress lines go to `context.io.err`.

#include <functional>
#include <vector>

#include "bench/link.hpp"
#include "commands/command_result.hpp"
#include "commands/io.hpp"
#include "model/result.hpp"
#include "ports/details.hpp"
#include "ports/enumerate.hpp"

namespace tavrik::commands {

// The host's serial ports as the platform lists them (ports::enumerate_ports on a real host).
using PortLister = std::function<Result<std::vector<ports::PlatformPort>>()>;
// The same with each port's details (ports::enumerate_detailed_ports on a real host).
using DetailedPortLister = std::function<Result<std::vector<ports::DetailedPort>>()>;

// What a process touches beyond its two channels.
struct Machine {
  bench::BenchHost& bench;                 // serial ports and clocks
  PortLister list_ports;                   // for `doctor`
  DetailedPortLister list_detailed_ports;  // for `doctor --verbose`
  // Where port texts lead (USB selectors, boards found again); null: they are device paths.
  bench::PortLocator* locator = nullptr;
};

// This host: bench::system_host(), ports::enumerate_ports and ports::enumerate_detailed_ports,
// and the port registry as the locator.
Machine system_machine();

struct Context {
  bool json = false;       // the parsed --json flag: the form of the result on io.out
  Io io;                   // standard output and standard error
  const Machine& machine;  // the bench host for the commands that touch boards, and for
                           // `doctor` the port listers
};

}  // namespace tavrik::commands
