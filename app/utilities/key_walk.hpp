#pragma once
#include <iterator>

namespace quarrow {

// Finds keys of an ordered map (std::map, absl::btree_map) asked for in
// mostly rising order, as a pass over the building rows asks for their ids:
// from the entry at or after the last key asked it steps over up to STEPS
// entries before it searches, and a key below the last one is searched.
// After the map changed, `moved` tells it where the entry at or after the
// last key now is (or `restart` makes the next find search). Answers the
// map's end for a key it does not hold.
template <typename Map>
class KeyWalk {
public:
    using Key = typename Map::key_type;
    using Iterator = typename Map::iterator;
    static constexpr int STEPS = 8;

    explicit KeyWalk(Map& map) : map_(map), next_(map.end()) {}

    [[gnu::always_inline]] Iterator find(const Key& key) {
        if (!started_ || key < last_) {
            next_ = map_.lower_bound(key);
            started_ = true;
        } else {
            for (int steps = 0; next_ != map_.end() && next_->first < key; ++steps) {
                if (steps == STEPS) {
                    next_ = map_.lower_bound(key);
                    break;
                }
                ++next_;
            }
        }
        last_ = key;
        return next_ != map_.end() && next_->first == key ? next_ : map_.end();
    }
    // The entry at or after the last key asked, after an insert or erase
    // there (what emplace_hint or erase answered).
    void moved(Iterator at) { next_ = at; }
    // The map changed in a way that may have moved every entry.
    void restart() { started_ = false; }
    // Where the entry at or after the last key is: a hint for emplace_hint.
    Iterator hint() const { return next_; }

private:
    Map& map_;
    Iterator next_;
    Key last_{};
    bool started_ = false;
};

}  // namespace quarrow
