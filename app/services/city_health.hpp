#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include <absl/container/btree_map.h>
#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
#include "app/city/kinds/building_id.hpp"

namespace engine {
class Rng;
}

namespace quarrow {

class City;

// Deaths and deathcare. Every tick a slice of the household table loses
// persons by the rows' death column ("problem.death"): a row with death
// value 255 loses on average MAX_MONTHLY of its persons a budget month. Every
// PEOPLE_PER_HOME deaths in a home free one of its households (a home whose
// last row died frees them all). Once cemeteries are unlocked the dead stay
// at home, at most DEAD_CAP per home of capacity, until the deathcare
// facilities serving the home's road node collect them, nearest first, as
// far as each one's room ("store" less what it holds, at most "collect" a
// tick) reaches; every tick a facility burns "burn" of what it holds.
//
// The deaths visit SLICE household rows a tick and the collection
// COLLECT_SLICE buildings a tick. The city owns it as City::health; the
// clock steps it once a tick and the save writes it as the section
// "health". Main thread only.
class CityHealth final : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    static constexpr std::string_view DEATHCARE_KEY = "deathcare.cemetery";
    static constexpr std::string_view DEATHCARE = "deathcare";
    static constexpr std::int64_t SLICE = 256;
    static constexpr std::int64_t COLLECT_SLICE = 256;
    static constexpr double MAX_MONTHLY = 0.1;
    static constexpr std::int64_t PEOPLE_PER_HOME = 2;
    static constexpr std::int64_t DEAD_FULL = 1;
    static constexpr std::int64_t DEAD_CAP = 4;
    static constexpr int LAYOUT = 1;
    static constexpr std::string_view DAMAGED = "The save's health care is damaged.";

    // Uncollected dead by home, and bodies held by deathcare facility; every
    // count at least 1.
    absl::btree_map<BuildingId, std::int64_t> dead;
    absl::btree_map<std::int64_t, std::int64_t> held;
    // Deaths since the city began (saved); deaths and bodies collected in
    // the last step (not saved).
    std::int64_t deaths = 0;
    std::int64_t last_deaths = 0;
    std::int64_t collected = 0;

    CityHealth() = default;
    CityHealth(const CityHealth&) = delete;
    CityHealth& operator=(const CityHealth&) = delete;

    // The expected deaths a tick of a row of `persons` with death value
    // `value` when the table takes `cycle` ticks to walk.
    static double death_chance(std::int64_t persons, std::int64_t value, std::int64_t cycle);
    // The households d deaths in one home free: d / PEOPLE_PER_HOME, and one
    // more as often as the remainder says (one draw of rng).
    static std::int64_t freed(std::int64_t d, engine::Rng& rng);
    // Whether the dead are kept and collected: cemeteries are unlocked.
    static bool active(const City& city);
    // 0 for a home without dead, else min(255, dead x 255 / max(1, homes of the building)).
    std::int64_t dead_level(const City& city, BuildingId home) const;
    std::int64_t uncollected() const;
    // Held bodies over the kind's "store", 0..1; 1 for an id that is no
    // service facility or a kind that stores nothing.
    double fill(const City& city, std::int64_t facility) const;

    // The deaths of this tick's slice, then the collection.
    void step(City& city);
    void step_deaths(City& city);
    void step_collection(City& city);

    void clear();
    void clear(City&) override { clear(); }

    // ---- the save section "health"
    Json to_dict() const;
    // A new object from a section, or null when it is damaged.
    static std::unique_ptr<CityHealth> from_dict(const Json& d);
    // Takes the other's dead, held bodies and deaths; the step counters start at 0.
    void load_from(const CityHealth& other);
};

}  // namespace quarrow
