#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "engine/core/rng.hpp"
#include "plots_fixtures.hpp"
#include "tests/app/city/growing_city.hpp"

namespace quarrow {
namespace {

using namespace plots_fixtures;

struct History : ::testing::Test {
    // A road bought for `price` through the history.
    City::EditResult buy_road(double y, std::int64_t price = 50) {
        return history.run([&] {
            City::EditResult r = city.add_road(Line{{-50.0, y}, {50.0, y}});
            if (r.ok) city.spend(price);
            return r;
        });
    }
    City city;
    CityHistory history{city};
};

TEST_F(History, UndoAndRedoMoveTheEditsCostOnly) {
    int changes = 0;
    history.changed.connect([&] { ++changes; });
    city.money = 200;
    ASSERT_TRUE(buy_road(0.0).ok);
    EXPECT_EQ(city.money, 150);
    city.add_money(30);
    EXPECT_EQ(city.money, 180);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.money, 230);
    EXPECT_EQ(city.segment_count(), 0u);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(city.money, 180);
    EXPECT_EQ(city.segment_count(), 1u);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(history.redo());
    history.clear();
    EXPECT_FALSE(history.can_undo());
    EXPECT_EQ(changes, 4);
}

TEST_F(History, KeepsTheLast64Steps) {
    for (int k = 0; k < 65; ++k) ASSERT_TRUE(buy_road(40.0 * k - 1300.0, 1).ok);
    EXPECT_EQ(history.undo_count(), CityHistory::LIMIT);
    for (std::size_t k = 0; k < CityHistory::LIMIT; ++k) ASSERT_TRUE(history.undo());
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(city.segment_count(), 1u);  // the first road is beyond the history
}

TEST_F(History, RefusedEditsLeaveNoTrace) {
    ASSERT_TRUE(buy_road(0.0).ok);
    ASSERT_TRUE(history.undo());
    const auto refused = history.run([] { return quarrow::EditResult{}; });
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(history.can_redo());
    EXPECT_FALSE(history.can_undo());
    // A new edit after an undo drops what could be redone.
    ASSERT_TRUE(buy_road(100.0).ok);
    EXPECT_FALSE(history.can_redo());
}

TEST_F(History, ARedoTheCityCannotPayIsRefused) {
    city.money = 600;
    ASSERT_TRUE(buy_road(0.0, 500).ok);
    ASSERT_TRUE(history.undo());
    ASSERT_EQ(city.money, 600);
    ASSERT_TRUE(city.spend(500));
    const std::string before = city.network.to_json();
    EXPECT_FALSE(history.redo());
    EXPECT_EQ(city.money, 100);
    EXPECT_EQ(city.network.to_json(), before);
    EXPECT_TRUE(history.can_redo());
    EXPECT_FALSE(history.can_undo());
}

TEST_F(History, ZonePaintsAreUndone) {
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const std::int32_t plot[] = {0};
    ASSERT_TRUE(history.run([&] { return city.paint_zone(plot, City::RESIDENTIAL); }).ok);
    ASSERT_TRUE(history.run([&] { return city.paint_zone(plot, City::INDUSTRIAL); }).ok);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.plot_zone(0), City::RESIDENTIAL);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.plot_zone(0), City::NONE);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(city.plot_zone(0), City::RESIDENTIAL);
}

// The zones are signalled changed by an undo or a redo only when the step
// changed them, with the area it changed: the zone overlay and the trees are
// worked out again over the whole map otherwise.
TEST(HistorySignals, ZonesChangeOnlyWithTheStepsThatChangedThem) {
    struct Edit {
        const char* what;
        int kind;  // 0 a new road, 1 an upgrade, 2 a removal, 3 a paint
        bool zones;
    };
    const Edit edits[] = {{"a new road", 0, false}, {"an upgrade", 1, false}, {"a removal", 2, false}, {"a paint", 3, true}};
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        City city;
        CityHistory history(city);
        lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
        const std::int32_t first[] = {0};
        const knotwork::SegmentId street = city.segment_ids().front();
        bool ok = false;
        switch (e.kind) {
            case 0: ok = history.run([&] { return city.add_road(Line{{-50.0, 60.0}, {50.0, 60.0}}); }).ok; break;
            case 1: ok = history.run([&] { return city.upgrade_segment(street, "road4"); }).ok; break;
            case 2: ok = history.run([&] { return city.remove_segment(street); }).ok; break;
            default: ok = history.run([&] { return city.paint_zone(first, City::RESIDENTIAL); }).ok; break;
        }
        ASSERT_TRUE(ok);
        const PlanRect painted = city.zones_area;
        int signals = 0;
        city.zones_changed.connect([&] { ++signals; });
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(signals, e.zones ? 1 : 0);
        if (e.zones) {
            EXPECT_EQ(city.zones_area, painted);
        }
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(signals, e.zones ? 2 : 0);
        if (e.zones) {
            EXPECT_EQ(city.zones_area, painted);
        }
    }
}

