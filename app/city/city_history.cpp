#include "app/city/city_history.hpp"

#include <memory>

#include "app/city/city_snapshot.hpp"
#include "engine/core/log.hpp"

namespace quarrow {

const CityHistory::Patch& CityHistory::patch_of(const Step& step) {
    return **std::get_if<std::shared_ptr<const Patch>>(&step.snap.network);
}

std::size_t CityHistory::held_bytes() const {
    std::size_t bytes = 0;
    for (const std::deque<Step>* stack : {&undo_, &redo_}) {
        for (const Step& s : *stack) bytes += patch_of(s).bytes();
    }
    return bytes;
}

void CityHistory::follow() {
    const knotwork::CityNetwork& live = city_.network;
    if (live.stamp() == graph_.stamp()) return;
    // Each top step is made again to reach the same graph from the one that
    // stands now, as a whole snapshot of the graph would.
    for (std::deque<Step>* stack : {&undo_, &redo_}) {
        if (stack->empty()) continue;
        knotwork::CityNetwork target = graph_;
        if (!target.apply(patch_of(stack->back()))) {
            engine::Log::error("CityHistory: a step no longer fits the roads it was made from: %s",
                               target.get_last_error().c_str());
            stack->clear();
            continue;
        }
        stack->back().snap.network = std::make_shared<const Patch>(live.patch_to(target));
    }
    graph_ = live;
}

void CityHistory::record(CitySnapshot snap, std::int64_t money_before, std::int64_t money_after) {
    std::int64_t cost = 0;
    if (__builtin_sub_overflow(money_before, money_after, &cost)) cost = money_before < money_after ? INT64_MIN : INT64_MAX;
    // The history's copy was the graph before the edit.
    auto back = std::make_shared<const Patch>(city_.network.patch_to(graph_));
    if (!graph_.apply(back->reversed())) graph_ = city_.network;
    snap.network = std::move(back);
    undo_.push_back(Step{std::move(snap), cost, city_.zones_stamp()});
    if (undo_.size() > LIMIT) undo_.pop_front();
    redo_.clear();
    changed.emit();
}

bool CityHistory::step(std::deque<Step>& from, std::deque<Step>& to, int sign) {
    if (from.empty()) return false;
    std::int64_t money = 0;
    std::int64_t moved = 0;
    if (__builtin_mul_overflow(from.back().cost, sign, &moved) || __builtin_add_overflow(city_.money, moved, &money)) return false;
    if (sign < 0 && money < 0) return false;  // a redo the city cannot pay for
    follow();
    if (from.empty()) return false;
    const Step& top = from.back();
    CitySnapshot back = top.snap;
    // Zones painted since by other means may differ anywhere.
    if (city_.zones_stamp() != top.zones) back.zones_area = PlanRect{};
    const Patch& forward = patch_of(top);
    CitySnapshot present = city_.snapshot_without_roads();
    present.network = std::make_shared<const Patch>(forward.reversed());
    present.zones_area = back.zones_area;
    // Buildings the step brings back are cleared again by its opposite, and
    // the other way round.
    for (const nlohmann::ordered_json& row : back.bring_back) present.clear_again.push_back(row.at("id").get<std::int64_t>());
    back.money = nlohmann::ordered_json(money);
    if (!city_.restore(back)) return false;
    present.bring_back = city_.take_cleared_buildings();
    if (!graph_.apply(forward)) graph_ = city_.network;
    const std::int64_t cost = top.cost;
    from.pop_back();
    to.push_back(Step{std::move(present), cost, city_.zones_stamp()});
    changed.emit();
    return true;
}

void CityHistory::clear() {
    undo_.clear();
    redo_.clear();
    changed.emit();
}

}  // namespace quarrow
