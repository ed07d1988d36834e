#include "model/case_json.hpp"

#include <gtest/gtest.h>

namespace tavrik::model {
namespace {

TEST(CaseJson, CompactFormSortsMembersByName) {
  const Case c{1, "wifi-recovery", 30000, 10000, 1, "local-mqtt", "sample-token-v1"};
  EXPECT_EQ(case_to_json(c).dump(),
            "{\"deadline_ms\":10000,\"experiment\":\"wifi-recovery\",\"freshness\":"
            "\"sample-token-v1\",\"outage_ms\":30000,\"receiver\":\"local-mqtt\",\"trials\":1,"
            "\"version\":1}");
}

TEST(CaseJson, CompactFormEscapesLikeTheReport) {
  const Case c{255, "q\"\\/\t\x01\x7f\xc3\xa9", 4294967295u, 0, 65535, "", "\n"};
  EXPECT_EQ(case_to_json(c).dump(),
            "{\"deadline_ms\":0,\"experiment\":\"q\\\"\\\\/\\t\\u0001\x7f\xc3\xa9\",\"freshness\":"
            "\"\\n\",\"outage_ms\":4294967295,\"receiver\":\"\",\"trials\":65535,\"version\":255}");
}

}  // namespace
}  // namespace tavrik::model
