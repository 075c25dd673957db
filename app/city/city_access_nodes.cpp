/*
 * Looks up the road node of a building on first demand and holds it until a re-index reports a
 * road change close by. reindex first logs the boxes of the changed segments and then drops the
 * nodes they touch; node fills the cache again, and row_nodes and row_node lay the same answers
 * beside the rows of the building table. Counters tell what still holds: the table's serial,
 * forgotten_ and runs_. Dropped nodes wait in moved_ until take_moved collects them.
 */
#include "app/city/city_access_nodes.hpp"

#include <utility>

#include "app/city/city.hpp"
#include "app/city/city_reindex_run.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "app/city/kinds/row_diff.hpp"
#include "app/traffic/traffic_demand.hpp"

namespace quarrow {

using namespace plan_boxes;

// moved_ may keep its entries, as all_moved_ outranks them and take_moved then throws them away.
// Raising forgotten_ makes the row column stale too.
void CityAccessNodes::empty(const City& city) {
    nodes_.clear();
    cells_.clear();
    near_.clear();
    far_.clear();
    all_moved_ = true;
    table_ = city.buildings.serial();
    ++forgotten_;
}

void CityAccessNodes::clear(City& city) { empty(city); }

void CityAccessNodes::forget_node(BuildingId id) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // The oldest node wins: if 5 is forgotten, then 7 is looked up and forgotten before
    // take_moved, the record still says 5.
    moved_.try_emplace(id, it->second);
    nodes_.erase(it);
    ++forgotten_;
}

void CityAccessNodes::reindex(City& city, CityReindexRun& run) {
    if (run.full) all_moved_ = true;
    log_run(city, run);
    forget(city, run);
}

void CityAccessNodes::log_run(const City& city, const CityReindexRun& run) {
    ++runs_;
    if (run.full) {
        log_.clear();
        unlogged_ = runs_;
        return;
    }
    absl::flat_hash_map<knotwork::SegmentId, std::size_t> before;
    for (std::size_t k = 0; k < run.old_ids.size(); ++k) before[run.old_ids[k]] = k;
    for (const knotwork::SegmentId id : run.segments) {
        if (const auto it = before.find(id); it != before.end() && !run.old_lines[it->second].empty()) {
            log_.emplace_back(runs_, line_bounds(run.old_lines[it->second]));
        }
        const CityRoadIndex::Segment* now = city.roads().segment(id);
        if (now != nullptr && !now->line.empty()) log_.emplace_back(runs_, line_bounds(now->line));
    }
    if (log_.size() <= LOG_BOXES) return;
    // The older half goes, whole runs at a time.
    const std::uint64_t dropped = log_[log_.size() / 2].first;
    // Say the middle entry belongs to run 9: the boxes of runs up to 9 go, a mark of 8 then gets
    // none, and a mark of 9 is still answered in full.
    std::erase_if(log_, [dropped](const auto& entry) { return entry.first <= dropped; });
    unlogged_ = dropped;
}

std::optional<std::vector<PlanRect>> CityAccessNodes::changes_since(std::uint64_t& mark) const {
    const std::uint64_t from = std::exchange(mark, runs_);
    if (from < unlogged_) return std::nullopt;
    std::vector<PlanRect> out;
    for (auto it = log_.rbegin(); it != log_.rend() && it->first > from; ++it) out.push_back(it->second);
    return out;
}

void CityAccessNodes::forget(const City& city, const CityReindexRun& run) {
    const CityBuildings& buildings = city.buildings;
    // Cached ids of another building table name other buildings.
    if (table_ != buildings.serial()) empty(city);
    if (nodes_.empty()) return;
    absl::flat_hash_map<knotwork::SegmentId, std::size_t> before;
    for (std::size_t k = 0; k < run.old_ids.size(); ++k) before[run.old_ids[k]] = k;
    std::vector<PlanRect> boxes;
    for (const knotwork::SegmentId id : run.segments) {
        auto it = before.find(id);
        const CityRoadIndex::Segment* now = city.roads().segment(id);
        // Only the line and the footpath flag count for the cache. A segment that kept both leaves
        // the nodes alone, though log_run still logs its boxes.
        if (it != before.end() && now != nullptr && run.old_lines[it->second] == now->line &&
            run.old_types[it->second]->footpath == now->type->footpath) {
            continue;
        }
        if (it != before.end() && !run.old_lines[it->second].empty()) boxes.push_back(line_bounds(run.old_lines[it->second]));
        if (now != nullptr && !now->line.empty()) boxes.push_back(line_bounds(now->line));
        // A moved segment gives two boxes, so 33 of them make 66 and pass the limit of 64.
        if (boxes.size() > static_cast<std::size_t>(CityAccessNodes::FORGET_BOXES)) {
            empty(city);
            return;
        }
    }
    // These came from the fall-back search, so no distance from a changed box tells whether they
    // still hold, and all are dropped.
    for (const BuildingId id : far_) forget_node(id);
    far_.clear();
    for (const PlanRect& box : boxes) {
        const PlanRect g = grown(box, TrafficDemand::REACH);
        // The cells choose coarsely and the centre test settles it. Returning true takes the id
        // out of its cell, also when its building is gone.
        cells_.erase_if(cells_.cells_of(g.min, g.max), [&](std::int64_t raw) {
            const BuildingId id{raw};
            const std::int32_t r = buildings.row(id);
            if (r >= 0 && !holds(g, dv(buildings.centre[static_cast<std::size_t>(r)]))) return false;
            forget_node(id);
            near_.erase(id);
            return true;
        });
    }
}

