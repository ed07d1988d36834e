#include "model/reasons.hpp"

#include <gtest/gtest.h>

#include "bench/reason.hpp"
#include "model/records.hpp"

namespace tavrik::model {
namespace {

// Every code a trial or a check can carry is explained, so the page never shows one bare.
TEST(ReasonExplanation, EveryCodeTavrikWritesIsExplained) {
  for (const std::string_view code : bench::BENCH_REASON_CODES) {
    EXPECT_FALSE(reason_explanation(code).empty()) << code;
  }
  for (const std::string_view code :
       {REASON_INCOMPLETE, REASON_FRESH_SAMPLE, REASON_FRESH_SAMPLE_TIMEOUT, REASON_TARGET_REBOOT,
        REASON_MARKER_NOT_CONFIRMED, REASON_OUTAGE_TIMING}) {
    EXPECT_FALSE(reason_explanation(code).empty()) << code;
  }
  EXPECT_EQ(reason_explanation("fresh_sample"), "a fresh reading arrived within the deadline");
  EXPECT_EQ(reason_explanation("Fresh_sample"), "");
}

}  // namespace
}  // namespace tavrik::model
