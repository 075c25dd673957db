#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

namespace quarrow {

// The zone cells of a city: 4 m cells holding a zone code (zone + 4 x
// density); cells without a zone are absent. The cells can be shared with
// undo snapshots: sharing marks them, and the next change first copies them
// (copy on write). The saved form, triples (cell x, cell y, code) in ascending
// cell order, is kept until the next change.
class ZoneMap {
public:
    // Cell key (knotwork::cell_key) -> code. Never changed once shared.
    using Cells = absl::flat_hash_map<std::int64_t, std::uint8_t>;

    static constexpr double CELL = 4.0;

    ZoneMap();

    // A code names a zone 1..3 and a density 0..2.
    static bool valid_code(std::int64_t code) { return code > 0 && code % 4 >= 1 && code % 4 <= 3 && code / 4 < 3; }

    // The code of the cell under p (0 for none).
    int code_at(glm::dvec2 p) const;
    int code_of(int x, int y) const;
    // Sets (code above 0) or erases (code 0) a cell; true when it changed.
    bool set(int x, int y, int code);
    std::size_t size() const { return cells_->size(); }

    // The cells for a snapshot or a save: they become shared and are copied
    // before the next change, so a holder may read them on any thread.
    std::shared_ptr<const Cells> share() const;
    // Adopts shared cells unchanged (its own cells again change nothing, the
    // stamp included).
    void adopt(std::shared_ptr<const Cells> cells);
    // Replaces the cells by those of a triple list; a trailing partial triple
    // and triples with an invalid code are skipped.
    void assign(std::span<const std::int32_t> triples);
    // A new empty map (a shared one is left to its other holders).
    void clear();

    // The saved form: triples (x, y, code) by x, then y.
    const std::vector<std::int32_t>& array() const;
    static std::vector<std::int32_t> triples(const Cells& cells);

    // A number that changes with every change of the cells and stays with
    // them when the map is copied: two maps with the same stamp hold the same
    // cells (for caches of what the zones decide).
    std::uint64_t stamp() const { return stamp_; }

private:
    Cells& own();
    // After any change of the cells.
    void changed();

    std::shared_ptr<Cells> cells_;
    mutable bool shared_ = false;
    mutable std::vector<std::int32_t> array_;
    mutable bool array_valid_ = false;
    std::uint64_t stamp_;
};

}  // namespace quarrow
