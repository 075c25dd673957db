#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/zone_kind.hpp"

namespace quarrow {

class CityBuildings;

// The buildings that feed the fields here (industry and shops with jobs),
// followed step by step through the building table's record of edits, so
// that asking whether they moved costs what was edited, not a look at every
// row. Each zone has a version that takes a number never handed out before
// whenever one of its feeding buildings comes, goes or changes its place or
// its jobs: an equal version means the same buildings feed the zone.
//
// Row order is not followed: while every feeding building has jobs of 0 or
// more, the sources they add do not depend on it. `ordered` tells when one
// has fewer, and the order must be taken into account by the caller.
class BuildingFeeds {
public:
    struct Entry {
        float x = 0.0F;
        float y = 0.0F;
        std::int32_t jobs = 0;
        Zone zone = Zone::NONE;
        bool operator==(const Entry&) const = default;
    };

    // Brought up to date with the table, the version of zone z.
    std::uint64_t version(const CityBuildings& b, Zone z);
    // Whether a feeding building of zone z has jobs below 0 (as of the last
    // catching up).
    bool ordered(Zone z) const { return negative_[pick(z)] > 0; }
    // Brought up to date with the table, every feeding building, in an
    // order of their edits' making.
    std::span<const Entry> feeding(const CityBuildings& b);

private:
    static std::size_t pick(Zone z) { return z == Zone::COMMERCIAL ? 1 : 0; }
    // Row r as a feeding building; nothing when it feeds nothing.
    static std::optional<Entry> entry(const CityBuildings& b, std::size_t r);
    void catch_up(const CityBuildings& b);
    void rescan(const CityBuildings& b);
    void update(const CityBuildings& b, BuildingId id);
    void put(BuildingId id, const Entry& e);
    void drop(std::size_t k);
    void bump(Zone z);

    // The feeding buildings, packed; where each id's entry is.
    std::vector<Entry> entries_;
    std::vector<BuildingId> entry_ids_;
    absl::flat_hash_map<BuildingId, std::uint32_t> at_;
    std::array<std::uint64_t, 2> versions_{};
    std::array<std::int64_t, 2> negative_{};
    std::uint64_t serial_ = 0;
    std::uint64_t mark_ = 0;
    bool built_ = false;
};

}  // namespace quarrow
