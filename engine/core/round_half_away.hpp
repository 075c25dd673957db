#pragma once
#include <cstdint>

namespace engine {

// x rounded to the nearest whole number, halves away from zero: what
// std::llround gives, for |x| < 2^63, without a call into the maths library
// (the rules of the simulation round a few values a row of every slice).
// Below 2^52 the fraction x - trunc(x) is exact; above it every double is
// whole already, so the fraction is 0.
constexpr std::int64_t round_half_away(double x) {
    const auto whole = static_cast<std::int64_t>(x);
    const double rest = x - static_cast<double>(whole);
    return whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

}  // namespace engine
