#pragma once
#include <cstdint>
#include <vector>

namespace knotwork {

// A 4-ary min-heap of (key, id) with each id's place kept, so that a key can
// be lowered in place (decrease-key). The order depends only on the pushes
// and their keys, so the same pushes pop the same way every time. Ids are 0 .. capacity - 1; the scratch is
// kept between uses, so a search that reuses the heap allocates nothing.
class IndexedHeap {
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

    static bool before(const Entry& a, const Entry& b) { return a.key < b.key; }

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
            double best_key = heap[first].key;
            for (size_t c = first + 1; c < end; ++c) {
                const bool lower = heap[c].key < best_key;
                best = lower ? c : best;
                best_key = lower ? heap[c].key : best_key;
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

}  // namespace knotwork
