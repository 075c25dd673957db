#include "app/fields/building_feeds.hpp"

#include <atomic>
#include <optional>
#include <span>

#include "app/city/city_buildings.hpp"

namespace quarrow {

std::uint64_t BuildingFeeds::version(const CityBuildings& b, Zone z) {
    catch_up(b);
    return versions_[pick(z)];
}

void BuildingFeeds::catch_up(const CityBuildings& b) {
    if (!built_ || serial_ != b.serial()) {
        rescan(b);
        return;
    }
    const std::optional<std::span<const BuildingId>> edits = b.edited_since(mark_);
    if (!edits) {
        rescan(b);
        return;
    }
    for (const BuildingId id : *edits) update(b, id);
    mark_ = b.edit_mark();
}

std::optional<BuildingFeeds::Entry> BuildingFeeds::entry(const CityBuildings& b, std::size_t r) {
    if (b.jobs[r] == 0 || (b.zone[r] != Zone::INDUSTRIAL && b.zone[r] != Zone::COMMERCIAL)) return std::nullopt;
    return Entry{b.centre[r].x, b.centre[r].y, b.jobs[r], static_cast<std::uint8_t>(pick(b.zone[r]))};
}

void BuildingFeeds::rescan(const CityBuildings& b) {
    absl::flat_hash_map<BuildingId, Entry> old = std::move(rows_);
    rows_.clear();
    negative_ = {};
    for (std::size_t r = 0; r < b.count(); ++r) {
        const std::optional<Entry> e = entry(b, r);
        if (!e) continue;
        rows_.emplace(b.ids[r], *e);
        count(*e, 1);
    }
    // A table taken up afresh may hold other buildings under the same ids.
    if (!built_ || serial_ != b.serial() || old != rows_) {
        bump(0);
        bump(1);
    }
    built_ = true;
    serial_ = b.serial();
    mark_ = b.edit_mark();
}

void BuildingFeeds::update(const CityBuildings& b, BuildingId id) {
    const std::int32_t r = b.row(id);
    const std::optional<Entry> now = r >= 0 ? entry(b, static_cast<std::size_t>(r)) : std::nullopt;
    const auto it = rows_.find(id);
    if (it == rows_.end()) {
        if (!now) return;
        rows_.emplace(id, *now);
        count(*now, 1);
        bump(now->zone);
        return;
    }
    if (now && *now == it->second) return;
    count(it->second, -1);
    bump(it->second.zone);
    if (now) {
        it->second = *now;
        count(*now, 1);
        bump(now->zone);
    } else {
        rows_.erase(it);
    }
}

void BuildingFeeds::bump(std::size_t zone) {
    // Numbers never handed out before, by any feeds of any city: a version
    // never names two different sets of buildings.
    static std::atomic<std::uint64_t> next{1};
    versions_[zone] = next.fetch_add(1, std::memory_order_relaxed);
}

void BuildingFeeds::count(const Entry& e, int sign) {
    if (e.jobs < 0) negative_[e.zone] += sign;
}

}  // namespace quarrow
