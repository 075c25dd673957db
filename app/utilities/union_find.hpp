#pragma once
#include <cstdint>
#include <vector>

namespace quarrow {

// Disjoint sets over packed 32-bit arrays, for the utility networks (which
// road nodes, plants and line ends form one power grid; which roads, pipes
// and works form one water network). Finding a root halves the path as it
// goes; joining links the root of the smaller set under the root of the
// larger one (on equal sizes the second root goes under the first) and adds
// the sizes, so no path grows longer than log2 of its set whatever order the
// joins come in.
//
// Which element becomes a set's root is the structure's own business:
// callers compare roots, or key what they gather by root, and never read
// meaning into them.
class UnionFind {
public:
    // n singletons, 0 .. n - 1.
    explicit UnionFind(std::uint32_t n = 0) { reset(n); }
    // Back to n singletons.
    void reset(std::uint32_t n);
    // Appends a new singleton and answers its index.
    std::uint32_t add();
    std::uint32_t find(std::uint32_t x);
    // The root the two sets share after joining.
    std::uint32_t join(std::uint32_t a, std::uint32_t b);
    bool same(std::uint32_t a, std::uint32_t b) { return find(a) == find(b); }
    std::uint32_t size_of(std::uint32_t x) { return size_[find(x)]; }
    std::size_t count() const { return parent_.size(); }
    void reserve(std::size_t n);

private:
    std::vector<std::uint32_t> parent_;
    std::vector<std::uint32_t> size_;
};

}  // namespace quarrow
