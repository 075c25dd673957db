/*
 * Checks the number layer of the city save: reals become 64-bit fixed point with 16 fractional
 * bits and come back, JSON numbers are told from other values, and whole reals in a JSON tree
 * become integers. The cases sit on the edges, such as halves, NaN, infinities, the ends of
 * int64_t and very deep nesting. The tests share no state and can run in any order.
 */
#include "app/city/save/city_save.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quarrow {
namespace {

using Json = CitySave::Json;

TEST(CitySaveFixedPoint, Constants) {
    EXPECT_EQ(CitySave::FIXED_BITS, 16);
    EXPECT_EQ(CitySave::ONE, 65536);
}

// The real is scaled by 65536 and rounded to the nearest unit, halves moving away from zero. So
// 1.0 / 3.0 gives 21845.33 units and becomes 21845, while 2.5 units become 3 and -1.5 units become
// -2.
TEST(CitySaveFixedPoint, FxRoundsHalvesAwayFromZero) {
    const std::pair<double, int64_t> cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {1.0, 65536},
        {4.0, 262144},  // the zone cell
        {-1.5 / 65536, -2},
        {1.5 / 65536, 2},
        {0.5 / 65536, 1},
        {-0.5 / 65536, -1},
        {0.49 / 65536, 0},
        {2.5 / 65536, 3},
        {1.0 / 3.0, 21845},
        {-5000.25, -327696384},
        {0.49999999999999994 / 65536, 0},  // where floor(x + 0.5) would give 1
    };
    for (const auto& [v, s] : cases) EXPECT_EQ(CitySave::fx(v), s) << v;
}

TEST(CitySaveFixedPoint, FxIsDefinedForEveryReal) {
    // A cast from a double that is NaN or out of range is undefined in C++, so fx must settle
    // these inputs itself: NaN becomes 0 and the rest stop at the ends of int64_t.
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(CitySave::fx(std::nan("")), 0);
    EXPECT_EQ(CitySave::fx(-std::nan("")), 0);
    EXPECT_EQ(CitySave::fx(inf), hi);
    EXPECT_EQ(CitySave::fx(-inf), lo);
    EXPECT_EQ(CitySave::fx(1e300), hi);
    EXPECT_EQ(CitySave::fx(-1e300), lo);
    EXPECT_EQ(CitySave::fx(std::ldexp(1.0, 47)), hi);   // exactly 2^63 units
    EXPECT_EQ(CitySave::fx(-std::ldexp(1.0, 47)), lo);  // exactly -2^63 units
    // The largest real below 2^47 still converts exactly.
    const double below = std::nextafter(std::ldexp(1.0, 47), 0.0);
    // The value is 2^47 - 2^-6, so the product is 2^63 - 1024. A double holds that exactly and it
    // is under the int64_t limit, which keeps the cast on the expected side defined.
    EXPECT_EQ(CitySave::fx(below), static_cast<int64_t>(below * 65536));
}

TEST(CitySaveFixedPoint, Unfx) {
    EXPECT_EQ(CitySave::unfx(65536), 1.0);
    EXPECT_EQ(CitySave::unfx(int64_t{-98304}), -1.5);
    EXPECT_EQ(CitySave::unfx(98304.0), 1.5);
    EXPECT_EQ(CitySave::unfx(Json(65536)), 1.0);
    EXPECT_EQ(CitySave::unfx(Json::parse("98304.0")), 1.5);
    // This is the largest unsigned 64-bit number, beyond int64_t, so it must be read as unsigned
    // or real. As a double it rounds to 2^64, which gives 2^48.
    EXPECT_EQ(CitySave::unfx(Json::parse("18446744073709551615")), 18446744073709551615.0 / 65536);
    // Text is not converted even when it spells a number; it reads as 0, as null does.
    EXPECT_EQ(CitySave::unfx(Json("65536")), 0.0);
    EXPECT_EQ(CitySave::unfx(Json()), 0.0);
    // These reals are whole multiples of 1/65536, so the round trip loses nothing and exact
    // equality holds.
    for (double v : {0.0, 1.0, -2.75, 4999.9921875, -5000.0}) EXPECT_EQ(CitySave::unfx(CitySave::fx(v)), v);
}

