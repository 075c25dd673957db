#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <any>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/city_part.hpp"
#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/edit_result.hpp"
#include "app/city/kinds/facility_kind.hpp"
#include "app/city/kinds/utility_kinds.hpp"
#include "app/utilities/facility_store.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

class City;

// The city's one front for everything the player places besides roads and
// zones, and the register of the utilities a building needs.
//
// The register holds one check a utility (power, water, sewage, garbage): a
// callable that answers whether a building has it. The stores register their
// checks when the city is built; a utility without a check is never lacking.
//
// The front holds the facility stores by prefix, in the order they were
// added (the game's: "water", "garbage", "power", "service"), which is the
// order of kinds, footprints, field sources, picks and removals. A kind id's
// prefix is the text before its first ".". Every change of facilities goes
// through the front (or a load) and is followed by `facilities_changed`.
//
// The city owns it as `City::utilities`; as a part of the city it puts the
// stores' snapshots into the undo snapshot, restores them and empties them.
// Plan metres with +y north; money in whole dollars. Main thread only.
class CityUtilities final : public CityPart {
public:
    static constexpr Utility POWER = Utility::POWER;
    static constexpr Utility WATER = Utility::WATER;
    static constexpr Utility SEWAGE = Utility::SEWAGE;
    static constexpr Utility GARBAGE = Utility::GARBAGE;
    // Without any of these a building stops working; garbage alone only warns.
    static constexpr UtilitySet WORK = UtilitySet::WORK;

    using Check = std::function<bool(const City&, BuildingId)>;
    // The stores' snapshots by prefix.
    using Snapshot = std::map<std::string, std::any, std::less<>>;

    CityUtilities() = default;
    CityUtilities(const CityUtilities&) = delete;
    CityUtilities& operator=(const CityUtilities&) = delete;

    // ---- the register
    // Sets the check of one utility, replacing an earlier one (a new utility
    // takes its place at the end of the registration order).
    void register_check(Utility bit, Check check);
    void unregister(Utility bit);
    bool registered(Utility bit) const;
    // The registered utilities whose check fails for the building; every
    // check is called once, in registration order.
    UtilitySet missing(const City& city, BuildingId building) const;
    bool lacks(const City& city, BuildingId building, Utility bit) const;
    // The lacking utilities of WORK; works() when there are none.
    UtilitySet stopped(const City& city, BuildingId building) const;
    bool works(const City& city, BuildingId building) const;
    // 0.0 when any registered utility is missing, else 1.0 (the building
    // levels' services score).
    double level_service(const City& city, BuildingId building) const;

    // ---- the store front
    // Registers a store under its prefix (the city owns the store); a store
    // registered again under a prefix in use takes its place, and goes last.
    void add_store(std::string prefix, FacilityStore& store);
    FacilityStore* store(std::string_view prefix) const;
    // Every store's kinds, store by store.
    std::vector<FacilityKind> kinds() const;
    // The kind of that id from the store of its prefix; none when no store
    // has the prefix or the store has no such kind.
    std::optional<FacilityKind> kind(std::string_view id) const;
    // The store's reason, "" when allowed; "unknown building" for an id
    // whose prefix no store has.
    std::string can_place(const City& city, std::string_view id, glm::dvec2 p) const;
    // The store's result; "unknown building" for a prefix no store has.
    // Emits `facilities_changed` when ok.
    FacilityStore::Placed place(City& city, std::string_view id, glm::dvec2 p);
    // The store's result; "unknown line" for a prefix no store has, or a
    // store without lines. Emits `facilities_changed` when ok.
    FacilityStore::Placed place_line(City& city, std::string_view id, glm::dvec2 a, glm::dvec2 b);
    // Whole dollars for a line of that kind from a to b: the cost a metre
    // times the length, rounded up (a hair under a whole dollar counts as
    // that dollar); 0 a metre for a kind without one.
    std::int64_t line_cost(std::string_view id, glm::dvec2 a, glm::dvec2 b) const;
    // The first store's non-empty answer, in store order.
    FacilityStore::Pick pick_at(const City& city, glm::dvec2 p, double radius) const;
    // Asks the stores in order: the first that removes something answers
    // (after `facilities_changed`); a refusal with a reason answers at once;
    // ok false with an empty error when nothing was removed.
    EditResult remove_at(City& city, glm::dvec2 p, double radius);
    // Every store's footprints, store by store.
    std::vector<FacilityStore::Footprint> footprints() const;
    // The boxes (centre, front, size) of the footprints that take the plots
    // under them, in the order of footprints(): cables overhead and pylons
    // leave their plots free.
    using PlotBox = std::array<glm::dvec2, 3>;
    std::vector<PlotBox> plot_boxes() const;
    // Every store adds its own field sources, in store order.
    void field_sources(City& city);
    // {prefix: that store's snapshot} for every store.
    Snapshot snapshot() const;
    // Every store takes its entry (a missing entry empties it); then
    // `facilities_changed` is emitted.
    void restore(const Snapshot& snap);

    // After every change of facilities: place, place_line, remove_at, restore
    // and loads.
    engine::Signal<> facilities_changed;

    // ---- as a part of the city
    void snapshot(City& city, CitySnapshot& snap) override;
    void restore(City& city, const CitySnapshot& snap) override;
    void clear(City& city) override;
    void occupy_plots(const City& city, CityOccupancy& occupancy,
                      const std::vector<std::int32_t>* only) const override;

private:
    std::vector<std::pair<Utility, Check>> checks_;
    std::vector<std::pair<std::string, FacilityStore*>> stores_;
};

}  // namespace quarrow
