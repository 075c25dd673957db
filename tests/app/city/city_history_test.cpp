#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "plots_fixtures.hpp"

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
    // Streets, a crossing street that splits them, an upgrade and a removal:
    // every step back and forth gives the graph's text byte for byte.
    std::vector<std::string> texts{city.network.to_json()};
    auto edit = [&](auto&& fn) {
        ASSERT_TRUE(history.run(fn).ok);
        texts.push_back(city.network.to_json());
    };
    for (int k = 0; k < 6; ++k) edit([&] { return city.add_road(Line{{-300.0, 60.0 * k}, {300.0, 60.0 * k}}); });
    edit([&] { return city.add_road(Line{{0.0, -30.0}, {0.0, 330.0}}, "road4"); });
    edit([&] { return city.upgrade_segment(knotwork::SegmentId(city.segment_ids().front()), "road6"); });
    edit([&] { return city.remove_segment(knotwork::SegmentId(city.segment_ids().back())); });
    for (std::size_t k = texts.size() - 1; k > 0; --k) {
        ASSERT_TRUE(history.undo()) << k;
        ASSERT_EQ(city.network.to_json(), texts[k - 1]) << "undo to " << k - 1;
    }
    for (std::size_t k = 1; k < texts.size(); ++k) {
        ASSERT_TRUE(history.redo()) << k;
        ASSERT_EQ(city.network.to_json(), texts[k]) << "redo to " << k;
    }
    // The steps keep the texts packed, well under what they are written out.
    std::size_t written = 0;
    for (std::size_t k = 0; k + 1 < texts.size(); ++k) written += texts[k].size();
    EXPECT_GT(history.held_bytes(), 0u);
    EXPECT_LT(history.held_bytes() * 3, written);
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
