#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/city/kinds/building_id.hpp"
#include "app/city/city_part.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "knotwork/id.hpp"
#include "knotwork/id_grid.hpp"

namespace quarrow {

// The road node each building's trips start from, worked out on first use
// and kept until a road line near the building changes. Beside the cache it
// records the nodes it forgot, so that the traffic can move only the trips of
// those buildings, and the boxes of the road changes of the last re-index
// runs, so that the kept road searches from facilities can tell which of
// them a change may have moved.
class CityAccessNodes : public CityPart {
public:
    // Past this many changed boxes in one run every node is forgotten.
    static constexpr int FORGET_BOXES = 64;
    // Past this many boxes kept, the log drops its older half.
    static constexpr std::size_t LOG_BOXES = 4096;

    // Forgets the nodes of buildings near the changed lines; a full run takes
    // every node as moved.
    void reindex(City& city, CityReindexRun& run) override;
    void clear(City& city) override;

    // The node of a building (none when it is gone or no road is found).
    knotwork::NodeId node(const City& city, BuildingId building);
    // None when every node must be taken as moved; else the buildings whose
    // node was forgotten since the last call, with the node each had.
    std::optional<std::map<BuildingId, knotwork::NodeId>> take_moved();
    // The node of every building row, in row order (the trip table reads
    // them all at once). Kept beside the table's id column: a later call
    // looks up again only the rows whose id changed since (buildings added,
    // or moved into a removed one's row), or every row once nodes were
    // forgotten.
    const std::vector<knotwork::NodeId>& row_nodes(const City& city);
    // row_nodes()[row] alone, looked up again only when that row's id changed.
    knotwork::NodeId row_node(const City& city, std::size_t row);

    // The re-index runs so far.
    std::uint64_t runs() const { return runs_; }
    // The bounds of the old and the new line of every segment the runs after
    // `mark` changed (in any way: lines, lanes, access, type); none when a
    // full run came since or the log no longer reaches back to it. Moves
    // the mark to the last run.
    std::optional<std::vector<PlanRect>> changes_since(std::uint64_t& mark) const;

private:
    void forget(const City& city, const CityReindexRun& run);
    // Sizes the row column to the table, emptied first when it no longer holds.
    void fit_column(const City& city);
    void forget_node(BuildingId id);
    void empty(const City& city);

    absl::flat_hash_map<BuildingId, knotwork::NodeId> nodes_;          // building id -> node
    knotwork::IdGrid cells_{plan_boxes::CELL};                          // "near" ids by 64 m cell
    absl::flat_hash_map<BuildingId, std::int64_t> near_;               // "near" id -> its cell
    std::vector<BuildingId> far_;                                       // ids resolved by the fall-back
    std::map<BuildingId, knotwork::NodeId> moved_;                      // id -> node it had
    bool all_moved_ = true;
    // Counts the nodes forgotten (and the emptyings), for the row column.
    std::uint64_t forgotten_ = 0;
    std::vector<BuildingId> column_ids_;        // the id each row had when its node was looked up
    std::vector<knotwork::NodeId> column_;      // row_nodes
    std::uint64_t column_forgotten_ = 0;        // forgotten_ at the column's last full look-up
    std::uint64_t column_table_ = 0;
    // The last whole pass of row_nodes: forgotten_ and the table's edit
    // mark then.
    bool passed_ = false;
    std::uint64_t passed_forgotten_ = 0;
    std::uint64_t passed_mark_ = 0;
    std::uint64_t table_ = 0;  // serial of the building table the ids belong to
    // The road changes' log: (run, box) in run order, and the last run that
    // is not in it (a full one, or one past LOG_BOXES).
    std::vector<std::pair<std::uint64_t, PlanRect>> log_;
    std::uint64_t runs_ = 0;
    std::uint64_t unlogged_ = 0;
    void log_run(const City& city, const CityReindexRun& run);
};

}  // namespace quarrow
