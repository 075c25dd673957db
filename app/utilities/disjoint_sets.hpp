#pragma once
#include <cstdint>
#include <vector>

namespace quarrow {

// Disjoint sets over the elements 0 .. n - 1 (a union-find): the networks of
// roads, pipes, lines and facilities that the utilities serve through. Finds
// halve their paths; a union hangs the smaller set's root under the larger
// one's (of equal sizes, the second under the first), so no path grows
// longer than log2(n) steps whatever order the unions come in.
//
// Which element becomes a set's root is the structure's own business: callers
// compare roots, or key what they gather by root, and never read meaning
// into them.
class DisjointSets {
public:
    explicit DisjointSets(std::int32_t n = 0);

    // Back to n singletons.
    void reset(std::int32_t n);
    std::int32_t count() const { return static_cast<std::int32_t>(parent_.size()); }

    std::int32_t find(std::int32_t x);
    // Joins the sets of a and b; the root of the joined set.
    std::int32_t unite(std::int32_t a, std::int32_t b);
    bool same(std::int32_t a, std::int32_t b) { return find(a) == find(b); }
    // Elements in the set of x.
    std::int32_t size(std::int32_t x) { return size_[static_cast<std::size_t>(find(x))]; }

private:
    std::vector<std::int32_t> parent_;
    std::vector<std::int32_t> size_;
};

}  // namespace quarrow
