#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/check.hpp"

namespace knotwork {

// Rows keyed by 64-bit id (a plain number or an Id), kept in one vector in ascending id order: look-ups
// by binary search, walks in id order over contiguous memory, and appending a
// row with a new highest id (how ids are given out) costs nothing extra.
// Inserting or erasing anywhere else moves the rows after it; either one
// invalidates references and iterators into the table.
template <typename T, typename Key = int64_t>
class IdTable {
public:
    using value_type = std::pair<Key, T>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    iterator begin() { return rows_.begin(); }
    iterator end() { return rows_.end(); }
    const_iterator begin() const { return rows_.begin(); }
    const_iterator end() const { return rows_.end(); }
    const value_type& back() const { return rows_.back(); }
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear() { rows_.clear(); }
    void reserve(size_t n) { rows_.reserve(n); }

    iterator find(Key id) {
        const iterator it = lower(id);
        return it != rows_.end() && it->first == id ? it : rows_.end();
    }
    const_iterator find(Key id) const {
        const const_iterator it = lower(id);
        return it != rows_.end() && it->first == id ? it : rows_.end();
    }
    size_t count(Key id) const { return find(id) != rows_.end() ? 1 : 0; }

    // The row of an id that the caller knows is there.
    T& at(Key id) {
        const iterator it = find(id);
        QUARROW_CHECK(it != rows_.end());
        return it->second;
    }
    const T& at(Key id) const {
        const const_iterator it = find(id);
        QUARROW_CHECK(it != rows_.end());
        return it->second;
    }

    // The row of an id, made empty when there is none.
    T& operator[](Key id) { return try_emplace(id).first->second; }

    // Makes an empty row unless the id has one; answers the row and whether it is new.
    std::pair<iterator, bool> try_emplace(Key id) {
        const iterator it = lower(id);
        if (it != rows_.end() && it->first == id) return {it, false};
        return {rows_.insert(it, value_type(id, T{})), true};
    }
    std::pair<iterator, bool> emplace(Key id, T value) {
        auto [it, fresh] = try_emplace(id);
        if (fresh) it->second = std::move(value);
        return {it, fresh};
    }

    // Takes rows in any order; false, with `duplicate` set and the table
    // unchanged, when an id comes twice.
    bool assign(std::vector<value_type> rows, Key& duplicate) {
        std::sort(rows.begin(), rows.end(),
                  [](const value_type& x, const value_type& y) { return x.first < y.first; });
        for (size_t i = 1; i < rows.size(); ++i) {
            if (rows[i].first == rows[i - 1].first) {
                duplicate = rows[i].first;
                return false;
            }
        }
        rows_ = std::move(rows);
        return true;
    }

    // Sets the row of each id to the one given, or erases it where none is
    // given; the ids ascending, each once. A few rows come and go in place;
    // more are merged with the table in one pass.
    template <typename Optional>
    void replace(std::vector<std::pair<Key, Optional>> changes) {
        size_t moving = 0;
        for (const auto& [id, row] : changes) {
            if (row.has_value() != (count(id) == 1)) ++moving;
        }
        if (moving <= PLACE_LIMIT) {
            for (auto& [id, row] : changes) {
                if (row) {
                    (*this)[id] = std::move(*row);
                } else {
                    erase(id);
                }
            }
            return;
        }
        std::vector<value_type> merged;
        merged.reserve(rows_.size() + changes.size());
        auto c = changes.begin();
        for (value_type& r : rows_) {
            for (; c != changes.end() && c->first < r.first; ++c) {
                if (c->second) merged.emplace_back(c->first, std::move(*c->second));
            }
            if (c != changes.end() && c->first == r.first) {
                if (c->second) merged.emplace_back(c->first, std::move(*c->second));
                ++c;
            } else {
                merged.push_back(std::move(r));
            }
        }
        for (; c != changes.end(); ++c) {
            if (c->second) merged.emplace_back(c->first, std::move(*c->second));
        }
        rows_ = std::move(merged);
    }

    iterator erase(iterator it) { return rows_.erase(it); }
    size_t erase(Key id) {
        const iterator it = find(id);
        if (it == rows_.end()) return 0;
        rows_.erase(it);
        return 1;
    }

private:
    // Rows that come or go in place before a merge is cheaper.
    static constexpr size_t PLACE_LIMIT = 16;

    iterator lower(Key id) {
        if (rows_.empty() || rows_.back().first < id) return rows_.end();
        return std::lower_bound(rows_.begin(), rows_.end(), id,
                                [](const value_type& row, Key key) { return row.first < key; });
    }
    const_iterator lower(Key id) const {
        if (rows_.empty() || rows_.back().first < id) return rows_.end();
        return std::lower_bound(rows_.begin(), rows_.end(), id,
                                [](const value_type& row, Key key) { return row.first < key; });
    }

    std::vector<value_type> rows_;
};

}  // namespace knotwork
