#pragma once
#include <cstdint>
#include <vector>

namespace quarrow {

// A binary min-heap of (cost, plot) entries for the road tool's shortest plot
// paths, held in two parallel arrays. Of equal costs the heap gives no order
// beyond what its sift rules leave.
class PlotHeap {
public:
    bool empty() const { return plots_.empty(); }
    std::size_t size() const { return plots_.size(); }
    void push(float cost, std::int32_t plot);
    // The plot of the cheapest entry, taken off the heap; not on an empty heap.
    std::int32_t pop();

private:
    void swap_entries(std::size_t a, std::size_t b);

    std::vector<float> costs_;
    std::vector<std::int32_t> plots_;
};

}  // namespace quarrow
