#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <absl/container/btree_map.h>
#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

class City;
class CityServices;

// Fires. Every building has a fire risk by its zone, density and level,
// lowered by fire cover; the households suffer it as the problem "fire"
// from the start. Once fire stations are unlocked, buildings catch fire at
// random (at most MAX_FIRES at once, GAP_TICKS apart), and the fire cover at
// a burning building's road node puts the fire out after out_ticks: early
// (SAVED, a scorch mark), late (DAMAGED, a ruin that is repaired) or not
// before BURN_TICKS (DESTROYED, a ruin that is rebuilt when its zone is in
// demand and cleared when not). A ruin is the building replaced by one of
// RUIN_HEIGHT of its height with no homes or jobs; a repair or rebuild
// replaces it again with what it held. Each of those is a new building id.
//
// The city owns it as City::fire and the clock steps it once a tick; it is
// emptied with the city and saved as the section "fire". Main thread only:
// the signals are emitted from the step.
class ServiceFire final : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    static constexpr std::string_view SERVICE = "fire";
    static constexpr std::string_view PROBLEM = "fire";  // also the word of the ignition seed
    static constexpr std::string_view UNLOCK = "fire.station";
    static constexpr std::array<std::int64_t, 4> BASE{0, 18, 26, 60};  // by zone: none, homes, shops, industry
    static constexpr std::array<std::int64_t, 3> DENSE{0, 14, 28};     // added by density
    static constexpr std::int64_t PER_LEVEL = 4;                       // added per level above 1
    static constexpr double PREVENT = 0.6;                             // share removed at full fire cover
    static constexpr std::int64_t WEIGHT = 40;
    static constexpr double CHANCE = 1.0 / 50000.0;  // a tick, of a building at risk 255
    static constexpr std::int64_t SLICE = 256;       // buildings tried a tick
    static constexpr std::size_t MAX_FIRES = 3;
    static constexpr std::int64_t GAP_TICKS = 120;
    static constexpr std::int64_t OUT_BASE = 16;      // ticks to put a fire out at full cover
    static constexpr std::int64_t DAMAGE_TICKS = 40;  // put out this late: a ruin
    static constexpr std::int64_t BURN_TICKS = 120;   // not put out by then: burned down
    static constexpr std::int64_t REPAIR_TICKS = 240;
    static constexpr std::int64_t RUIN_TICKS = 480;
    static constexpr std::int64_t SCORCH_TICKS = 240;
    static constexpr double RUIN_HEIGHT = 0.3;
    static constexpr int LAYOUT = 1;
    static constexpr std::string_view DAMAGED_TEXT = "The save's fires are damaged.";

    enum class Outcome : std::uint8_t { SAVED = 0, DAMAGED = 1, DESTROYED = 2 };

    // What a ruin stood for: the homes, jobs and height (16.16 fixed point)
    // of the building before the fire, the ticks spent as a ruin, and
    // whether it burned down.
    struct Ruin {
        std::int32_t homes = 0;
        std::int32_t jobs = 0;
        std::int64_t height = 0;
        std::int64_t ticks = 0;
        bool destroyed = false;
        bool operator==(const Ruin&) const = default;
    };

    // The counters, in the saved order.
    enum Total : std::size_t { STARTED, SAVED_TOTAL, DAMAGED_TOTAL, DESTROYED_TOTAL, REBUILT, CLEARED, TOTALS };

    // Ticks each burning building has burned.
    absl::btree_map<BuildingId, std::int64_t> burning;
    absl::btree_map<BuildingId, Ruin> ruins;
    // Ticks left of each scorch mark (at least 1).
    absl::btree_map<BuildingId, std::int64_t> scorched;
    // The tick of the last ignition, 0 for none.
    std::int64_t last_start = 0;
    std::array<std::int64_t, TOTALS> totals{};

    // The fire cover the fires read at a building; empty: cover_of. A test
    // or a tool may fix it to study the fires alone.
    std::function<std::int32_t(City&, BuildingId)> cover;

    // Once at the end of a step that changed anything, after start_fire and
    // after a load.
    engine::Signal<> changed;
    engine::Signal<BuildingId> fire_started;
    // The building, how its fire ended, and the ruin's id (0 for SAVED or
    // when no ruin could be made).
    engine::Signal<BuildingId, Outcome, BuildingId> fire_ended;

    ServiceFire() = default;
    ServiceFire(const ServiceFire&) = delete;
    ServiceFire& operator=(const ServiceFire&) = delete;

    // Adds the problem "fire" under the service "fire".
    static void register_with(CityServices& services);

    // The risk 0..255 of a building row at a fire cover.
    static std::int64_t risk(const City& city, std::int32_t building_row, std::int32_t cover);
    static std::int64_t risk_of(Zone zone, Density density, int level, std::int32_t cover);
    // The problem for a household row: the risk of its home, 0 when the home does not exist.
    static std::int64_t home_risk(City& city, std::int32_t row, std::int32_t cover);
    static void risk_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                     std::vector<std::int32_t>& out);
    // The burning ticks after which a cover puts a fire out; -1 (never) for 0.
    static std::int64_t out_ticks(std::int32_t cover);
    // The fire cover at the building's road node; 0 without the service "fire".
    static std::int32_t cover_of(City& city, BuildingId id);

    bool is_burning(BuildingId id) const { return burning.contains(id); }
    bool is_ruin(BuildingId id) const { return ruins.contains(id); }
    bool is_scorched(BuildingId id) const { return scorched.contains(id); }
    // The burning buildings, ascending.
    std::vector<BuildingId> burning_ids() const;
    // Buildings tried for ignition since construction (each with one draw).
    std::int64_t tried() const { return tried_; }

    // One tick: scorch marks, burning fires, ruins, then at most one ignition.
    void step(City& city);
    // Sets a building on fire at once, whatever the unlock, the limit and
    // the gap; false for a building that does not exist, already burns or
    // has neither homes nor jobs.
    bool start_fire(City& city, BuildingId id);

    // Forgets fires, ruins and marks; the last start and the totals are 0.
    void clear();
    void clear(City&) override { clear(); }

    // ---- the save section "fire"
    Json to_dict() const;
    // A new object from a section, or null when it is damaged.
    static std::unique_ptr<ServiceFire> from_dict(const Json& d);
    // Takes the other's fires, ruins, marks, last start and totals.
    void load_from(const ServiceFire& other);

private:
    // Replaces a burning building by its ruin; the ruin's id, 0 when it is gone.
    BuildingId make_ruin(City& city, BuildingId id, bool destroyed);
    // Steps 2 and 3 of the tick: whether anything changed.
    bool step_fires(City& city);
    bool step_ruins(City& city);
    void ignite(City& city, BuildingId id);
    std::int32_t cover_at(City& city, BuildingId id) const { return cover ? cover(city, id) : cover_of(city, id); }
    bool try_ignition(City& city);

    std::int64_t tried_ = 0;
};

}  // namespace quarrow
