/*
 * Checks that from_nlohmann turns a parsed nlohmann::json document into this library's value tree,
 * keeping unsigned, signed and floating numbers apart along with strings, nulls, booleans and
 * nesting, and refusing anything nested deeper than kMaxDepth.
 */
#include "util/json_nlohmann.h"

#include <gtest/gtest.h>

namespace brevolin::json {
namespace {

TEST(JsonFromNlohmann, KeepsNumberKindsAndStructure) {
  auto doc = nlohmann::json::parse(
      R"({"u":5,"s":-5,"f":5.0,"e":5e0,"t":"x","n":null,"b":true,"a":[1,{"k":[]}]})");
  auto v = from_nlohmann(doc);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->find("u")->kind, Kind::unsigned_integer);
  EXPECT_EQ(v->find("s")->kind, Kind::signed_integer);
  EXPECT_EQ(v->find("f")->kind, Kind::floating);
  // 5e0 has an exponent, so it stays floating even though its value is whole.
  EXPECT_EQ(v->find("e")->kind, Kind::floating);
  EXPECT_EQ(v->find("t")->text, "x");
  EXPECT_EQ(v->find("n")->kind, Kind::null);
  EXPECT_TRUE(v->find("b")->boolean);
  EXPECT_EQ(v->find("a")->items[1].find("k")->kind, Kind::array);

  nlohmann::json deep = nlohmann::json::array();
  // Starting from an empty array, each pass wraps the previous array once more, which leaves the
  // document well past kMaxDepth levels.
  for (std::size_t k = 0; k < kMaxDepth + 5; ++k) deep = nlohmann::json::array({deep});
  EXPECT_FALSE(from_nlohmann(deep));
}

}  // namespace
}  // namespace brevolin::json
