/*
 * Checks hex_digit against a simple table lookup for all 256 values of an 8-bit char.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "engine/core/hex_digit.hpp"

namespace {

TEST(HexDigit, EveryCharacterMapsToItsValueOrMinusOne) {
    constexpr std::string_view lower = "0123456789abcdef";
    constexpr std::string_view upper = "0123456789ABCDEF";
    // The counter is an int because a signed char can't reach 128, so the loop would never end.
    for (int c = -128; c < 128; ++c) {
        const char ch = static_cast<char>(c);
        const auto at = lower.find(ch) != std::string_view::npos ? lower.find(ch) : upper.find(ch);
        const int want = at == std::string_view::npos ? -1 : static_cast<int>(at);
        EXPECT_EQ(engine::hex_digit(ch), want) << "character " << c;
    }
}

}  // namespace
