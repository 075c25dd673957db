#include "app/economy/city_levels.hpp"

#include <algorithm>
#include <limits>

#include "app/city/city.hpp"

namespace quarrow {
namespace {

std::int32_t scaled(std::int32_t n, int from, int to) {
    if (n <= 0 || to == from || from < 1 || to > CityLevels::LEVELS) return n;
    const std::int64_t a = CityLevels::CAPACITY[static_cast<std::size_t>(from)];
    const std::int64_t b = CityLevels::CAPACITY[static_cast<std::size_t>(to)];
    const std::int64_t v = (static_cast<std::int64_t>(n) * b + a - 1) / a;
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

CityLevels::Next CityLevels::next(int level, std::int32_t homes, std::int32_t jobs, double height, int zone) {
    if (level >= LEVELS || level < 1) return Next{level, homes, jobs, height};
    const int to = std::min(level + 1, LEVELS);
    const double rise = zone == City::INDUSTRIAL ? SHED_RISE : STOREY;
    return Next{to, scaled(homes, level, to), scaled(jobs, level, to), height + (to - level) * rise};
}

}  // namespace quarrow
