/*
 * Keeps the columns, the id-to-row map, the totals, the diagonal counts and the spatial hash in
 * step through each change. add appends a row, remove fills the gap from the end, and put_back
 * adds and then swaps the row into its old place. Writing homes, jobs, zone or size straight into
 * the public columns would leave the totals and diagonal counts behind.
 */
#include "app/city/city_buildings.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quarrow {
namespace {

// Atomic, so tables made on different threads still get different serials.
std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> serials{0};
    return ++serials;
}

// A box of NaN size counts as none.
double square_diagonal(glm::vec2 s) {
    // A NaN key would break the ordering of the diagonal map.
    const double d = static_cast<double>(s.x) * s.x + static_cast<double>(s.y) * s.y;
    return std::isnan(d) ? 0.0 : d;
}

template <typename T>
void move_last(std::vector<T>& column, std::size_t r) {
    column[r] = column.back();
    column.pop_back();
}

}  // namespace

CityBuildings::CityBuildings() : serial_(next_serial()) {}
CityBuildings::~CityBuildings() = default;
CityBuildings::CityBuildings(CityBuildings&&) noexcept = default;
CityBuildings& CityBuildings::operator=(CityBuildings&&) noexcept = default;

std::int32_t CityBuildings::row(BuildingId id) const {
    auto it = rows_.find(id);
    return it == rows_.end() ? -1 : it->second;
}

// A sign of 1 counts a row in, -1 takes it out.
void CityBuildings::count_in(std::int32_t ho, std::int32_t jo, Zone z, int sign) {
    homes_total_ += sign * static_cast<std::int64_t>(ho);
    if (index(z) < ZONES) jobs_total_[slot(z)] += sign * static_cast<std::int64_t>(jo);
}

void CityBuildings::note(BuildingId id) {
    edits_.push_back(id);
    if (edits_.size() > std::max(EDITS_KEPT, 2 * ids.size())) forget_edits();
}

void CityBuildings::forget_edits() {
    // The base grows by what is dropped, so edit_mark() stays the same and older marks are
    // recognised as out of reach.
    edits_base_ += edits_.size();
    edits_.clear();
}

// With a base of 100 and 5 edits held, mark 103 gives the last two ids, while 99 and 106 give
// nothing. The span points into edits_, so it must be read or copied before the next edit.
std::optional<std::span<const BuildingId>> CityBuildings::edited_since(std::uint64_t mark) const {
    if (mark < edits_base_ || mark > edit_mark()) return std::nullopt;
    return std::span<const BuildingId>(edits_).subspan(static_cast<std::size_t>(mark - edits_base_));
}

BuildingId CityBuildings::add(const Building& b) {
    const BuildingId id{next_id++};
    note(id);
    rows_[id] = static_cast<std::int32_t>(ids.size());
    ids.push_back(id);
    centre.emplace_back(b.centre);
    front.emplace_back(b.front);
    size.emplace_back(b.size);
    height.push_back(static_cast<float>(b.height));
    zone.push_back(b.zone);
    style.push_back(static_cast<std::uint8_t>(b.style));
    homes.push_back(b.homes);
    jobs.push_back(b.jobs);
    density.push_back(b.density);
    level.push_back(static_cast<std::uint8_t>(b.level));
    count_in(b.homes, b.jobs, b.zone, 1);
    // Keyed by the size as stored in floats, so that remove computes the identical key.
    ++diagonals_[square_diagonal(size.back())];
    if (hash_) file(id, centre.back());
    return id;
}

bool CityBuildings::remove(BuildingId id) {
    auto it = rows_.find(id);
    if (it == rows_.end()) return false;
    const auto r = static_cast<std::size_t>(it->second);
    note(id);
    // Totals, diagonals and hash are taken down while row r still holds this building's values.
    count_in(homes[r], jobs[r], zone[r], -1);
    if (auto d = diagonals_.find(square_diagonal(size[r])); d != diagonals_.end() && --d->second == 0) diagonals_.erase(d);
    if (hash_) unfile(id, centre[r]);
    rows_.erase(it);
    // The last row is about to move to r, so its id is pointed there first.
    if (r + 1 != ids.size()) rows_[ids.back()] = static_cast<std::int32_t>(r);
    move_last(ids, r);
    move_last(centre, r);
    move_last(front, r);
    move_last(size, r);
    move_last(height, r);
    move_last(zone, r);
    move_last(style, r);
    move_last(homes, r);
    move_last(jobs, r);
    move_last(density, r);
    move_last(level, r);
    return true;
}

bool CityBuildings::put_back(std::int32_t row, BuildingId id, const Building& b) {
    if (rows_.contains(id) || row < 0 || static_cast<std::size_t>(row) > ids.size() || id.value() <= 0) return false;
    // add takes its id from next_id, so the old id is lent to it for one call. With next 10 and id
    // 4 the counter ends at 10 again.
    const std::int64_t next = next_id;
    next_id = id.value();
    (void)add(b);
    next_id = std::max(next, id.value() + 1);
    const auto r = static_cast<std::size_t>(row);
    const std::size_t last = ids.size() - 1;
    if (r == last) return true;
    const auto swap_rows = [&](auto& column) { std::swap(column[r], column[last]); };
    swap_rows(ids);
    swap_rows(centre);
    swap_rows(front);
    swap_rows(size);
    swap_rows(height);
    swap_rows(zone);
    swap_rows(style);
    swap_rows(homes);
    swap_rows(jobs);
    swap_rows(density);
    swap_rows(level);
    rows_[ids[r]] = static_cast<std::int32_t>(r);
    rows_[ids[last]] = static_cast<std::int32_t>(last);
    return true;
}

double CityBuildings::widest() const { return diagonals_.empty() ? 0.0 : std::sqrt(diagonals_.rbegin()->first); }

void CityBuildings::set_capacity(std::int32_t r, const Capacity& c) {
    if (r < 0 || static_cast<std::size_t>(r) >= ids.size()) return;
    const auto k = static_cast<std::size_t>(r);
    note(ids[k]);
    count_in(homes[k], jobs[k], zone[k], -1);
    level[k] = static_cast<std::uint8_t>(c.level);
    homes[k] = c.homes;
    jobs[k] = c.jobs;
    height[k] = static_cast<float>(c.height);
    count_in(c.homes, c.jobs, zone[k], 1);
}

void CityBuildings::clear() {
    // A copy, because remove reorders ids while the loop runs.
    const std::vector<BuildingId> all = ids;
    for (const BuildingId id : all) remove(id);
    next_id = 1;
    serial_ = next_serial();
    forget_edits();
}

const CityBuildings::Hash& CityBuildings::hash() const {
    if (!hash_) {
        // Set before the loop, as file() writes through hash_.
        hash_ = std::make_unique<Hash>(HASH_CELL);
        for (std::size_t r = 0; r < ids.size(); ++r) file(ids[r], centre[r]);
    }
    return *hash_;
}

void CityBuildings::file(BuildingId id, glm::vec2 c) const { hash_->insert(id.value(), hash_->key_of(c)); }

void CityBuildings::unfile(BuildingId id, glm::vec2 c) const { hash_->erase(id.value(), hash_->key_of(c)); }

std::vector<BuildingId> CityBuildings::ids_in(const PlanRect& rect) const {
    const Hash& h = hash();
    return knotwork::ids_from<BuildingId>(h.ids_in(h.cells_of(rect.min, rect.max)));
}

}  // namespace quarrow
