#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/plan_rect.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "knotwork/id_grid.hpp"

namespace quarrow {

// The building table: one row per building in parallel columns, read row by
// row by most of the simulation. Rows are removed by moving the last row into
// the gap, so row order is not id order and a row index is only valid until
// the next removal. Ids count up from 1 and are never reused by one table.
//
// Beside the columns it keeps running totals of homes and of jobs per zone,
// and a spatial hash of 64 m cells that is built on its first use and kept in
// step by every add and remove after that.
class CityBuildings {
public:
    static constexpr double HASH_CELL = 64.0;
    static constexpr int ZONES = 4;

    CityBuildings();
    ~CityBuildings();
    CityBuildings(CityBuildings&&) noexcept;
    CityBuildings& operator=(CityBuildings&&) noexcept;
    CityBuildings(const CityBuildings&) = delete;
    CityBuildings& operator=(const CityBuildings&) = delete;

    // ---- the columns (one entry per row)
    std::vector<BuildingId> ids;
    std::vector<glm::vec2> centre;
    std::vector<glm::vec2> front;
    std::vector<glm::vec2> size;
    std::vector<float> height;
    std::vector<Zone> zone;
    std::vector<std::uint8_t> style;
    std::vector<std::int32_t> homes;
    std::vector<std::int32_t> jobs;
    std::vector<Density> density;
    std::vector<std::uint8_t> level;

    // The id the next add gets. The save reader sets it before each add.
    std::int64_t next_id = 1;
    // The most a saved next id (and so any saved id) may be. Ids go into the
    // save as 32-bit columns: a table counting on from above 2^31 - 1 would
    // write ids that clash, and the next save would be refused. 2^30 leaves
    // room for a billion more buildings before that.
    static constexpr std::int64_t MAX_NEXT_ID = std::int64_t{1} << 30;

    std::size_t count() const { return ids.size(); }
    // Row of an id, -1 when absent.
    std::int32_t row(BuildingId id) const;
    // What a new row holds.
    struct Building {
        glm::dvec2 centre{0.0};
        glm::dvec2 front{0.0};  // unit direction the front faces
        glm::dvec2 size{0.0};   // width along the front, depth
        double height = 0.0;
        Zone zone = Zone::NONE;
        int style = 0;
        std::int32_t homes = 0;
        std::int32_t jobs = 0;
        Density density = Density::LOW;
        int level = 1;
    };
    // The new id (next_id, which then grows by one).
    BuildingId add(const Building& b);
    bool remove(BuildingId id);
    // The reverse of remove: the building comes back with its own id at the
    // row it had (the row's present building goes back to the end), so that
    // undoing removals in reverse order gives the table as it was. False,
    // with nothing changed, when the id is held or the row is past the end.
    bool put_back(std::int32_t row, BuildingId id, const Building& b);
    // What a building holds at its level.
    struct Capacity {
        int level = 1;
        std::int32_t homes = 0;
        std::int32_t jobs = 0;
        double height = 0.0;
    };
    // Writes level, homes, jobs and height of a row and moves the totals.
    void set_capacity(std::int32_t r, const Capacity& c);
    // Removes every row; next_id starts again at 1.
    void clear();
    // Ids filed in the 64 m cells under the rectangle, cell by cell (x outer,
    // y inner), each cell's ids in filing order; nothing is measured.
    std::vector<BuildingId> ids_in(const PlanRect& rect) const;

    std::int64_t total_homes() const { return homes_total_; }
    // Jobs of zones 1 to 3.
    std::int64_t total_jobs() const { return jobs_total_[1] + jobs_total_[2] + jobs_total_[3]; }
    std::int64_t jobs_in(Zone z) const { return index(z) < ZONES ? jobs_total_[slot(z)] : 0; }
    // The longest diagonal of a building's box, 0 without buildings.
    double widest() const;

    // Different for every table made or emptied in this run, so that caches
    // keyed by building id can tell when the ids name other buildings.
    std::uint64_t serial() const { return serial_; }

    // ---- the record of edits, for parts that follow the table step by step
    // Every add, remove, put back and change of capacity notes its id, in
    // order (an id may come more than once). A part keeps the mark it read up
    // to and asks for the ids edited since. The record forgets what it holds
    // once it grows past EDITS_KEPT or twice the table's rows (so it never
    // holds more than a look at every row costs), and when the table is
    // emptied; a mark it no longer reaches back to gets nothing, and its part
    // must look at every row.
    static constexpr std::size_t EDITS_KEPT = 4096;
    std::uint64_t edit_mark() const { return edits_base_ + edits_.size(); }
    std::optional<std::span<const BuildingId>> edited_since(std::uint64_t mark) const;

private:
    using Hash = knotwork::IdGrid;
    const Hash& hash() const;
    void file(BuildingId id, glm::vec2 c) const;
    void unfile(BuildingId id, glm::vec2 c) const;
    void count_in(std::int32_t ho, std::int32_t jo, Zone z, int sign);
    void note(BuildingId id);
    void forget_edits();

    absl::flat_hash_map<BuildingId, std::int32_t> rows_;
    std::int64_t homes_total_ = 0;
    std::array<std::int64_t, ZONES> jobs_total_{};
    absl::btree_map<double, std::int32_t> diagonals_;  // squared diagonal -> buildings of it
    mutable std::unique_ptr<Hash> hash_;  // null until the first spatial query
    std::uint64_t serial_ = 0;
    std::vector<BuildingId> edits_;
    std::uint64_t edits_base_ = 0;  // marks before it are forgotten
};

}  // namespace quarrow
