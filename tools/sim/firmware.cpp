/*
 * Plays the tester and the target of a scenario on top of the event loop. Host lines come in
 * through line_from_host(), and nearly every answer is queued as a timed action rather than sent
 * at once. A CUT becomes a series of timed steps; its Up step leads to a recovery window with
 * steps of its own, while a JOIN starts the periodic readings. These paths share the joined,
 * access point and recovery flags, the current marker and the sequence number. The epoch counter
 * ties cut and recovery steps to their cut, and queued actions capture `this`, so the object must
 * outlive the loop's run.
 */
#include "firmware.hpp"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "bench/protocol.hpp"

namespace tavrik::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view TESTER_BOOT_ID = "3f9a0c11d2e4b587";
constexpr std::string_view TARGET_BOOT_ID = "8899aabbccddeeff";
constexpr std::string_view REBOOTED_BOOT_ID = "8899aabbccdd0001";
constexpr std::string_view REBOOTED_TESTER_BOOT_ID = "3f9a0c11d2e40001";
constexpr std::string_view FOREIGN_BOOT_ID = "7766554433221100";
constexpr std::uint32_t FIRST_OUTAGE_MARKER = 2864434397u;
// The constructor stores one less and each reading increments before use, so the first reading
// carries 42.
constexpr std::uint32_t FIRST_SEQ = 42;

// For example, at 120, sequence 42 and marker 7 give "RX 120 <boot> 42 7".
std::string reading(std::uint32_t at, std::string_view boot, std::uint32_t seq,
                    std::uint32_t marker) {
  return "RX " + std::to_string(at) + " " + std::string(boot) + " " + std::to_string(seq) + " " +
         std::to_string(marker);
}

}  // namespace

BenchFirmware::BenchFirmware(EventLoop& loop, const Scenario& scenario, double time_scale,
                             std::uint32_t deadline_ms, RealClock::duration usb_away,
                             std::uint32_t reading_floor_ms)
    : m_loop(loop),
      m_scenario(scenario),
      m_cut_plan(scenario),
      m_time_scale(time_scale),
      m_deadline_ms(deadline_ms),
      m_usb_away(usb_away),
      m_reading_floor(reading_floor_ms),
      m_seq(FIRST_SEQ - 1) {
  // Name and boot id change places together, so each port announces the other board's full
  // identity. The silent flags stay with their port.
  const bool swapped = scenario.swapped;
  m_tester.name = std::string(swapped ? scenario.target_name : scenario.tester_name);
  m_tester.boot_id = std::string(swapped ? TARGET_BOOT_ID : TESTER_BOOT_ID);
  m_target.name = std::string(swapped ? scenario.tester_name : scenario.target_name);
  m_target.boot_id = std::string(swapped ? TESTER_BOOT_ID : TARGET_BOOT_ID);
  m_tester.silent = scenario.silent_tester;
  m_target.silent = scenario.silent_target;
}

// Turns tester time into real time: at a scale of 0.1, 500 tester milliseconds last 50 real ones.
// tester_clock_ms() divides by the same factor to go back.
RealClock::duration BenchFirmware::scaled(std::uint32_t tester_ms) const {
  return std::chrono::duration_cast<RealClock::duration>(
      std::chrono::duration<double, std::milli>(tester_ms * m_time_scale));
}

std::uint32_t BenchFirmware::tester_clock_ms() const {
  const double ms =
      std::chrono::duration<double, std::milli>(RealClock::now() - m_origin).count() / m_time_scale;
  // Wraps at 2^32 like a 32-bit millisecond counter; converting a larger double straight to
  // uint32_t would be undefined.
  return static_cast<std::uint32_t>(std::fmod(ms, 4294967296.0));
}

// Queued actions cannot be withdrawn, so each remembers the epoch it was queued in and does
// nothing if that has changed. A step queued in epoch 3 is skipped once a RESTORE or a new CUT has
// made it 4.
void BenchFirmware::at_epoch(RealClock::time_point when, std::function<void()> action) {
  const std::uint64_t epoch = m_epoch;
  m_loop.at(when, [this, epoch, action = std::move(action)] {
    if (epoch == m_epoch) {
      action();
    }
  });
}

// The loop checks for hosts just before turn() and passes both the same `now`, so a new host gets
// the identity line in that very turn.
void BenchFirmware::host_arrived(Port& port, RealClock::time_point now) {
  identity(port).next = now;
}

