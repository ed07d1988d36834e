#pragma once
// Telnet bytes as a ser2net port and the bench's client exchange them, for the tests of the
// Telnet client and of the remote port.

#include <initializer_list>
#include <string>

namespace tavrik::testing {

// The bytes, each given as a number.
inline std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) {
    out.push_back(static_cast<char>(b));
  }
  return out;
}

// What ser2net says first on a telnet(rfc2217) port.
inline const std::string GREETING = bytes(
    {255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44});
// Its confirmations of the five settings, after a modem-state notification.
inline const std::string CONFIRMATIONS =
    bytes({255, 250, 44,  107, 0,   255, 240, 255, 250, 44,  101, 0,   1,   0xc2, 0,
           255, 240, 255, 250, 44,  102, 8,   255, 240, 255, 250, 44,  103, 1,    255,
           240, 255, 250, 44,  104, 1,   255, 240, 255, 250, 44,  105, 1,   255,  240});
// The client's offers: WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD, WILL COM-PORT-OPTION.
inline const std::string OFFERS =
    bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44});
// SET-BAUDRATE 115200, SET-DATASIZE 8, SET-PARITY none, SET-STOPSIZE 1, SET-CONTROL no flow
// control: nothing that touches DTR or RTS.
inline const std::string SETTINGS = bytes(
    {255, 250, 44, 1,   0,   1,   0xc2, 0,  255, 240, 255, 250, 44,  2,   8,  255, 240, 255, 250,
     44,  3,   1,  255, 240, 255, 250,  44, 4,   1,   255, 240, 255, 250, 44, 5,   1,   255, 240});

}  // namespace tavrik::testing
