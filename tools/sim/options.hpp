#pragma once
// The simulator's command line.
//
//   tavrik-sim [--scenario NAME] [--time-scale X] [--deadline-ms N] [--reading-ms N] [--log FILE]
//              [--tester-link PATH] [--target-link PATH] [--reenumerate-ms N] [--ignore-stdin]
//   tavrik-sim --list        (the scenario catalogue, one "name  summary" a line)
//   tavrik-sim --help | --version

#include <cstdint>
#include <string>
#include <variant>

#include "cli/surface.hpp"

namespace tavrik::sim {

struct Options {
  std::string scenario = "healthy";
  double time_scale = 1.0;              // real time per tester time, in (0, 1000]
  std::uint32_t deadline_ms = 10000;    // must match the case's deadline_ms
  std::uint32_t reenumerate_ms = 800;   // real time a restarting native-USB board is away
  std::uint32_t reading_floor_ms = 50;  // real time between readings at least, at any scale
  std::string log = {};
  std::string board_log = {};
  std::string tester_link = {};
  std::string target_link = {};
  bool watch_stdin = true;
  bool list = false;
};

// What to print and the exit code, when the command line asks for no simulation: help and
// version go to standard output with 0, a usage error to standard error with 2.
struct OptionsExit {
  int code = 0;
  std::string out = {};
  std::string err = {};
};

std::variant<Options, OptionsExit> parse_options(int argc, const char* const* argv);

// The command line as parse_options defines it, for the manual page.
cli::CommandDoc describe_options();

}  // namespace tavrik::sim