RealClock::time_point BenchFirmware::turn(RealClock::time_point now) {
  RealClock::time_point next = RealClock::time_point::max();
  for (Port* port : {&m_loop.tester(), &m_loop.target()}) {
    if (!port->present) {
      continue;
    }
    Identity& self = identity(*port);
    if (now >= self.next) {
      // Counted from now, not from the previous deadline, so a late turn sends one announcement
      // instead of a burst to catch up. A silent board keeps the schedule, as its garbage lines
      // still go out.
      self.next = now + 1s;
      if (!self.silent) {
        m_loop.send(*port, "TV1 " + self.name + " " + self.boot_id);
      }
      if (m_scenario.garbage) {
        const auto& junk = port == &m_loop.tester() ? tester_garbage() : target_garbage();
        m_loop.send(*port, junk[self.garbage_index++ % junk.size()]);
      }
    }
    next = std::min(next, self.next);
  }
  return next;
}

void BenchFirmware::line_from_host(Port& port, std::string_view line) {
  if (&port == &m_loop.tester()) {
    on_tester_line(line);
  } else {
    on_target_line(line);
  }
}

void BenchFirmware::on_target_line(std::string_view line) {
  const auto fields = bench::split_fields(line);
  if (fields.size() == 2 && fields[0] == "JOIN") {
    // Only the tester's usual boot id is accepted; a JOIN naming another id is ignored without an
    // answer.
    if (fields[1] == TESTER_BOOT_ID && !m_joined) {
      m_joined = true;
      // publish() requeues itself forever, so it is started only once. m_publishing stays set when
      // a USB restart clears m_joined; otherwise a second JOIN would start a second chain and
      // double the readings.
      if (!m_publishing) {
        m_publishing = true;
        m_loop.at(RealClock::now() + std::max<RealClock::duration>(scaled(500), m_reading_floor),
                  [this] { publish(); });
      }
    }
    return;
  }
  if (fields.size() != 2 || fields[0] != "MARK") {
    return;
  }
  const auto parsed = bench::parse_decimal_field(fields[1]);
  if (!parsed.has_value()) {
    return;
  }
  const std::uint32_t marker = parsed.value();
  // Taken over before the acknowledgement is decided, so later readings carry the new marker even
  // when the ACK is late or never sent.
  m_marker = marker;
  const bool first = m_marks++ == 0;
  const bool outage = marker >= bench::OUTAGE_MARKER_MIN;
  const auto now = RealClock::now();
  // Only a MARK that carries the current outage marker, during a recovery whose window is still
  // closed, may open the window.
  const bool opens = m_recovering && !m_recovery_open && marker == m_outage_marker;
  if (m_scenario.fault_target && first) {
    m_loop.at(now + 5ms, [this] { to_target("FAULT"); });
  } else {
    std::optional<std::string> ack = "ACK " + std::to_string(marker);
    RealClock::duration delay = 5ms;
    switch (m_scenario.ack) {
      case AckMode::Normal:
        break;
      case AckMode::LateOutage:
        // This delay and the usual 5 ms are real time and are not scaled.
        delay = outage ? RealClock::duration{600ms} : delay;
        break;
      case AckMode::NeverOutage:
        ack = outage ? std::nullopt : ack;
        break;
      case AckMode::Never:
        ack = std::nullopt;
        break;
      case AckMode::PaddedOutage:
        // Differs from the normal answer only by a leading zero: marker 2864434397 is confirmed as
        // "ACK 02864434397".
        ack = outage ? "ACK 0" + std::to_string(marker) : *ack;
        break;
    }
    // A compressed window could close before the confirmation is out, which real boards,
    // whose window lasts seconds, never do: so it opens once the target has confirmed (except
    // where the confirmation is meant to come late).
    const bool opens_after = opens && m_scenario.ack != AckMode::LateOutage;
    if (ack) {
      m_loop.at(now + delay, [this, text = *ack, opens_after] {
        to_target(text);
        // Checked again because a CUT, a RESTORE or the one-second fallback in take_up() may have
        // come in during the delay.
        if (opens_after && m_recovering && !m_recovery_open) {
          open_recovery();
        }
      });
      if (opens_after) {
        return;
      }
    }
  }
  // Reached when the ACK is late, withheld or replaced by FAULT; the window then opens at once
  // instead of waiting for a confirmation.
  if (opens) {
    open_recovery();
  }
}

// Raising the epoch cancels the remaining steps of the cut and its recovery. Readings and
// acknowledgements are queued without an epoch and carry on.
void BenchFirmware::restore_ap() {
  ++m_epoch;
  m_ap_up = true;
  m_recovering = false;
  m_recovery_open = false;
}

void BenchFirmware::on_tester_line(std::string_view line) {
  const auto fields = bench::split_fields(line);
  if (fields.size() == 1 && fields[0] == bench::RESTORE_COMMAND) {
    restore_ap();
    return;
  }
  if (fields.size() != 2) {
    return;
  }
  const auto parsed = bench::parse_decimal_field(fields[1]);
  if (!parsed.has_value()) {
    return;
  }
  const std::uint32_t value = parsed.value();
  if (fields[0] == "CUT") {
    start_cut(value);
  } else if (fields[0] == "PROBE") {
    on_probe(value);
  }
}

