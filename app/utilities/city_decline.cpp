/*
 * Ages buildings that lack a utility and swaps them for empty shells and back. step visits one
 * slice of the building table, advances the timers in missing_ticks or the counters in abandoned,
 * and gathers ids into three lists, which the batch methods act on after the loop. Replacing a
 * building gives it a new id, so these methods also move its state to the right key. to_dict and
 * from_dict turn timers, shells and totals into a save section and back, and load_from copies them
 * into the live object.
 */
#include "app/utilities/city_decline.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/utilities/key_walk.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {

// Sends no signal, unlike load_from.
void CityDecline::clear() {
    missing_ticks.clear();
    missing_bits.clear();
    abandoned.clear();
    total_abandoned = 0;
    total_recovered = 0;
    total_demolished = 0;
}

std::int64_t CityDecline::missing_for(BuildingId id) const {
    const auto it = missing_ticks.find(id);
    return it == missing_ticks.end() ? 0 : it->second;
}

std::int64_t CityDecline::shell_ticks(BuildingId id) const {
    const auto it = abandoned.find(id);
    return it == abandoned.end() ? 0 : it->second.stood;
}

namespace {

// Drops the entries of a map whose building has gone.
template <typename Map>
void drop_gone(Map& map, const CityBuildings& buildings) {
    // A row below 0 means that the table no longer holds the id.
    absl::erase_if(map, [&](const auto& entry) { return buildings.row(entry.first) < 0; });
}

}  // namespace

void CityDecline::step(City& city) {
    const CityBuildings& b = city.buildings;
    const auto n = static_cast<std::int64_t>(b.count());
    if (n == 0) return;
    // Rounded up, so that a last short slice gets its tick too: 600 rows at 256 a slice make a
    // cycle of 3, with starts 0, 256 and 512 and a last end of 600.
    const std::int64_t cycle = (n + SLICE - 1) / SLICE;
    const std::int64_t start = (city.tick_count % cycle) * SLICE;
    const std::int64_t end = std::min(start + SLICE, n);
    std::vector<BuildingId> to_abandon, to_recover, to_demolish;
    // Rows mostly run in id order: the maps are walked beside them.
    KeyWalk shells(abandoned);
    KeyWalk ticks(missing_ticks);
    KeyWalk lacks(missing_bits);
    for (std::int64_t r = start; r < end; ++r) {
        const auto k = static_cast<std::size_t>(r);
        const BuildingId id = b.ids[k];
        const auto shell = shells.find(id);
        // Shells have no homes or jobs left, so they must be looked up before empty buildings are
        // passed over.
        if (shell == abandoned.end() && b.homes[k] == 0 && b.jobs[k] == 0) continue;
        const UtilitySet bits = city.utilities.missing(city, id);
        if (shell != abandoned.end()) {
            Shell& s = shell->second;
            s.stood += cycle;
            // One visit with something missing puts served back to 0, while stood keeps growing.
            // With a cycle of 3, 40 fully served visits in a row reach the 120 of RECOVER_TICKS.
            s.served = bits.empty() ? s.served + cycle : 0;
            if (s.served >= RECOVER_TICKS) {
                to_recover.push_back(id);
            } else if (s.stood >= DEMOLISH_TICKS) {
                to_demolish.push_back(id);
            }
        } else if (!bits.empty()) {
            // Found or put in where the walks stand, so that they walk on.
            auto tick = ticks.find(id);
            if (tick == missing_ticks.end()) {
                tick = missing_ticks.emplace_hint(ticks.hint(), id, 0);
                // Adding to or erasing from an absl btree_map makes its iterators invalid, so the
                // walk is handed the iterator that the change returned.
                ticks.moved(tick);
            }
            const std::int64_t before = tick->second;
            tick->second += cycle;
            const std::int64_t t = tick->second;
            if (const auto m = lacks.find(id); m != missing_bits.end()) {
                m->second = bits;
            } else {
                lacks.moved(missing_bits.emplace_hint(lacks.hint(), id, bits));
            }
            if (t >= DECLINE_TICKS) {
                to_abandon.push_back(id);
            } else if (before < WARN_TICKS && t >= WARN_TICKS) {
                // The visit that crosses the threshold comes here: with a cycle of 3 a timer goes
                // from WARN_TICKS - 2 to WARN_TICKS + 1, and at the next visit before is already
                // past it. A timer at DECLINE_TICKS takes the branch above instead.
                warned.emit(id, bits);
                // A listener may change the maps.
                shells.restart();
                ticks.restart();
                lacks.restart();
            }
        } else {
            // Most buildings lack nothing: a look-up costs less than an erase.
            if (const auto t = ticks.find(id); t != missing_ticks.end()) ticks.moved(missing_ticks.erase(t));
            if (const auto m = lacks.find(id); m != missing_bits.end()) lacks.moved(missing_bits.erase(m));
        }
    }
    // Once per round of slices, entries of buildings that were removed by other means are dropped.
    if (start == 0) {
        drop_gone(missing_ticks, b);
        drop_gone(missing_bits, b);
        drop_gone(abandoned, b);
    }
    // Replacing and removing buildings moves rows, so it waits for the end
    // of the visit.
    (void)abandon_all(city, to_abandon);
    (void)recover_all(city, to_recover);
    (void)demolish_all(city, to_demolish);
}

