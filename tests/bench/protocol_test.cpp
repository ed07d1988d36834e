#include "bench/protocol.hpp"

#include <gtest/gtest.h>

namespace tavrik::bench {
namespace {

using Fields = std::vector<std::string_view>;

TEST(ParseDecimalField, AcceptsAnOptionalPlusAndDigitsUpTo32Bits) {
  struct Case {
    const char* field;
    std::uint32_t want;
  } ok[] = {
      {"0", 0},
      {"7", 7},
      {"+15", 15},
      {"0015", 15},
      {"007", 7},
      {"+0", 0},
      {"4294967295", 4294967295u},
      {"00000000000004294967295", 4294967295u},
      {"2147483648", 2147483648u},
  };
  for (const auto& c : ok) {
    auto r = parse_decimal_field(c.field);
    ASSERT_TRUE(r.has_value()) << c.field;
    EXPECT_EQ(r.value(), c.want) << c.field;
  }
  for (const char* bad : {"", "+", "-", "-5", "1.5", "4294967296", "12a", "++5", "+-5", " 5", "5 ",
                          "0x10", "99999999999999999999", "\xEF\xBC\x95"}) {
    auto r = parse_decimal_field(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), BenchReason::InvalidEvent) << bad;
  }
}

TEST(SplitFields, SplitsAtRunsOfUnicodeWhiteSpace) {
  struct Case {
    std::string line;
    Fields want;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"DOWN", {"DOWN"}},
      {"UP 30012 2864434397", {"UP", "30012", "2864434397"}},
      {"ACK  7", {"ACK", "7"}},
      {"  RX\t1910 \t 8899aabbccddeeff   42 1  ", {"RX", "1910", "8899aabbccddeeff", "42", "1"}},
      {"AP\xC2\xA0"
       "12",
       {"AP", "12"}},
      {"AP\xE2\x80\x83"
       "12\xE3\x80\x80",
       {"AP", "12"}},
      {"caf\xC3\xA9 \xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}},
      {"a\xC2"
       "b",
       {"a\xC2"
        "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_fields(c.line), c.want) << c.line;
  }
}

TEST(TrimWhiteSpace, StripsBothEndsOnly) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  ACK 7 \r\n", "ACK 7"},
      {"\xC2\x85X Y\xE2\x80\xA8", "X Y"},
      {"\xE1\x9A\x80X\xE2\x81\x9F", "X"},
      {"\xE2\x80\x8BX", "\xE2\x80\x8BX"},  // zero-width space is not White_Space
      {"\x1FX", "\x1FX"},
      {"X\xC2", "X\xC2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.want) << c.text;
  }
}

TEST(Commands, AreFormattedInPlainDecimal) {
  EXPECT_EQ(join_command("00112233aabbccdd"), "JOIN 00112233aabbccdd");
  EXPECT_EQ(mark_command(1), "MARK 1");
  EXPECT_EQ(mark_command(2864434397u), "MARK 2864434397");
  EXPECT_EQ(cut_command(30000), "CUT 30000");
  EXPECT_EQ(probe_command(4294967295u), "PROBE 4294967295");
  EXPECT_EQ(RESTORE_COMMAND, "RESTORE");
  EXPECT_EQ(ack_line(7), "ACK 7");
  EXPECT_EQ(echo_prefix(777), "ECHO 777 ");
  EXPECT_EQ(OUTAGE_MARKER_MIN, 2147483648u);
}

TEST(ReasonCodes, AreTheSnakeCaseCodes) {
  EXPECT_EQ(reason_code(BenchReason::PortUnavailable), "port_unavailable");
  EXPECT_EQ(reason_code(BenchReason::SerialFrameTooLong), "serial_frame_too_long");
  EXPECT_EQ(reason_code(BenchReason::MissingTavrikFirmware), "missing_tavrik_firmware");
  EXPECT_EQ(reason_code(BenchReason::ClockWhileOffline), "clock_while_offline");
  EXPECT_EQ(reason_code(BenchReason::TesterBusy), "tester_busy");
}

}  // namespace
}  // namespace tavrik::bench
