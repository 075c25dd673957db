/*
 * Keeps each set as a tree in parent_ whose root is its own parent; size_ is right only at roots,
 * so every read of it goes through find first.
 */
#include "app/utilities/disjoint_sets.hpp"

#include <numeric>
#include <utility>

namespace quarrow {

DisjointSets::DisjointSets(std::int32_t n) { reset(n); }

void DisjointSets::reset(std::int32_t n) {
    const auto count = static_cast<std::size_t>(n > 0 ? n : 0);
    parent_.resize(count);
    std::iota(parent_.begin(), parent_.end(), 0);
    size_.assign(count, 1);
}

std::int32_t DisjointSets::find(std::int32_t x) {
    auto at = [this](std::int32_t i) -> std::int32_t& { return parent_[static_cast<std::size_t>(i)]; };
    while (at(x) != x) {
        // At a child of the root this changes nothing, since the root's parent is the root itself.
        at(x) = at(at(x));
        x = at(x);
    }
    return x;
}

std::int32_t DisjointSets::unite(std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return a;
    if (size_[static_cast<std::size_t>(a)] < size_[static_cast<std::size_t>(b)]) std::swap(a, b);
    parent_[static_cast<std::size_t>(b)] = a;
    size_[static_cast<std::size_t>(a)] += size_[static_cast<std::size_t>(b)];
    return a;
}

}  // namespace quarrow
