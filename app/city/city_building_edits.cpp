/*
 * Adds, resizes, replaces and removes buildings in the city's table and keeps the plots' occupancy
 * and the listeners of buildings_changed in step. Buildings are named by id and their row is
 * looked up afresh for each one, because a removal can move the last building into the freed row.
 * clear_buildings and put_back_buildings work apart from this: they touch only the table and a
 * JSON record, without refreshing occupancy or emitting, so that cleared buildings can return
 * under their old ids and rows.
 */
#include <algorithm>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "app/economy/city_levels.hpp"

namespace quarrow {

using plan_boxes::dv;
using plan_boxes::extend;
using plan_boxes::no_bounds;

BuildingId City::add_building(std::int32_t plot, const BuildingOrder& wanted) {
    // A building stands on a plot of the layout and takes its zone from it:
    // without one there is nothing it could be.
    if (plot < 0 || static_cast<std::size_t>(plot) >= plots->count()) return BuildingId::none();
    const glm::dvec2 f = plots->front[static_cast<std::size_t>(plot)];
    // Goes from the plot's centre to its front edge, then back by the yard and half the building's
    // depth. If DEPTH were 30, a yard of 4 and a depth of 12 would give 15 - 4 - 6 = 5 towards the
    // front.
    const glm::dvec2 c = plots->centre[static_cast<std::size_t>(plot)] +
                         f * (CityPlots::DEPTH / 2.0 - wanted.yard - wanted.size.y / 2.0);
    // The zone is read where the building will stand, not at the plot's centre. One code packs
    // both values: if DENSITY_STEP were 4, code 6 would mean zone 2 and density 1.
    const int code = zones_.map.code_at(c);
    if (code % DENSITY_STEP == index(NONE)) return BuildingId::none();
    const BuildingId id = buildings.add({.centre = c,
                                           .front = f,
                                           .size = wanted.size,
                                           .height = wanted.height,
                                           .zone = static_cast<Zone>(code % DENSITY_STEP),
                                           .style = wanted.style,
                                           .homes = wanted.homes,
                                           .jobs = wanted.jobs,
                                           .density = static_cast<Density>(code / DENSITY_STEP),
                                           .level = 1});
    // The new building is in the last row. Its plots are taken before the signal, so listeners
    // find the occupancy up to date.
    occupancy_.occupy(*this, buildings.count() - 1, nullptr);
    buildings_changed.emit();
    return id;
}

BuildingId City::add_site(std::int32_t plot, const BuildingOrder& wanted, int ticks) {
    BuildingOrder shell = wanted;
    shell.homes = 0;
    shell.jobs = 0;
    const BuildingId id = add_building(plot, shell);
    // The shell stands with no homes or jobs while the construction record keeps the wanted
    // numbers. A refused plot gives no id, and then no site is opened.
    if (id) construction.open(id, wanted.homes, wanted.jobs, ticks);
    return id;
}

bool City::finish_site(BuildingId id, std::int32_t homes, std::int32_t jobs) {
    const std::int32_t r = buildings.row(id);
    if (r < 0) return false;
    const auto k = static_cast<std::size_t>(r);
    // Read before set_capacity overwrites it, as the parts are handed the old count beside the id.
    const std::int32_t old_homes = buildings.homes[k];
    buildings.set_capacity(r, {.level = buildings.level[k], .homes = homes, .jobs = jobs, .height = buildings.height[k]});
    for (CityPart* part : parts_) part->building_resized(*this, id, old_homes);
    buildings_changed.emit();
    return true;
}

bool City::level_up(BuildingId id) {
    const std::int32_t r = buildings.row(id);
    if (r < 0) return false;
    const auto k = static_cast<std::size_t>(r);
    if (buildings.level[k] >= CityLevels::LEVELS) return false;
    const CityLevels::Next n = CityLevels::next(
        {.level = buildings.level[k], .homes = buildings.homes[k], .jobs = buildings.jobs[k], .height = buildings.height[k]},
        buildings.zone[k]);
    const std::int32_t old_homes = buildings.homes[k];
    // The new level changes capacity and height but not the footprint, so the occupancy needs no
    // refresh.
    buildings.set_capacity(r, n);
    for (CityPart* part : parts_) part->building_resized(*this, id, old_homes);
    buildings_changed.emit();
    return true;
}

BuildingId City::replace_building(BuildingId id, std::int32_t homes, std::int32_t jobs) {
    const Refit one[] = {{id, homes, jobs}};
    return replace_buildings(one).front();
}

namespace {

// Removes the building of a row, noting in boxes where it stood and where
// the building moved into its row stands (its plots may change hands when
// buildings overlap, as the later row wins).
void remove_row(CityBuildings& buildings, std::size_t r, std::vector<CityOccupancy::Box>& boxes) {
    boxes.push_back(CityOccupancy::box_of(buildings, r));
    // Both boxes must be taken before the removal. Of five rows, removing row 2 notes rows 2 and
    // 4, while removing row 4 notes only itself.
    if (r + 1 != buildings.count()) boxes.push_back(CityOccupancy::box_of(buildings, buildings.count() - 1));
    (void)buildings.remove(buildings.ids[r]);
}

}  // namespace

std::vector<BuildingId> City::replace_buildings(std::span<const Refit> refits) {
    std::vector<BuildingId> out;
    out.reserve(refits.size());
    std::vector<CityOccupancy::Box> boxes;
    for (const Refit& refit : refits) {
        const std::int32_t r = buildings.row(refit.id);
        if (r < 0) {
            out.push_back(BuildingId::none());
            continue;
        }
        const auto k = static_cast<std::size_t>(r);
        // Copied out first, because after the removal row k may hold another building or be past
        // the end.
        const CityBuildings::Building rebuilt{.centre = dv(buildings.centre[k]),
                                              .front = dv(buildings.front[k]),
                                              .size = dv(buildings.size[k]),
                                              .height = buildings.height[k],
                                              .zone = buildings.zone[k],
                                              .style = buildings.style[k],
                                              .homes = refit.homes,
                                              .jobs = refit.jobs,
                                              .density = buildings.density[k],
                                              .level = buildings.level[k]};
        remove_row(buildings, k, boxes);
        out.push_back(buildings.add(rebuilt));
    }
    if (std::any_of(out.begin(), out.end(), [](BuildingId id) { return bool(id); })) {
        // The rebuilt buildings keep their footprints, so the boxes noted at removal cover them
        // too. One refresh and one signal serve the whole batch.
        occupancy_.refresh(*this, boxes);
        buildings_changed.emit();
    }
    return out;
}

bool City::remove_building(BuildingId id) {
    if (buildings.row(id) < 0) return false;
    const BuildingId one[] = {id};
    remove_buildings(one);
    return true;
}

// Ids without a building are skipped, also one listed twice, and if nothing was removed there is
// no refresh and no signal.
void City::remove_buildings(std::span<const BuildingId> ids) {
    std::vector<CityOccupancy::Box> boxes;
    for (const BuildingId id : ids) {
        if (const std::int32_t r = buildings.row(id); r >= 0) remove_row(buildings, static_cast<std::size_t>(r), boxes);
    }
    if (boxes.empty()) return;
    occupancy_.refresh(*this, boxes);
    buildings_changed.emit();
}

std::int32_t City::homes(BuildingId id) const {
    const std::int32_t r = buildings.row(id);
    return r < 0 ? 0 : buildings.homes[static_cast<std::size_t>(r)];
}

std::int32_t City::jobs(BuildingId id) const {
    const std::int32_t r = buildings.row(id);
    return r < 0 ? 0 : buildings.jobs[static_cast<std::size_t>(r)];
}

City::Zone City::building_zone(BuildingId id) const {
    const std::int32_t r = buildings.row(id);
    return r < 0 ? NONE : static_cast<Zone>(buildings.zone[static_cast<std::size_t>(r)]);
}

std::vector<glm::dvec2> City::building_footprint(BuildingId id) const {
    const std::int32_t r = buildings.row(id);
    if (r < 0) return {};
    const auto k = static_cast<std::size_t>(r);
    const CityPlots::Corners c = CityPlots::corners(dv(buildings.centre[k]), dv(buildings.front[k]), dv(buildings.size[k]));
    return {c.begin(), c.end()};
}

bool City::clear_buildings(std::span<const BuildingId> ids) {
    bool any = false;
    for (const BuildingId id : ids) {
        const std::int32_t r = buildings.row(id);
        if (r < 0) continue;
        const auto k = static_cast<std::size_t>(r);
        // The row is the one held at this moment, after the earlier removals. With ids 4, 5, 6,
        // clearing 4 moves 6 into row 0, so clearing 6 next records row 0 as well; only undoing
        // them last first leads back.
        cleared_.push_back({{"id", id.value()},
                            {"row", r},
                            {"centre", {buildings.centre[k].x, buildings.centre[k].y}},
                            {"front", {buildings.front[k].x, buildings.front[k].y}},
                            {"size", {buildings.size[k].x, buildings.size[k].y}},
                            {"height", buildings.height[k]},
                            {"zone", index(buildings.zone[k])},
                            {"style", buildings.style[k]},
                            {"homes", buildings.homes[k]},
                            {"jobs", buildings.jobs[k]},
                            {"density", index(buildings.density[k])},
                            {"level", buildings.level[k]}});
        // The removal stands on the left so that it runs even when any is already true.
        any = buildings.remove(id) || any;
    }
    return any;
}

nlohmann::ordered_json City::take_cleared_buildings() {
    nlohmann::ordered_json rows = std::move(cleared_);
    // A moved-from JSON value is null, so an array is set again for the next take to return one
    // even if nothing was cleared.
    cleared_ = nlohmann::ordered_json::array();
    return rows;
}

bool City::put_back_buildings(const nlohmann::ordered_json& rows) {
    bool any = false;
    // Last cleared first: each goes back to the row it left.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const nlohmann::ordered_json& row = *it;
        CityBuildings::Building b;
        // A missing key makes at() throw, which would leave the rows already handled put back.
        const auto vec = [&](const char* key) { return glm::dvec2(row.at(key)[0].get<float>(), row.at(key)[1].get<float>()); };
        b.centre = vec("centre");
        b.front = vec("front");
        b.size = vec("size");
        b.height = row.at("height").get<float>();
        b.zone = static_cast<Zone>(row.at("zone").get<int>());
        b.style = row.at("style").get<int>();
        b.homes = row.at("homes").get<std::int32_t>();
        b.jobs = row.at("jobs").get<std::int32_t>();
        b.density = static_cast<Density>(row.at("density").get<int>());
        b.level = row.at("level").get<int>();
        any = buildings.put_back(row.at("row").get<std::int32_t>(), BuildingId(row.at("id").get<std::int64_t>()), b) || any;
    }
    return any;
}

