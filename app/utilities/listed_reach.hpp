#pragma once
#include <algorithm>
#include <utility>

#include "app/utilities/facility_reach.hpp"

namespace quarrow {

// What a cover built from facilities' reaches (the services' serving lists,
// the garbage cover) holds of one facility: its reach as it was taken in
// and the nodes of it within range, by node id. A new reach is taken in as
// the entries that left, came or moved, so that a cover follows a road
// change at the nodes it changed alone.
class ListedReach {
public:
    using Distances = FacilityReach::Distances;

    // Takes in the facility's reach and range: calls gone(node, distance)
    // for every listed entry that left or moved and came(node, distance)
    // for every new or moved one, each node once at most of each. Calls
    // nothing and answers false when the reach and range are as they were
    // taken in. `scratch` is any buffer, to be kept between calls.
    template <class Gone, class Came>
    bool take(const Distances& reach, double range, Distances& scratch, Gone&& gone, Came&& came) {
        if (taken_ && range == range_ && reach == reach_) return false;
        scratch.clear();
        for (const auto& [node, d] : reach) {
            if (d >= 0.0 && d <= range) scratch.emplace_back(node, d);
        }
        std::sort(scratch.begin(), scratch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto a = by_node_.begin();
        auto b = scratch.begin();
        while (a != by_node_.end() || b != scratch.end()) {
            if (b == scratch.end() || (a != by_node_.end() && a->first < b->first)) {
                gone(a->first, a->second);
                ++a;
            } else if (a == by_node_.end() || b->first < a->first) {
                came(b->first, b->second);
                ++b;
            } else {
                if (a->second != b->second) {
                    gone(a->first, a->second);
                    came(b->first, b->second);
                }
                ++a;
                ++b;
            }
        }
        taken_ = true;
        range_ = range;
        reach_ = reach;
        std::swap(by_node_, scratch);
        return true;
    }

    // Calls gone(node, distance) for every listed entry and forgets them.
    template <class Gone>
    void drop(Gone&& gone) {
        for (const auto& [node, d] : by_node_) gone(node, d);
        *this = ListedReach();
    }

private:
    bool taken_ = false;
    double range_ = 0.0;
    Distances reach_;
    Distances by_node_;
};

}  // namespace quarrow
