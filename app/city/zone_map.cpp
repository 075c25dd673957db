/*
 * Stores zone codes per cell in a hash map that is copied only when a shared one is about to be
 * written. set() writes through own(), which makes that copy, while adopt(), assign() and clear()
 * replace the whole map. Each actual change ends in changed(), which drops the cached triple list
 * and draws a new stamp.
 */
#include "app/city/zone_map.hpp"

#include <algorithm>
#include <atomic>

#include "knotwork/cell_key.hpp"

namespace quarrow {

namespace {

// One counter serves all maps, so separate changes never get the same stamp. Only uniqueness
// matters, not ordering with other memory, hence the relaxed increment.
std::uint64_t next_stamp() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

ZoneMap::ZoneMap() : cells_(std::make_shared<Cells>()), stamp_(next_stamp()) {}

void ZoneMap::changed() {
    array_valid_ = false;
    stamp_ = next_stamp();
}

int ZoneMap::code_of(int x, int y) const {
    auto it = cells_->find(knotwork::cell_key(x, y));
    return it == cells_->end() ? 0 : it->second;
}

int ZoneMap::code_at(glm::dvec2 p) const { return code_of(knotwork::cell_index(p.x, CELL), knotwork::cell_index(p.y, CELL)); }

// Edits of single cells must go through here. The call may replace cells_, so iterators taken
// before it must not be used for writing.
ZoneMap::Cells& ZoneMap::own() {
    if (shared_) {
        cells_ = std::make_shared<Cells>(*cells_);
        shared_ = false;
    }
    return *cells_;
}

bool ZoneMap::set(int x, int y, int code) {
    const std::int64_t key = knotwork::cell_key(x, y);
    if (code <= 0) {
        // Requests that change nothing return before own(), so they neither copy a shared map nor
        // renew the stamp.
        if (!cells_->contains(key)) return false;
        own().erase(key);
    } else {
        if (!valid_code(code)) return false;
        auto it = cells_->find(key);
        if (it != cells_->end() && it->second == code) return false;
        own()[key] = static_cast<std::uint8_t>(code);
    }
    changed();
    return true;
}

std::shared_ptr<const ZoneMap::Cells> ZoneMap::share() const {
    shared_ = true;
    return cells_;
}

void ZoneMap::adopt(std::shared_ptr<const Cells> cells) {
    if (cells && cells == cells_) {
        shared_ = true;  // the very cells: nothing changes
        return;
    }
    // Null stands for a map without zones.
    if (!cells) cells = std::make_shared<Cells>();
    // Held as shared: never written before it has been copied.
    cells_ = std::const_pointer_cast<Cells>(std::move(cells));
    shared_ = true;
    changed();
}

void ZoneMap::assign(std::span<const std::int32_t> triples) {
    auto fresh = std::make_shared<Cells>();
    // Seven numbers give two triples and leave the last number unread. If a cell occurs twice, the
    // later valid triple wins.
    for (std::size_t k = 0; k + 3 <= triples.size(); k += 3) {
        if (valid_code(triples[k + 2])) (*fresh)[knotwork::cell_key(triples[k], triples[k + 1])] = static_cast<std::uint8_t>(triples[k + 2]);
    }
    cells_ = std::move(fresh);
    shared_ = false;
    changed();
}

void ZoneMap::clear() {
    cells_ = std::make_shared<Cells>();
    shared_ = false;
    changed();
}

std::vector<std::int32_t> ZoneMap::triples(const Cells& cells) {
    std::vector<std::int64_t> keys;
    keys.reserve(cells.size());
    for (const auto& [key, code] : cells) keys.push_back(key);
    // Hash map order is not stable; sorting makes equal cells give an equal list.
    std::sort(keys.begin(), keys.end(), knotwork::cell_key_less);
    std::vector<std::int32_t> out;
    out.reserve(keys.size() * 3);
    for (std::int64_t key : keys) {
        out.insert(out.end(), {knotwork::cell_key_x(key), knotwork::cell_key_y(key), cells.find(key)->second});
    }
    return out;
}

const std::vector<std::int32_t>& ZoneMap::array() const {
    if (!array_valid_) {
        array_ = triples(*cells_);
        array_valid_ = true;
    }
    return array_;
}

}  // namespace quarrow
