#include "app/city/city_history.hpp"

namespace quarrow {

void CityHistory::record(CitySnapshot snap, std::int64_t money_before, std::int64_t money_after) {
    std::int64_t cost = 0;
    if (__builtin_sub_overflow(money_before, money_after, &cost)) cost = money_before < money_after ? INT64_MIN : INT64_MAX;
    undo_.push_back(Step{std::move(snap), cost});
    if (undo_.size() > LIMIT) undo_.pop_front();
    redo_.clear();
    changed.emit();
}

bool CityHistory::step(std::deque<Step>& from, std::deque<Step>& to, int sign) {
    if (from.empty()) return false;
    const Step& top = from.back();
    std::int64_t money = 0;
    std::int64_t moved = 0;
    if (__builtin_mul_overflow(top.cost, sign, &moved) || __builtin_add_overflow(city_.money, moved, &money)) return false;
    if (sign < 0 && money < 0) return false;  // a redo the city cannot pay for
    CitySnapshot present = city_.snapshot();
    CitySnapshot back = top.snap;
    back.money = nlohmann::ordered_json(money);
    if (!city_.restore(back)) return false;
    const std::int64_t cost = top.cost;
    from.pop_back();
    to.push_back(Step{std::move(present), cost});
    changed.emit();
    return true;
}

void CityHistory::clear() {
    undo_.clear();
    redo_.clear();
    changed.emit();
}

}  // namespace quarrow
