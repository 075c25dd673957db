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
// A step keeps the graph's text packed with zstd (a tenth of its size or less)
// and unpacks it when it is put back.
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
        CitySnapshot before = city_.snapshot();
        const std::int64_t money = city_.money;
        auto result = std::forward<Edit>(edit)();
        before.bring_back = city_.take_cleared_buildings();
        if (result.ok) record(std::move(before), money, city_.money);
        return result;
    }

    bool undo() { return step(undo_, redo_, 1); }
    bool redo() { return step(redo_, undo_, -1); }
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    std::size_t undo_count() const { return undo_.size(); }
    std::size_t redo_count() const { return redo_.size(); }
    void clear();
    // Bytes the steps of both stacks keep of the graph's texts.
    std::size_t held_bytes() const;

    // A step was recorded, undone or redone, or the stacks were cleared.
    engine::Signal<> changed;

private:
    struct Step {
        // Its network is absent while `packed` holds the text.
        CitySnapshot snap;
        std::int64_t cost = 0;
        std::string packed;
        std::size_t text_size = 0;  // of the text before packing
    };

    // A step of the snapshot, its graph text packed (kept as it is should
    // packing fail); and the snapshot again, the text unpacked (none when
    // the packed bytes do not unpack to the text's size).
    static Step pack(CitySnapshot snap, std::int64_t cost);
    static std::optional<CitySnapshot> unpack(const Step& step);
    void record(CitySnapshot snap, std::int64_t money_before, std::int64_t money_after);
    bool step(std::deque<Step>& from, std::deque<Step>& to, int sign);

    City& city_;
    std::deque<Step> undo_;
    std::deque<Step> redo_;
};

}  // namespace quarrow
