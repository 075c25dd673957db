#pragma once
#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/edit_result.hpp"
#include "app/city/kinds/facility_kind.hpp"
#include "app/city/kinds/utility_kinds.hpp"
#include "app/utilities/facility_store.hpp"
#include "engine/core/signal.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;
class CityBuildings;

// Water and sewage: the facility store "water" (pumps and outflows standing
// on lakes and rivers, and the pipes the player draws) and the model that
// decides which buildings have running water and sewage.
//
// Roads carry both. Every road network joined at its nodes forms one network
// with the pipes that touch it and the pumps and outflows within reach of it.
// Pumps give water and outflows take sewage, each up to a capacity; buildings
// are served in ascending id order from the network of their access road. A
// pump drawing polluted water gives less and makes its whole network's water
// dirty; the outflows pollute the water in proportion to the sewage their
// network sends them (they write the water pollution field's sources
// themselves, at every recompute).
//
// Only a hilly map needs water and sewage, and each only once its unlock is
// reached: until then every building counts as served.
//
// The city owns one (City::water), bound when the city is built; the clock
// ticks it in phase 1. Plan metres with +y north; money in dollars. Main
// thread only.
class CityWater final : public FacilityStore {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int LAYOUT = 1;
    static constexpr std::string_view PREFIX = "water";
    static constexpr std::string_view PUMP = "water.pump";
    static constexpr std::string_view OUTFLOW = "water.outflow";
    static constexpr std::string_view PIPE = "water.pipe";
    static constexpr std::string_view UNLOCK_WATER = "utility.water";
    static constexpr std::string_view UNLOCK_SEWAGE = "utility.sewage";
    static constexpr std::int64_t WATER_PER_HOME = 2;
    static constexpr std::int64_t WATER_PER_JOB = 1;
    static constexpr std::int64_t PUMP_CAPACITY = 1200;
    static constexpr std::int64_t OUTFLOW_CAPACITY = 1600;
    static constexpr std::int64_t PUMP_COST = 9000;
    static constexpr std::int64_t OUTFLOW_COST = 7000;
    static constexpr double PIPE_COST_PER_M = 3.0;
    static constexpr double PUMP_UPKEEP = 1.5;
    static constexpr double OUTFLOW_UPKEEP = 1.2;
    static constexpr double PIPE_UPKEEP_PER_M = 0.0005;
    // How far beyond a road's edge or a pipe's line a pipe end joins it.
    static constexpr double PIPE_SNAP = 6.0;
    // How far beyond a road's edge or a pipe's line a pump or outflow joins it.
    static constexpr double CONNECT = 40.0;
    // Least distance between two pumps or outflows.
    static constexpr double SPACING = 20.0;
    // Water pollution an outflow adds per unit of its share of the sewage.
    static constexpr std::int64_t POLLUTION_PER_UNIT = 8;
    // Share of its capacity a pump keeps on fully polluted water.
    static constexpr double PUMP_FLOOR = 0.25;
    // The pollution level at a pump from which its network's water is dirty.
    static constexpr double DIRTY_LEVEL = 0.15;
    // Ticks between recomputes while stale; most ticks between two.
    static constexpr std::int64_t RECALC = 8;
    static constexpr std::int64_t POLL = 64;
    // The served bits.
    static constexpr std::uint8_t HAS_WATER = 1;
    static constexpr std::uint8_t HAS_SEWAGE = 2;
    // Pick radius of pumps and outflows at the least.
    static constexpr double PICK_RADIUS = 8.0;
    static constexpr std::string_view DAMAGED = "The save's water and sewage are damaged.";

    enum class Kind : std::uint8_t { PUMP = 0, OUTFLOW = 1 };
    static constexpr std::array<std::string_view, 2> KIND_IDS{PUMP, OUTFLOW};

    CityWater() = default;
    CityWater(const CityWater&) = delete;
    CityWater& operator=(const CityWater&) = delete;

    // The "water" store, the WATER and SEWAGE checks, the budget lines
    // "water" and "sewage", and the stale marks on roads, land, buildings
    // and facilities changing.
    void bind(City& city);

