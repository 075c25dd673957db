/*
 * Picks buildings that may rise a level and asks the city to raise them. On a due tick pass_due
 * turns the tick count into a starting row, and level_pass walks a slice of the table from there,
 * testing the zone's want, the land value and then the services. Each pick uses up some of the
 * want, and the level-ups run only after the walk.
 */
#include "app/economy/city_levels.hpp"

#include <algorithm>
#include <limits>

#include "app/city/city.hpp"

namespace quarrow {
namespace {

// Adding a - 1 before dividing rounds up: 10 homes going from level 1 to 2 become (10 x 5 + 3) / 4
// = 13. A level below 1 is turned away because its capacity of 0 would be the divisor.
std::int32_t scaled(std::int32_t n, int from, int to) {
    if (n <= 0 || to == from || from < 1 || to > CityLevels::LEVELS) return n;
    const std::int64_t a = CityLevels::CAPACITY[static_cast<std::size_t>(from)];
    const std::int64_t b = CityLevels::CAPACITY[static_cast<std::size_t>(to)];
    const std::int64_t v = (static_cast<std::int64_t>(n) * b + a - 1) / a;
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

CityLevels::Next CityLevels::next(const CityBuildings::Capacity& now, Zone zone) {
    const int level = std::clamp(now.level, 1, LEVELS);
    const std::int32_t homes = now.homes;
    const std::int32_t jobs = now.jobs;
    const double height = now.height;
    if (level >= LEVELS) return Next{level, homes, jobs, height};
    const int to = std::min(level + 1, LEVELS);
    const double rise = zone == City::INDUSTRIAL ? SHED_RISE : STOREY;
    return Next{to, scaled(homes, level, to), scaled(jobs, level, to), height + (to - level) * rise};
}

// Both scores must reach a level before the next is tried: land 0.6 with services 0.5 stops at 2,
// as level 3 needs services of 0.6.
int CityLevels::target(double land, double services) {
    int level = 1;
    while (level < LEVELS && land >= LAND_FOR[static_cast<std::size_t>(level + 1)] &&
           services >= SERVICES_FOR[static_cast<std::size_t>(level + 1)]) {
        ++level;
    }
    return level;
}

double CityLevels::services(City& city, std::int32_t row) const {
    // The weakest service decides, and with no hooks registered a building counts as fully served.
    double score = 1.0;
    for (const ServiceHook& hook : service_hooks) score = std::min(score, std::clamp(hook(city, row), 0.0, 1.0));
    return score;
}

int CityLevels::land_field(const City& city) { return city.fields.index("land_value"); }

double CityLevels::land(const City& city, std::int32_t row) { return land(city, row, land_field(city)); }

double CityLevels::land(const City& city, std::int32_t row, int field) {
    if (field < 0 || row < 0 || static_cast<std::size_t>(row) >= city.buildings.count()) return 0.0;
    const glm::vec2 c = city.buildings.centre[static_cast<std::size_t>(row)];
    return city.fields.level(field, {c.x, c.y});
}

std::vector<BuildingId> CityLevels::pass_due(City& city, const CityBudgetHook& budget, const CityParkingHook& parking) const {
    if (city.tick_count % EVERY != 0 || city.building_count() == 0) return {};
    // Tick 16 starts at 16 / 8 x 256 = row 512, so successive passes take up where the last slice
    // ended while the building count stays the same.
    return level_pass(city, CityDemand::wants(city, budget, parking), (city.tick_count / EVERY) * SLICE);
}

std::vector<BuildingId> CityLevels::level_pass(City& city, CityDemand::Wants want, std::int64_t start) const {
    const auto n = static_cast<std::int64_t>(city.building_count());
    if (n == 0) return {};
    const CityBuildings& b = city.buildings;
    std::vector<BuildingId> picked;
    // The second remainder brings a negative start into range: -1 with 10 buildings gives row 9.
    const std::int64_t first = ((start % n) + n) % n;
    // Stopping at n keeps a small city from visiting a row twice in one pass.
    for (std::int64_t k = 0; k < std::min<std::int64_t>(SLICE, n) && picked.size() < PER_PASS; ++k) {
        const auto r = static_cast<std::int32_t>((first + k) % n);
        const auto i = static_cast<std::size_t>(r);
        const int level = b.level[i];
        const City::Zone zone = b.zone[i];
        if (level >= LEVELS || zone <= City::NONE || zone > City::INDUSTRIAL) continue;
        // A reference into the pass's own copy of the wants, so a later row sees what earlier
        // picks have used up.
        std::int32_t& zone_want = want[slot(zone)];
        // A building with neither homes nor jobs, such as an open site, has no capacity to scale.
        if (zone_want <= 0 || (b.homes[i] == 0 && b.jobs[i] == 0)) continue;
        // The land is read first: without it the services need not be asked.
        const double l = land(city, r);
        if (l < LAND_FOR[static_cast<std::size_t>(std::clamp(level + 1, 1, LEVELS))]) continue;
        if (target(l, services(city, r)) <= level) continue;
        const Next up = next({.level = level, .homes = b.homes[i], .jobs = b.jobs[i], .height = b.height[i]}, zone);
        // Residential wants are counted in workers, so 3 added homes take 5 off, while added jobs
        // count one for one.
        const std::int64_t adds = zone == City::RESIDENTIAL ? CityDemand::workers_of(up.homes - b.homes[i]) : up.jobs - b.jobs[i];
        zone_want = static_cast<std::int32_t>(std::max<std::int64_t>(std::numeric_limits<std::int32_t>::min(), zone_want - adds));
        picked.push_back(b.ids[i]);
    }
    std::vector<BuildingId> levelled;
    // Only ids the city agrees to raise are answered; a refused one still took a place in the
    // pass.
    for (BuildingId id : picked) {
        if (city.level_up(id)) levelled.push_back(id);
    }
    return levelled;
}

}  // namespace quarrow