nlohmann::ordered_json City::building_footprints() const {
    static constexpr const char* KINDS[] = {"", "house", "shop", "works"};
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < buildings.count(); ++k) {
        const CityPlots::Corners c = CityPlots::corners(dv(buildings.centre[k]), dv(buildings.front[k]), dv(buildings.size[k]));
        // The box lies along the axes, so a turned building gets more than its footprint: 10 by 10
        // at 45 degrees gives about 14.1 by 14.1.
        PlanRect b = no_bounds();
        for (const glm::dvec2& p : c) extend(b, p);
        // Keeps the index inside the four names; a zone above 3 would be listed as works.
        const int z = std::clamp<int>(index(buildings.zone[k]), 0, 3);
        nlohmann::ordered_json row;
        row["id"] = std::to_string(buildings.ids[k].value());
        row["name"] = "";
        row["kind"] = KINDS[z];
        row["x"] = b.min.x;
        row["y"] = b.min.y;
        row["w"] = b.max.x - b.min.x;
        row["d"] = b.max.y - b.min.y;
        row["h"] = static_cast<double>(buildings.height[k]);
        // Homes and jobs count alike, so 3 homes and 2 jobs pay for 5 slots. The sum is widened to
        // 64 bits before adding, so it cannot overflow.
        row["price"] = BUILDING_PRICE_BASE +
                       BUILDING_PRICE_PER_SLOT * (static_cast<std::int64_t>(buildings.homes[k]) + buildings.jobs[k]);
        row["protected"] = false;
        out.push_back(std::move(row));
    }
    return out;
}

// ---------------------------------------------------------------- plots

BuildingId City::plot_building(std::int32_t plot) const { return occupancy_.at(plot); }

std::vector<std::int32_t> City::vacant_plots() const { return occupancy_.vacant(*this, zones_.map.stamp()); }

// ---------------------------------------------------------------- access nodes

knotwork::NodeId City::building_node(BuildingId id) {
    // The outside has its own node and is answered before the cache, which would look for its id
    // in the building table.
    if (id == OUTSIDE_BUILDING) return outside_node();
    return access_.node(*this, id);
}

// Taking empties the record, so a second caller would miss the moves that the first one received.
std::optional<std::map<BuildingId, knotwork::NodeId>> City::take_moved_building_nodes() { return access_.take_moved(); }

}  // namespace quarrow
