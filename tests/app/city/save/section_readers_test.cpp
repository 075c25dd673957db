// The models' section readers against damaged copies of a grown city's own
// sections: each answers a model or nothing and never throws (a count in the
// file that a reader allocated from would throw here as bad_alloc), and what
// a reader takes, the live model loads and the city runs on with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "engine/core/rng.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;

// Values that readers must take for damage or bound: the ends of the number
// ranges, reals where whole numbers are due, other kinds of value.
Json odd_value(engine::Rng& rng) {
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t small = std::numeric_limits<std::int64_t>::min();
    switch (rng.below(17)) {
    case 0: return big;
    case 1: return small;
    case 2: return -1;
    case 3: return 0;
    case 4: return std::int64_t{1} << 31;
    case 5: return (std::int64_t{1} << 31) - 1;
    case 6: return 9007199254740994.0;  // 2^53 + 2, a real
    case 7: return 1.5;
    case 8: return 1e300;
    case 9: return std::numeric_limits<double>::quiet_NaN();
    case 10: return "7";
    case 11: return nullptr;
    case 12: return true;
    case 13: return Json::array();
    case 14: return Json::object();
    case 15: return Json::array({Json::array({1, 2}), Json::object()});
    default: return std::numeric_limits<std::uint64_t>::max();
    }
}

// One damaged copy: a value somewhere in the section replaced, nudged or
// removed.
Json mutate(Json d, engine::Rng& rng) {
    Json* at = &d;
    const std::uint64_t depth = rng.below(5);
    for (std::uint64_t i = 0; i < depth && (at->is_object() || at->is_array()) && !at->empty(); ++i) {
        const std::size_t k = static_cast<std::size_t>(rng.below(at->size()));
        at = at->is_object() ? &std::next(at->begin(), static_cast<std::ptrdiff_t>(k)).value() : &(*at)[k];
    }
    const std::uint64_t how = rng.below(4);
    if (how == 0 && at->is_object() && !at->empty()) {
        at->erase(std::next(at->begin(), static_cast<std::ptrdiff_t>(rng.below(at->size()))).key());
    } else if (how == 1 && at->is_number_integer()) {
        const std::int64_t v = at->get<std::int64_t>();
        *at = v == std::numeric_limits<std::int64_t>::min() ? v : (rng.below(2) == 0 ? -v : v + rng.range(-2, 2));
    } else {
        *at = odd_value(rng);
    }
    return d;
}

// The section with its packed columns at these keys (of the section or of
// one object in it) as the plain number lists a reader takes as well, so
// that single numbers of them are damaged too.
Json unpacked(Json d, std::initializer_list<const char*> keys, const char* in = nullptr) {
    Json& at = in ? d[in] : d;
    for (const char* key : keys) {
        if (!at.contains(key)) continue;
        const auto column = SaveChunks::unpack_i32(at[key]);
        if (column) at[key] = Json(*column);
    }
    return d;
}

struct Reader {
    const char* name;
    Json good;
    // Reads a section and, when it is taken, loads it into the live model:
    // true when taken.
    std::function<bool(const Json&)> read;
    int rounds = 300;
};

