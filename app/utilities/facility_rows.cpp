/*
 * Keeps facilities as parallel columns, where one index reads the same building in each, and a map
 * from id back to that index. New rows from append and restore_rows go through take, so columns
 * and map grow in step, while erase_row shifts the columns and then rebuilds the map. Rows leave
 * in two forms: a JSON undo record in row order, and packed save columns in the order the caller
 * passes. unpack_rows checks the packed form into a separate Section and touches no rows.
 */
#include "app/utilities/facility_rows.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "app/city/city_plots.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/utilities/facility_data.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {

std::int32_t FacilityRows::row(std::int64_t id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? -1 : it->second;
}

std::int64_t FacilityRows::append(std::int32_t kind_number, glm::dvec2 c, glm::dvec2 f) {
    const std::int64_t id = next_id++;
    take(Saved{.id = id, .kind = kind_number, .name = {}, .centre = c, .front = f, .at = 0});
    return id;
}

// The kind is narrowed to a byte, so -1 would turn into 255, and a repeated id would repoint the
// map while the older row stayed. Both must be ruled out before the call.
void FacilityRows::take(const Saved& s) {
    // Read before ids grows: with three rows held, the new one gets index 3.
    rows_[s.id] = static_cast<std::int32_t>(ids.size());
    ids.push_back(s.id);
    kind.push_back(static_cast<std::uint8_t>(s.kind));
    centre.push_back(s.centre);
    front.push_back(s.front);
}

void FacilityRows::erase_row(std::int32_t r) {
    ids.erase(ids.begin() + r);
    kind.erase(kind.begin() + r);
    centre.erase(centre.begin() + r);
    front.erase(front.begin() + r);
    // Each row behind r now sits one lower than the map says, and the erased id is still in it.
    index_rows();
}

void FacilityRows::clear_rows() {
    ids.clear();
    kind.clear();
    centre.clear();
    front.clear();
    rows_.clear();
}

void FacilityRows::index_rows() {
    rows_.clear();
    for (std::size_t r = 0; r < ids.size(); ++r) rows_[ids[r]] = static_cast<std::int32_t>(r);
}

std::int32_t FacilityRows::row_at(glm::dvec2 p, double radius, const SizeOf& size_of) const {
    for (std::size_t r = 0; r < ids.size(); ++r) {
        // The size is a full extent, so it takes twice the radius: a 20 by 10 box with radius 3 is
        // tested as 26 by 16.
        if (CityPlots::contains(centre[r], front[r], size_of(kind[r]) + 2.0 * radius, p)) return static_cast<std::int32_t>(r);
    }
    return -1;
}

FacilityStore::Pick FacilityRows::pick_row(std::int32_t r, glm::dvec2 size) const {
    if (r < 0) return {};
    const auto row = static_cast<std::size_t>(r);
    const CityPlots::Corners corners = CityPlots::corners(centre[row], front[row], size);
    return FacilityStore::Pick{.quad = {corners.begin(), corners.end()}, .line = {}};
}

FacilityStore::Footprint FacilityRows::footprint(std::int32_t r, glm::dvec2 size, double height,
                                                 std::uint32_t color) const {
    FacilityStore::Footprint f;
    f.centre = centre[static_cast<std::size_t>(r)];
    f.front = front[static_cast<std::size_t>(r)];
    f.size = size;
    f.height = height;
    f.color = color;
    return f;
}

FacilityRows::Json FacilityRows::snapshot_rows(const NameOf& name_of) const {
    Json rows = Json::array();
    for (std::size_t r = 0; r < ids.size(); ++r) {
        rows.push_back(Json::array({ids[r], name_of(kind[r]), centre[r].x, centre[r].y, front[r].x, front[r].y}));
    }
    return Json{{"next_id", next_id}, {"rows", std::move(rows)}};
}

bool FacilityRows::restore_rows(const Json& v, const KindOf& kind_of) {
    clear_rows();
    const Json* rows = v.is_object() ? engine::find_member(v, "rows") : nullptr;
    if (rows == nullptr || !rows->is_array()) return false;
    for (const Json& row : *rows) {
        if (!row.is_array() || row.size() != 6 || !row[1].is_string()) continue;
        const std::optional<std::int64_t> id = engine::whole_number(row[0], 1, std::numeric_limits<std::int64_t>::max());
        const std::int32_t k = kind_of(row[1].get<std::string>());
        // Of rows sharing an id the first stays. An unknown kind has to go here, before take
        // narrows its -1.
        if (!id || k < 0 || rows_.contains(*id)) continue;
        take(Saved{.id = *id,
                   .kind = k,
                   .name = {},
                   .centre = {FacilityData::real(&row[2]), FacilityData::real(&row[3])},
                   .front = {FacilityData::real(&row[4]), FacilityData::real(&row[5])},
                   .at = 0});
    }
    const Json* next = engine::find_member(v, "next_id");
    // The counter never drops: at 12 with a record saying 9 it stays 12, so ids given after the
    // snapshot are not given again.
    next_id = std::max(next_id, next != nullptr ? FacilityData::whole(next) : 1);
    return true;
}

