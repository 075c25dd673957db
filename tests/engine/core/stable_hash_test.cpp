#include "engine/core/stable_hash.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(StableHash, PinnedValues) {
    // Any change to the encoding or the hash changes saved cities' futures.
    EXPECT_EQ(stable_hash({}), 0x2d06800538d394c2ULL);  // XXH3 of no bytes
    EXPECT_EQ(stable_hash({0}), 0x313c2dd2ec996e80ULL);
    EXPECT_EQ(stable_hash({12345, 42, "households"}), 0xf55bcf5cfae90e64ULL);
    EXPECT_EQ(stable_hash({-1, 0.5, "fire", ""}), 0xec9a47366024591aULL);
    EXPECT_EQ(stable_hash({3.25}), 0x72cfaba82fd7c630ULL);
    EXPECT_EQ(stable_hash({"trees"}), 0xb97465e5425410a7ULL);
}

TEST(StableHash, CanonicalBytes) {
    StableHasher h;
    h.add(int64_t{0x0102030405060708}).add(-0.0).add("ab");
    const std::string expected = std::string("\x01\x08\x07\x06\x05\x04\x03\x02\x01", 9) +
                                 std::string("\x02\0\0\0\0\0\0\0\0", 9) +
                                 std::string("\x03\x02\0\0\0\0\0\0\0ab", 11);
    EXPECT_EQ(h.bytes(), expected);
    EXPECT_EQ(h.digest(), stable_hash({int64_t{0x0102030405060708}, 0.0, "ab"}));
}

TEST(StableHash, EqualAndDistinctLists) {
    // Every integer type is the same 64-bit whole number; -0.0 is 0.0; all NaNs are one.
    EXPECT_EQ(stable_hash({int8_t{-3}, uint16_t{7}, true}), stable_hash({int64_t{-3}, int64_t{7}, int64_t{1}}));
    EXPECT_EQ(stable_hash({-0.0}), stable_hash({0.0}));
    EXPECT_EQ(stable_hash({std::nan("1")}), stable_hash({-std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_EQ(stable_hash({2.5f}), stable_hash({2.5}));
    const std::string owned = "fire";
    EXPECT_EQ(stable_hash({owned}), stable_hash({std::string_view("fire")}));

    // Types and boundaries are part of the value.
    EXPECT_NE(stable_hash({1}), stable_hash({1.0}));
    EXPECT_NE(stable_hash({1}), stable_hash({"1"}));
    EXPECT_NE(stable_hash({"ab", "c"}), stable_hash({"a", "bc"}));
    EXPECT_NE(stable_hash({""}), stable_hash({}));
    EXPECT_NE(stable_hash({1, 2}), stable_hash({2, 1}));
    EXPECT_NE(stable_hash({std::numeric_limits<int64_t>::min()}), stable_hash({std::numeric_limits<int64_t>::max()}));
}

}  // namespace
}  // namespace engine
