#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace knotwork {

// Ascending lists of distinct ids, kept as plain vectors.

// Adds id in its place; nothing when it is there already.
inline void insert_sorted(std::vector<std::int64_t>& ids, std::int64_t id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) ids.insert(it, id);
}

// Removes id; nothing when it is not there.
inline void erase_sorted(std::vector<std::int64_t>& ids, std::int64_t id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id) ids.erase(it);
}

// The position of id, or nothing when it is not there.
inline std::optional<std::size_t> find_sorted(const std::vector<std::int64_t>& ids, std::int64_t id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
}

// Sorts ids and drops the repeats, in place.
inline void sort_unique(std::vector<std::int64_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The ids ascending, each once.
inline std::vector<std::int64_t> sorted_unique(std::vector<std::int64_t> ids) {
    sort_unique(ids);
    return ids;
}

}  // namespace knotwork