TEST(SectionReaders, DamagedSectionsAreRefusedOrLoadAndNeverThrow) {
    GrowingCity g(20260101);
    g.grow_past(150, 6000);
    City& city = g.city;
    // A moment with vans on the road, so that their rows are damaged too.
    for (int t = 0; t < 2000 && city.move_ins.count() < 2; ++t) g.run(1);
    ASSERT_GE(city.move_ins.count(), 2);
    ASSERT_GT(city.stats.count(), 0);
    city.households.ensure();
    const std::int64_t node = city.outside.node;
    std::vector<Reader> readers{
        {"outside", city.outside.to_dict(),
         [&](const Json& d) {
             auto o = CityOutside::from_dict(d);
             // The save reader refuses a node that is not in the saved roads.
             if (o && o->node == node) city.outside.load_from(*o);
             return o != nullptr;
         }},
        {"households", city.households.to_dict(),
         [&](const Json& d) {
             auto h = CityHouseholds::from_dict(d);
             if (h && h->fits(city.buildings)) city.households.load_from(*h);
             return h != nullptr;
         }},
        {"move_ins", city.move_ins.to_dict(),
         [&](const Json& d) {
             auto m = CityMoveIns::from_dict(d);
             if (m) city.move_ins.load_from(*m, city);
             return m != nullptr;
         }},
        {"move_ins, a plain list", unpacked(city.move_ins.to_dict(), {"vans"}),
         [&](const Json& d) { return CityMoveIns::from_dict(d) != nullptr; }},
        {"stats, plain lists",
         unpacked(city.stats.to_dict(), {"population", "households", "treasury", "congestion"}, "series"),
         [&](const Json& d) {
             auto s = CityStats::from_dict(d);
             if (s) city.stats.load_from(*s);
             return s != nullptr;
         }},
        {"construction, plain lists", unpacked(city.construction.to_dict(), {"ids", "sites"}),
         [&](const Json& d) { return CityConstruction::from_dict(d) != nullptr; }},
        {"stats", city.stats.to_dict(),
         [&](const Json& d) {
             auto s = CityStats::from_dict(d);
             if (s) {
                 city.stats.load_from(*s);
                 for (std::int32_t k = 0; k < city.stats.count(); ++k) (void)city.stats.tick_of(k);
             }
             return s != nullptr;
         }},
        {"progression", city.progression.to_dict(),
         [&](const Json& d) {
             auto p = CityProgression::from_dict(d);
             if (p) city.progression.load_from(*p);
             return p != nullptr;
         }},
        {"budget", city.budget.to_dict(),
         [&](const Json& d) {
             auto b = CityBudget::from_dict(d);
             if (b) {
                 city.budget.load_from(*b);
                 (void)city.budget.end_month(city);
             }
             return b != nullptr;
         }},
        {"construction", city.construction.to_dict(),
         [&](const Json& d) {
             auto c = CityConstruction::from_dict(d);
             if (c) city.construction.load_from(*c, city);
             return c != nullptr;
         }},
        {"fields", city.fields.to_dict(),
         [&](const Json& d) {
             auto f = CityFields::decode(d, city.fields);
             if (f) city.fields.load_decoded(*f);
             return f.has_value();
         }},
        {"terrain", city.terrain.to_save(), [](const Json& d) { return CityTerrain::from_save(d) != nullptr; }, 40},
    };
    engine::Rng rng(27);
    for (const Reader& r : readers) {
        ASSERT_TRUE(r.read(Json::parse(r.good.dump()))) << r.name;
        int taken = 0;
        for (int k = 0; k < r.rounds; ++k) {
            const Json d = mutate(r.good, rng);
            bool ok = false;
            EXPECT_NO_THROW(ok = r.read(d)) << r.name << ": " << d.dump().substr(0, 300);
            taken += ok ? 1 : 0;
            // The city runs on with whatever was taken.
            if (ok && k % 10 == 0) g.run(2);
        }
        EXPECT_LT(taken, r.rounds) << r.name;  // some damage was refused
        EXPECT_FALSE(r.read(Json::array())) << r.name;
        EXPECT_FALSE(r.read(Json(nullptr))) << r.name;
    }
    g.run(20);
    EXPECT_EQ(city.households.audit(), "");
}

// A grown city whose vans' ids have passed 2^31 - 1: saved, loaded into a
// new city and saved again, the vans are the same (a packed 32-bit column
// would give them all 2147483647, and the next load would refuse them).
TEST(SectionReaders, VanIdsPast32BitsSurviveASaveAndTheNext) {
    GrowingCity g(20260101);
    g.city.move_ins.next_id = std::numeric_limits<std::int32_t>::max();
    for (int t = 0; t < 6000 && g.city.move_ins.count() < 2; ++t) g.run(1);
    ASSERT_GE(g.city.move_ins.count(), 2);
    ASSERT_GT(g.city.move_ins.vans.back().id, std::numeric_limits<std::int32_t>::max());
    const Json first = Json::parse(CitySave::to_text(g.city, &g.sim));

    City loaded;
    const CitySave::LoadResult r = CitySave::apply(first.dump(), loaded);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(loaded.move_ins.vans, g.city.move_ins.vans);
    EXPECT_EQ(loaded.move_ins.next_id, g.city.move_ins.next_id);
    const Json second = Json::parse(CitySave::to_text(loaded));
    EXPECT_EQ(second["sections"]["move_ins"], first["sections"]["move_ins"]);
    City again;
    EXPECT_TRUE(CitySave::apply(second.dump(), again).ok);
}

}  // namespace
}  // namespace quarrow
