#include "app/city/city_history.hpp"

#include <zstd.h>

#include "app/city/city_snapshot.hpp"

namespace quarrow {
namespace {

// Fast packing: the graph texts of a big city are megabytes, and every edit
// packs one.
constexpr int PACK_LEVEL = 1;

}  // namespace

CityHistory::Step CityHistory::pack(CitySnapshot snap, std::int64_t cost) {
    Step step{std::move(snap), cost, {}, 0};
    const auto* text = std::get_if<std::string>(&step.snap.network);
    if (text == nullptr) return step;
    std::string packed(ZSTD_compressBound(text->size()), '\0');
    const std::size_t n = ZSTD_compress(packed.data(), packed.size(), text->data(), text->size(), PACK_LEVEL);
    if (ZSTD_isError(n)) return step;
    packed.resize(n);
    packed.shrink_to_fit();
    step.text_size = text->size();
    step.packed = std::move(packed);
    step.snap.network = std::monostate{};
    return step;
}

std::optional<CitySnapshot> CityHistory::unpack(const Step& step) {
    CitySnapshot snap = step.snap;
    if (step.packed.empty()) return snap;
    std::string text(step.text_size, '\0');
    const std::size_t n = ZSTD_decompress(text.data(), text.size(), step.packed.data(), step.packed.size());
    if (ZSTD_isError(n) || n != step.text_size) return std::nullopt;
    snap.network = std::move(text);
    return snap;
}

std::size_t CityHistory::held_bytes() const {
    std::size_t bytes = 0;
    for (const std::deque<Step>* stack : {&undo_, &redo_}) {
        for (const Step& s : *stack) {
            const auto* text = std::get_if<std::string>(&s.snap.network);
            bytes += s.packed.capacity() + (text ? text->capacity() : 0);
        }
    }
    return bytes;
}

void CityHistory::record(CitySnapshot snap, std::int64_t money_before, std::int64_t money_after) {
    std::int64_t cost = 0;
    if (__builtin_sub_overflow(money_before, money_after, &cost)) cost = money_before < money_after ? INT64_MIN : INT64_MAX;
    undo_.push_back(pack(std::move(snap), cost));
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
    std::optional<CitySnapshot> back = unpack(top);
    if (!back) return false;
    CitySnapshot present = city_.snapshot();
    // Buildings the step brings back are cleared again by its opposite, and
    // the other way round.
    for (const nlohmann::ordered_json& row : back->bring_back) present.clear_again.push_back(row.at("id").get<std::int64_t>());
    back->money = nlohmann::ordered_json(money);
    if (!city_.restore(*back)) return false;
    present.bring_back = city_.take_cleared_buildings();
    const std::int64_t cost = top.cost;
    from.pop_back();
    to.push_back(pack(std::move(present), cost));
    changed.emit();
    return true;
}

void CityHistory::clear() {
    undo_.clear();
    redo_.clear();
    changed.emit();
}

}  // namespace quarrow
