/*
 * Keeps the cheapest entry at index 0 by sifting: push climbs from the end, pop moves the last
 * entry to the root and lets it sink.
 */
#include "app/city/tool/plot_heap.hpp"

#include <utility>

namespace quarrow {

void PlotHeap::swap_entries(std::size_t a, std::size_t b) {
    std::swap(costs_[a], costs_[b]);
    std::swap(plots_[a], plots_[b]);
}

void PlotHeap::push(float cost, std::int32_t plot) {
    costs_.push_back(cost);
    plots_.push_back(plot);
    std::size_t i = plots_.size() - 1;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        // Equal costs stop the climb, so a new entry stays below an equal parent.
        if (!(costs_[parent] > costs_[i])) break;
        swap_entries(parent, i);
        i = parent;
    }
}

std::int32_t PlotHeap::pop() {
    const std::int32_t top = plots_.front();
    costs_.front() = costs_.back();
    plots_.front() = plots_.back();
    costs_.pop_back();
    plots_.pop_back();
    const std::size_t n = plots_.size();
    std::size_t i = 0;
    for (;;) {
        const std::size_t left = 2 * i + 1;
        if (left >= n) break;
        std::size_t child = left;
        // The right child needs a strictly lower cost; on a tie the left one rises.
        if (left + 1 < n && costs_[left + 1] < costs_[left]) child = left + 1;
        if (!(costs_[i] > costs_[child])) break;
        swap_entries(i, child);
        i = child;
    }
    return top;
}

}  // namespace quarrow