    // ---- what buildings have
    // False on a flat map; else whether the unlock of water (WATER) or of
    // sewage (any other utility) is reached.
    static bool required(const City& city, Utility utility);
    // True when the utility is not required or the building was served it
    // at the last recompute. The registered checks.
    bool has_water(const City& city, BuildingId id) const;
    bool has_sewage(const City& city, BuildingId id) const;
    bool drinks_dirty(BuildingId id) const;
    // Units of water a building takes, and of sewage it sends: homes x 2 +
    // jobs x 1 (its capacities).
    static std::int64_t need(const CityBuildings& buildings, std::int32_t row);
    // Dollars a tick: pumps and pipes; outflows.
    double water_upkeep(const City& city) const;
    double sewage_upkeep(const City& city) const;

    // ---- facilities and pipes
    std::int64_t count(Kind k) const;
    std::size_t facility_count() const { return ids.size(); }
    std::size_t pipe_count() const { return pipe_ids.size(); }
    double pipe_length() const;
    std::array<glm::dvec2, 2> pipe_line(std::size_t row) const;
    // Adds a facility or a pipe as it is, without any check or signal.
    std::int64_t add(Kind k, glm::dvec2 p);
    std::int64_t add_pipe(glm::dvec2 a, glm::dvec2 b);

    // ---- the recompute
    bool stale() const { return stale_; }
    void mark_stale() { stale_ = true; }
    // The tick of the last recompute; -1 for never.
    std::int64_t last_tick() const { return last_tick_; }
    // Recomputes when stale on a tick that is a multiple of RECALC, when
    // POLL ticks have passed since the last recompute, or when never done.
    void tick(City& city);
    void recompute(City& city);
    // Results of the last recompute: the served bits by building (absent:
    // neither), the water pollution level at each facility row, whether each
    // facility row reaches a road or pipe, and the roads on a network with
    // a pump.
    const absl::flat_hash_map<BuildingId, std::uint8_t>& served() const { return served_; }
    std::uint8_t served_bits(BuildingId id) const;
    const std::vector<float>& levels() const { return levels_; }
    bool joined(std::size_t row) const { return row < joined_.size() && joined_[row] != 0; }
    const absl::flat_hash_set<knotwork::SegmentId>& wet_segments() const { return wet_; }
    // The buildings drinking dirty water, ascending.
    const std::vector<BuildingId>& dirty() const { return dirty_; }

    // ---- the facility store
    std::vector<FacilityKind> kinds() const override;
    std::string can_place(const City& city, std::string_view id, glm::dvec2 p) const override;
    Placed place(City& city, std::string_view id, glm::dvec2 p) override;
    Placed place_line(City& city, std::string_view id, glm::dvec2 a, glm::dvec2 b) override;
    Pick pick_at(const City& city, glm::dvec2 p, double radius) const override;
    EditResult remove_at(City& city, glm::dvec2 p, double radius) override;
    std::vector<Footprint> footprints() const override;
    // The save section.
    std::any snapshot() const override;
    // Empties the store, then takes a sound section's facilities, pipes, next
    // id and dirty buildings (anything else leaves it empty); stale and never
    // computed either way.
    void restore(const std::any& snapshot) override;

    // ---- the save section "water"
    Json to_dict() const;
    // Nothing when the section is damaged.
    static std::unique_ptr<CityWater> from_dict(const Json& d);
    void load_from(const CityWater& other);
    void clear();

    // ---- stored state
    std::vector<std::int64_t> ids;
    std::vector<Kind> kind;
    std::vector<glm::dvec2> pos;
    // Facilities and pipes take their ids from this one counter.
    std::int64_t next_id = 1;
    std::vector<std::int64_t> pipe_ids;
    // Two ends a pipe row.
    std::vector<glm::dvec2> pipes;

private:
    void take(const CityWater& other);
    // The facility row nearest p within reach, or -1.
    std::int32_t facility_near(glm::dvec2 p, double radius) const;
    // The pipe row whose line lies nearest p within radius, or -1.
    std::int32_t pipe_near(glm::dvec2 p, double radius) const;
    void remove_row(std::int32_t facility, std::int32_t pipe);

    std::vector<BuildingId> dirty_;
    absl::flat_hash_map<BuildingId, std::uint8_t> served_;
    std::vector<float> levels_;
    std::vector<std::uint8_t> joined_;
    absl::flat_hash_set<knotwork::SegmentId> wet_;
    bool stale_ = true;
    std::int64_t last_tick_ = -1;
    engine::ScopedConnection on_changed_;
    engine::ScopedConnection on_buildings_;
    engine::ScopedConnection on_facilities_;
};

}  // namespace quarrow
