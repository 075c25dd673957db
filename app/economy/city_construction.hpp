#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/city_part.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "engine/core/signal.hpp"

namespace engine {
class Rng;
}

namespace quarrow {

class City;

// The open building sites. A site is a building row with no homes and no
// jobs whose capacity waits here until its build ticks have passed; then
// the city gives the building its homes or jobs. A site whose building
// went (a road edit, a demolition) vanishes without finishing. Demand counts
// the capacity still to come.
//
// One per city; it joins the city's parts for emptying. Main thread only.
class CityConstruction : public CityPart {
public:
    static constexpr int LAYOUT = 1;
    // Build time in game seconds for low, medium and high density.
    static constexpr std::array<double, 3> BUILD_SECONDS{90.0, 150.0, 210.0};
    static constexpr double JITTER = 0.15;      // build time varies this much either way
    static constexpr double FOUNDATION = 0.2;   // share of the progress spent on the slab
    static constexpr int BASE_SITES = 12;       // sites allowed in an empty city
    static constexpr int SITES_PER = 5;         // one more site per this many buildings
    static constexpr int MAX_SITES = 64;
    static constexpr double START_CHANCE = 0.12;  // chance a tick that a site opens at full demand
    static constexpr double MIN_PULL = 0.3;       // demand bar below which the chance stops falling
    static constexpr std::string_view DAMAGED = "The save's building sites are damaged.";

    using Json = nlohmann::ordered_json;

    struct Site {
        std::int32_t homes = 0;  // to come
        std::int32_t jobs = 0;
        std::int32_t done = 0;   // ticks
        std::int32_t total = 1;
    };

    // By building id.
    std::map<BuildingId, Site> sites;
    // Sites finished since the city began.
    std::int64_t total_built = 0;

    // A site opened, a step finished or dropped sites, emptied or loaded.
    engine::Signal<> changed;

    void clear();
    void clear(City&) override { clear(); }
    bool is_site(BuildingId id) const { return sites.count(id) != 0; }
    int count() const { return static_cast<int>(sites.size()); }
    // Sites that may still open: the allowance grows with the buildings
    // (sites included) up to MAX_SITES.
    int room(const City& city) const;
    // Ticks done over ticks total, 0..1; 1 for an id that is no site.
    double progress(BuildingId id) const;
    // Build ticks at a density: its build time within +-JITTER.
    static int build_ticks(int density, engine::Rng& rng);
    // Enters (or replaces) the site of a building.
    void open(BuildingId id, std::int32_t homes, std::int32_t jobs, int ticks);
    std::int64_t pending_homes() const;
    // Jobs to come on the sites whose building stands in the zone.
    std::int64_t pending_jobs(const City& city, Zone zone) const;
    // Advances every site a tick; answers the ids that finished, ascending.
    std::vector<BuildingId> step(City& city);

    // The save section "construction"; from_dict answers nothing for damage.
    Json to_dict() const;
    static std::unique_ptr<CityConstruction> from_dict(const Json& d);
    // Takes the loaded sites whose building stands empty in the city.
    void load_from(const CityConstruction& other, const City& city);
};

}  // namespace quarrow
