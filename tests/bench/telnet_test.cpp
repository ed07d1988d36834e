// The Telnet client's negotiation and escaping, byte for byte, fed with what a server sends.
#include "bench/telnet.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/telnet_wire.hpp"

namespace tavrik::bench::telnet {
namespace {

using testing::bytes;
using testing::CONFIRMATIONS;
using testing::GREETING;
using testing::OFFERS;
using testing::SETTINGS;

struct Fed {
  std::string data;
  std::string replies;
};

Fed feed(Client& client, const std::string& in) {
  Fed f;
  client.receive(in, f.data, f.replies);
  return f;
}

TEST(TelnetClient, NegotiatesWithASer2netPortAndKeepsTheDataBetween) {
  Client client;
  EXPECT_EQ(client.start(), OFFERS);
  const Fed greeting = feed(client, GREETING + "TV1 tester 3f9a0c11d2e4b587\r\n");
  // Its requests answer ours, so only its offer to echo is declined; then the settings follow.
  EXPECT_EQ(greeting.replies, bytes({255, 254, 1}) + SETTINGS);
  EXPECT_EQ(greeting.data, "TV1 tester 3f9a0c11d2e4b587\r\n");
  EXPECT_FALSE(client.ready());
  const Fed confirmed = feed(client, CONFIRMATIONS);
  EXPECT_EQ(confirmed.replies, "");
  EXPECT_EQ(confirmed.data, "");
  EXPECT_TRUE(client.ready());
  EXPECT_FALSE(client.refusal());
}

TEST(TelnetClient, CommandsSplitAtEveryByteReadTheSame) {
  Client whole;
  whole.start();
  const std::string stream = GREETING + "a" + bytes({255, 255}) + "b" + CONFIRMATIONS +
                             bytes({255, 241}) + "c" + bytes({255, 255, 255, 255});
  const Fed at_once = feed(whole, stream);

  Client split;
  split.start();
  Fed by_byte;
  for (char c : stream) {
    split.receive(std::string(1, c), by_byte.data, by_byte.replies);
  }
  EXPECT_EQ(at_once.data,
            "a\xff"
            "bc\xff\xff");
  EXPECT_EQ(by_byte.data, at_once.data);
  EXPECT_EQ(by_byte.replies, at_once.replies);
  EXPECT_TRUE(split.ready());
}

TEST(TelnetClient, EscapingDoublesEveryIacAndNothingElse) {
  EXPECT_EQ(escape(""), "");
  EXPECT_EQ(escape("MARK 1\n"), "MARK 1\n");
  EXPECT_EQ(escape(bytes({255})), bytes({255, 255}));
  EXPECT_EQ(escape(bytes({'a', 255, 255, 254, 'b'})), bytes({'a', 255, 255, 255, 255, 254, 'b'}));
}

TEST(TelnetClient, AnswersChangesOnlyOnceAndRefusesOtherOptions) {
  struct Case {
    const char* what;
    std::string in;
    std::string replies;
  };
  const Case cases[] = {
      {"repeated agreement is not answered", bytes({255, 253, 0, 255, 251, 0, 255, 253, 0}), ""},
      {"terminal type is refused", bytes({255, 253, 24}), bytes({255, 252, 24})},
      {"an offer of status is declined", bytes({255, 251, 5}), bytes({255, 254, 5})},
      {"the server as a port client is declined", bytes({255, 251, 44}), bytes({255, 254, 44})},
      {"withdrawal of an option that is off needs no answer", bytes({255, 252, 5, 255, 254, 24}),
       ""},
      {"a server-side change is acknowledged, then its return", bytes({255, 254, 3, 255, 253, 3}),
       bytes({255, 252, 3, 255, 251, 3})},
      {"go-ahead and no-operation mean nothing", bytes({255, 249, 255, 241}), ""},
  };
  for (const Case& c : cases) {
    Client client;
    client.start();
    feed(client, GREETING + CONFIRMATIONS);
    ASSERT_TRUE(client.ready()) << c.what;
    const Fed f = feed(client, c.in);
    EXPECT_EQ(f.replies, c.replies) << c.what;
    EXPECT_EQ(f.data, "") << c.what;
  }
}

TEST(TelnetClient, RefusalsAndOtherSettingsEndTheOpening) {
  struct Case {
    std::string in;
    const char* refusal;
  };
  const Case cases[] = {
      {bytes({255, 254, 0}), "the server refused binary transmission"},
      {bytes({255, 252, 0}), "the server refused binary transmission"},
      {bytes({255, 254, 44}), "the server offers no serial port control (COM-PORT-OPTION)"},
      {bytes({255, 253, 44, 255, 250, 44, 101, 0, 0, 37, 128, 255, 240}),
       "the server set the baud rate to 9600 instead of 115200"},
      {bytes({255, 253, 44, 255, 250, 44, 102, 7, 255, 240}),
       "the server set the data size to 7 instead of 8"},
      {bytes({255, 253, 44, 255, 250, 44, 105, 1, 1, 255, 240}),
       "the server set the flow control to an invalid value instead of 1"},
  };
  for (const Case& c : cases) {
    Client client;
    client.start();
    feed(client, c.in);
    ASSERT_TRUE(client.refusal()) << c.refusal;
    EXPECT_EQ(*client.refusal(), c.refusal);
    EXPECT_FALSE(client.ready());
  }
}

TEST(TelnetClient, OversizedOrBrokenSubnegotiationsAreSkipped) {
  Client client;
  client.start();
  feed(client, GREETING);
  // A 200-byte subnegotiation that would confirm the baud rate if it were read, a confirmation
  // cut short by a command, then the real confirmations.
  std::string in = bytes({255, 250, 44, 101, 0, 1, 0xc2, 0});
  in.append(200, 'x');
  in += bytes({255, 240, 255, 250, 44, 102, 8, 255, 253, 3}) + "ok" + CONFIRMATIONS;
  const Fed f = feed(client, in);
  EXPECT_EQ(f.data, "ok");
  EXPECT_EQ(f.replies, "");  // the DO inside the broken one was taken, and needed no answer
  EXPECT_TRUE(client.ready());
}

}  // namespace
}  // namespace tavrik::bench::telnet
