#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <absl/container/btree_map.h>
#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/utility_kinds.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

class City;

// What becomes of buildings that go without their utilities. For every
// occupied building it counts how long it has lacked any registered utility
// (asked of City::utilities): after WARN_TICKS it warns, after
// DECLINE_TICKS the building is abandoned and an empty shell of the same
// shape takes its place. A shell that has every utility for RECOVER_TICKS
// in a row gets its old homes and jobs back; one that stands DEMOLISH_TICKS
// first is pulled down. Shells are tested for recovery before demolition.
//
// The step visits SLICE building rows a tick, so every building is seen once
// every ceil(rows / SLICE) ticks and each visit counts that many ticks; the
// thresholds are met at the first visit on or after them. The city owns it
// as City::decline and the clock steps it once a tick; as a part of the city
// it is emptied with it. Main thread only.
class CityDecline final : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int LAYOUT = 1;
    static constexpr std::int64_t WARN_TICKS = UtilityTicks::WARN_TICKS;
    static constexpr std::int64_t DECLINE_TICKS = UtilityTicks::DECLINE_TICKS;
    static constexpr std::int64_t RECOVER_TICKS = 120;
    static constexpr std::int64_t DEMOLISH_TICKS = UtilityTicks::DEMOLISH_TICKS;
    static constexpr std::int64_t SLICE = 256;
    static constexpr std::string_view DAMAGED = "The save's decline is damaged.";

    // An abandoned building's shell: the capacity it had, the ticks it has
    // stood and the ticks in a row it has had every utility.
    struct Shell {
        std::int32_t homes = 0;
        std::int32_t jobs = 0;
        std::int64_t stood = 0;
        std::int64_t served = 0;
        bool operator==(const Shell&) const = default;
    };

    // Ticks each building has lacked a utility; only while it lacks one, and
    // always above 0.
    absl::btree_map<BuildingId, std::int64_t> missing_ticks;
    // What each of them lacked at its last visit (never saved: the badges
    // over buildings are drawn from it, and it comes back as buildings are
    // visited after a load).
    absl::btree_map<BuildingId, UtilitySet> missing_bits;
    // The shells by id.
    absl::btree_map<BuildingId, Shell> abandoned;
    std::int64_t total_abandoned = 0;
    std::int64_t total_recovered = 0;
    std::int64_t total_demolished = 0;

    // After an abandonment, a recovery, a demolition or a load.
    engine::Signal<> changed;
    // An occupied building has lacked something for WARN_TICKS: once per
    // spell of lacking, with what it lacks.
    engine::Signal<BuildingId, UtilitySet> warned;

    CityDecline() = default;
    CityDecline(const CityDecline&) = delete;
    CityDecline& operator=(const CityDecline&) = delete;

    // Forgets every timer and shell and zeroes the totals.
    void clear();
    void clear(City&) override { clear(); }

    // One tick's slice of the buildings.
    void step(City& city);

    bool is_abandoned(BuildingId id) const { return abandoned.contains(id); }
    std::size_t abandoned_count() const { return abandoned.size(); }
    // Ticks the building has lacked a utility, 0 while it lacks none.
    std::int64_t missing_for(BuildingId id) const;
    // Ticks the shell has stood, 0 for a building that is no shell.
    std::int64_t shell_ticks(BuildingId id) const;

    // Replaces the building by an empty shell; the shell's id, or 0 when the
    // building does not exist or is a shell already.
    BuildingId abandon(City& city, BuildingId id);
    // Gives a shell its old capacity back (under a new id, which it answers);
    // 0, with nothing done, for an id that is no shell.
    BuildingId recover(City& city, BuildingId id);
    // Pulls a shell down; false, with nothing done, for an id that is no
    // shell.
    bool demolish(City& city, BuildingId id);

    // The same for several at once, in order, with one change of the
    // building table: the new ids (0 where nothing was done), and the number
    // of shells pulled down.
    std::vector<BuildingId> abandon_all(City& city, const std::vector<BuildingId>& ids);
    std::vector<BuildingId> recover_all(City& city, const std::vector<BuildingId>& ids);
    std::size_t demolish_all(City& city, const std::vector<BuildingId>& ids);

    // ---- the save section "decline"
    Json to_dict() const;
    // A new object from a section, or null when it is damaged.
    static std::unique_ptr<CityDecline> from_dict(const Json& d);
    // Takes the other's timers, shells and totals, with no bits yet.
    void load_from(const CityDecline& other);
};

}  // namespace quarrow
