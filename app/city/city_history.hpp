#pragma once
#include <concepts>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "app/city/city.hpp"
#include "app/city/city_snapshot.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

// Undo and redo of the player's edits, up to LIMIT steps back. Each edit runs
// between a snapshot of the city and its result; a successful edit keeps the
// snapshot with what the edit cost. Undoing puts the snapshot back and gives
// the cost back on top of the money the city has now; redoing puts the later
// state back and charges the cost again. Buildings, households and everything
// simulated move on: they are not rolled back.
//
// A step keeps the road graph as a patch of the rows the edit changed, from
// the graph the step leaves behind it, so that undoing and redoing cost what
// the edit changed rather than what the city holds. The history keeps its
// own copy of the graph as its last action left it; should the graph have
// changed since by other means, the steps at the tops of both stacks are
// made again from the graph as it stands before anything else happens.
class CityHistory {
public:
    static constexpr std::size_t LIMIT = 64;

    explicit CityHistory(City& city) : city_(city) {}

    // Runs one edit, which answers a result with a bool `ok`, and answers that
    // result unchanged. A refused edit leaves no trace.
    template <typename Edit>
        requires requires(Edit e) {
            { e().ok } -> std::convertible_to<bool>;
        }
    auto run(Edit&& edit) {
        follow();
        CitySnapshot before = city_.snapshot_without_roads();
        const std::int64_t money = city_.money;
        const std::uint64_t zones = city_.zones_stamp();
        auto result = std::forward<Edit>(edit)();
        before.bring_back = city_.take_cleared_buildings();
        if (result.ok) {
            // A paint says where it changed the zones; nothing else does.
            if (city_.zones_stamp() != zones) before.zones_area = city_.zones_area;
            record(std::move(before), money, city_.money);
        }
        return result;
    }

    bool undo() { return step(undo_, redo_, 1); }
    bool redo() { return step(redo_, undo_, -1); }
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    std::size_t undo_count() const { return undo_.size(); }
    std::size_t redo_count() const { return redo_.size(); }
    void clear();
    // Bytes the steps of both stacks keep of the road graph.
    std::size_t held_bytes() const;

    // A step was recorded, undone or redone, or the stacks were cleared.
    engine::Signal<> changed;

private:
    using Patch = knotwork::CityNetwork::Patch;
    struct Step {
        // Its network is the patch from the graph the step leaves behind it;
        // its zones_area holds for the zones of that stamp only.
        CitySnapshot snap;
        std::int64_t cost = 0;
        std::uint64_t zones = 0;
    };

    static const Patch& patch_of(const Step& step);
    // Makes the tops of both stacks start from the graph as it stands, and the
    // history's copy that graph, when the graph changed since the last action.
    void follow();
    void record(CitySnapshot snap, std::int64_t money_before, std::int64_t money_after);
    bool step(std::deque<Step>& from, std::deque<Step>& to, int sign);

    City& city_;
    std::deque<Step> undo_;
    std::deque<Step> redo_;
    // The road graph as the last action left it.
    knotwork::CityNetwork graph_;
};

}  // namespace quarrow