TEST(CitySaveNumbers, Num) {
    for (const char* text : {"0", "-3", "2.5", "1e300", "18446744073709551615"})
        EXPECT_TRUE(CitySave::_num(Json::parse(text))) << text;
    for (const char* text : {"\"1\"", "true", "null", "[1]", "{\"a\": 1}"})
        EXPECT_FALSE(CitySave::_num(Json::parse(text))) << text;
}

TEST(CitySaveNumbers, IntsTurnsWholeRealsIntoIntegers) {
    const Json in = Json::parse(R"({
        "b": [1.0, 2.5, -3.0, {"2.0": 4.0, "z": [[5.0]]}],
        "a": "6.0",
        "c": true,
        "d": null,
        "e": 8999999999999999.0,
        "f": 9000000000000000.0,
        "g": -9000000000000000.0,
        "h": 7,
        "i": -0.0
    })");
    const Json out = CitySave::_ints(in);

    // Keys and their order are kept.
    ASSERT_TRUE(out.is_object());
    std::vector<std::string> keys;
    for (const auto& [k, v] : out.items()) keys.push_back(k);
    // The key "b" comes before "a" on purpose: a Json type that sorts its keys would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c", "d", "e", "f", "g", "h", "i"}));

    EXPECT_TRUE(out["b"][0].is_number_integer());
    EXPECT_EQ(out["b"][0], 1);
    EXPECT_TRUE(out["b"][1].is_number_float());
    EXPECT_TRUE(out["b"][2].is_number_integer());
    EXPECT_TRUE(out["b"][3]["2.0"].is_number_integer());
    EXPECT_TRUE(out["b"][3]["z"][0][0].is_number_integer());
    EXPECT_EQ(out["a"], "6.0");
    EXPECT_EQ(out["c"], true);
    EXPECT_TRUE(out["d"].is_null());
    EXPECT_TRUE(out["e"].is_number_integer());
    EXPECT_EQ(out["e"].get<int64_t>(), 8999999999999999);
    EXPECT_TRUE(out["f"].is_number_float());  // not below the limit
    EXPECT_TRUE(out["g"].is_number_float());
    EXPECT_TRUE(out["h"].is_number_integer());
    EXPECT_TRUE(out["i"].is_number_integer());
    // Json compares numbers by value, so 1 equals 1.0 in this comparison. Only the type checks
    // above prove that the reals were turned into integers.
    EXPECT_EQ(out, Json::parse(R"({"b": [1, 2.5, -3, {"2.0": 4, "z": [[5]]}], "a": "6.0", "c": true,
        "d": null, "e": 8999999999999999, "f": 9000000000000000.0, "g": -9000000000000000.0,
        "h": 7, "i": 0})"));

    // The input is untouched; scalars and NaN pass through.
    EXPECT_TRUE(in["b"][0].is_number_float());
    EXPECT_EQ(CitySave::_ints(Json(3.0)), Json(3));
    // NaN is unequal to itself, so it has to be looked for with isnan.
    EXPECT_TRUE(std::isnan(CitySave::_ints(Json(std::nan(""))).get<double>()));
    EXPECT_EQ(CitySave::_ints(Json("x")), Json("x"));
}

TEST(CitySaveNumbers, IntsSurvivesDeepNesting) {
    // A damaged save may nest far deeper than a recursive walk could go.
    constexpr int depth = 200000;
    std::string text(depth, '[');
    text += "1.0";
    text.append(depth, ']');
    const Json in = Json::parse(text);
    const Json out = CitySave::_ints(in);
    // The result is walked with a pointer in a loop, because a recursive check could run out of
    // stack at this depth.
    const Json* node = &out;
    for (int i = 0; i < depth; ++i) {
        // ASSERT stops at the first wrong node, before the index below is applied to something
        // that is not a list.
        ASSERT_TRUE(node->is_array());
        ASSERT_EQ(node->size(), 1u);
        node = &(*node)[0];
    }
    EXPECT_TRUE(node->is_number_integer());
}

}  // namespace
}  // namespace quarrow
