/*
 * Keeps the sets in two parallel arrays, where a root is its own parent and only a root's size
 * stays current.
 */
#include "app/utilities/union_find.hpp"

#include <numeric>
#include <utility>

namespace quarrow {

void UnionFind::reset(std::uint32_t n) {
    parent_.resize(n);
    std::iota(parent_.begin(), parent_.end(), 0u);
    size_.assign(n, 1);
}

std::uint32_t UnionFind::add() {
    const auto x = static_cast<std::uint32_t>(parent_.size());
    parent_.push_back(x);
    size_.push_back(1);
    return x;
}

std::uint32_t UnionFind::find(std::uint32_t x) {
    while (parent_[x] != x) {
        // With parents 3→2→1→0, find(3) hangs 3 under 1, then stops at 0.
        parent_[x] = parent_[parent_[x]];
        x = parent_[x];
    }
    return x;
}

std::uint32_t UnionFind::join(std::uint32_t a, std::uint32_t b) {
    std::uint32_t ra = find(a);
    std::uint32_t rb = find(b);
    // Without this return, joining a set to itself would double its size.
    if (ra == rb) return ra;
    if (size_[ra] < size_[rb]) std::swap(ra, rb);
    parent_[rb] = ra;
    size_[ra] += size_[rb];
    return ra;
}

void UnionFind::reserve(std::size_t n) {
    parent_.reserve(n);
    size_.reserve(n);
}

}  // namespace quarrow