TEST_F(History, BuildingsAreNotRolledBack) {
    // Undoing the road a house was reached through takes the house with it.
    ASSERT_TRUE(buy_road(0.0).ok);
    ASSERT_NE(house_on(city, 0).value(), 0);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.building_count(), 0u);
    // Undoing a removal brings the road back, not the house.
    ASSERT_TRUE(history.redo());
    ASSERT_NE(house_on(city, 0).value(), 0);
    const knotwork::SegmentId street = city.segment_ids().front();
    ASSERT_TRUE(history.run([&] { return city.remove_segment(street); }).ok);
    EXPECT_EQ(city.building_count(), 0u);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(city.segment_count(), 1u);
    EXPECT_EQ(city.building_count(), 0u);
}

TEST_F(History, UndoAndRedoPutBackTheSameGraphText) {
    // Streets, a crossing street that splits them, an upgrade and a removal,
    // beside a district of 420 segments they do not touch: every step back
    // and forth gives the graph's text byte for byte.
    for (int k = 0; k < 15; ++k) {
        lay_road(city, {{-900.0, -900.0 + 50.0 * k}, {-200.0, -900.0 + 50.0 * k}});
        lay_road(city, {{-900.0 + 50.0 * k, -900.0}, {-900.0 + 50.0 * k, -200.0}});
    }
    const std::size_t district = city.segment_count();
    std::vector<std::string> texts{city.network.to_json()};
    auto edit = [&](auto&& fn) {
        ASSERT_TRUE(history.run(fn).ok);
        texts.push_back(city.network.to_json());
    };
    for (int k = 0; k < 6; ++k) edit([&] { return city.add_road(Line{{-300.0, 60.0 * k}, {300.0, 60.0 * k}}); });
    edit([&] { return city.add_road(Line{{0.0, -30.0}, {0.0, 330.0}}, "road4"); });
    edit([&] { return city.upgrade_segment(knotwork::SegmentId(city.segment_ids()[district]), "road6"); });
    edit([&] { return city.remove_segment(knotwork::SegmentId(city.segment_ids().back())); });
    for (std::size_t k = texts.size() - 1; k > 0; --k) {
        ASSERT_TRUE(history.undo()) << k;
        ASSERT_EQ(city.network.to_json(), texts[k - 1]) << "undo to " << k - 1;
    }
    for (std::size_t k = 1; k < texts.size(); ++k) {
        ASSERT_TRUE(history.redo()) << k;
        ASSERT_EQ(city.network.to_json(), texts[k]) << "redo to " << k;
    }
    // The steps keep what the edits changed, well under the graph's texts.
    std::size_t written = 0;
    for (std::size_t k = 0; k + 1 < texts.size(); ++k) written += texts[k].size();
    EXPECT_GT(history.held_bytes(), 0u);
    EXPECT_LT(history.held_bytes() * 3, written);
}

// The history as whole snapshots keep it: each step puts the graph's whole
// text back, and the city is indexed again from scratch.
struct WholeHistory {
    struct Step {
        CitySnapshot snap;
        std::int64_t cost = 0;
    };
    City& city;
    std::vector<Step> undo, redo;

    template <typename Edit>
    void run(Edit&& edit) {
        CitySnapshot before = city.snapshot();
        const std::int64_t money = city.money;
        const bool ok = edit().ok;
        before.bring_back = city.take_cleared_buildings();
        if (!ok) return;
        undo.push_back({std::move(before), money - city.money});
        if (undo.size() > CityHistory::LIMIT) undo.erase(undo.begin());
        redo.clear();
    }
    bool step(std::vector<Step>& from, std::vector<Step>& to, int sign) {
        if (from.empty() || (sign < 0 && city.money < from.back().cost)) return false;
        CitySnapshot back = from.back().snap;
        CitySnapshot present = city.snapshot();
        for (const nlohmann::ordered_json& row : back.bring_back) present.clear_again.push_back(row.at("id").get<std::int64_t>());
        back.money = nlohmann::ordered_json(city.money + sign * from.back().cost);
        if (!city.restore(back)) return false;
        present.bring_back = city.take_cleared_buildings();
        to.push_back({std::move(present), from.back().cost});
        from.pop_back();
        return true;
    }
};