knotwork::NodeId CityAccessNodes::node(const City& city, BuildingId id) {
    const CityBuildings& buildings = city.buildings;
    if (table_ != buildings.serial()) empty(city);
    // A building that is gone has no node, whatever was cached for it.
    const std::int32_t r = buildings.row(id);
    if (r < 0) return knotwork::NodeId::none();
    if (auto it = nodes_.find(id); it != nodes_.end()) return it->second;
    const glm::dvec2 c = dv(buildings.centre[static_cast<std::size_t>(r)]);
    knotwork::NodeId found = TrafficDemand::road_node(city, c);
    if (found) {
        const std::int64_t cell = cells_.key_of(c);
        near_[id] = cell;
        cells_.insert(id.value(), cell);
    } else {
        found = TrafficDemand::nearest_node(city, c);
        far_.push_back(id);
    }
    // A result of none is cached as well. Its id is in far_, so a later forget drops it and the
    // search is tried again.
    nodes_[id] = found;
    return found;
}

std::optional<std::map<BuildingId, knotwork::NodeId>> CityAccessNodes::take_moved() {
    std::optional<std::map<BuildingId, knotwork::NodeId>> out;
    if (!all_moved_) out = std::move(moved_);
    moved_.clear();
    all_moved_ = false;
    return out;
}

void CityAccessNodes::fit_column(const City& city) {
    const CityBuildings& buildings = city.buildings;
    if (table_ != buildings.serial()) empty(city);
    if (column_table_ != table_ || column_forgotten_ != forgotten_) {
        column_ids_.clear();
        column_table_ = table_;
        column_forgotten_ = forgotten_;
    }
    const std::size_t rows = buildings.count();
    // Rows gained here carry a default id. The look-ups rely on it matching no building, so that
    // the row counts as different and gets its node.
    column_ids_.resize(rows);
    column_.resize(rows);
}

const std::vector<knotwork::NodeId>& CityAccessNodes::row_nodes(const City& city) {
    const CityBuildings& buildings = city.buildings;
    // Every row's id changes through an edit the table records: with no
    // edit and no node forgotten since the last whole pass, it holds.
    if (passed_ && table_ == buildings.serial() && column_table_ == table_ && passed_forgotten_ == forgotten_ &&
        passed_mark_ == buildings.edit_mark() && column_.size() == buildings.count()) {
        return column_;
    }
    fit_column(city);
    const std::size_t rows = column_.size();
    // Only rows whose ids differ are visited. With ids 4, 5, 6, removing 5 moves 6 into row 1, and
    // that row alone is looked up again.
    for (std::size_t r = next_difference(column_ids_.data(), buildings.ids.data(), 0, rows); r < rows;
         r = next_difference(column_ids_.data(), buildings.ids.data(), r + 1, rows)) {
        const BuildingId id = buildings.ids[r];
        column_ids_[r] = id;
        column_[r] = node(city, id);
    }
    // A look-up never forgets, so the column stays whole.
    column_forgotten_ = forgotten_;
    passed_ = true;
    passed_forgotten_ = forgotten_;
    passed_mark_ = buildings.edit_mark();
    return column_;
}

knotwork::NodeId CityAccessNodes::row_node(const City& city, std::size_t row) {
    const CityBuildings& buildings = city.buildings;
    // The column holds and fits the table: only the row's id is compared.
    if (table_ == buildings.serial() && column_table_ == table_ && column_forgotten_ == forgotten_ &&
        column_.size() == buildings.count() && row < column_.size() && column_ids_[row] == buildings.ids[row]) {
        return column_[row];
    }
    fit_column(city);
    if (row >= column_.size()) return knotwork::NodeId::none();
    const BuildingId id = city.buildings.ids[row];
    if (column_ids_[row] != id) {
        // The passed_ marks stay untouched, since one row says nothing of the others; row_nodes
        // still compares them all on its next full pass.
        column_ids_[row] = id;
        column_[row] = node(city, id);
        column_forgotten_ = forgotten_;
    }
    return column_[row];
}

}  // namespace quarrow
