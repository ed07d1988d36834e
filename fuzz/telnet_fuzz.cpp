// The Telnet client of remote ports: a byte stream from a server, fed whole and again cut into
// arbitrary pieces. Both feedings must give the same data, the same answers and the same state;
// the data must be what a reference decoder of the wire format finds; and every answer must be
// one the client may send: WILL/WONT/DO/DONT triples, each in reply to one request of the server,
// and the five port settings once, with the bench's values (so never a DTR or RTS command).
//
// Input: byte 0 seeds the cutting (pieces of 1-64 bytes); the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench/telnet.hpp"
#include "fuzz_support.hpp"

namespace {

namespace telnet = tavrik::bench::telnet;
using tavrik::fuzz::require;

struct Decoded {
  std::string data;
  std::size_t requests = 0;  // WILL, WONT, DO and DONT received
};

// The data plane of the wire format, read independently of the client's state machine.
Decoded reference(std::string_view in) {
  Decoded out;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(in[k]); };
  while (i < in.size()) {
    if (at(i) != telnet::IAC) {
      out.data.push_back(in[i++]);
      continue;
    }
    if (i + 1 >= in.size()) {
      break;
    }
    const std::uint8_t command = at(i + 1);
    if (command == telnet::IAC) {
      out.data.push_back(in[i + 1]);
      i += 2;
    } else if (command >= telnet::WILL) {
      if (i + 2 < in.size()) {
        ++out.requests;
      }
      i += 3;
    } else if (command == telnet::SB) {
      // Up to IAC SE; IAC IAC is a byte of it; IAC and anything else ends it, and that command
      // is read as one.
      std::size_t j = i + 2;
      i = in.size();
      while (j < in.size()) {
        if (at(j) != telnet::IAC) {
          ++j;
        } else if (j + 1 >= in.size()) {
          break;
        } else if (at(j + 1) == telnet::IAC) {
          j += 2;
        } else if (at(j + 1) == telnet::SE) {
          i = j + 2;
          break;
        } else {
          i = j;
          break;
        }
      }
    } else {
      i += 2;
    }
  }
  return out;
}

// Checks the client's answers and gives how many negotiation triples they hold.
std::size_t check_answers(std::string_view out) {
  const std::string settings[] = {std::string("\xff\xfa\x2c\x01\x00\x01\xc2\x00\xff\xf0", 10),
                                  std::string("\xff\xfa\x2c\x02\x08\xff\xf0", 7),
                                  std::string("\xff\xfa\x2c\x03\x01\xff\xf0", 7),
                                  std::string("\xff\xfa\x2c\x04\x01\xff\xf0", 7),
                                  std::string("\xff\xfa\x2c\x05\x01\xff\xf0", 7)};
  std::size_t triples = 0;
  std::size_t settings_seen = 0;
  std::size_t i = 0;
  while (i < out.size()) {
    require(static_cast<std::uint8_t>(out[i]) == telnet::IAC, "an answer starts with IAC");
    require(i + 2 < out.size(), "an answer is complete");
    const auto verb = static_cast<std::uint8_t>(out[i + 1]);
    if (verb == telnet::SB) {
      require(settings_seen < 5, "the settings are sent once");
      require(out.substr(i).starts_with(settings[settings_seen]),
              "the settings are the bench's, in order");
      i += settings[settings_seen].size();
      ++settings_seen;
      continue;
    }
    require(verb >= telnet::WILL, "an answer is WILL, WONT, DO or DONT");
    ++triples;
    i += 3;
  }
  require(settings_seen == 0 || settings_seen == 5, "all five settings go out together");
  return triples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::uint32_t seed = data[0];
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  telnet::Client whole;
  std::string opening = whole.start();
  std::string whole_data;
  std::string whole_answers;
  whole.receive(stream, whole_data, whole_answers);

  telnet::Client cut;
  require(cut.start() == opening, "the opening is always the same");
  std::string cut_data;
  std::string cut_answers;
  for (std::size_t at = 0; at < stream.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = 1 + (seed >> 16) % 64;
    cut.receive(stream.substr(at, piece), cut_data, cut_answers);
    at += piece;
  }

  require(cut_data == whole_data, "cutting the stream does not change its data");
  require(cut_answers == whole_answers, "cutting the stream does not change the answers");
  require(cut.ready() == whole.ready(), "cutting the stream does not change readiness");
  require(cut.refusal() == whole.refusal(), "cutting the stream does not change a refusal");

  const Decoded expected = reference(stream);
  require(whole_data == expected.data, "the data is what the wire format carries");
  require(check_answers(whole_answers) <= expected.requests,
          "every answer replies to one request of the server");
  if (whole.refusal()) {
    require(!whole.ready(), "a refused connection is not ready");
    require(tavrik::fuzz::one_line(*whole.refusal()), "a refusal is one line");
  }
  return 0;
}
