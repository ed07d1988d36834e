#include "commands/bench_hints.hpp"

#include <cerrno>

#include "bench/rfc2217_port_posix.hpp"
#include "model/os_error.hpp"
#include "model/text.hpp"
#include "ports/details_text.hpp"

namespace tavrik::commands {

namespace {

using bench::BenchReason;

constexpr std::string_view TESTER_NAME = "tester";
constexpr std::string_view TARGET_PREFIX = "target-";
constexpr std::string_view FIRMWARE_QUESTION =
    "is the tavrik tester firmware running there, at 115200 baud?";

const BoardSeen& board(const BenchSeen& seen, model::Board which) {
  return seen.boards[static_cast<std::size_t>(which)];
}

std::string path_text(const BoardSeen& b) { return model::message_text(b.path, false); }

// "the tester on /dev/ttyACM0"
std::string on(model::Board which, const BoardSeen& b) {
  return "the " + std::string(model::board_name(which)) + " on " + path_text(b);
}

// "the target's port /dev/ttyACM1"
std::string port_of(model::Board which, const BoardSeen& b) {
  return "the " + std::string(model::board_name(which)) + "'s port " + path_text(b);
}

bool target_name(std::string_view name) {
  return name.size() > TARGET_PREFIX.size() && name.starts_with(TARGET_PREFIX);
}

const LinkFailure* failure_of(const BenchSeen& seen, BenchReason reason) {
  for (const LinkFailure& f : seen.failures) {
    if (f.reason == reason) {
      return &f;
    }
  }
  return nullptr;
}

std::optional<std::string> unopened(const BenchSeen& seen, const NodeDescriber& describe) {
  const LinkFailure* f = failure_of(seen, BenchReason::PortUnavailable);
  const model::Board which = f != nullptr ? f->board : model::Board::Tester;
  const BoardSeen& b = board(seen, which);
  // A remote port's "Cannot open" line already gives the server's or the network's reason, and
  // so does that of a selector that named no port.
  if (bench::is_remote_port(b.path) || !b.device || !describe) {
    return std::nullopt;
  }
  const ports::NodeFacts facts = describe(*b.device);
  if (!facts.access && facts.access.error() == model::os_error_text(ENOENT)) {
    return port_of(which, b) + " does not exist; tavrik doctor lists the serial ports";
  }
  std::string text = model::dot_joined(
      {port_of(which, b), facts.access ? "access " + ports::port_access_text(*facts.access)
                                       : "access cannot tell: " + facts.access.error()});
  if (facts.held_by && !facts.held_by->empty()) {
    text = model::dot_joined({text, "held by " + ports::holders_text(*facts.held_by)});
  }
  return text;
}

std::optional<std::string> wrong_roles(const BenchSeen& seen) {
  const BoardSeen& tester = board(seen, model::Board::Tester);
  if (!tester.name) {
    return std::nullopt;
  }
  const std::string tester_said =
      "--tester " + path_text(tester) + " answered as " + model::quoted_text(*tester.name);
  if (seen.check) {
    return tester_said + "; " +
           (target_name(*tester.name) ? "that is a target board: give --tester the tester's port"
                                      : "the tester must name itself \"tester\"");
  }
  const BoardSeen& target = board(seen, model::Board::Target);
  if (!target.name) {
    return std::nullopt;
  }
  const std::string said = tester_said + " and --target " + path_text(target) + " as " +
                           model::quoted_text(*target.name) + "; ";
  if (target_name(*tester.name) && *target.name == TESTER_NAME) {
    return said + "swap --tester and --target";
  }
  const bool tester_wrong = *tester.name != TESTER_NAME;
  const bool target_wrong = !target_name(*target.name);
  if (tester_wrong && target_wrong) {
    return said + "the tester must name itself \"tester\", the target \"target-\" and a suffix";
  }
  return said + (tester_wrong ? "the tester must name itself \"tester\""
                              : "the target must name itself \"target-\" and a suffix");
}

std::optional<std::string> silent(const BenchSeen& seen) {
  const LinkFailure* f = failure_of(seen, BenchReason::HeartbeatLost);
  if (f == nullptr) {
    return std::nullopt;
  }
  const BoardSeen& b = board(seen, f->board);
  const std::string s = model::tenths_text(f->silent_for);
  if (b.name) {
    return on(f->board, b) + " sent no identity line for " + s + " s; did it hang or lose power?";
  }
  if (b.lines == 0) {
    return on(f->board, b) + " sent nothing for " + s + " s; " + std::string(FIRMWARE_QUESTION);
  }
  return on(f->board, b) + " sent " + std::to_string(b.lines) +
         " line(s) but no identity line in " + s + " s; " + std::string(FIRMWARE_QUESTION);
}

std::optional<std::string> unidentified(const BenchSeen& seen) {
  const BoardSeen& tester = board(seen, model::Board::Tester);
  const BoardSeen& target = board(seen, model::Board::Target);
  if (!tester.name && !target.name) {
    return "neither " + on(model::Board::Tester, tester) + " nor " +
           on(model::Board::Target, target) +
           " sent an identity line within 4 s; is the tavrik tester firmware running on both, at "
           "115200 baud?";
  }
  const model::Board which = tester.name ? model::Board::Target : model::Board::Tester;
  if (board(seen, which).name) {
    return std::nullopt;
  }
  return on(which, board(seen, which)) + " sent no identity line within 4 s; " +
         std::string(FIRMWARE_QUESTION);
}

// A failure of one link, in words about that board.
std::optional<std::string> link_failure(const BenchSeen& seen, BenchReason reason) {
  const LinkFailure* f = failure_of(seen, reason);
  if (f == nullptr) {
    return std::nullopt;
  }
  const BoardSeen& b = board(seen, f->board);
  switch (reason) {
    case BenchReason::SerialDisconnected:
      return port_of(f->board, b) + " went away; was the board unplugged or reset?";
    case BenchReason::SerialRead:
      return "reading " + port_of(f->board, b) + " failed; is the board still attached?";
    case BenchReason::SerialWrite:
      return "writing to " + port_of(f->board, b) + " failed; is the board still attached?";
    case BenchReason::SerialFrameTooLong:
      return on(f->board, b) +
             " sent more than 1024 bytes without a line feed; is it running at 115200 baud?";
    case BenchReason::BadIdentity:
      return on(f->board, b) + " sent an identity line that does not read as one: " +
             model::quoted_text(model::decode_utf8_lossy(b.last_line));
    case BenchReason::InstrumentFault:
      return on(f->board, b) + " sent FAULT: its instrument failed";
    case BenchReason::TesterReboot:
    case BenchReason::TargetReboot:
      return on(f->board, b) + " restarted: its identity line changed";
    default:
      return std::nullopt;
  }
}

std::optional<BenchReason> bench_reason(std::string_view code) {
  for (std::size_t i = 0; i < bench::BENCH_REASON_CODES.size(); ++i) {
    if (bench::BENCH_REASON_CODES[i] == code) {
      return static_cast<BenchReason>(i);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> bench_hint(std::string_view reason, const BenchSeen& seen,
                                      const NodeDescriber& describe) {
  const std::optional<BenchReason> code = bench_reason(reason);
  if (!code) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  switch (*code) {
    case BenchReason::PortUnavailable:
      text = unopened(seen, describe);
      break;
    case BenchReason::WrongBoardRoles:
      text = wrong_roles(seen);
      break;
    case BenchReason::HeartbeatLost:
      text = silent(seen);
      break;
    case BenchReason::MissingTavrikFirmware:
      text = seen.check ? std::nullopt : unidentified(seen);
      break;
    default:
      text = link_failure(seen, *code);
      break;
  }
  if (!text) {
    return std::nullopt;
  }
  return std::string(reason) + ": " + *text;
}

}  // namespace tavrik::commands