// The answer is as long as ids, so front exists even when nothing was done, and then holds the
// empty id.
BuildingId CityDecline::abandon(City& city, BuildingId id) { return abandon_all(city, {id}).front(); }

BuildingId CityDecline::recover(City& city, BuildingId id) { return recover_all(city, {id}).front(); }

bool CityDecline::demolish(City& city, BuildingId id) { return demolish_all(city, {id}) == 1; }

std::vector<BuildingId> CityDecline::abandon_all(City& city, const std::vector<BuildingId>& ids) {
    std::vector<BuildingId> out(ids.size());
    std::vector<City::Refit> refits;
    std::vector<std::size_t> at;  // the index in ids of each refit
    std::vector<Shell> shells;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int32_t r = city.buildings.row(ids[i]);
        if (r < 0 || is_abandoned(ids[i])) continue;
        const auto k = static_cast<std::size_t>(r);
        // The capacity is copied before the refit sets homes and jobs to 0; recover_all gives it
        // back from here. stood and served start at 0.
        shells.push_back({city.buildings.homes[k], city.buildings.jobs[k], 0, 0});
        missing_ticks.erase(ids[i]);
        missing_bits.erase(ids[i]);
        refits.push_back({ids[i], 0, 0});
        // Ties a refit to its place in ids: when ids[0] is skipped and ids[1] is taken, at[0] is 1
        // and the new id lands in out[1].
        at.push_back(i);
    }
    if (refits.empty()) return out;
    const std::vector<BuildingId> fresh = city.replace_buildings(refits);
    for (std::size_t j = 0; j < fresh.size(); ++j) {
        // A refit that came back without an id records no shell and is not counted.
        if (!fresh[j]) continue;
        out[at[j]] = fresh[j];
        abandoned[fresh[j]] = shells[j];
        ++total_abandoned;
        changed.emit();
    }
    return out;
}

std::vector<BuildingId> CityDecline::recover_all(City& city, const std::vector<BuildingId>& ids) {
    std::vector<BuildingId> out(ids.size());
    std::vector<City::Refit> refits;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto it = abandoned.find(ids[i]);
        if (it == abandoned.end()) continue;
        refits.push_back({ids[i], it->second.homes, it->second.jobs});
        at.push_back(i);
        // Erased after its values went into the refit. An id given twice finds nothing the second
        // time.
        abandoned.erase(it);
    }
    if (refits.empty()) return out;
    const std::vector<BuildingId> fresh = city.replace_buildings(refits);
    for (std::size_t j = 0; j < fresh.size(); ++j) {
        out[at[j]] = fresh[j];
        // Counted when a new id came back; the signal goes out either way, because the shell has
        // left abandoned in both cases.
        if (fresh[j]) ++total_recovered;
        changed.emit();
    }
    return out;
}

std::size_t CityDecline::demolish_all(City& city, const std::vector<BuildingId>& ids) {
    std::vector<BuildingId> shells;
    std::size_t removed = 0;
    for (const BuildingId id : ids) {
        const auto it = abandoned.find(id);
        if (it == abandoned.end()) continue;
        abandoned.erase(it);
        shells.push_back(id);
        // Asked before remove_buildings takes the rows away. An id without a row leaves abandoned
        // but is not counted.
        if (city.buildings.row(id) >= 0) ++removed;
    }
    if (shells.empty()) return 0;
    city.remove_buildings(shells);
    total_demolished += static_cast<std::int64_t>(removed);
    for (std::size_t k = 0; k < shells.size(); ++k) changed.emit();
    return removed;
}

// ---------------------------------------------------------------- the save section

