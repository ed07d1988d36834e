#pragma once
// Every failure of the bench is one of these codes, never a message. The snake_case code is what
// a trial's or a check's `reason` holds.

#include <array>
#include <cstdint>
#include <string_view>

#include "model/result.hpp"

namespace tavrik::bench {

enum class BenchReason : std::uint8_t {
  PortUnavailable,
  InterruptHandler,
  Cancelled,
  HeartbeatLost,
  SerialRead,
  SerialDisconnected,
  SerialFrameTooLong,
  BadIdentity,
  InstrumentFault,
  TesterReboot,
  TargetReboot,
  SerialWrite,
  MissingTavrikFirmware,
  WrongBoardRoles,
  BaselineTimeout,
  TesterTimeout,
  BadMarker,
  InvalidEvent,
  EventLimit,
  InvalidTransition,
  ClockWhileOffline,
  OutageTiming,
  TesterChanged,
  MqttProbeTimeout,
  InvalidChip,
  MqttReceiptFailed,
  MqttAckFailed,
  MqttConnectFailed,
  TesterBusy,
};

// The failure of a bench operation: `return BenchFailure{BenchReason::SerialWrite};`.
using BenchFailure = Unexpected<BenchReason>;

// What a bench operation gives back: its value, or the reason it failed.
template <class T>
using BenchResult = Result<T, BenchReason>;
using BenchStatus = BenchResult<Ok>;

inline constexpr std::array<std::string_view, 29> BENCH_REASON_CODES = {
    "port_unavailable",
    "interrupt_handler",
    "cancelled",
    "heartbeat_lost",
    "serial_read",
    "serial_disconnected",
    "serial_frame_too_long",
    "bad_identity",
    "instrument_fault",
    "tester_reboot",
    "target_reboot",
    "serial_write",
    "missing_tavrik_firmware",
    "wrong_board_roles",
    "baseline_timeout",
    "tester_timeout",
    "bad_marker",
    "invalid_event",
    "event_limit",
    "invalid_transition",
    "clock_while_offline",
    "outage_timing",
    "tester_changed",
    "mqtt_probe_timeout",
    "invalid_chip",
    "mqtt_receipt_failed",
    "mqtt_ack_failed",
    "mqtt_connect_failed",
    "tester_busy",
};

static_assert(BENCH_REASON_CODES.size() == static_cast<std::size_t>(BenchReason::TesterBusy) + 1,
              "one code per reason");

constexpr std::string_view reason_code(BenchReason r) {
  return BENCH_REASON_CODES[static_cast<std::size_t>(r)];
}

}  // namespace tavrik::bench