// Random edits of every kind the history takes, with undos, redos and
// growth between them, on two growing cities from one seed: one undoes by
// patches of what each step changed, the other by whole snapshots. After
// every step both cities are the same in every part and every index (so an
// undone city has the roads, zones, money, controls and facilities it had
// before the edit).
TEST(HistoryPatches, UndoAndRedoLeaveTheCityAWholeSnapshotWould) {
    GrowingCity ga(20260101);
    GrowingCity gb(20260101);
    ga.run(400);
    gb.run(400);
    City& a = ga.city;
    City& b = gb.city;
    CityHistory history(a);
    WholeHistory whole{b, {}, {}};
    engine::Rng rng(34);
    const char* const types[] = {"road4", "road6", "road2"};
    const char* const facilities[] = {"service.clinic", "service.garden", "service.police_station"};
    int undone = 0;
    int redone = 0;
    bool undid = false;
    std::vector<std::int32_t> painted;
    for (int step = 0; step < 160; ++step) {
        // Half the undos are redone at once.
        const std::uint64_t op = undid && rng.below(2) == 0 ? 9 : rng.below(13);
        undid = false;
        // Both cities take the same edit, found on the first.
        const auto both = [&](auto&& edit) {
            (void)history.run([&] { return edit(a); });
            whole.run([&] { return edit(b); });
        };
        const glm::dvec2 at{rng.real(-260.0, 260.0), rng.real(-260.0, 260.0)};
        const std::vector<knotwork::SegmentId> near = a.segments_near(at, 80.0);
        const knotwork::SegmentId seg = near.empty() ? knotwork::SegmentId::none() : near[rng.below(near.size())];
        switch (op) {
            case 0: {  // a dead end or a crossing street
                const glm::dvec2 to = at + glm::dvec2{rng.real(-90.0, 90.0), rng.real(-90.0, 90.0)};
                both([&](City& c) { return c.add_road(std::vector<glm::dvec2>{at, to}); });
                break;
            }
            case 1: both([&](City& c) { return c.remove_segment(seg); }); break;
            case 2: {
                const char* type = types[rng.below(3)];
                both([&](City& c) -> quarrow::EditResult { return c.upgrade_segment(seg, type); });
                break;
            }
            case 3: {  // zones over a run of plots
                std::vector<std::int32_t> some;
                const auto first = static_cast<std::int32_t>(rng.below(a.plots->count()));
                for (std::int32_t k = 0; k < 8; ++k) some.push_back((first + k) % static_cast<std::int32_t>(a.plots->count()));
                const auto zone = static_cast<City::Zone>(rng.range(0, 3));
                const auto density = static_cast<City::Density>(rng.range(0, 2));
                both([&](City& c) { return c.paint_zone(some, zone, density); });
                painted = some;
                [[fallthrough]];
            }
            case 10: {  // houses straight on the plots painted last, of their new zone
                std::vector<std::int32_t> vacant;
                for (const std::int32_t plot : a.vacant_plots()) {
                    if (std::find(painted.begin(), painted.end(), plot) != painted.end()) vacant.push_back(plot);
                }
                for (int k = 0; k < 4 && !vacant.empty(); ++k) {
                    const std::int32_t plot = vacant[rng.below(vacant.size())];
                    for (City* c : {&a, &b}) (void)c->add_building(plot, City::BuildingOrder{.size = {10.0, 12.0}, .homes = 4});
                }
                break;
            }
            case 4: {
                const char* kind = facilities[rng.below(3)];
                both([&](City& c) -> quarrow::EditResult { return c.utilities.place(c, kind, at); });
                break;
            }
            case 5: both([&](City& c) { return c.utilities.remove_at(c, at, 40.0); }); break;
            case 6: {  // a control on a node where three roads or more meet
                knotwork::NodeId node;
                for (const knotwork::NodeId n : a.nodes_near(at, 120.0)) {
                    if (a.node_segments(n).size() >= 3) node = n;
                }
                const auto kind = static_cast<CityJunctionControls::Kind>(rng.range(0, 5));
                both([&](City& c) { return c.set_junction_control(node, kind); });
                break;
            }
            case 7:
            case 8: {
                const bool a_did = history.undo();
                ASSERT_EQ(a_did, whole.step(whole.undo, whole.redo, 1)) << "step " << step;
                undone += a_did ? 1 : 0;
                undid = a_did;
                break;
            }
            case 9:
            case 12: {
                const bool a_did = history.redo();
                ASSERT_EQ(a_did, whole.step(whole.redo, whole.undo, -1)) << "step " << step;
                redone += a_did ? 1 : 0;
                break;
            }
            default: {  // growth
                const int ticks = static_cast<int>(rng.range(1, 40));
                ga.run(ticks);
                gb.run(ticks);
                break;
            }
        }
        ASSERT_EQ(history.undo_count(), whole.undo.size()) << "step " << step << " op " << op;
        ASSERT_EQ(history.redo_count(), whole.redo.size()) << "step " << step << " op " << op;
        ASSERT_EQ(whole_state(a), whole_state(b)) << "step " << step << " op " << op;
    }
    EXPECT_GT(undone, 20);
    EXPECT_GT(redone, 5);
    EXPECT_GT(a.building_count(), 0U);
}