// A CUT during a running cut replaces it: the new epoch silences the old steps, and times count
// from this moment.
void BenchFirmware::start_cut(std::uint32_t requested_ms) {
  ++m_epoch;
  m_cut_at = RealClock::now();
  m_recovering = false;
  m_recovery_open = false;
  // Uses the count before it is raised, so the first cut gets 2864434397 and the second
  // 2864434398, while a non-zero up_marker serves every cut. plan_for_cut() below sees the raised
  // count, which starts at 1.
  m_outage_marker = m_scenario.up_marker != 0 ? m_scenario.up_marker : FIRST_OUTAGE_MARKER + m_cuts;
  ++m_cuts;
  m_cut_plan = plan_for_cut(m_scenario, m_cuts);
  for (const CutStep& step : cut_steps(m_cut_plan, requested_ms)) {
    at_epoch(m_cut_at + scaled(step.at), [this, step] {
      switch (step.action) {
        case CutAction::Down:
          m_ap_up = false;
          to_tester("DOWN");
          break;
        case CutAction::Up:
          take_up(step);
          break;
        case CutAction::Line:
          to_tester(step.text);
          break;
        case CutAction::Bytes:
          m_loop.send_bytes(m_loop.tester(), step.text);
          break;
        case CutAction::Fault:
          to_tester("FAULT");
          break;
        case CutAction::Unplug:
          m_loop.unplug(m_loop.tester());
          break;
        case CutAction::UsbRestart:
          // A restart ends the cut: the access point comes back with the board, unannounced.
          restore_ap();
          // Set before the port returns, so the first identity line on the new terminal already
          // shows the new boot id. The epoch raised by restore_ap() drops whatever steps this cut
          // had left.
          m_tester.boot_id = std::string(REBOOTED_TESTER_BOOT_ID);
          m_loop.reenumerate(m_loop.tester(), m_usb_away);
          break;
        case CutAction::Hang:
          m_tester.silent = true;
          m_tester_hung = true;
          break;
      }
    });
  }
}

void BenchFirmware::take_up(const CutStep& step) {
  // On a scaled timeline the measured outage is made up from the plan: a step at 2000 reports
  // 2004, or 3504 when overstated. Only at a scale of exactly 1.0 is the real elapsed time
  // reported.
  std::uint32_t observed = step.at + 4;
  if (m_time_scale == 1.0) {
    observed = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(RealClock::now() - m_cut_at).count());
  }
  const std::string marker = std::to_string(m_outage_marker);
  switch (step.style) {
    case UpStyle::Measured:
      to_tester("UP " + std::to_string(observed) + " " + marker);
      break;
    case UpStyle::Overstated:
      to_tester("UP " + std::to_string(observed + 1500) + " " + marker);
      break;
    case UpStyle::ShortFields:
      to_tester("UP " + std::to_string(observed));
      break;
    case UpStyle::BadNumber:
      to_tester("UP 20x0 " + marker);
      break;
  }
  m_ap_up = true;
  m_recovering = true;
  m_recovery_open = false;
  // Without a joined target there is no confirmation to wait for, so the window opens immediately.
  if (!m_joined) {
    open_recovery();
    return;
  }
  // The window opens once the target carries the new marker, so a compressed timeline does not
  // outrun the host's MARK; a host that never marks gets the window after a second anyway.
  at_epoch(RealClock::now() + 1s, [this] {
    if (m_recovering && !m_recovery_open) {
      open_recovery();
    }
  });
}

// Step times count from this call, not from the UP line. Setting the flag first makes the other
// ways of opening the window back off, so its steps are queued once.
void BenchFirmware::open_recovery() {
  m_recovery_open = true;
  const auto start = RealClock::now();
  for (const RecoveryStep& step : recovery_steps(m_cut_plan, m_deadline_ms)) {
    at_epoch(start + scaled(step.at), [this, step] { play(step); });
  }
}

