/*
 * Keeps a packed list of the industrial and commercial buildings with jobs, and a version number
 * for each of the two zones. Both queries first call catch_up, which replays the edits made since
 * mark_ or, when that can't be done, rescans the table. put and drop keep entries_, entry_ids_,
 * at_ and negative_ in step, so changes to single entries go through them, while their callers
 * bump the versions.
 */
#include "app/fields/building_feeds.hpp"

#include <algorithm>
#include <atomic>

#include "app/city/city_buildings.hpp"

namespace quarrow {

std::uint64_t BuildingFeeds::version(const CityBuildings& b, Zone z) {
    catch_up(b);
    return versions_[pick(z)];
}

std::span<const BuildingFeeds::Entry> BuildingFeeds::feeding(const CityBuildings& b) {
    catch_up(b);
    return entries_;
}

std::optional<BuildingFeeds::Entry> BuildingFeeds::entry(const CityBuildings& b, std::size_t r) {
    if (b.jobs[r] == 0 || (b.zone[r] != Zone::INDUSTRIAL && b.zone[r] != Zone::COMMERCIAL)) return std::nullopt;
    return Entry{b.centre[r].x, b.centre[r].y, b.jobs[r], b.zone[r]};
}

void BuildingFeeds::catch_up(const CityBuildings& b) {
    // Another serial means another table, for which the remembered mark_ says nothing.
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

void BuildingFeeds::rescan(const CityBuildings& b) {
    std::vector<Entry> old = std::move(entries_);
    std::vector<BuildingId> old_ids = std::move(entry_ids_);
    entries_.clear();
    entry_ids_.clear();
    at_.clear();
    negative_ = {};
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (const std::optional<Entry> e = entry(b, r)) put(b.ids[r], *e);
    }
    // A table taken up afresh may hold other buildings under the same ids;
    // one caught up from scratch is compared as it stood.
    if (!built_ || serial_ != b.serial() || old != entries_ || old_ids != entry_ids_) {
        bump(Zone::INDUSTRIAL);
        bump(Zone::COMMERCIAL);
    }
    built_ = true;
    serial_ = b.serial();
    mark_ = b.edit_mark();
}

void BuildingFeeds::update(const CityBuildings& b, BuildingId id) {
    // A negative row means the building is gone; one that stands but no longer feeds leaves now
    // empty too.
    const std::int32_t r = b.row(id);
    const std::optional<Entry> now = r >= 0 ? entry(b, static_cast<std::size_t>(r)) : std::nullopt;
    const auto it = at_.find(id);
    if (it == at_.end()) {
        if (!now) return;
        put(id, *now);
        bump(now->zone);
        return;
    }
    const std::size_t k = it->second;
    if (now && *now == entries_[k]) return;
    // The old zone is bumped before drop overwrites slot k. A building that turns from industry
    // into a shop thus bumps both zones.
    bump(entries_[k].zone);
    drop(k);
    if (now) {
        put(id, *now);
        bump(now->zone);
    }
}

void BuildingFeeds::put(BuildingId id, const Entry& e) {
    at_[id] = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(e);
    entry_ids_.push_back(id);
    if (e.jobs < 0) ++negative_[pick(e.zone)];
}

void BuildingFeeds::drop(std::size_t k) {
    if (entries_[k].jobs < 0) --negative_[pick(entries_[k].zone)];
    at_.erase(entry_ids_[k]);
    // The last entry moves into the gap, so nothing else has to shift: dropping slot 1 of A, B, C,
    // D leaves A, D, C, and at_ must then point D at 1.
    if (k + 1 != entries_.size()) {
        entries_[k] = entries_.back();
        entry_ids_[k] = entry_ids_.back();
        at_[entry_ids_[k]] = static_cast<std::uint32_t>(k);
    }
    entries_.pop_back();
    entry_ids_.pop_back();
}

void BuildingFeeds::bump(Zone z) {
    // Numbers never handed out before, by any feeds of any city: a version
    // never names two different sets of buildings.
    static std::atomic<std::uint64_t> next{1};
    versions_[pick(z)] = next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace quarrow
