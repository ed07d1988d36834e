#pragma once
// The simulator's scenario catalogue: how the two simulated boards deviate from healthy
// firmware. Every scenario is a set of knobs; the timelines they produce are built here so the
// firmware (firmware.hpp) and the event loop stay free of scenario logic.
//
// Times in the timelines are tester milliseconds: after "CUT", counted from the moment the CUT
// arrived; after "UP", counted from the moment the recovery window opened. The firmware turns
// them into real time with --time-scale.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::sim {

// What the tester does between "CUT {}" and "UP".
enum class CutPlan : std::uint8_t {
  Normal,             // DOWN, then UP after the requested outage
  UpBeforeDown,       // an UP before the DOWN, then the normal DOWN and UP
  UpWithoutDown,      // only the UP, no DOWN
  DownTwice,          // DOWN, DOWN, UP
  ClockWhileOffline,  // DOWN, "CLOCK 5" halfway, UP
  NeverUp,            // DOWN and nothing else
  UpShortFields,      // DOWN, then "UP {observed}" (two fields) and no proper UP
  UpBadNumber,        // DOWN, then "UP 20x0 {marker}"
  EarlyUp,            // UP 500 ms before the requested outage is over
  LateUp,             // UP 2500 ms after it
  OverstatedUp,       // UP on time, claiming 1500 ms more than the tester measured
  Oversized,          // 1100 bytes without a line feed instead of DOWN
  Fault,              // DOWN, then FAULT
  UnplugTester,       // DOWN, then the tester's port goes away
  BusyWhileDown,      // DOWN, BUSY, UP
  UsbRestartTester,   // DOWN, then the tester restarts on native USB (new boot id, no UP)
  HangMidLine,        // DOWN, then half a line ("UP 20", no line feed) and nothing ever after
};

// What the tester reports after "UP".
enum class RecoveryPlan : std::uint8_t {
  Healthy,           // AP, a stale re-report, fresh readings, CLOCK past the deadline
  Stale,             // AP and stale re-reports only
  Reboot,            // the target restarts (new boot id in its identity line)
  ForeignReading,    // a reading from a foreign boot id, identity unchanged
  Flood,             // 300 AP events before anything else
  ClockNever,        // like Healthy, but the clock never passes the deadline
  FreshTooLate,      // the first fresh reading is stamped after the deadline
  FreshAtDeadline,   // the first fresh reading is stamped exactly at the deadline
  UnplugTarget,      // the target's port goes away after AP
  UsbRestartTarget,  // the target restarts on native USB after AP: new port, new boot id
  UsbGlitchTarget,   // the target's native-USB port drops after AP and comes back, same board
  RxBadNumber,       // an RX whose seq is not a number
  StaleSeq,          // a reading with the new marker but no newer sequence number
};

// How the target answers "MARK {}".
enum class AckMode : std::uint8_t {
  Normal,        // "ACK {}" after 5 ms
  LateOutage,    // outage markers confirmed after 600 ms (real time)
  NeverOutage,   // outage markers never confirmed
  Never,         // no marker ever confirmed
  PaddedOutage,  // outage markers confirmed as "ACK 0{}"
};

// How the tester answers "PROBE {}" (from the probe numbered `probe_fail_from` on, 0-based).
enum class ProbeReply : std::uint8_t {
  Echo,           // "ECHO {} ESP32C3"
  Busy,           // "BUSY"
  RxFailed,       // "PROBE_RX_FAILED"
  AckFailed,      // "PROBE_ACK_FAILED"
  ConnectFailed,  // "PROBE_CONNECT_FAILED"
  Never,          // no answer
  NoChip,         // "ECHO {} " (nothing after the prefix)
  LongChip,       // a 33-character chip name
  BadChip,        // "ECHO {} ESP32-C3"
  OtherIdFirst,   // an ECHO for another id first, then the right one
};

struct Scenario {
  std::string_view name;
  std::string_view summary;
  CutPlan cut = CutPlan::Normal;
  RecoveryPlan recovery = RecoveryPlan::Healthy;
  AckMode ack = AckMode::Normal;
  ProbeReply probe = ProbeReply::Echo;
  std::uint16_t probe_fail_from = 0;
  std::uint32_t up_marker = 0;  // 0: 2864434397 + the number of earlier cuts
  std::string_view tester_name = "tester";
  std::string_view target_name = "target-c3";
  bool swapped = false;        // each port announces the other board's identity
  bool silent_tester = false;  // never sends its identity line
  bool silent_target = false;
  bool tester_in_use = false;  // the simulator itself holds the tester port's lock
  bool garbage = false;        // junk lines and invalid UTF-8 between the real ones
  bool changed_chip = false;   // probes after the first report another chip
  bool fault_target = false;   // the target answers its first MARK with FAULT
  // > 0: the cut and recovery plans above apply to every `every`-th cut only (the 5th, 10th ...
  // of the simulator's life, across runs), or with `once` to the first of those only; the other
  // cuts are healthy.
  std::uint32_t every = 0;
  bool once = false;
};

// The scenario as it plays the cut numbered `cut` (from 1).
Scenario plan_for_cut(const Scenario& s, std::uint32_t cut);

const std::vector<Scenario>& scenarios();
const Scenario* find_scenario(std::string_view name);

// Hang: the tester sends nothing more, not even its identity line.
enum class CutAction : std::uint8_t { Down, Up, Line, Bytes, Fault, Unplug, UsbRestart, Hang };
enum class UpStyle : std::uint8_t { Measured, Overstated, ShortFields, BadNumber };

struct CutStep {
  std::uint32_t at;  // tester ms after the CUT arrived
  CutAction action;
  std::string text = {};              // Line, Bytes
  UpStyle style = UpStyle::Measured;  // Up
};

std::vector<CutStep> cut_steps(const Scenario& s, std::uint32_t requested_ms);

enum class RecoveryAction : std::uint8_t {
  Ap,
  Stale,
  Fresh,
  Foreign,
  Clock,
  Line,
  RebootTarget,
  UnplugTarget,
  UsbRestartTarget,  // off the bus, back under the same link with a new boot id
  UsbGlitchTarget,   // off the bus, back under the same link as the same board
  RxBadSeq,
  StaleSeq,
};

struct RecoveryStep {
  std::uint32_t at;  // tester ms after the recovery window opened
  RecoveryAction action;
  bool ends = false;  // the last CLOCK: the recovery window closes
  std::string text = {};
};

std::vector<RecoveryStep> recovery_steps(const Scenario& s, std::uint32_t deadline_ms);

// Junk the host must ignore in every phase, on the tester and on the target.
const std::vector<std::string>& tester_garbage();
const std::vector<std::string>& target_garbage();

}  // namespace tavrik::sim
