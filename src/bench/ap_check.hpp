#pragma once
// The one-board AP check: the tester's MQTT loopback answers a probe, then its access point is
// cut `cycles` times, and after each outage the AP must have come back after the requested time
// and the broker must still answer.
//
// Exchange, per cycle (identity heartbeats omitted):
//   host "PROBE <base>"  tester "ECHO <base> <chip>"          first probe, before any cut
//   host "CUT <outage>"  tester "DOWN", "UP <observed> <marker>"
//   host "PROBE <base+m>" tester "ECHO <base+m> <chip>"       same chip as the first probe
// The probe base is the wall clock's sub-second nanoseconds + 1 (1 before 1970).

#include <cstdint>
#include <string>
#include <variant>

#include "bench/link.hpp"
#include "bench/progress.hpp"
#include "bench/reason.hpp"
#include "model/check_report.hpp"

namespace tavrik::bench {

struct ProbeEcho {
  std::string chip;           // 1-32 ASCII letters and digits
  std::uint32_t echo_ms = 0;  // whole ms from just before "PROBE" until the "ECHO" line was taken

  friend bool operator==(const ProbeEcho&, const ProbeEcho&) = default;
};

// Sends "PROBE <id>" and waits at most 3 whole seconds for "ECHO <id> <chip>". "BUSY",
// "PROBE_RX_FAILED", "PROBE_ACK_FAILED" and "PROBE_CONNECT_FAILED" (whole lines) end it with
// TesterBusy, MqttReceiptFailed, MqttAckFailed and MqttConnectFailed; a malformed chip with
// InvalidChip; every other line (an ECHO for another id included) is ignored.
BenchResult<ProbeEcho> probe_broker(BoardLink& link, std::uint32_t probe_id);

// Runs the whole check on the board at `tester_path`. Never fails: every failure ends up as the
// report's reason (outcome inconclusive) with the cycles completed so far; "RESTORE" is sent
// after any failure once a "CUT" has been attempted. The port is closed before returning. An
// observer, if given, hears of every step and line (bench/progress.hpp) once the port is open.
// `ports` as for run_recovery: a time limit reached while the tester is away gives
// "serial_disconnected".
model::CheckReport check_access_point(BenchHost& host, const std::string& tester_path,
                                      std::uint32_t outage_ms, std::uint16_t cycles,
                                      ProgressObserver* observer = nullptr,
                                      const PortOptions& ports = {});

}  // namespace tavrik::bench
