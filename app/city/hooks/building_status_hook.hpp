#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "app/city/kinds/building_id.hpp"

namespace quarrow {

// What a building is going through, asked by the building card (its status
// line) and the building layer (a site is drawn as its site; burning, ruined,
// scorched and abandoned buildings take their tints). The city answers it
// (City::building_status): the construction sites answer site and progress;
// the fire service (burning, ruin, scorched) and decline (abandoned, shell and
// missing ticks) answer theirs there once they are built. The neutral answer:
// nothing is being built, burns or stands empty.
class BuildingStatusHook {
public:
    virtual ~BuildingStatusHook() = default;

    // ---- construction
    virtual bool is_site(BuildingId /*id*/) const { return false; }
    // Ticks done over ticks total of its site, 0..1.
    virtual double progress(BuildingId /*id*/) const { return 0.0; }
    // ---- fires
    virtual bool is_burning(BuildingId /*id*/) const { return false; }
    virtual bool is_ruin(BuildingId /*id*/) const { return false; }
    virtual bool is_scorched(BuildingId /*id*/) const { return false; }
    // The burning buildings in the fire service's order.
    virtual std::vector<BuildingId> burning() const { return {}; }
    // ---- decline
    virtual bool is_abandoned(BuildingId /*id*/) const { return false; }
    // Ticks an abandoned shell has stood.
    virtual std::int64_t shell_ticks(BuildingId /*id*/) const { return 0; }
    // Ticks the building has lacked a utility in a row.
    virtual std::int64_t missing_for(BuildingId /*id*/) const { return 0; }

    // ---- all of them
    // Every building that any of is_site, is_burning, is_ruin, is_scorched
    // or is_abandoned may answer true for (in no set order, maybe twice), so
    // that a pass over every building need ask only these; nothing when the
    // hook cannot list them, and then every building is asked.
    virtual std::optional<std::vector<BuildingId>> marked() const { return std::nullopt; }

    static const BuildingStatusHook& neutral() {
        static const BuildingStatusHook hook;
        return hook;
    }
};

}  // namespace quarrow
