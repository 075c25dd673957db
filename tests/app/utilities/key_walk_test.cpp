#include "app/utilities/key_walk.hpp"

#include <cstdint>
#include <map>

#include <absl/container/btree_map.h>
#include <gtest/gtest.h>

#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

// Keys asked in rising runs with jumps back, over maps with long stretches
// of keys never asked, and entries added and dropped at the key asked (as
// the garbage step does, with the iterators the map answers, or, for a map
// whose iterators an edit spoils, by starting again): every answer is the
// map's own find.
template <typename Map>
void walk_equals_find(std::uint64_t seed) {
    engine::Rng rng(seed);
    Map map;
    for (int k = 0; k < 400; ++k) {
        if (rng.below(3) != 0) map[static_cast<std::int64_t>(rng.below(2000))] = k;
    }
    constexpr bool stable = std::is_same_v<Map, std::map<std::int64_t, int>>;
    for (int pass = 0; pass < 20; ++pass) {
        KeyWalk walk(map);
        std::int64_t key = static_cast<std::int64_t>(rng.below(200));
        for (int ask = 0; ask < 300; ++ask) {
            // Mostly small steps up; now and then a long one, or one back.
            const std::uint64_t kind = rng.below(20);
            key += kind == 0 ? -static_cast<std::int64_t>(rng.below(100)) : static_cast<std::int64_t>(kind == 1 ? rng.below(300) : rng.below(4));
            const auto found = walk.find(key);
            ASSERT_EQ(found, map.find(key)) << "seed " << seed << " key " << key;
            const std::uint64_t edit = rng.below(10);
            if (edit == 0 && found == map.end()) {
                const auto at = map.emplace_hint(walk.hint(), key, ask);
                if (stable) walk.moved(at); else walk.restart();
            } else if (edit == 1 && found != map.end()) {
                const auto next = map.erase(found);
                if (stable) walk.moved(next); else walk.restart();
            }
        }
    }
}

TEST(KeyWalk, EveryAnswerIsTheMapsOwnFind) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        walk_equals_find<std::map<std::int64_t, int>>(seed);
        walk_equals_find<absl::btree_map<std::int64_t, int>>(seed);
    }
}

}  // namespace
}  // namespace quarrow