void BenchFirmware::play(const RecoveryStep& step) {
  // The lines carry the planned tester time as it stands; only the moment of sending is scaled.
  const std::string at_text = std::to_string(step.at);
  const bool target_on = m_joined && !m_loop.target().gone;
  switch (step.action) {
    case RecoveryAction::Ap:
      if (target_on) {
        to_tester("AP " + at_text);
      }
      break;
    // If the last reading was 42 with marker 7 and the marker is now 9, Stale repeats 42 and 7,
    // StaleSeq sends 42 with 9, and Fresh sends 43 with 9.
    case RecoveryAction::Stale:
      if (target_on && m_last_reading) {
        to_tester(
            reading(step.at, m_target.boot_id, m_last_reading->first, m_last_reading->second));
      }
      break;
    case RecoveryAction::Fresh:
      if (target_on) {
        m_last_reading = {++m_seq, m_marker};
        to_tester(reading(step.at, m_target.boot_id, m_seq, m_marker));
      }
      break;
    case RecoveryAction::Foreign:
      if (target_on) {
        to_tester(reading(step.at, FOREIGN_BOOT_ID, 1, m_marker));
      }
      break;
    case RecoveryAction::StaleSeq:
      if (target_on && m_last_reading) {
        to_tester(reading(step.at, m_target.boot_id, m_last_reading->first, m_marker));
      }
      break;
    case RecoveryAction::RxBadSeq:
      if (target_on) {
        to_tester("RX " + at_text + " " + m_target.boot_id + " 4x2 " + std::to_string(m_marker));
      }
      break;
    case RecoveryAction::Clock:
      to_tester("CLOCK " + at_text);
      // Not every CLOCK closes the window. The one that does clears m_recovering, which lets
      // publish() send its periodic readings again.
      if (step.ends) {
        m_recovering = false;
        m_recovery_open = false;
      }
      break;
    case RecoveryAction::Line:
      to_tester(step.text);
      break;
    case RecoveryAction::RebootTarget:
      m_target.boot_id = std::string(REBOOTED_BOOT_ID);
      // Makes the new boot id go out on the next turn. The target stays joined here, unlike after
      // a USB restart, and its next fresh reading has sequence 1 and marker 0 until a new MARK.
      m_target.next = RealClock::now();
      m_seq = 0;
      m_marker = 0;
      break;
    case RecoveryAction::UnplugTarget:
      m_loop.unplug(m_loop.target());
      break;
    case RecoveryAction::UsbRestartTarget:
      // A restarted target has forgotten the access point it was told to join.
      m_target.boot_id = std::string(REBOOTED_BOOT_ID);
      m_joined = false;
      m_seq = 0;
      m_marker = 0;
      m_loop.reenumerate(m_loop.target(), m_usb_away);
      break;
    case RecoveryAction::UsbGlitchTarget:
      // Only the terminal changes: boot id, join, sequence and marker all survive.
      m_loop.reenumerate(m_loop.target(), m_usb_away);
      break;
  }
}

void BenchFirmware::on_probe(std::uint32_t id) {
  const std::uint32_t index = m_probes++;
  // The index starts at 0, so with probe_fail_from at 2 the first two probes get a proper echo and
  // the configured reply starts with the third.
  const bool failing = index >= m_scenario.probe_fail_from;
  const std::string chip = m_scenario.changed_chip && index >= 1 ? "ESP32S3" : "ESP32C3";
  const std::string echo = "ECHO " + std::to_string(id) + " ";
  std::vector<std::string> reply;
  switch (failing ? m_scenario.probe : ProbeReply::Echo) {
    case ProbeReply::Echo:
      reply = {echo + chip};
      break;
    case ProbeReply::Busy:
      reply = {"BUSY"};
      break;
    case ProbeReply::RxFailed:
      reply = {"PROBE_RX_FAILED"};
      break;
    case ProbeReply::AckFailed:
      reply = {"PROBE_ACK_FAILED"};
      break;
    case ProbeReply::ConnectFailed:
      reply = {"PROBE_CONNECT_FAILED"};
      break;
    case ProbeReply::Never:
      break;
    case ProbeReply::NoChip:
      reply = {echo};
      break;
    case ProbeReply::LongChip:
      reply = {echo + std::string(33, 'C')};
      break;
    case ProbeReply::BadChip:
      reply = {echo + "ESP32-C3"};
      break;
    case ProbeReply::OtherIdFirst:
      // Probe 5 is answered with an echo for 1005 first and then with the right one for 5.
      reply = {"ECHO " + std::to_string(id + 1000) + " " + chip, echo + chip};
      break;
  }
  // Queued without an epoch, so a CUT arriving within the 15 ms does not cancel the answer. An
  // empty reply sends nothing.
  m_loop.at(RealClock::now() + 15ms, [this, reply] {
    for (const std::string& line : reply) {
      to_tester(line);
    }
  });
}

void BenchFirmware::publish() {
  // Silent during a recovery, when play() sends the readings. A skipped round leaves m_seq alone,
  // so the numbering shows no gap.
  if (m_joined && m_ap_up && !m_recovering && !m_loop.target().gone) {
    m_last_reading = {++m_seq, m_marker};
    to_tester(reading(tester_clock_ms(), m_target.boot_id, m_seq, m_marker));
  }
  // Requeued even after a skipped round, so readings resume by themselves once the access point
  // and the target are back. The floor limits the rate on a fast timeline: at a scale of 0.01 the
  // scaled interval would be only 5 ms.
  m_loop.at(RealClock::now() + std::max<RealClock::duration>(scaled(500), m_reading_floor),
            [this] { publish(); });
}

}  // namespace tavrik::sim
