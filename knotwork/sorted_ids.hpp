#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace knotwork {

// Ascending lists of distinct ids (plain numbers or Ids), kept as plain vectors.

// Adds id in its place; nothing when it is there already.
template <typename T>
void insert_sorted(std::vector<T>& ids, std::type_identity_t<T> id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) ids.insert(it, id);
}

// Removes id; nothing when it is not there.
template <typename T>
void erase_sorted(std::vector<T>& ids, std::type_identity_t<T> id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id) ids.erase(it);
}

// The position of id, or nothing when it is not there.
template <typename T>
std::optional<std::size_t> find_sorted(const std::vector<T>& ids, std::type_identity_t<T> id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
}

// Sorts ids and drops the repeats, in place.
template <typename T>
void sort_unique(std::vector<T>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The ids ascending, each once.
template <typename T>
std::vector<T> sorted_unique(std::vector<T> ids) {
    sort_unique(ids);
    return ids;
}

}  // namespace knotwork
