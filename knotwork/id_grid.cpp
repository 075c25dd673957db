/*
 * Files ids under packed cell keys in one hash map and reads them back by cell or by range. The
 * range forms of insert and erase apply the single-cell forms to each cell in turn. Nothing
 * records where an id lies, so a caller must erase with the cells it inserted with, or copies stay
 * behind.
 */
#include "knotwork/id_grid.hpp"

#include <algorithm>


namespace knotwork {

IdGrid::Cells IdGrid::cells_of(glm::dvec2 lo, glm::dvec2 hi) const {
    return {index_of(lo.x), index_of(lo.y), index_of(hi.x), index_of(hi.y)};
}

std::int64_t IdGrid::key_of(glm::dvec2 p) const { return cell_key(index_of(p.x), index_of(p.y)); }

void IdGrid::insert(std::int64_t id, const Cells& cells) {
    for (int x = cells.x0; x <= cells.x1; ++x) {
        for (int y = cells.y0; y <= cells.y1; ++y) insert(id, cell_key(x, y));
    }
}

void IdGrid::erase(std::int64_t id, std::int64_t key) {
    const auto it = cells_.find(key);
    if (it == cells_.end()) return;
    auto& list = it->second;
    // Takes out every copy of id in this cell, not just one.
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (list.empty()) cells_.erase(it);
}

void IdGrid::erase(std::int64_t id, const Cells& cells) {
    for (int x = cells.x0; x <= cells.x1; ++x) {
        for (int y = cells.y0; y <= cells.y1; ++y) erase(id, cell_key(x, y));
    }
}

const std::vector<std::int64_t>* IdGrid::ids_at(std::int64_t key) const {
    const auto it = cells_.find(key);
    // Points into the map's own storage, so a later insert or erase can invalidate it.
    return it == cells_.end() ? nullptr : &it->second;
}

std::vector<std::int64_t> IdGrid::ids_in(const Cells& cells) const {
    std::vector<std::int64_t> out;
    add_ids_in(cells, out);
    return out;
}

void IdGrid::add_ids_in(const Cells& cells, std::vector<std::int64_t>& out) const {
    // Must precede count(): with both axes reversed, two negative sides would multiply to a
    // positive count.
    if (cells.empty()) return;
    // With 3 filled cells, a 10 by 10 range takes this branch: 3 keys tested instead of 100
    // lookups.
    if (cells.count() > static_cast<std::int64_t>(cells_.size())) {
        // A wide range: walk the filled cells, in the order of the cells.
        std::vector<std::int64_t> keys;
        for (const auto& [key, list] : cells_) {
            const int x = cell_key_x(key);
            const int y = cell_key_y(key);
            if (x >= cells.x0 && x <= cells.x1 && y >= cells.y0 && y <= cells.y1) keys.push_back(key);
        }
        // The hash map iterates in no set order, so the sort makes the result repeatable.
        std::sort(keys.begin(), keys.end(), cell_key_less);
        for (const std::int64_t key : keys) {
            const auto& list = cells_.find(key)->second;
            out.insert(out.end(), list.begin(), list.end());
        }
        return;
    }
    for (int x = cells.x0; x <= cells.x1; ++x) {
        for (int y = cells.y0; y <= cells.y1; ++y) {
            const auto it = cells_.find(cell_key(x, y));
            if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        }
    }
}

}  // namespace knotwork