CityDecline::Json CityDecline::to_dict() const {
    std::vector<std::int64_t> missing_ids, ticks, shell_ids, shells;
    missing_ids.reserve(missing_ticks.size());
    ticks.reserve(missing_ticks.size());
    for (const auto& [id, t] : missing_ticks) {
        missing_ids.push_back(id.value());
        ticks.push_back(t);
    }
    shell_ids.reserve(abandoned.size());
    shells.reserve(4 * abandoned.size());
    for (const auto& [id, s] : abandoned) {
        shell_ids.push_back(id.value());
        // Four numbers a shell, in the order in which from_dict reads them. The map yields its ids
        // rising, as from_dict demands.
        shells.insert(shells.end(), {s.homes, s.jobs, s.stood, s.served});
    }
    const auto i32 = [](const std::vector<std::int64_t>& v) {
        return SaveChunks::pack(std::span<const std::int64_t>(v), "i32");
    };
    return Json{{"layout", LAYOUT},
                {"missing_ids", i32(missing_ids)},
                {"missing_ticks", i32(ticks)},
                {"abandoned_ids", i32(shell_ids)},
                {"abandoned", i32(shells)},
                {"totals", Json::array({total_abandoned, total_recovered, total_demolished})}};
}

std::unique_ptr<CityDecline> CityDecline::from_dict(const Json& d) {
    if (!d.is_object()) return nullptr;
    const Json* layout = engine::find_member(d, "layout");
    // An absent layout counts as 0 and one that is no whole number as -1; neither equals LAYOUT,
    // so both are refused.
    if ((layout ? engine::whole_number(*layout).value_or(-1) : 0) != LAYOUT) return nullptr;
    const auto column = [&d](std::string_view key) { return SaveChunks::member_i32(d, key); };
    const auto missing_ids = column("missing_ids");
    const auto ticks = column("missing_ticks");
    const auto shell_ids = column("abandoned_ids");
    const auto shells = column("abandoned");
    if (!missing_ids || !ticks || !shell_ids || !shells) return nullptr;
    if (missing_ids->size() != ticks->size() || shells->size() != 4 * shell_ids->size()) return nullptr;
    std::array<std::int64_t, 3> totals{0, 0, 0};
    if (const Json* t = engine::find_member(d, "totals")) {
        if (!t->is_array() || t->size() != totals.size()) return nullptr;
        for (std::size_t k = 0; k < totals.size(); ++k) {
            const std::optional<double> v = engine::real_number((*t)[k]);
            if (!v || *v < 0.0) return nullptr;
            // Held to 9.0e18, below the int64 maximum of about 9.22e18, because casting a double
            // that does not fit is undefined.
            totals[k] = static_cast<std::int64_t>(std::min(std::trunc(*v), 9.0e18));
        }
    }
    auto out = std::make_unique<CityDecline>();
    std::int64_t before = 0;
    for (std::size_t k = 0; k < missing_ids->size(); ++k) {
        const std::int64_t id = (*missing_ids)[k];
        // before starts at 0, so zero, negative, repeated and falling ids are refused. The rising
        // order also makes the end the right hint.
        if (id <= before || (*ticks)[k] <= 0) return nullptr;
        out->missing_ticks.emplace_hint(out->missing_ticks.end(), BuildingId(id), (*ticks)[k]);
        before = id;
    }
    before = 0;
    for (std::size_t k = 0; k < shell_ids->size(); ++k) {
        const std::int64_t id = (*shell_ids)[k];
        const std::span<const std::int32_t> four(shells->data() + 4 * k, 4);
        if (id <= before || std::any_of(four.begin(), four.end(), [](std::int32_t v) { return v < 0; }))
            return nullptr;
        out->abandoned.emplace_hint(out->abandoned.end(), BuildingId(id), Shell{four[0], four[1], four[2], four[3]});
        before = id;
    }
    out->total_abandoned = totals[0];
    out->total_recovered = totals[1];
    out->total_demolished = totals[2];
    return out;
}

void CityDecline::load_from(const CityDecline& other) {
    missing_ticks = other.missing_ticks;
    // The bits come back as step visits the buildings. A loaded timer already past WARN_TICKS does
    // not warn again, since step sees no crossing.
    missing_bits.clear();
    abandoned = other.abandoned;
    total_abandoned = other.total_abandoned;
    total_recovered = other.total_recovered;
    total_demolished = other.total_demolished;
    changed.emit();
}

}  // namespace quarrow
