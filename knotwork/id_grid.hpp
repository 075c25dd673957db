#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "knotwork/cell_key.hpp"

namespace knotwork {

// Ids filed by the square plan cells they lie in (see cell_key.hpp). Each cell
// keeps its ids in filing order, an erase keeping the order of the rest; a
// cell left empty is dropped. What is filed where is the caller's choice: one
// cell, or every cell of a box.
class IdGrid {
public:
    // An inclusive range of cell indexes; empty when an end lies before its
    // start.
    struct Cells {
        int x0 = 0;
        int y0 = 0;
        int x1 = -1;
        int y1 = -1;

        bool empty() const { return x1 < x0 || y1 < y0; }
        // The number of cells (for a non-empty range).
        std::int64_t count() const { return static_cast<std::int64_t>(x1 - x0 + 1) * (y1 - y0 + 1); }
    };

    explicit IdGrid(double cell_size) : size_(cell_size) {}
    // A grid whose cell indexes are kept within lo..hi on both axes: what
    // lies beyond is filed in the edge cells.
    IdGrid(double cell_size, int lo, int hi) : size_(cell_size), lo_(lo), hi_(hi) {}

    double cell_size() const { return size_; }
    // The cell index of one coordinate.
    int index_of(double v) const { return cell_index(v, size_, lo_, hi_); }
    // The cells under the box lo..hi (the cell indexes of its corners).
    Cells cells_of(glm::dvec2 lo, glm::dvec2 hi) const;
    // The key of the cell under p.
    std::int64_t key_of(glm::dvec2 p) const;

    // Appends id to a cell, or to each cell of a range.
    void insert(std::int64_t id, std::int64_t key) { cells_[key].push_back(id); }
    void insert(std::int64_t id, const Cells& cells);
    // Removes id from a cell, or from each cell of a range.
    void erase(std::int64_t id, std::int64_t key);
    void erase(std::int64_t id, const Cells& cells);

    // The ids filed in the cells of a range, cell by cell (x outer, y inner),
    // each cell's ids in filing order: an id filed in several of the cells
    // comes once for each. A range of more cells than are filled is answered
    // from the filled cells, in the same order.
    std::vector<std::int64_t> ids_in(const Cells& cells) const;
    // The same, appended to out.
    void add_ids_in(const Cells& cells, std::vector<std::int64_t>& out) const;

    // Calls fn(id) for each id filed in the cells of a range, cell by cell
    // (x outer, y inner), each cell's ids in filing order.
    template <typename Fn>
    void visit(const Cells& cells, Fn&& fn) const {
        for (int x = cells.x0; x <= cells.x1; ++x) {
            for (int y = cells.y0; y <= cells.y1; ++y) {
                if (const auto it = cells_.find(cell_key(x, y)); it != cells_.end()) {
                    for (const std::int64_t id : it->second) fn(id);
                }
            }
        }
    }
    // Removes from the cells of a range each id for which drop(id) holds, cell
    // by cell as visit goes, keeping the order of the rest.
    template <typename Pred>
    void erase_if(const Cells& cells, Pred&& drop) {
        for (int x = cells.x0; x <= cells.x1; ++x) {
            for (int y = cells.y0; y <= cells.y1; ++y) {
                const auto it = cells_.find(cell_key(x, y));
                if (it == cells_.end()) continue;
                auto& list = it->second;
                std::size_t kept = 0;
                for (const std::int64_t id : list) {
                    if (!drop(id)) list[kept++] = id;
                }
                list.resize(kept);
                if (list.empty()) cells_.erase(it);
            }
        }
    }

    // The ids of one cell, or null when it holds none.
    const std::vector<std::int64_t>* ids_at(std::int64_t key) const;
    std::size_t filled_cells() const { return cells_.size(); }
    void clear() { cells_.clear(); }

private:
    double size_;
    int lo_ = static_cast<int>(-CELL_LIMIT);
    int hi_ = static_cast<int>(CELL_LIMIT);
    absl::flat_hash_map<std::int64_t, std::vector<std::int64_t>> cells_;
};

}  // namespace knotwork
