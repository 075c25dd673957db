#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/utilities/facility_reach.hpp"

namespace quarrow {

// What a cover built from facilities' reaches (the services' serving lists,
// the garbage cover) holds of one facility: the stamp of the reach it took
// in and the entries of that reach within range, in the reach's order
// (road distance, then node id). A new reach is taken in as the entries
// that left, came or moved, so that a cover follows a road change at the
// nodes it changed alone.
class ListedReach {
public:
    using Distances = FacilityReach::Distances;

    // Takes in the facility's reach (of one FacilityReach, whose stamps
    // tell reaches apart) and range: calls gone(node, distance) for every
    // listed entry that left or moved and came(node, distance) for every new
    // or moved one, each node once at most of each and in no set order
    // between them. Calls nothing and answers false when the reach and
    // range are those taken in last. `scratch` is any buffer, to be kept
    // between calls.
    template <class Gone, class Came>
    bool take(const FacilityReach::Reach& reach, double range, Distances& scratch, Gone&& gone, Came&& came) {
        if (taken_ && range == range_ && reach.stamp == stamp_) return false;
        if (taken_ && range == range_ && reach.was != 0 && reach.was == stamp_) {
            follow(reach, range, scratch, gone, came);
            return true;
        }
        scratch.clear();
        for (const auto& [node, d] : reach.nodes) {
            if (d >= 0.0 && d <= range) scratch.emplace_back(node, d);
        }
        // Both lists walked side by side in their order: an entry met in
        // both is kept, any other is reported. Were the order broken, more
        // would be reported than changed, never less.
        auto a = listed_.begin();
        auto b = scratch.begin();
        while (a != listed_.end() || b != scratch.end()) {
            if (b == scratch.end() || (a != listed_.end() && before(*a, *b))) {
                gone(a->first, a->second);
                ++a;
            } else if (a == listed_.end() || before(*b, *a)) {
                came(b->first, b->second);
                ++b;
            } else {
                ++a;
                ++b;
            }
        }
        taken_ = true;
        range_ = range;
        stamp_ = reach.stamp;
        std::swap(listed_, scratch);
        return true;
    }

private:
    // The reach's order: road distance, then node id.
    static bool before(const Distances::value_type& a, const Distances::value_type& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    }

    // The reach's own change since the stamp taken in last (its entries
    // taken out and put in, each in the reach's order) applied to the
    // listed entries: the runs between them copied whole.
    template <class Gone, class Came>
    void follow(const FacilityReach::Reach& reach, double range, Distances& scratch, Gone&& gone, Came&& came) {
        scratch.clear();
        scratch.reserve(listed_.size() + reach.in.size());
        auto at = listed_.begin();
        auto out = reach.out.begin();
        auto in = reach.in.begin();
        while (out != reach.out.end() || in != reach.in.end()) {
            const bool taking_out = in == reach.in.end() || (out != reach.out.end() && before(*out, *in));
            const auto& entry = taking_out ? *out : *in;
            const auto to = std::lower_bound(at, listed_.end(), entry, before);
            scratch.insert(scratch.end(), at, to);
            at = to;
            if (taking_out) {
                // Only the entries within range were listed.
                if (at != listed_.end() && *at == entry) {
                    gone(entry.first, entry.second);
                    ++at;
                }
                ++out;
            } else {
                if (entry.second >= 0.0 && entry.second <= range) {
                    came(entry.first, entry.second);
                    scratch.push_back(entry);
                }
                ++in;
            }
        }
        scratch.insert(scratch.end(), at, listed_.end());
        stamp_ = reach.stamp;
        std::swap(listed_, scratch);
    }

public:
    // Calls gone(node, distance) for every listed entry and forgets them.
    template <class Gone>
    void drop(Gone&& gone) {
        for (const auto& [node, d] : listed_) gone(node, d);
        *this = ListedReach();
    }

private:
    bool taken_ = false;
    double range_ = 0.0;
    std::uint64_t stamp_ = 0;
    Distances listed_;
};

}  // namespace quarrow