// Gives row indices, not ids: ids 1, 5, 3 yield 0, 2, 1. restore_rows keeps whatever order its
// record has, while unpack_rows refuses ids that do not ascend.
std::vector<std::size_t> FacilityRows::save_order() const {
    std::vector<std::size_t> order(ids.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    return order;
}

FacilityRows::Json FacilityRows::pack_rows(int layout, const NameOf& name_of,
                                           const std::vector<std::size_t>& order) const {
    Json kinds_list = Json::array();
    // One slot for each value a byte can hold, -1 meaning not met yet. Kinds 7, 2, 7 become slots
    // 0, 1, 0, with the names of 7 and 2 in the list. Slots end at 255 at most, so they fit the
    // byte column.
    std::vector<std::int32_t> kind_slot(256, -1);
    std::vector<std::int64_t> id_column, pos;
    std::vector<std::uint8_t> kind_column;
    for (const std::size_t r : order) {
        std::int32_t& slot = kind_slot[kind[r]];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(kinds_list.size());
            kinds_list.push_back(name_of(kind[r]));
        }
        id_column.push_back(ids[r]);
        kind_column.push_back(static_cast<std::uint8_t>(slot));
        for (const double v : {centre[r].x, centre[r].y, front[r].x, front[r].y}) pos.push_back(CitySave::fx(v));
    }
    return Json{{"layout", layout},
                {"kinds", std::move(kinds_list)},
                {"count", ids.size()},
                {"next_id", next_id},
                {"ids", SaveChunks::pack(std::span<const std::int64_t>(id_column), "i32")},
                {"kind", SaveChunks::pack(std::span<const std::uint8_t>(kind_column), "u8")},
                {"pos", SaveChunks::pack(std::span<const std::int64_t>(pos), "i32")}};
}

std::optional<FacilityRows::Section> FacilityRows::unpack_rows(const Json& d, int layout, const KindOf& kind_of) {
    using engine::find_member;
    const Json* layout_v = find_member(d, "layout");
    // A missing layout counts as 0; one that is no whole number gives an empty optional, which
    // equals no int and is refused.
    if ((layout_v != nullptr ? engine::whole_number(*layout_v) : std::optional<std::int64_t>(0)) != layout) {
        return std::nullopt;
    }
    const Json* kinds_list = find_member(d, "kinds");
    if (kinds_list == nullptr || !kinds_list->is_array()) return std::nullopt;
    const Json* count_v = find_member(d, "count");
    const std::optional<std::int64_t> count =
        count_v != nullptr ? engine::whole_number(*count_v, 0, SaveChunks::MAX_COUNT) : std::nullopt;
    if (!count) return std::nullopt;
    const Json* ids_v = find_member(d, "ids");
    const Json* kind_v = find_member(d, "kind");
    const Json* pos_v = find_member(d, "pos");
    if (ids_v == nullptr || kind_v == nullptr || pos_v == nullptr) return std::nullopt;
    const std::optional<SaveChunks::I32> id_column = SaveChunks::unpack_i32(*ids_v);
    const std::optional<SaveChunks::U8> kind_column = SaveChunks::unpack_u8(*kind_v);
    const std::optional<SaveChunks::I32> pos = SaveChunks::unpack_i32(*pos_v);
    if (!id_column || !kind_column || !pos) return std::nullopt;
    const auto n = static_cast<std::size_t>(*count);
    // With the lengths settled here, the loop can index the columns by i, and pos up to 4 * i + 3,
    // without further checks.
    if (id_column->size() != n || kind_column->size() != n || pos->size() != 4 * n) return std::nullopt;
    Section out;
    out.rows.reserve(n);
    std::int64_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t id = (*id_column)[i];
        // Starting last at 0 lets one test refuse ids below 1 as well as repeats and disorder: 2,
        // 5, 5 fails at the third row.
        if (id <= last || (*kind_column)[i] >= kinds_list->size()) return std::nullopt;
        last = id;
        const Json& kind_id = (*kinds_list)[(*kind_column)[i]];
        Saved s;
        s.id = id;
        s.name = kind_id.is_string() ? kind_id.get<std::string>() : std::string();
        // A kind the data lacks does not spoil the section: the row stays, with -1 and its name,
        // and needs a kind before it can go to take.
        s.kind = kind_id.is_string() ? kind_of(s.name) : -1;
        s.centre = {CitySave::unfx((*pos)[4 * i]), CitySave::unfx((*pos)[4 * i + 1])};
        s.front = {CitySave::unfx((*pos)[4 * i + 2]), CitySave::unfx((*pos)[4 * i + 3])};
        s.at = i;
        out.rows.push_back(std::move(s));
    }
    const Json* next = find_member(d, "next_id");
    const std::int64_t saved_next = next != nullptr ? engine::whole_number(*next).value_or(1) : 1;
    // Keeps the counter ahead of the rows: a saved 4 with a last id of 9 gives 10.
    out.next_id = std::max(saved_next, last + 1);
    return out;
}

}  // namespace quarrow
