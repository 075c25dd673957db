#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/city/kinds/building_id.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;

// A whole number worked out for each building (its goods units, its waste)
// summed by the road node its trips start from, kept between reads. A read
// looks again only at the buildings the table's record of edits names and at
// the rows whose id or node changed since the last read, so a read costs
// what changed, not what the city holds; a new table, or a record that no
// longer reaches back to the last read, makes it look at every row.
//
// The value must depend only on the building's own row (its columns change
// only through the table's edits) and on rules that stay put between reads:
// when those rules change, the owner calls forget() first.
class BuildingNodeSums {
public:
    using Value = std::function<std::int64_t(const City& city, std::size_t row)>;

    // The sums by node of value over the rows with a node and a value above
    // 0, the none node left out: what adding up every row afresh gives.
    const std::map<knotwork::NodeId, std::int64_t>& sums(City& city, const Value& value);
    // The next read looks at every row.
    void forget() { whole_ = true; }
    // The nodes whose sum the last read changed (a sum that went counts as
    // 0), ascending; none when that read summed every row afresh.
    const std::vector<knotwork::NodeId>* moved() const { return whole_read_ ? nullptr : &moved_nodes_; }

private:
    void count(const City& city, const Value& value, BuildingId id, std::int64_t row, knotwork::NodeId node);
    void uncount(BuildingId id);
    void recount(City& city, const Value& value);

    bool whole_ = true;
    std::uint64_t table_ = 0;  // the building table's serial at the last read
    std::uint64_t mark_ = 0;   // its edit mark then
    // The id and node columns at the last read.
    std::vector<BuildingId> ids_;
    std::vector<knotwork::NodeId> nodes_;
    // What each counted building adds, at which node.
    absl::flat_hash_map<BuildingId, std::pair<knotwork::NodeId, std::int64_t>> counted_;
    std::map<knotwork::NodeId, std::int64_t> sums_;
    bool whole_read_ = true;
    // The nodes a read touched, each with its sum before (0 for none), in
    // the order touched; the ones whose sum changed.
    std::vector<std::pair<knotwork::NodeId, std::int64_t>> moved_;
    std::vector<knotwork::NodeId> moved_nodes_;
};

}  // namespace quarrow
