#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/utilities/facility_store.hpp"

namespace quarrow {

// The buildings of a facility store as parallel columns in placement order
// (a removal keeps the order of the rest), with the map from id to row, and
// what every such store does with them alike: the box under a point, the
// undo record and the save section's columns. The stores of service
// buildings and of garbage sites are built on it; a store adds columns of its
// own and keeps them in step.
//
// Plan metres with +y north. Main thread only.
class FacilityRows {
public:
    using Json = nlohmann::ordered_json;
    // The kind index of a data id (-1 for none); the data id of a kind index.
    using KindOf = std::function<std::int32_t(std::string_view)>;
    using NameOf = std::function<const std::string&(std::uint8_t)>;
    using SizeOf = std::function<glm::dvec2(std::uint8_t)>;

    std::vector<std::int64_t> ids;
    std::vector<std::uint8_t> kind;
    std::vector<glm::dvec2> centre;
    std::vector<glm::dvec2> front;
    // Ids count up from 1 and are never given twice, also across undo.
    std::int64_t next_id = 1;

    std::size_t count() const { return ids.size(); }
    // -1 for an id no row has.
    std::int32_t row(std::int64_t id) const;

    // One facility as a save section holds it: `kind` is the index into
    // the current data, -1 for a kind the data no longer has (named `name`);
    // `at` is its place in the section's columns.
    struct Saved {
        std::int64_t id = 0;
        std::int32_t kind = -1;
        std::string name;
        glm::dvec2 centre{0.0};
        glm::dvec2 front{0.0};
        std::size_t at = 0;
    };
    struct Section {
        std::vector<Saved> rows;
        // The larger of the saved counter (1 when absent) and the last id + 1.
        std::int64_t next_id = 1;
    };

protected:
    // A new row under the next id.
    std::int64_t append(std::int32_t kind_number, glm::dvec2 c, glm::dvec2 f);
    // Drops row r; the rows after it move up.
    void erase_row(std::int32_t r);
    void clear_rows();
    void index_rows();

    // The first row whose box (its kind's size) grown by radius on every
    // side holds p; -1 for none.
    std::int32_t row_at(glm::dvec2 p, double radius, const SizeOf& size_of) const;
    FacilityStore::Pick pick_row(std::int32_t r, glm::dvec2 size) const;
    FacilityStore::Footprint footprint(std::int32_t r, glm::dvec2 size, double height, std::uint32_t color) const;

    // The undo record {"next_id", "rows": [[id, data id, centre x, centre y,
    // front x, front y], ...]}.
    Json snapshot_rows(const NameOf& name_of) const;
    // Rebuilds the columns from such a record, in its order, leaving out rows
    // that are not six entries, name a kind the data lacks or repeat an id;
    // the counter becomes the larger of its own and the record's (1 when
    // absent). False, with every row gone and the counter kept, when the
    // record holds no list of rows.
    bool restore_rows(const Json& v, const KindOf& kind_of);

    // The rows in ascending id order and the section's keys "layout",
    // "kinds" (the data ids in the order of first use), "count", "next_id",
    // "ids" ("i32"), "kind" ("u8", into "kinds") and "pos" ("i32", four
    // 16.16 fixed-point numbers a row: centre x, centre y, front x, front y).
    std::vector<std::size_t> save_order() const;
    Json pack_rows(int layout, const NameOf& name_of, const std::vector<std::size_t>& order) const;
    // Nothing when those keys are damaged: a layout other than `layout`,
    // "kinds" no list, no "count" (or below 0), a column that does not
    // unpack or is not of its count, ids that do not strictly ascend from
    // above 0, a kind index past "kinds".
    static std::optional<Section> unpack_rows(const Json& d, int layout, const KindOf& kind_of);
    // Takes a row of a section.
    void take(const Saved& s);

    absl::flat_hash_map<std::int64_t, std::int32_t> rows_;
};

}  // namespace quarrow
