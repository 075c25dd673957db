#pragma once
#include <cstddef>
#include <cstdint>

namespace quarrow {

// Finds ids in a column of ids (a row order) when they are asked for in that
// order, as the passes over the building rows ask for their buildings: the
// row last found and the one after it are tried before the look-up, which
// answers the row or -1.
class RowGuess {
public:
    template <typename Ids, typename Lookup>
    std::int32_t find(const Ids& ids, const typename Ids::value_type& id, Lookup&& lookup) {
        if (last_ < ids.size() && ids[last_] == id) return static_cast<std::int32_t>(last_);
        const std::size_t next = last_ + 1;
        if (next < ids.size() && ids[next] == id) {
            last_ = next;
            return static_cast<std::int32_t>(next);
        }
        const std::int32_t r = lookup(id);
        if (r >= 0) last_ = static_cast<std::size_t>(r);
        return r;
    }

private:
    // None yet: the next row tried is the first.
    std::size_t last_ = static_cast<std::size_t>(-1);
};

}  // namespace quarrow
