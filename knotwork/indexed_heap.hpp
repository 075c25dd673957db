#pragma once
#include <bit>
#include <cstdint>
#include <vector>

namespace knotwork {

// A 4-ary min-heap of (key, id) with each id's place kept, so that a key can
// be lowered in place (decrease-key). The order depends only on the pushes
// and their keys, so the same pushes pop the same way every time; with
// TIES_BY_ID equal keys pop in the order of their ids, whatever the pushes
// (the keys must then be neither negative nor NaN).
// Ids are 0 .. capacity - 1; the scratch is kept between uses, so a search
// that reuses the heap allocates nothing.
template <bool TIES_BY_ID>
class BasicIndexedHeap {
public:
    struct Entry {
        double key;
        int32_t id;
    };

    // Empties the heap for ids below `ids`.
    void reset(size_t ids) {
        if (pos_.size() < ids) pos_.resize(ids, -1);
        for (const Entry& e : heap_) pos_[static_cast<size_t>(e.id)] = -1;
        heap_.clear();
    }
    bool empty() const { return heap_.empty(); }
    // The id that pops next (the heap must not be empty).
    int32_t top() const { return heap_.front().id; }
    bool contains(int32_t id) const { return pos_[static_cast<size_t>(id)] >= 0; }

    // Adds id, or lowers its key when it is in the heap already.
    void push_or_lower(int32_t id, double key) {
        int32_t at = pos_[static_cast<size_t>(id)];
        if (at < 0) {
            at = static_cast<int32_t>(heap_.size());
            heap_.push_back({key, id});
        }
        sift_up(static_cast<size_t>(at), {key, id});
    }

    Entry pop() {
        const Entry top = heap_.front();
        pos_[static_cast<size_t>(top.id)] = -1;
        const Entry last = heap_.back();
        heap_.pop_back();
        if (!heap_.empty()) sift_down(last);
        return top;
    }

private:
    static constexpr size_t ARITY = 4;

    // Key, then id, as one number: the bits of a double that is not
    // negative rise with it (adding 0 makes -0 the 0 it equals). Compared
    // without branches, which matters where equal keys are common (a grid
    // of equal lengths).
    __extension__ using Rank = unsigned __int128;
    static Rank rank(const Entry& e) {
        return (Rank(std::bit_cast<uint64_t>(e.key + 0.0)) << 32) | Rank(static_cast<uint32_t>(e.id));
    }

    static bool before(const Entry& a, const Entry& b) {
        if constexpr (TIES_BY_ID) {
            return rank(a) < rank(b);
        } else {
            return a.key < b.key;
        }
    }

    void sift_up(size_t i, Entry item) {
        Entry* heap = heap_.data();
        while (i > 0) {
            const size_t parent = (i - 1) / ARITY;
            if (!before(item, heap[parent])) break;
            heap[i] = heap[parent];
            pos_[static_cast<size_t>(heap[i].id)] = static_cast<int32_t>(i);
            i = parent;
        }
        heap[i] = item;
        pos_[static_cast<size_t>(item.id)] = static_cast<int32_t>(i);
    }

    // Puts `item` (the old last entry) in place of the removed top.
    void sift_down(Entry item) {
        Entry* heap = heap_.data();
        const size_t n = heap_.size();
        size_t i = 0;
        for (;;) {
            const size_t first = ARITY * i + 1;
            if (first >= n) break;
            const size_t end = first + ARITY < n ? first + ARITY : n;
            size_t best = first;
            if constexpr (TIES_BY_ID) {
                Rank best_rank = rank(heap[first]);
                for (size_t c = first + 1; c < end; ++c) {
                    const Rank r = rank(heap[c]);
                    const bool lower = r < best_rank;
                    best = lower ? c : best;
                    best_rank = lower ? r : best_rank;
                }
            } else {
                double best_key = heap[first].key;
                for (size_t c = first + 1; c < end; ++c) {
                    const bool lower = heap[c].key < best_key;
                    best = lower ? c : best;
                    best_key = lower ? heap[c].key : best_key;
                }
            }
            if (!before(heap[best], item)) break;
            heap[i] = heap[best];
            pos_[static_cast<size_t>(heap[i].id)] = static_cast<int32_t>(i);
            i = best;
        }
        heap[i] = item;
        pos_[static_cast<size_t>(item.id)] = static_cast<int32_t>(i);
    }

    std::vector<Entry> heap_;
    std::vector<int32_t> pos_;
};

using IndexedHeap = BasicIndexedHeap<false>;
// Equal keys by id: the order of a search that breaks its ties by node.
using IndexedHeapTiesById = BasicIndexedHeap<true>;

}  // namespace knotwork