TEST(CityRestore, AFailedRestoreTouchesNothing) {
    City city;
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const std::int32_t plot[] = {0};
    (void)city.paint_zone(plot, City::RESIDENTIAL);
    city.money = 1234;
    std::string log;
    city.changed.connect([&] { log += "changed "; });
    city.zones_changed.connect([&] { log += "zones "; });
    city.economy_changed.connect([&] { log += "economy "; });
    const std::string roads = city.network.to_json();

    CitySnapshot bad;
    bad.network = std::string("{not json");
    bad.money = nlohmann::ordered_json(5);
    EXPECT_FALSE(city.restore(bad));
    EXPECT_FALSE(city.restore_error().empty());
    bad.network = nlohmann::ordered_json::array();
    EXPECT_FALSE(city.restore(bad));
    bad.network = std::monostate{};
    EXPECT_FALSE(city.restore(bad));
    // Money that is not a whole number in range is refused, not converted.
    for (const nlohmann::ordered_json& money : {nlohmann::ordered_json(1.5), nlohmann::ordered_json(1e300),
                                               nlohmann::ordered_json("70000"), nlohmann::ordered_json(nullptr)}) {
        CitySnapshot s = city.snapshot();
        s.money = money;
        s.zones = std::monostate{};
        EXPECT_FALSE(city.restore(s)) << money.dump();
        EXPECT_EQ(city.restore_error(), "the money is not a whole number of dollars");
    }
    EXPECT_EQ(log, "");
    EXPECT_EQ(city.money, 1234);
    EXPECT_EQ(city.plot_zone(0), City::RESIDENTIAL);
    EXPECT_EQ(city.network.to_json(), roads);

    // Absent zones empty the map; absent money keeps the money; a whole real is taken.
    CitySnapshot s;
    s.network = city.network.to_dict();
    EXPECT_TRUE(city.restore(s));
    EXPECT_EQ(log, "changed zones economy ");
    EXPECT_EQ(city.money, 1234);
    EXPECT_EQ(city.plot_zone(0), City::NONE);
    s.money = nlohmann::ordered_json(250.0);
    s.zones = std::vector<std::int32_t>{-11, 3, 2};
    EXPECT_TRUE(city.restore(s));
    EXPECT_EQ(city.money, 250);
    EXPECT_EQ(city.zone_at({-42.0, 14.0}), City::COMMERCIAL);
}

// The road graph's text in a snapshot is read by the one JSON rule: a key
// given twice is refused whole, in the graph's words, and nothing changes.
TEST(CityRestore, RoadTextWithAKeyGivenTwiceIsRefused) {
    City city;
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const std::string roads = city.network.to_json();
    std::string log;
    city.changed.connect([&] { log += "changed "; });
    CitySnapshot s = city.snapshot();
    const std::string* text = std::get_if<std::string>(&s.network);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->front(), '{');
    s.network = R"({"version":7,)" + text->substr(1);
    EXPECT_FALSE(city.restore(s));
    EXPECT_EQ(city.restore_error(), "the road network is not valid JSON: the key \"version\" appears twice in one object");
    EXPECT_EQ(city.network.to_json(), roads);
    EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace quarrow
