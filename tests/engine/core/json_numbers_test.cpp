/*
 * Checks how JSON values are turned into C++ numbers without silent rounding or wrapping. Values
 * that don't fit come back as an empty optional, so each test pairs accepted values with close
 * neighbours that must be refused. Most inputs are parsed from text, because the parser decides
 * whether a number is stored as signed, unsigned or real, and the conversions treat these
 * differently.
 */
#include "engine/core/json_numbers.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

struct WholeCase {
    // The spelling matters: "2" is stored as an integer, while "2.0" and "1e3" are stored as
    // reals.
    std::string text;               // parsed as JSON
    // Empty when the value must be refused.
    std::optional<int64_t> whole;   // whole_number
};

TEST(JsonNumbers, WholeNumberFromParsedText) {
    const WholeCase cases[] = {
        {"0", 0},
        {"-7", -7},
        {"2.0", 2},
        {"-0.0", 0},
        {"1e3", 1000},
        {"1.5", std::nullopt},
        {"-0.25", std::nullopt},
        {"\"1\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
        // Integers keep all 64 bits.
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9007199254740993", int64_t{9007199254740993}},
        // Unsigned beyond int64 is out of range.
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        // Reals only within +-2^53.
        {"9007199254740992.0", int64_t{1} << 53},
        {"-9007199254740992.0", -(int64_t{1} << 53)},
        {"18014398509481984.0", std::nullopt},
        {"1e300", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json v = Json::parse(c.text);
        EXPECT_EQ(whole_number(v), c.whole) << c.text;
        // Must agree with the library's own test, so text such as "\"1\"" and the value true do
        // not count as numbers.
        EXPECT_EQ(is_number(v), v.is_number()) << c.text;
    }
}

TEST(JsonNumbers, NonFiniteRealsAreRefused) {
    for (double d : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        // JSON text has no spelling for NaN or infinity, so these values are built directly from a
        // double.
        const Json v = d;
        EXPECT_TRUE(is_number(v));
        EXPECT_EQ(whole_number(v), std::nullopt);
        EXPECT_EQ(real_number(v), std::nullopt);
    }
}

TEST(JsonNumbers, BoundedWholeNumber) {
    EXPECT_EQ(whole_number(Json(0), 0, 255), 0);
    // Both bounds are inclusive, and a real with no fraction is accepted like an integer.
    EXPECT_EQ(whole_number(Json(255.0), 0, 255), 255);
    EXPECT_EQ(whole_number(Json(256), 0, 255), std::nullopt);
    EXPECT_EQ(whole_number(Json(-1), 0, 255), std::nullopt);
    EXPECT_EQ(whole_number(Json(254.5), 0, 255), std::nullopt);
    // 2^64 - 1 cast to int64 would become -1, so it has to be refused by its unsigned value before
    // any bound is compared.
    EXPECT_EQ(whole_number(Json::parse("18446744073709551615"), 0, std::numeric_limits<int64_t>::max()),
              std::nullopt);
}

TEST(JsonNumbers, RealNumberAndMembers) {
    EXPECT_EQ(real_number(Json(3)), 3.0);
    EXPECT_EQ(real_number(Json(-2.5)), -2.5);
    // Reals may round: 2^64 - 1 has no exact double, and both sides become 2^64.
    EXPECT_EQ(real_number(Json::parse("18446744073709551615")), 18446744073709551615.0);
    EXPECT_EQ(real_number(Json("3")), std::nullopt);

    const Json obj = Json::parse(R"({"a": 1, "b": null})");
    ASSERT_NE(find_member(obj, "a"), nullptr);
    EXPECT_EQ(*find_member(obj, "a"), 1);
    // A member holding null still gives a pointer, so callers can tell it from an absent key,
    // which gives nullptr.
    ASSERT_NE(find_member(obj, "b"), nullptr);
    EXPECT_TRUE(find_member(obj, "b")->is_null());
    EXPECT_EQ(find_member(obj, "c"), nullptr);
    // Looking up a key in something that is not an object gives nullptr and does not throw.
    EXPECT_EQ(find_member(Json::array({1, 2}), "a"), nullptr);
    EXPECT_EQ(find_member(Json(5), "a"), nullptr);
}

}  // namespace
}  // namespace engine
