// The buildings that feed the fields, followed through the building table's
// record of edits, against a look at every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "app/city/city_buildings.hpp"
#include "app/fields/building_feeds.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

// Where the feeding buildings of a zone stand and their jobs, in no order.
using Feeding = std::vector<std::tuple<float, float, std::int32_t>>;

Feeding feeding(const CityBuildings& b, Zone z) {
    Feeding out;
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (b.zone[r] == z && b.jobs[r] != 0) out.emplace_back(b.centre[r].x, b.centre[r].y, b.jobs[r]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool any_negative(const CityBuildings& b, Zone z) {
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (b.zone[r] == z && b.jobs[r] < 0) return true;
    }
    return false;
}

// Random adds, removals, putting back, changes of capacity and emptyings,
// asked after a random number of them: the feeding buildings kept are the
// table's (industry and shops with jobs), a zone's version moves whenever its
// feeding buildings moved, and stays while only homes were edited; the
// order is asked for exactly when a feeding building has fewer than no jobs.
TEST(BuildingFeeds, AVersionMovesExactlyWhenTheFeedingBuildingsMove) {
    constexpr std::array<Zone, 2> ZONES{Zone::INDUSTRIAL, Zone::COMMERCIAL};
    for (std::int64_t seed = 1; seed <= 5; ++seed) {
        engine::Rng rng = engine::Rng::from_values({"feeds", seed});
        CityBuildings b;
        BuildingFeeds feeds;
        std::array<std::uint64_t, 2> version{};
        std::array<Feeding, 2> seen;
        for (std::size_t z = 0; z < ZONES.size(); ++z) version[z] = feeds.version(b, ZONES[z]);
        bool homes_only = true;
        std::vector<std::pair<std::int32_t, CityBuildings::Building>> removed;  // to put back, newest last
        std::vector<BuildingId> removed_ids;
        for (int step = 0; step < 1500; ++step) {
            const auto pick = rng.range(0, 99);
            const auto a_row = [&] { return static_cast<std::int32_t>(rng.range(0, static_cast<std::int64_t>(b.count()) - 1)); };
            if (pick < 40 || b.count() == 0) {
                const auto zone = static_cast<Zone>(rng.range(1, 3));
                const auto jobs = static_cast<std::int32_t>(zone == Zone::RESIDENTIAL ? 0 : rng.range(-3, 60) * (rng.range(0, 3) == 0 ? 0 : 1));
                // A few spots again and again, so equal buildings come and go.
                const glm::dvec2 at{static_cast<double>(rng.range(0, 6)) * 17.5, static_cast<double>(rng.range(0, 6)) * -9.25};
                (void)b.add({.centre = at, .size = {10.0, 10.0}, .zone = zone, .homes = zone == Zone::RESIDENTIAL ? 4 : 0, .jobs = jobs});
                homes_only = homes_only && zone == Zone::RESIDENTIAL;
            } else if (pick < 65) {
                const std::int32_t r = a_row();
                const auto k = static_cast<std::size_t>(r);
                homes_only = homes_only && b.zone[k] == Zone::RESIDENTIAL;
                removed.emplace_back(r, CityBuildings::Building{.centre = b.centre[k], .size = b.size[k], .zone = b.zone[k],
                                                                .homes = b.homes[k], .jobs = b.jobs[k]});
                removed_ids.push_back(b.ids[k]);
                ASSERT_TRUE(b.remove(b.ids[k]));
            } else if (pick < 75 && !removed.empty()) {
                const auto [r, was] = removed.back();
                if (b.put_back(std::min<std::int32_t>(r, static_cast<std::int32_t>(b.count())), removed_ids.back(), was)) {
                    homes_only = homes_only && was.zone == Zone::RESIDENTIAL;
                }
                removed.pop_back();
                removed_ids.pop_back();
            } else if (pick < 97) {
                const std::int32_t r = a_row();
                const auto k = static_cast<std::size_t>(r);
                const bool home = b.zone[k] == Zone::RESIDENTIAL;
                const auto jobs = static_cast<std::int32_t>(home ? 0 : rng.range(-2, 80));
                homes_only = homes_only && (home || jobs == b.jobs[k]);
                b.set_capacity(r, {.level = 2, .homes = b.homes[k] + (home ? 2 : 0), .jobs = jobs, .height = 9.0});
            } else {
                b.clear();
                removed.clear();
                removed_ids.clear();
                homes_only = false;
            }
            if (rng.range(0, 4) != 0) continue;
            // The feeding buildings kept are those of the table.
            const std::span<const BuildingFeeds::Entry> kept = feeds.feeding(b);
            for (std::size_t z = 0; z < ZONES.size(); ++z) {
                Feeding listed;
                for (const BuildingFeeds::Entry& e : kept) {
                    if (e.zone == ZONES[z]) listed.emplace_back(e.x, e.y, e.jobs);
                }
                std::sort(listed.begin(), listed.end());
                EXPECT_EQ(listed, feeding(b, ZONES[z])) << "seed " << seed << ", step " << step << ", zone " << z;
            }
            for (std::size_t z = 0; z < ZONES.size(); ++z) {
                const std::uint64_t v = feeds.version(b, ZONES[z]);
                const Feeding now = feeding(b, ZONES[z]);
                if (now != seen[z]) {
                    EXPECT_NE(v, version[z]) << "seed " << seed << ", step " << step << ", zone " << z;
                }
                if (homes_only) {
                    EXPECT_EQ(v, version[z]) << "seed " << seed << ", step " << step << ", zone " << z;
                }
                EXPECT_EQ(feeds.ordered(ZONES[z]), any_negative(b, ZONES[z])) << "seed " << seed << ", step " << step;
                version[z] = v;
                seen[z] = now;
            }
            homes_only = true;
        }
    }
}

}  // namespace
}  // namespace quarrow
