/*
 * Keeps per-node totals in step with the building table by undoing and redoing just the shares
 * that changed. sums() chooses between a full recount() and a partial read; both add a building
 * through count(), which remembers in counted_ what it added and where. uncount() relies on that
 * memory, so a building's old share can be taken off even after its row has changed or gone.
 * During a partial read the two also log each touched node's earlier sum in moved_, from which
 * sums() works out moved_nodes_ at the end.
 */
#include "app/city/building_node_sums.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

#include "app/city/city.hpp"
#include "app/city/kinds/row_diff.hpp"

namespace quarrow {

void BuildingNodeSums::count(const City& city, const Value& value, BuildingId id, std::int64_t row,
                             knotwork::NodeId node) {
    // Without a node or a value above 0 the building gets no entry in counted_, so a later
    // uncount() finds nothing to take off.
    if (!node) return;
    const std::int64_t v = value(city, static_cast<std::size_t>(row));
    if (v <= 0) return;
    // The id must not be counted already: this would overwrite its old share while the sum still
    // held it. Callers clear counted_ or call uncount() first.
    counted_[id] = {node, v};
    std::int64_t& sum = sums_[node];
    // The lookup above creates a missing sum as 0, so a node new to the map is logged with 0
    // before the addition.
    if (!whole_read_) moved_.emplace_back(node, sum);
    sum += v;
}

void BuildingNodeSums::uncount(BuildingId id) {
    const auto it = counted_.find(id);
    if (it == counted_.end()) return;
    const auto [node, v] = it->second;
    counted_.erase(it);
    const auto sum = sums_.find(node);
    if (!whole_read_) moved_.emplace_back(node, sum->second);
    // Every count is above 0, so a sum that falls to 0 has no building left.
    if ((sum->second -= v) == 0) sums_.erase(sum);
}

void BuildingNodeSums::recount(City& city, const Value& value) {
    counted_.clear();
    sums_.clear();
    const std::vector<knotwork::NodeId>& nodes = city.building_nodes();
    const std::vector<BuildingId>& ids = city.buildings.ids;
    counted_.reserve(ids.size());
    for (std::size_t r = 0; r < ids.size(); ++r) count(city, value, ids[r], static_cast<std::int64_t>(r), nodes[r]);
}

const std::map<knotwork::NodeId, std::int64_t>& BuildingNodeSums::sums(City& city, const Value& value) {
    const std::vector<knotwork::NodeId>& nodes = city.building_nodes();
    const CityBuildings& b = city.buildings;
    std::optional<std::span<const BuildingId>> edited;
    // The edit record can stand in for a full look only if nobody called forget() and this is
    // still the table read last time; otherwise edited stays empty and each row is read.
    if (!whole_ && table_ == b.serial()) edited = b.edited_since(mark_);
    moved_.clear();
    moved_nodes_.clear();
    // Set before any counting, because count() and uncount() check it to decide whether to log.
    whole_read_ = !edited;
    if (!edited) {
        recount(city, value);
        ids_ = b.ids;
        nodes_ = nodes;
    } else {
        // The edited buildings, and those whose row now holds another id or
        // whose node moved (a removal moves the last row into the gap); the
        // kept columns follow the rows as they are found.
        std::vector<BuildingId> look(edited->begin(), edited->end());
        const std::size_t rows = b.count();
        const std::size_t both = std::min(rows, ids_.size());
        std::size_t id_at = next_difference(ids_.data(), b.ids.data(), 0, both);
        std::size_t node_at = next_difference(nodes_.data(), nodes.data(), 0, both);
        // Two cursors walk the id and node differences together, lowest row first. Both the new
        // and the kept id are looked at: if ids 7, 8, 9 become 9, 8, row 0 yields 9 and 7, and the
        // leftover kept row yields 9 again.
        while (std::min(id_at, node_at) < both) {
            const std::size_t r = std::min(id_at, node_at);
            look.push_back(b.ids[r]);
            look.push_back(ids_[r]);
            ids_[r] = b.ids[r];
            nodes_[r] = nodes[r];
            if (id_at == r) id_at = next_difference(ids_.data(), b.ids.data(), r + 1, both);
            if (node_at == r) node_at = next_difference(nodes_.data(), nodes.data(), r + 1, both);
        }
        for (std::size_t r = both; r < rows; ++r) look.push_back(b.ids[r]);
        for (std::size_t r = both; r < ids_.size(); ++r) look.push_back(ids_[r]);
        ids_.resize(both);
        nodes_.resize(both);
        ids_.insert(ids_.end(), b.ids.begin() + static_cast<std::ptrdiff_t>(both), b.ids.end());
        nodes_.insert(nodes_.end(), nodes.begin() + static_cast<std::ptrdiff_t>(both), nodes.end());
        std::sort(look.begin(), look.end());
        look.erase(std::unique(look.begin(), look.end()), look.end());
        for (const BuildingId id : look) {
            // Taking the old share off before adding the new one lets a moved or edited building
            // be counted once; a removed one has no row and stays out.
            uncount(id);
            const std::int32_t r = b.row(id);
            if (r >= 0) count(city, value, id, r, nodes[static_cast<std::size_t>(r)]);
        }
        // Each node's first sum is the one it had before the read: the
        // nodes whose sum is that again did not move.
        std::stable_sort(moved_.begin(), moved_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        moved_nodes_.clear();
        for (std::size_t k = 0; k < moved_.size(); ++k) {
            // Say a node at 10 loses a share of 4 and gets it back: it is logged with 10, then 6.
            // Only the 10 is compared with the final sum, so the node is not reported.
            if (k > 0 && moved_[k].first == moved_[k - 1].first) continue;
            const auto now = sums_.find(moved_[k].first);
            if ((now == sums_.end() ? 0 : now->second) != moved_[k].second) moved_nodes_.push_back(moved_[k].first);
        }
    }
    whole_ = false;
    table_ = b.serial();
    mark_ = b.edit_mark();
    return sums_;
}

}  // namespace quarrow
