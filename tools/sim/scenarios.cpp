/*
 * Holds the catalogue of faults and turns a scenario into timelines for the simulated boards. A
 * scenario is looked up by name, plan_for_cut decides whether its fault applies to a given cut,
 * and cut_steps and recovery_steps expand the resulting plan into timed actions. Step times are
 * offsets in tester milliseconds, derived from the requested outage or from the recovery deadline.
 * Nothing here waits or sends: the functions read constant data and return values, and playing the
 * steps is the caller's job.
 */
#include "scenarios.hpp"

#include <algorithm>

namespace tavrik::sim {

namespace {

using C = CutPlan;
using R = RecoveryPlan;
using A = AckMode;
using P = ProbeReply;

// The order here is the order of --list and of the manual page. Fields an entry leaves out keep
// Scenario's defaults, and those it names must follow the declaration order, as designated
// initialisers require. The vector is filled during static initialisation, so static initialisers
// in other files must not read it.
const std::vector<Scenario> CATALOGUE = {
    {.name = "healthy",
     .summary = "both boards behave; every trial passes, every check cycle passes"},
    {.name = "stale",
     .summary = "after UP only old readings are re-reported (fresh_sample_timeout)",
     .recovery = R::Stale},
    {.name = "reboot",
     .summary = "the target restarts after UP: new boot id (target_reboot)",
     .recovery = R::Reboot},
    {.name = "reboot-foreign",
     .summary = "after UP the tester reports a reading from a foreign boot id (reboot event)",
     .recovery = R::ForeignReading},
    {.name = "silent",
     .summary = "the target never sends its identity line",
     .silent_target = true},
    {.name = "silent-target",
     .summary = "the target never sends its identity line",
     .silent_target = true},
    {.name = "silent-tester",
     .summary = "the tester never sends its identity line",
     .silent_tester = true},
    {.name = "wrong-names",
     .summary = "the boards call themselves ap-board and node-7",
     .tester_name = "ap-board",
     .target_name = "node-7"},
    {.name = "bare-target",
     .summary = "the target calls itself exactly target-",
     .target_name = "target-"},
    {.name = "swapped",
     .summary = "each port announces the other board (boards swapped)",
     .swapped = true},
    {.name = "fault", .summary = "the tester sends FAULT right after DOWN", .cut = C::Fault},
    {.name = "fault-target",
     .summary = "the target answers its first MARK with FAULT",
     .fault_target = true},
    {.name = "marker-2147483647",
     .summary = "UP carries the outage marker 2147483647 (refused)",
     .up_marker = 2147483647u},
    {.name = "marker-2147483648",
     .summary = "UP carries the outage marker 2147483648 (accepted)",
     .up_marker = 2147483648u},
    {.name = "up-before-down",
     .summary = "an UP arrives before DOWN, then DOWN and UP as usual",
     .cut = C::UpBeforeDown},
    {.name = "up-without-down",
     .summary = "the tester sends UP after the outage but never DOWN",
     .cut = C::UpWithoutDown},
    {.name = "down-twice", .summary = "DOWN is sent twice before UP", .cut = C::DownTwice},
    {.name = "clock-while-offline",
     .summary = "CLOCK 5 arrives between DOWN and UP",
     .cut = C::ClockWhileOffline},
    {.name = "never-up",
     .summary = "DOWN, and the access point never comes back",
     .cut = C::NeverUp},
    {.name = "up-short-fields", .summary = "the only UP has two fields", .cut = C::UpShortFields},
    {.name = "up-bad-number",
     .summary = "UP carries the observed outage 20x0",
     .cut = C::UpBadNumber},
    {.name = "early-up",
     .summary = "UP comes 500 ms before the requested outage is over",
     .cut = C::EarlyUp},
    {.name = "late-up", .summary = "UP comes 2500 ms after the requested outage", .cut = C::LateUp},
    {.name = "overstated-up",
     .summary = "UP on time, claiming 1500 ms more than the tester measured",
     .cut = C::OverstatedUp},
    {.name = "flood", .summary = "300 AP events after UP (event_limit)", .recovery = R::Flood},
    {.name = "oversized",
     .summary = "the tester answers CUT with 1100 bytes and no line feed",
     .cut = C::Oversized},
    {.name = "garbage",
     .summary = "junk lines and invalid UTF-8 between the real ones; otherwise healthy",
     .garbage = true},
    {.name = "unplug",
     .summary = "the target's port goes away after UP",
     .recovery = R::UnplugTarget},
    {.name = "unplug-tester",
     .summary = "the tester's port goes away after DOWN",
     .cut = C::UnplugTester},
    {.name = "usb-restart",
     .summary = "native USB: the target restarts after AP and comes back new (target_reboot)",
     .recovery = R::UsbRestartTarget},
    {.name = "usb-glitch",
     .summary = "native USB: the target drops off the bus after AP and comes back unchanged",
     .recovery = R::UsbGlitchTarget},
    {.name = "usb-restart-tester",
     .summary = "native USB: the tester restarts after DOWN and comes back new (tester_reboot)",
     .cut = C::UsbRestartTester},
    {.name = "hang-mid-line",
     .summary = "after DOWN the tester sends half a line and hangs (heartbeat_lost)",
     .cut = C::HangMidLine},
    {.name = "in-use",
     .summary = "the tester's port is locked by another program",
     .tester_in_use = true},
    {.name = "busy", .summary = "every probe is answered with BUSY", .probe = P::Busy},
    {.name = "busy-after-outage",
     .summary = "the first probe passes, later ones get BUSY",
     .probe = P::Busy,
     .probe_fail_from = 1},
    {.name = "busy-while-down",
     .summary = "BUSY arrives between DOWN and UP (ignored)",
     .cut = C::BusyWhileDown},
    {.name = "probe-rx-failed",
     .summary = "every probe is answered with PROBE_RX_FAILED",
     .probe = P::RxFailed},
    {.name = "probe-ack-failed",
     .summary = "every probe is answered with PROBE_ACK_FAILED",
     .probe = P::AckFailed},
    {.name = "probe-connect-failed",
     .summary = "every probe is answered with PROBE_CONNECT_FAILED",
     .probe = P::ConnectFailed},
    {.name = "probe-never", .summary = "probes are never answered", .probe = P::Never},
    {.name = "echo-no-chip", .summary = "ECHO carries no chip name", .probe = P::NoChip},
    {.name = "echo-long-chip",
     .summary = "ECHO carries a 33-character chip name",
     .probe = P::LongChip},
    {.name = "echo-bad-chip",
     .summary = "ECHO carries the chip name ESP32-C3",
     .probe = P::BadChip},
    {.name = "echo-other-id",
     .summary = "an ECHO for another probe id comes first (ignored)",
     .probe = P::OtherIdFirst},
    {.name = "changed-chip",
     .summary = "probes after the first report ESP32S3 instead of ESP32C3",
     .changed_chip = true},
    {.name = "ack-late",
     .summary = "outage markers are confirmed after 600 ms",
     .ack = A::LateOutage},
    {.name = "ack-never", .summary = "outage markers are never confirmed", .ack = A::NeverOutage},
    {.name = "ack-never-baseline",
     .summary = "no marker is ever confirmed (baseline_timeout)",
     .ack = A::Never},
    {.name = "ack-padded",
     .summary = "outage markers are confirmed as ACK 0{marker}",
     .ack = A::PaddedOutage},
    {.name = "clock-never",
     .summary = "the tester's clock stops at the deadline",
     .recovery = R::ClockNever},
    {.name = "fresh-too-late",
     .summary = "the first fresh reading is stamped after the deadline",
     .recovery = R::FreshTooLate},
    {.name = "fresh-at-deadline",
     .summary = "the first fresh reading is stamped exactly at the deadline",
     .recovery = R::FreshAtDeadline},
    {.name = "rx-bad-number",
     .summary = "an RX after UP has the sequence number 4x2",
     .recovery = R::RxBadNumber},
    {.name = "flaky",
     .summary = "one trial in five fails: every fifth cut is followed by stale readings only",
     .recovery = R::Stale,
     .every = 5},
    {.name = "fault-third",
     .summary = "the third cut gets FAULT after DOWN (a bench failure); the others are healthy",
     .cut = C::Fault,
     .every = 3,
     .once = true},
    {.name = "stale-seq",
     .summary = "readings after UP carry the new marker but an old seq",
     .recovery = R::StaleSeq},
};

// Takes p thousandths of the deadline, rounded down: 142 of 10000 ms is 1420 ms. The product is
// formed in 64 bits because p = 1000 would overflow 32 bits for deadlines above 4294967 ms. The
// result fits again as long as p is at most 1000.
std::uint32_t permille(std::uint32_t deadline_ms, std::uint32_t p) {
  return static_cast<std::uint32_t>(std::uint64_t{deadline_ms} * p / 1000);
}

}  // namespace

const std::vector<Scenario>& scenarios() { return CATALOGUE; }

// Compares the exact, case-sensitive name and returns the first match, so a duplicate name would
// hide the later entry. The pointer refers into the constant catalogue and stays valid while the
// program runs; an unknown name gives null.
const Scenario* find_scenario(std::string_view name) {
  for (const Scenario& s : CATALOGUE) {
    if (s.name == name) {
      return &s;
    }
  }
  return nullptr;
}

Scenario plan_for_cut(const Scenario& s, std::uint32_t cut) {
  // With every = 0 each cut is chosen, and testing that first also avoids a modulo by zero.
  // "flaky" (every = 5) picks cuts 5, 10, 15 and so on, while "fault-third" (every = 3, once)
  // picks cut 3 but not 6. Cuts must be counted from 1, since 0 % 5 is 0 and would be chosen.
  const bool chosen = s.every == 0 || (cut % s.every == 0 && (!s.once || cut == s.every));
  Scenario plan = s;
  // Only the cut and recovery plans go back to normal. Other settings, such as the ack mode, probe
  // reply or garbage, stay in force on cuts that are not chosen.
  if (!chosen) {
    plan.cut = CutPlan::Normal;
    plan.recovery = RecoveryPlan::Healthy;
  }
  return plan;
}

// Gives the steps of one outage, timed from the cut, with r as the requested length: a normal cut
// of 30000 ms is Down at 0 and Up at 30000. The list is not sorted, unlike that of recovery_steps,
// and the steps fixed at 1 ms precede Up in time only when r is above 1.
std::vector<CutStep> cut_steps(const Scenario& s, std::uint32_t requested_ms) {
  const std::uint32_t r = requested_ms;
  using CA = CutAction;
  switch (s.cut) {
    case C::Normal:
      return {{0, CA::Down}, {r, CA::Up}};
    case C::UpBeforeDown:
      return {{0, CA::Line, "UP 0 3000000001"}, {1, CA::Down}, {r, CA::Up}};
    case C::UpWithoutDown:
      return {{r, CA::Up}};
    case C::DownTwice:
      return {{0, CA::Down}, {1, CA::Down}, {r, CA::Up}};
    case C::ClockWhileOffline:
      return {{0, CA::Down}, {r / 2, CA::Line, "CLOCK 5"}, {r, CA::Up}};
    case C::NeverUp:
      return {{0, CA::Down}};
    case C::UpShortFields:
      return {{0, CA::Down}, {r, CA::Up, "", UpStyle::ShortFields}};
    case C::UpBadNumber:
      return {{0, CA::Down}, {r, CA::Up, "", UpStyle::BadNumber}};
    case C::EarlyUp:
      // The guard keeps the unsigned subtraction from wrapping: 2000 gives 1500, but 300 gives 0
      // instead of a time of about 49 days. At 0 the Up shares its time with Down and follows it
      // by list order.
      return {{0, CA::Down}, {r > 500 ? r - 500 : 0, CA::Up}};
    case C::LateUp:
      return {{0, CA::Down}, {r + 2500, CA::Up}};
    case C::OverstatedUp:
      return {{0, CA::Down}, {r, CA::Up, "", UpStyle::Overstated}};
    case C::Oversized:
      // Neither Down nor Up is part of this plan, so the unterminated run of bytes is the whole
      // answer to the cut.
      return {{0, CA::Bytes, std::string(1100, 'x')}};
    case C::Fault:
      return {{0, CA::Down}, {1, CA::Fault}};
    case C::UnplugTester:
      return {{0, CA::Down}, {1, CA::Unplug}};
    case C::BusyWhileDown:
      return {{0, CA::Down}, {1, CA::Line, "BUSY"}, {r, CA::Up}};
    case C::UsbRestartTester:
      return {{0, CA::Down}, {1, CA::UsbRestart}};
    case C::HangMidLine:
      // Both later steps fall at 1 ms, so their order in the list matters: the half line has to go
      // out before the hang, after which the tester sends nothing more.
      return {{0, CA::Down}, {1, CA::Bytes, "UP 20"}, {1, CA::Hang}};
  }
  // Each case above returns, so this is reached only by a CutPlan value that has no case; its plan
  // is empty.
  return {};
}

// Builds the recovery window in three layers: the scenario's own steps, junk lines if asked for,
// then the clock ticks. They are appended without regard to time and put in order by the sort at
// the end.
std::vector<RecoveryStep> recovery_steps(const Scenario& s, std::uint32_t deadline_ms) {
  using RA = RecoveryAction;
  const std::uint32_t d = deadline_ms;
  auto at = [d](std::uint32_t p) { return permille(d, p); };
  std::vector<RecoveryStep> steps;
  switch (s.recovery) {
    case R::Healthy:
    case R::ClockNever:
      // At a deadline of 10000 ms this is Ap at 1420, a stale reading at 1910 and fresh ones at
      // 3200, 5200, 7200 and 9200. ClockNever shares these steps and differs only in getting no
      // closing tick below.
      steps = {{at(142), RA::Ap},    {at(191), RA::Stale}, {at(320), RA::Fresh},
               {at(520), RA::Fresh}, {at(720), RA::Fresh}, {at(920), RA::Fresh}};
      break;
    case R::Stale:
      steps = {{at(142), RA::Ap}, {at(191), RA::Stale}, {at(500), RA::Stale}, {at(800), RA::Stale}};
      break;
    case R::Reboot:
      steps = {{at(142), RA::Ap},
               {at(200), RA::RebootTarget},
               {at(320), RA::Fresh},
               {at(520), RA::Fresh}};
      break;
    case R::ForeignReading:
      steps = {{at(142), RA::Ap}, {at(200), RA::Foreign}, {at(320), RA::Fresh}};
      break;
    case R::Flood:
      for (std::uint32_t i = 1; i <= 300; ++i) {
        // One Ap per millisecond. The clamp to d keeps the flood inside a short window: with a
        // deadline of 100 ms, events 100 to 300 all fall at 100, before the closing tick at 101.
        steps.push_back({std::min(i, d), RA::Ap});
      }
      steps.push_back({at(320), RA::Fresh});
      break;
    case R::FreshTooLate:
      // The reading at d + 100 lies past the deadline, so the closing tick for this plan is moved
      // to d + 200 below. With the usual d + 1 the window would close before the reading was sent.
      steps = {{at(142), RA::Ap}, {at(191), RA::Stale}, {d + 100, RA::Fresh}};
      break;
    case R::FreshAtDeadline:
      // This reading has the same time as the tenth clock tick. It is appended first, and the
      // stable sort keeps it ahead of that tick.
      steps = {{at(142), RA::Ap}, {d, RA::Fresh}};
      break;
    case R::UnplugTarget:
      steps = {{at(142), RA::Ap},
               {at(191), RA::Stale},
               {at(250), RA::UnplugTarget},
               {at(320), RA::Fresh}};
      break;
    case R::UsbRestartTarget:
    case R::UsbGlitchTarget:
      // The two USB plans differ only in the action at 250 thousandths: one restarts the target,
      // the other merely drops it off the bus.
      steps = {
          {at(142), RA::Ap},
          {at(191), RA::Stale},
          {at(250), s.recovery == R::UsbRestartTarget ? RA::UsbRestartTarget : RA::UsbGlitchTarget},
          {at(320), RA::Fresh}};
      break;
    case R::RxBadNumber:
      steps = {{at(142), RA::Ap}, {at(200), RA::RxBadSeq}, {at(320), RA::Fresh}};
      break;
    case R::StaleSeq:
      steps = {{at(142), RA::Ap}, {at(320), RA::StaleSeq}, {at(520), RA::StaleSeq}};
      break;
  }
  if (s.garbage) {
    const auto& junk = tester_garbage();
    // Spreads the junk through the window in steps of 61 thousandths, starting at 50. The modulo
    // keeps the times within the deadline: the sixteenth line lands at 965, and the seventeenth
    // wraps from 1026 to 26, so it is played first.
    std::uint32_t p = 50;
    for (const std::string& line : junk) {
      steps.push_back({at(p), RA::Line, false, line});
      p = (p + 61) % 1000;
    }
  }
  // Clock ticks every tenth of the deadline; a tick past the deadline closes the window.
  for (std::uint32_t k = 1; k <= 10; ++k) {
    steps.push_back({at(100 * k), RA::Clock});
  }
  // The closing tick, marked by true, comes at 10001 for a deadline of 10000, or at 10200 for
  // FreshTooLate. ClockNever gets none, so its last tick is the one at the deadline, which does
  // not close the window.
  if (s.recovery == R::FreshTooLate) {
    steps.push_back({d + 200, RA::Clock, true});
  } else if (s.recovery != R::ClockNever) {
    steps.push_back({d + 1, RA::Clock, true});
  }
  // Stability matters because equal times are common. With a deadline of 10 ms, 142 and 191
  // thousandths both round down to 1, and Ap must still precede the stale reading. A plain sort
  // could swap them.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const RecoveryStep& a, const RecoveryStep& b) { return a.at < b.at; });
  return steps;
}

// Near misses of real tester lines: wrong field counts, lower case, longer words that begin like a
// keyword, blank lines and invalid UTF-8. The garbage scenario is otherwise healthy, so a line
// added here must be one the host ignores. The last entry passes its length because it begins with
// a NUL byte, at which a plain C string would end. The list is built on the first call, and the
// returned reference stays valid afterwards.
const std::vector<std::string>& tester_garbage() {
  static const std::vector<std::string> lines = {
      "\xFF\xFE\xFD",
      "hello world",
      "AP 1 2",
      "RX 1 2",
      "RX 1 2 3 4 5 6",
      "CLOCK",
      "CLOCK 1 2",
      "ECHO 1",
      "busy",
      "up 1 3000000001",
      " \t ",
      "",
      "TV1",
      "FAULTY",
      "caf\xC3\xA9 \xC0\xAF \xED\xA0\x80",
      "DOWNTIME 3",
      std::string("\x00\x01\x02", 3),
  };
  return lines;
}

// The target's counterpart, with malformed confirmations and a MARK, which is normally a line from
// the host. recovery_steps does not schedule these; it places only the tester's junk.
const std::vector<std::string>& target_garbage() {
  static const std::vector<std::string> lines = {
      "ACK 007", "ACK", "ack 1", "\xFF\x80", "MARK 1", "", "ACK  1", "\xC3\xA9t\xC3\xA9",
  };
  return lines;
}

}  // namespace tavrik::sim
