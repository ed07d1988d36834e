#pragma once
// The two boards' tester firmware as the simulator plays it, bent by one scenario of the
// catalogue (scenarios.hpp). It reacts to the host's lines and queues its own on the event loop.
//
// The boards: the tester is "TV1 tester 3f9a0c11d2e4b587", the target
// "TV1 target-c3 8899aabbccddeeff" (after a simulated restart 8899aabbccdd0001, and the tester
// after one 3f9a0c11d2e40001); each repeats
// its identity line every second while a host has its port open. Lines end in CR LF.
//   target: "JOIN <tester boot id>" joins the AP (other ids are ignored); once joined it
//           publishes a reading every 500 ms (tester time, at least --reading-ms real, 50 by
//           default), reported by the tester as "RX <at> <boot id> <seq> <marker>" with seq
//           counting up from 42 and the marker of the last "MARK <m>", which the target confirms
//           with "ACK <m>" after 5 ms.
//   tester: "CUT <ms>" -> "DOWN", and after the outage "UP <observed> <marker>", marker
//           2864434397 + the number of earlier cuts. The recovery window opens when the target
//           has confirmed "MARK <marker>" (for ack-late, when it received it; at the latest 1 s
//           after UP): "AP", a stale re-report of the last
//           reading, fresh readings, and "CLOCK" every tenth of the deadline up to
//           "CLOCK <deadline+1>", which closes the window. "RESTORE" brings the AP back at once,
//           silently. "PROBE <id>" -> "ECHO <id> ESP32C3" after 15 ms.
// Every tester-time delay lasts `time_scale` times as long in real time. The times in UP, AP, RX
// and CLOCK stay tester times: at scale 1 UP reports the outage the simulator measured; at any
// other scale it reports the requested outage plus 4 ms. Identity lines, ACK and ECHO delays are
// real time at every scale, and so is `usb_away`: how long a board with native USB is off the
// bus when it restarts (its port closes, and a new one appears under the same link).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "event_loop.hpp"
#include "scenarios.hpp"

namespace tavrik::sim {

class BenchFirmware final : public Firmware {
 public:
  BenchFirmware(EventLoop& loop, const Scenario& scenario, double time_scale,
                std::uint32_t deadline_ms, RealClock::duration usb_away,
                std::uint32_t reading_floor_ms = 50);

  void host_arrived(Port& port, RealClock::time_point now) override;
  void line_from_host(Port& port, std::string_view line) override;
  RealClock::time_point turn(RealClock::time_point now) override;

 private:
  // What a board says of itself every second.
  struct Identity {
    std::string name;
    std::string boot_id;
    bool silent = false;
    RealClock::time_point next{};
    std::size_t garbage_index = 0;
  };

  Identity& identity(const Port& port) { return &port == &m_loop.tester() ? m_tester : m_target; }
  void on_target_line(std::string_view line);
  void on_tester_line(std::string_view line);
  // The access point up, and what is still scheduled of the cut and its recovery dropped.
  void restore_ap();
  void start_cut(std::uint32_t requested_ms);
  void take_up(const CutStep& step);
  void open_recovery();
  void play(const RecoveryStep& step);
  void on_probe(std::uint32_t id);
  void publish();
  void to_tester(std::string_view line) {
    if (!m_tester_hung) {
      m_loop.send(m_loop.tester(), line);
    }
  }
  void to_target(std::string_view line) { m_loop.send(m_loop.target(), line); }
  // Real delay of a tester-time duration.
  RealClock::duration scaled(std::uint32_t tester_ms) const;
  std::uint32_t tester_clock_ms() const;
  // An action that only runs if no CUT or RESTORE came in between.
  void at_epoch(RealClock::time_point when, std::function<void()> action);

  EventLoop& m_loop;
  const Scenario& m_scenario;
  Scenario m_cut_plan;  // the scenario as it plays the current cut
  double m_time_scale;
  std::uint32_t m_deadline_ms;
  RealClock::duration m_usb_away;
  std::chrono::milliseconds m_reading_floor;
  RealClock::time_point m_origin = RealClock::now();
  Identity m_tester;
  Identity m_target;

  // Tester state.
  std::uint64_t m_epoch = 0;  // bumped by CUT and RESTORE; cancels what the last one scheduled
  bool m_ap_up = true;
  bool m_tester_hung = false;    // it sends nothing more, its identity line included
  bool m_recovering = false;     // between UP and the CLOCK that closes the window
  bool m_recovery_open = false;  // the window's timeline is playing
  std::uint32_t m_outage_marker = 0;
  std::uint32_t m_cuts = 0;
  RealClock::time_point m_cut_at{};
  std::uint32_t m_probes = 0;

  // Target state.
  bool m_joined = false;
  bool m_publishing = false;
  std::uint32_t m_marker = 0;
  std::uint32_t m_seq;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> m_last_reading;  // seq, marker
  std::uint32_t m_marks = 0;
};

}  // namespace tavrik::sim
