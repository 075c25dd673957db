/*
 * Keeps two registries and answers the city's questions by walking them: checks, one per utility
 * bit, and facility stores, one per prefix. A building is judged by running the checks against it
 * at the moment of asking, so no result is kept here. A kind id is routed to a store by the text
 * before its first dot, while picks, removals and footprints go through the stores in the order
 * they were added. Successful edits and restores end in the facilities_changed signal, emitted
 * here after the stores have changed. The footprints finally feed the plot occupancy.
 */
#include "app/utilities/city_utilities.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_occupancy.hpp"
#include "app/city/city_snapshot.hpp"
#include "app/city/kinds/plan_boxes.hpp"

namespace quarrow {
namespace {

// The text before a kind id's first ".", the whole id when it has none.
std::string_view prefix_of(std::string_view id) { return id.substr(0, id.find('.')); }

}  // namespace

// ---------------------------------------------------------------- register

void CityUtilities::register_check(Utility bit, Check check) {
    // Dropping the old entry first keeps one check per bit, which lacks() relies on when it
    // answers from the first match.
    unregister(bit);
    checks_.emplace_back(bit, std::move(check));
}

void CityUtilities::unregister(Utility bit) {
    std::erase_if(checks_, [bit](const auto& entry) { return entry.first == bit; });
}

bool CityUtilities::registered(Utility bit) const {
    return std::any_of(checks_.begin(), checks_.end(), [bit](const auto& entry) { return entry.first == bit; });
}

// With no checks registered the set is empty, so a utility nobody has registered never counts as
// missing.
UtilitySet CityUtilities::missing(const City& city, BuildingId building) const {
    UtilitySet out;
    for (const auto& [bit, check] : checks_) {
        if (!check(city, building)) out = out | UtilitySet{bit};
    }
    return out;
}

bool CityUtilities::lacks(const City& city, BuildingId building, Utility bit) const {
    for (const auto& [b, check] : checks_) {
        if (b == bit) return !check(city, building);
    }
    return false;
}

UtilitySet CityUtilities::stopped(const City& city, BuildingId building) const {
    UtilitySet out;
    for (const auto& [bit, check] : checks_) {
        // The WORK test comes first, so checks that cannot stop a building are not run.
        if (UtilitySet{bit}.meets(WORK) && !check(city, building)) out = out | UtilitySet{bit};
    }
    return out;
}

bool CityUtilities::works(const City& city, BuildingId building) const { return stopped(city, building).empty(); }

// All or nothing, and stricter than works(): lacking a utility outside WORK leaves a building
// working but still gives 0.0 here.
double CityUtilities::level_service(const City& city, BuildingId building) const {
    return missing(city, building).empty() ? 1.0 : 0.0;
}

// ---------------------------------------------------------------- store front

void CityUtilities::add_store(std::string prefix, FacilityStore& store) {
    // The comparison must come before the prefix is moved from. The store is kept as a bare
    // pointer, so it has to outlive its entry, and a replaced prefix goes to the back of the
    // order.
    std::erase_if(stores_, [&](const auto& entry) { return entry.first == prefix; });
    stores_.emplace_back(std::move(prefix), &store);
}

FacilityStore* CityUtilities::store(std::string_view prefix) const {
    for (const auto& [name, s] : stores_) {
        if (name == prefix) return s;
    }
    return nullptr;
}

std::vector<FacilityKind> CityUtilities::kinds() const {
    std::vector<FacilityKind> out;
    for (const auto& entry : stores_) {
        std::vector<FacilityKind> some = entry.second->kinds();
        out.insert(out.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return out;
}

// An id such as "power.line" goes to the store "power", whose kinds are then searched for the full
// id. The list is a temporary, so the match is moved out of it.
std::optional<FacilityKind> CityUtilities::kind(std::string_view id) const {
    const FacilityStore* s = store(prefix_of(id));
    if (s == nullptr) return std::nullopt;
    for (FacilityKind& k : s->kinds()) {
        if (k.id == id) return std::move(k);
    }
    return std::nullopt;
}

std::string CityUtilities::can_place(const City& city, std::string_view id, glm::dvec2 p) const {
    const FacilityStore* s = store(prefix_of(id));
    return s == nullptr ? std::string("unknown building") : s->can_place(city, id, p);
}

FacilityStore::Placed CityUtilities::place(City& city, std::string_view id, glm::dvec2 p) {
    FacilityStore* s = store(prefix_of(id));
    if (s == nullptr) return FacilityStore::Placed::refused("unknown building");
    FacilityStore::Placed out = s->place(city, id, p);
    // A refused placement emits nothing, so listeners do no work for it.
    if (out.ok) facilities_changed.emit();
    return out;
}

FacilityStore::Placed CityUtilities::place_line(City& city, std::string_view id, glm::dvec2 a, glm::dvec2 b) {
    FacilityStore* s = store(prefix_of(id));
    if (s == nullptr) return FacilityStore::Placed::refused("unknown line");
    FacilityStore::Placed out = s->place_line(city, id, a, b);
    if (out.ok) facilities_changed.emit();
    return out;
}

// From (0, 0) to (30, 40) is 50 m: at 2.5 a metre that is 125, at 2.51 it is 125.5 and rounds up
// to 126. An unknown id costs 0.
std::int64_t CityUtilities::line_cost(std::string_view id, glm::dvec2 a, glm::dvec2 b) const {
    const std::optional<FacilityKind> k = kind(id);
    const double per_m = k ? k->cost_per_m : 0.0;
    // The hair keeps a price that is a whole number in exact arithmetic from
    // being rounded up by the error of the length's square root.
    return static_cast<std::int64_t>(std::ceil(per_m * glm::distance(a, b) - 0.0001));
}

// The first store with a hit wins, even if a later one holds something nearer.
FacilityStore::Pick CityUtilities::pick_at(const City& city, glm::dvec2 p, double radius) const {
    for (const auto& entry : stores_) {
        FacilityStore::Pick pick = entry.second->pick_at(city, p, radius);
        if (!pick.empty()) return pick;
    }
    return {};
}

EditResult CityUtilities::remove_at(City& city, glm::dvec2 p, double radius) {
    for (const auto& entry : stores_) {
        EditResult out = entry.second->remove_at(city, p, radius);
        if (out.ok) {
            facilities_changed.emit();
            return out;
        }
        // An error without success means the store refused, so the search ends with its reason.
        // Neither success nor error passes the point on to the next store.
        if (!out.error.empty()) return out;
    }
    return {false, "", 0, {}};
}

std::vector<FacilityStore::Footprint> CityUtilities::footprints() const {
    std::vector<FacilityStore::Footprint> out;
    for (const auto& entry : stores_) {
        std::vector<FacilityStore::Footprint> some = entry.second->footprints();
        out.insert(out.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return out;
}

void CityUtilities::field_sources(City& city) {
    for (const auto& entry : stores_) entry.second->field_sources(city);
}

CityUtilities::Snapshot CityUtilities::snapshot() const {
    Snapshot out;
    for (const auto& [prefix, s] : stores_) out.emplace(prefix, s->snapshot());
    return out;
}

void CityUtilities::restore(const Snapshot& snap) {
    // A store the snapshot does not mention is handed an empty value instead of being skipped, so
    // its present facilities are not silently passed over.
    static const std::any NOTHING;
    for (const auto& [prefix, s] : stores_) {
        const auto it = snap.find(prefix);
        s->restore(it != snap.end() ? it->second : NOTHING);
    }
    // Emitted once after the loop, so listeners never see some stores restored and others not.
    facilities_changed.emit();
}

// ---------------------------------------------------------------- city part

void CityUtilities::snapshot(City& /*city*/, CitySnapshot& snap) { snap.facilities = snapshot(); }

void CityUtilities::restore(City& /*city*/, const CitySnapshot& snap) {
    // A snapshot without facilities leaves the stores as they are, unlike an empty one, which
    // reaches each store.
    if (snap.facilities) restore(*snap.facilities);
}

void CityUtilities::clear(City& /*city*/) { restore(Snapshot{}); }

std::vector<CityUtilities::PlotBox> CityUtilities::plot_boxes() const {
    std::vector<PlotBox> out;
    for (const FacilityStore::Footprint& f : footprints()) {
        // Pylons and raised footprints block no plot; a footprint without a lift counts as lying
        // on the ground.
        if (f.pylon || f.lift.value_or(0.0) > 0.0) continue;
        out.push_back({f.centre, f.front, f.size});
    }
    return out;
}

void CityUtilities::occupy_plots(const City& city, CityOccupancy& occupancy,
                                 const std::vector<std::int32_t>* only) const {
    const CityPlots& plots = *city.plots;
    // With a list, the footprints too far from every listed plot to overlap
    // one (farther than half of both diagonals) are passed over unasked.
    PlanRect listed = plan_boxes::no_bounds();
    if (only != nullptr) {
        // A null list means all plots, an empty one means none.
        if (only->empty()) return;
        for (const std::int32_t i : *only) plan_boxes::extend(listed, plots.centre[static_cast<std::size_t>(i)]);
    }
    const double plot_half = glm::length(CityPlots::size()) / 2.0;
    for (const auto& [centre, front, size] : plot_boxes()) {
        if (only != nullptr) {
            // The distance outside the box on each axis, 0 within it: with x from 0 to 100, a
            // centre at 130 gives max(-130, 30) = 30.
            const glm::dvec2 gap = glm::max(glm::dvec2(0.0), glm::max(listed.min - centre, centre - listed.max));
            if (glm::length(gap) >= plot_half + glm::length(size) / 2.0 + 1.0) continue;
        }
        for (const std::int32_t i : plots.near(centre, glm::length(size))) {
            // The binary search needs the list in ascending order; unsorted, it could miss listed
            // plots.
            if (only != nullptr && !std::binary_search(only->begin(), only->end(), i)) continue;
            // A plot that already has an occupant keeps it.
            if (occupancy.at(i) != BuildingId::none()) continue;
            const auto k = static_cast<std::size_t>(i);
            if (CityPlots::overlap(plots.centre[k], plots.front[k], CityPlots::size(), centre, front, size)) {
                occupancy.take(i, City::FACILITY);
            }
        }
    }
}

}  // namespace quarrow
