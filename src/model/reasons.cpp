#include "model/reasons.hpp"

#include <algorithm>
#include <iterator>

namespace tavrik::model {

namespace {

constexpr ReasonExplanation REASON_EXPLANATIONS[] = {
    // The verdicts of a judged trial, and a trial that was never finished.
    {"fresh_sample", "a fresh reading arrived within the deadline"},
    {"fresh_sample_timeout", "no fresh reading arrived within the deadline"},
    {"target_reboot", "the target restarted during the trial"},
    {"marker_not_confirmed",
     "the target did not confirm the marker within 500 ms, so its readings cannot be told apart"},
    {"outage_timing", "the access point was off for less than asked, or more than 2000 ms longer"},
    {"incomplete", "the trial was not finished"},
    {"ap_and_mqtt_loopback", "the tester's access point and MQTT loopback worked"},
    // The bench's own failures: the trial cannot vouch for the target.
    {"port_unavailable", "a board's serial port could not be opened"},
    {"interrupt_handler", "Ctrl-C could not be caught, so nothing was started"},
    {"cancelled", "the run was stopped with Ctrl-C"},
    {"heartbeat_lost", "a board sent no identity line for more than 4 s"},
    {"serial_read", "reading a serial port failed"},
    {"serial_disconnected", "a board went away from its serial port"},
    {"serial_frame_too_long", "a board sent a line longer than 1024 bytes"},
    {"bad_identity", "a board sent an identity line that does not follow the protocol"},
    {"instrument_fault", "a board reported a fault of its own"},
    {"tester_reboot", "the tester board restarted"},
    {"serial_write", "writing a command to a board failed"},
    {"missing_tavrik_firmware", "a board did not identify itself within 4 s"},
    {"wrong_board_roles", "the boards are not a tester and a target"},
    {"baseline_timeout", "the target did not send its two readings before the outage within 25 s"},
    {"tester_timeout", "the tester stopped reporting before the trial's window ended"},
    {"bad_marker", "the tester reported the outage with a wrong marker"},
    {"invalid_event", "a board sent a number that could not be read"},
    {"event_limit", "the trial recorded more than 256 events"},
    {"invalid_transition", "the tester reported the access point's state out of order"},
    {"clock_while_offline", "the tester reported its clock while its access point was off"},
    {"tester_changed", "the tester named a different chip after an outage"},
    {"mqtt_probe_timeout", "the tester's MQTT loopback did not answer within 3 s"},
    {"invalid_chip", "the tester named its chip in a form that could not be read"},
    {"mqtt_receipt_failed", "the tester's MQTT broker did not receive the probe"},
    {"mqtt_ack_failed", "the tester's MQTT broker did not acknowledge the probe"},
    {"mqtt_connect_failed", "the tester could not connect to its own MQTT broker"},
    {"tester_busy", "the tester was busy with another probe"},
};

}  // namespace

std::string_view reason_explanation(std::string_view code) {
  const auto* found = std::find_if(std::begin(REASON_EXPLANATIONS), std::end(REASON_EXPLANATIONS),
                                   [code](const ReasonExplanation& r) { return r.code == code; });
  return found == std::end(REASON_EXPLANATIONS) ? std::string_view{} : found->explanation;
}

}  // namespace tavrik::model
