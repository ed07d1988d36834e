#pragma once
// The client side of a Telnet connection to a remote serial port (COM-PORT-OPTION), as a pure
// state machine: bytes in, data and answers out. No I/O happens here.
//
// Wire format (every number one byte unless said otherwise):
//   data        any byte but 0xFF; a data byte 0xFF travels as IAC IAC (both directions)
//   command     IAC (255) followed by one of
//                 WILL 251 / WONT 252 / DO 253 / DONT 254, then the option
//                 SB 250, the option, its payload (0xFF doubled), IAC SE 240
//                 anything else (NOP, GA, ...): a command without arguments, ignored
//   options     BINARY 0, ECHO 1, SUPPRESS-GO-AHEAD 3, COM-PORT-OPTION 44
//   port        IAC SB 44 <command> <value> IAC SE; the client sends SET-BAUDRATE 1 (4 bytes,
//               big-endian), SET-DATASIZE 2, SET-PARITY 3 (1 = none), SET-STOPSIZE 4 (1 = one)
//               and SET-CONTROL 5 (1 = no flow control); the server confirms each with the
//               command number plus 100 and the value it applied. The commands that would set
//               DTR or RTS are never sent.
//
// Negotiation: the client offers WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD and WILL
// COM-PORT-OPTION at once. A request is answered only when it changes an option's state (so two
// peers never loop); a request for any other option is refused. The port settings go out as
// soon as the server agrees to COM-PORT-OPTION. The connection is ready when BINARY holds both
// ways, COM-PORT-OPTION is agreed and all five settings are confirmed with the values sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::bench::telnet {

inline constexpr std::uint8_t SE = 240;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t IAC = 255;

inline constexpr std::uint8_t BINARY = 0;
inline constexpr std::uint8_t SUPPRESS_GO_AHEAD = 3;
inline constexpr std::uint8_t COM_PORT_OPTION = 44;

// The settings of the bench's serial line, as the client asks the server to apply them.
inline constexpr std::uint32_t BAUD_RATE = 115200;
inline constexpr std::uint8_t DATA_SIZE = 8;
inline constexpr std::uint8_t PARITY_NONE = 1;
inline constexpr std::uint8_t STOP_SIZE_ONE = 1;
inline constexpr std::uint8_t CONTROL_NO_FLOW = 1;

// Each 0xFF of `data` doubled, as data must travel.
std::string escape(std::string_view data);

class Client {
 public:
  // What the client says first: its offers.
  std::string start();

  // Takes bytes from the server. Data bytes are appended to `data`, what the client owes the
  // server (answers, the port settings) to `replies`. A command may be split across calls.
  void receive(std::string_view bytes, std::string& data, std::string& replies);

  bool ready() const;
  // Why the connection cannot serve as the bench's port (the server refused an option the bench
  // needs, or applied a different setting), once that is known; nullopt while all may go well.
  const std::optional<std::string>& refusal() const { return m_refusal; }

 private:
  enum class State { Data, Command, Option, Sub, SubCommand };
  struct Side {
    bool enabled = false;
    bool asked = false;  // our request is out and unanswered
  };
  // The five port settings, by command number 1-5.
  static constexpr std::size_t SETTINGS = 5;

  void negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void subnegotiation();
  void refuse(std::string why);
  static int slot(std::uint8_t option);

  State m_state = State::Data;
  std::uint8_t m_verb = 0;
  std::string m_sub;  // option and payload of the subnegotiation being read, bounded
  bool m_sub_overflow = false;
  std::array<Side, 3> m_local{};   // our side: BINARY, SUPPRESS-GO-AHEAD, COM-PORT-OPTION
  std::array<Side, 3> m_remote{};  // the server's side: BINARY, SUPPRESS-GO-AHEAD
  bool m_settings_sent = false;
  std::array<bool, SETTINGS> m_confirmed{};
  std::optional<std::string> m_refusal;
};

}  // namespace tavrik::bench::telnet
