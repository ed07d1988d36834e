#pragma once
// The bench's serial port on another machine, served over TCP by an RFC 2217 server (a Telnet
// port with COM-PORT-OPTION, as ser2net and labgrid export them), on POSIX sockets.
//
//   address   "rfc2217://" HOST ":" PORT
//   HOST      a host name or an IPv4 address (no ":"), or an IPv6 address in brackets
//   PORT      1 to 65535 in decimal, nothing after it
//
// Opening: name lookup, then a TCP connection, at most 3 s over all of the host's addresses
// together; then the Telnet negotiation of telnet.hpp, at most 2 s, which sends the bench's line
// settings (115200 8N1, no flow control) and never DTR or RTS. Device bytes that arrive during
// the negotiation are kept for the first reads. If the server closes the connection instead,
// what it said before (ser2net: "Port already in use") is part of the failure message.
//
// Reading: as the local port, one read request waits at most the wait it is given for data.
// Bytes that carried only Telnet commands are no data: the wait goes on until its end, then
// TimedOut (with a zero wait at once; the socket no longer polls readable, so a multi-port wait
// sleeps again instead of spinning). Device bytes kept from the opening count as buffered input.
// The server closing the connection, or the connection being reset or timing out, -> Closed
// (the board went away); EINTR -> Interrupted; any other error -> Error.
// Writing: every 0xFF doubled, continued after partial writes, waiting for room for at most 2 s
// in total (Cancelled at Ctrl-C meanwhile); then, or on any error, Failed. Closing sends
// nothing.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "bench/link.hpp"
#include "model/result.hpp"

namespace tavrik::bench {

struct RemotePortAddress {
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // decimal, 1-65535
  friend bool operator==(const RemotePortAddress&, const RemotePortAddress&) = default;
};

// Whether a port text names a remote port (it begins with "rfc2217://", in any case).
bool is_remote_port(std::string_view text);

// The host and port of an "rfc2217://HOST:PORT" text.
Result<RemotePortAddress> parse_remote_port(std::string_view text);

struct OpeningLimits {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds negotiation{2000};
};

// Connects to the server named by the text and negotiates; the failure message fills
// "Cannot open {} ({})". Ctrl-C during the opening ends it within the read time-out with a port
// whose reads are interrupted and whose writes are cancelled, so that the next poll of the link
// reports "cancelled" as it would for a local port.
Result<std::unique_ptr<SerialPort>> open_rfc2217_port(const std::string& text,
                                                      OpeningLimits limits = {});

// Negotiates over a connected stream socket, which the port then owns (it is closed on
// failure too). Ctrl-C as for open_rfc2217_port.
Result<std::unique_ptr<SerialPort>> rfc2217_port_over(int fd,
                                                      std::chrono::milliseconds negotiation);

}  // namespace tavrik::bench
