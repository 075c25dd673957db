#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/building_info.hpp"
#include "app/city/city_building_info.hpp"
#include "app/city/city_history.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/plots_fixtures.hpp"
#include "app/utilities/city_utilities.hpp"

namespace quarrow {
namespace {

// A store of square boxes and lines, each picked within the radius of its
// centre (a line: of its first end); enough to watch the front's order.
struct Boxes : FacilityStore {
    explicit Boxes(std::string prefix, bool lines = false) : prefix(std::move(prefix)), lines(lines) {}

    struct Item {
        FacilityId id;
        glm::dvec2 at{0.0};
        glm::dvec2 to{0.0};  // a line's second end, when it is one
        bool line = false;
    };
    using State = std::vector<Item>;

    std::vector<FacilityKind> kinds() const override {
        std::vector<FacilityKind> out{{.name = "Box", .id = prefix + ".box", .cost = 100, .size = {10.0, 10.0}}};
        if (lines) out.push_back({.name = "Cable", .line = true, .id = prefix + ".cable", .cost_per_m = 2.5});
        return out;
    }
    std::string can_place(const City&, std::string_view id, glm::dvec2) const override {
        return id == prefix + ".box" ? refusal : "unknown building";
    }
    Placed place(City& city, std::string_view id, glm::dvec2 p) override {
        if (std::string why = can_place(city, id, p); !why.empty()) return Placed::refused(why);
        items.push_back({FacilityId(next++), p, p, false});
        Placed out{{true, "", 0, {}}, items.back().id};
        return out;
    }
    Placed place_line(City& city, std::string_view id, glm::dvec2 a, glm::dvec2 b) override {
        if (!lines) return FacilityStore::place_line(city, id, a, b);
        items.push_back({FacilityId(next++), a, b, true});
        return {{true, "", 0, {}}, items.back().id};
    }
    const Item* near(glm::dvec2 p, double radius) const {
        for (const Item& item : items) {
            if (glm::distance(item.at, p) <= radius) return &item;
        }
        return nullptr;
    }
    Pick pick_at(const City&, glm::dvec2 p, double radius) const override {
        const Item* item = near(p, radius);
        if (item == nullptr) return {};
        if (item->line) return {.quad = {}, .line = {item->at, item->to}};
        const glm::dvec2 c = item->at;
        return {.quad = {c + glm::dvec2(-5, -5), c + glm::dvec2(5, -5), c + glm::dvec2(5, 5), c + glm::dvec2(-5, 5)}};
    }
    EditResult remove_at(City&, glm::dvec2 p, double radius) override {
        if (!protect.empty() && near(p, radius) != nullptr) return {false, protect, 0, {}};
        const Item* item = near(p, radius);
        if (item == nullptr) return {false, "", 0, {}};
        items.erase(items.begin() + (item - items.data()));
        return {true, "", 0, {}};
    }
    std::vector<Footprint> footprints() const override {
        std::vector<Footprint> out;
        for (const Item& item : items) {
            if (!item.line) out.push_back({.centre = item.at, .front = {0.0, -1.0}, .size = {10.0, 10.0}});
        }
        return out;
    }
    void field_sources(City&) override { ++sources_asked; }
    std::any snapshot() const override { return std::make_shared<const State>(items); }
    void restore(const std::any& v) override {
        const auto* state = std::any_cast<std::shared_ptr<const State>>(&v);
        items = state != nullptr ? **state : State{};
    }

    std::string prefix;
    bool lines = false;
    std::string refusal;  // can_place's answer for its box
    std::string protect;  // remove_at's refusal, when set
    State items;
    std::int64_t next = 1;
    int sources_asked = 0;
};

// The city as the game builds it, with two stores on its front.
struct Front : ::testing::Test {
    void SetUp() override {
        City::load_data_files();
        city = std::make_unique<City>();
        // The city's own power store stays on the front without kinds, so
        // "power." ids are a store's unknown ones.
        city->power.set_data(CityPower::empty_data());
        city->garbage.set_data(CityGarbage::empty_data());  // and the garbage store, so for "garbage."
        city->utilities.add_store("water", water);
        city->utilities.add_store("service", service);
        city->utilities.facilities_changed.connect([this] { ++changes; });
    }
    CityUtilities& front() { return city->utilities; }

    Boxes water{"water", true};
    Boxes service{"service"};
    std::unique_ptr<City> city;
    int changes = 0;
};

TEST_F(Front, UnknownPrefixesAndKindsAreRefusedWithoutAChange) {
    EXPECT_EQ(front().can_place(*city, "power.coal", {0, 0}), "unknown building");
    EXPECT_EQ(front().place(*city, "power.coal", {0, 0}).error, "unknown building");
    EXPECT_EQ(front().place_line(*city, "power.line", {0, 0}, {10, 0}).error, "unknown line");
    // A store without lines answers "unknown line" too.
    EXPECT_EQ(front().place_line(*city, "service.box", {0, 0}, {10, 0}).error, "unknown line");
    // No dot: the whole id is the prefix, and the store has no such kind.
    EXPECT_EQ(front().kind("water"), std::nullopt);
    EXPECT_EQ(front().kind("water.nothing"), std::nullopt);
    ASSERT_TRUE(front().kind("service.box"));
    EXPECT_EQ(front().kind("service.box")->cost, 100);
    EXPECT_EQ(front().store("garbage"), &city->garbage);
    EXPECT_EQ(front().store("water"), &water);
    EXPECT_EQ(changes, 0);

    // The store's own refusal passes through unchanged.
    service.refusal = "build it next to a road";
    const FacilityStore::Placed refused = front().place(*city, "service.box", {0, 0});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "build it next to a road");
    EXPECT_EQ(changes, 0);
}

TEST_F(Front, KindsAndFootprintsComeStoreByStore) {
    std::vector<std::string> ids;
    for (const FacilityKind& k : front().kinds()) ids.push_back(k.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"water.box", "water.cable", "service.box"}));

    ASSERT_TRUE(front().place(*city, "service.box", {50, 50}).ok);
    ASSERT_TRUE(front().place(*city, "water.box", {-50, 50}).ok);
    const std::vector<FacilityStore::Footprint> feet = front().footprints();
    ASSERT_EQ(feet.size(), 2u);
    EXPECT_EQ(feet[0].centre, glm::dvec2(-50, 50));
    EXPECT_EQ(feet[1].centre, glm::dvec2(50, 50));

    front().field_sources(*city);
    EXPECT_EQ(water.sources_asked, 1);
    EXPECT_EQ(service.sources_asked, 1);
}

TEST_F(Front, LineCostRoundsUpAllButAHair) {
    struct Case {
        glm::dvec2 b;
        std::int64_t cost;
    };
    // 2.5 a metre: 120 m is exactly 300; a metre more is 302.5, paid as 303.
    for (const Case c : {Case{{120.0, 0.0}, 300}, Case{{72.0, 96.0}, 300}, Case{{121.0, 0.0}, 303}, Case{{0.0, 0.0}, 0}}) {
        EXPECT_EQ(front().line_cost("water.cable", {0.0, 0.0}, c.b), c.cost) << c.b.x << "," << c.b.y;
    }
    // A kind without a price by the metre (or no kind at all) costs nothing.
    EXPECT_EQ(front().line_cost("service.box", {0, 0}, {100, 0}), 0);
    EXPECT_EQ(front().line_cost("power.line", {0, 0}, {100, 0}), 0);
}

TEST_F(Front, PicksAndRemovalsGoInStoreOrder) {
    // A service building and a water line both within reach of the origin.
    ASSERT_TRUE(front().place(*city, "service.box", {2, 0}).ok);
    ASSERT_TRUE(front().place_line(*city, "water.cable", {0, 1}, {0, 80}).ok);
    EXPECT_EQ(changes, 2);

    // The earlier store answers first.
    const FacilityStore::Pick pick = front().pick_at(*city, {0, 0}, 5.0);
    EXPECT_EQ(pick.line, (std::vector<glm::dvec2>{{0, 1}, {0, 80}}));
    EXPECT_TRUE(pick.quad.empty());
    EXPECT_TRUE(front().pick_at(*city, {500, 500}, 5.0).empty());

    // A refusal with a reason answers at once; the later store is not asked.
    water.protect = "still in use";
    EXPECT_EQ(front().remove_at(*city, {0, 0}, 5.0).error, "still in use");
    EXPECT_EQ(service.items.size(), 1u);
    water.protect.clear();
    EXPECT_EQ(changes, 2);

    ASSERT_TRUE(front().remove_at(*city, {0, 0}, 5.0).ok);
    EXPECT_TRUE(water.items.empty());
    EXPECT_EQ(service.items.size(), 1u);
    EXPECT_EQ(changes, 3);
    ASSERT_TRUE(front().remove_at(*city, {0, 0}, 5.0).ok);
    EXPECT_TRUE(service.items.empty());
    EXPECT_EQ(changes, 4);

    const EditResult nothing = front().remove_at(*city, {0, 0}, 5.0);
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.error, "");
    EXPECT_EQ(changes, 4);
}

TEST_F(Front, UndoAndNewCityRestoreEveryStore) {
    CityHistory history(*city);
    const auto place = [&](std::string_view id, glm::dvec2 p) {
        return history.run([&] { return front().place(*city, id, p); });
    };
    ASSERT_TRUE(place("water.box", {0, 0}).ok);
    ASSERT_TRUE(place("service.box", {40, 0}).ok);
    ASSERT_TRUE(place("service.box", {80, 0}).ok);
    changes = 0;

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(water.items.size(), 1u);
    EXPECT_EQ(service.items.size(), 1u);
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(service.items.empty());
    ASSERT_TRUE(history.redo());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(service.items.size(), 2u);
    EXPECT_EQ(service.items[1].at, glm::dvec2(80, 0));

    // The snapshot holds every store by its prefix; a missing prefix empties
    // its store.
    CityUtilities::Snapshot snap = front().snapshot();
    EXPECT_EQ(snap.size(), 4u);  // the two and the city's garbage and power stores
    snap.erase("water");
    changes = 0;
    front().restore(snap);
    EXPECT_TRUE(water.items.empty());
    EXPECT_EQ(service.items.size(), 2u);
    EXPECT_EQ(changes, 1);

    city->clear();
    EXPECT_TRUE(service.items.empty());
    EXPECT_EQ(changes, 2);
}

TEST_F(Front, FacilitiesTakeThePlotsUnderThem) {
    // A street with plots on both sides; a box placed on one of them.
    ASSERT_TRUE(city->add_road(std::vector<glm::dvec2>{{-100.0, 0.0}, {100.0, 0.0}}).ok);
    std::int32_t under = -1;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(city->plots->count()); ++i) {
        if (glm::distance(glm::dvec2(city->plots->centre[static_cast<std::size_t>(i)]), glm::dvec2(0.0, 13.0)) < 8.0) {
            under = i;
        }
    }
    ASSERT_GE(under, 0);
    const glm::dvec2 c = city->plots->centre[static_cast<std::size_t>(under)];
    EXPECT_EQ(city->plot_building(under), BuildingId::none());
    ASSERT_TRUE(front().place(*city, "service.box", c).ok);
    EXPECT_EQ(city->plot_building(under), City::FACILITY);
    ASSERT_TRUE(front().remove_at(*city, c, 1.0).ok);
    EXPECT_EQ(city->plot_building(under), BuildingId::none());
}

// A house on a street, in a city built as the game builds it, with the
// clock and the card's hook linked as the main scene links them.
struct Register : ::testing::Test {
    void SetUp() override {
        City::load_data_files();
        city = std::make_unique<City>();
        plots_fixtures::lay_road(*city, {{-100.0, 0.0}, {100.0, 0.0}});
        house = plots_fixtures::house_on(*city, plots_fixtures::plot_at(*city, city->plots->centre[0]));
        ASSERT_NE(house, BuildingId::none());
        // The tests register their own checks; the city's power check goes.
        city->utilities.unregister(CityUtilities::POWER);
        sim = std::make_unique<CitySim>(*city);
    }
    // A check that fails for the house when `dark` holds its bit, and counts its calls.
    void check(Utility bit) {
        city->utilities.register_check(bit, [this, bit](const City&, BuildingId) {
            order.push_back(bit);
            return !UtilitySet{bit}.meets(dark);
        });
    }
    double level_score() { return sim->levels.services(*city, city->buildings.row(house)); }

    std::unique_ptr<City> city;
    std::unique_ptr<CitySim> sim;
    BuildingId house;
    UtilitySet dark;
    std::vector<Utility> order;
};

TEST_F(Register, WhatABuildingLacksAndWhetherItWorks) {
    CityUtilities& u = city->utilities;
    // Nothing registered: nothing is lacking.
    EXPECT_FALSE(u.registered(CityUtilities::POWER));
    EXPECT_TRUE(u.works(*city, house));
    EXPECT_EQ(u.level_service(*city, house), 1.0);

    // The game's order of registration: water, sewage, garbage, power.
    for (const Utility bit : {CityUtilities::WATER, CityUtilities::SEWAGE, CityUtilities::GARBAGE, CityUtilities::POWER}) {
        check(bit);
    }
    struct Case {
        UtilitySet dark;
        UtilitySet stopped;
        double level;
    };
    for (const Case& c : {Case{{}, {}, 1.0}, Case{{Utility::GARBAGE}, {}, 0.0},
                          Case{{Utility::POWER, Utility::GARBAGE}, {Utility::POWER}, 0.0},
                          Case{{Utility::WATER, Utility::SEWAGE}, {Utility::WATER, Utility::SEWAGE}, 0.0}}) {
        dark = c.dark;
        order.clear();
        EXPECT_EQ(u.missing(*city, house), c.dark) << c.dark;
        // Every check once, in registration order.
        EXPECT_EQ(order, (std::vector<Utility>{Utility::WATER, Utility::SEWAGE, Utility::GARBAGE, Utility::POWER}));
        EXPECT_EQ(u.stopped(*city, house), c.stopped) << c.dark;
        EXPECT_EQ(u.works(*city, house), c.stopped.empty()) << c.dark;
        EXPECT_EQ(u.lacks(*city, house, Utility::GARBAGE), c.dark.has(Utility::GARBAGE));
        EXPECT_EQ(u.level_service(*city, house), c.level) << c.dark;
        // The clock's building levels score a building that lacks anything at 0.
        EXPECT_EQ(level_score(), c.level) << c.dark;
    }

    // The card lists the registered needs, and what is lacking.
    const CityBuildingInfo card_hook{*city, &sim->levels};
    dark = {Utility::POWER};
    std::optional<BuildingInfo::Card> card = BuildingInfo::describe(*city, house, card_hook);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->needs.size(), 5u);  // the road, then the four
    EXPECT_EQ(card->needs[1].label, "Power");
    EXPECT_FALSE(card->needs[1].ok);
    EXPECT_TRUE(card->needs[2].ok);
    EXPECT_EQ(card->status.rfind("Not working: no power", 0), 0u) << card->status;

    // Unregistered, power is never lacking, and the card no longer lists it.
    u.unregister(CityUtilities::POWER);
    EXPECT_FALSE(u.registered(CityUtilities::POWER));
    EXPECT_FALSE(u.lacks(*city, house, Utility::POWER));
    EXPECT_TRUE(u.works(*city, house));
    card = BuildingInfo::describe(*city, house, card_hook);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->needs.size(), 4u);
    EXPECT_EQ(card->status, "Working");
}

}  // namespace
}  // namespace quarrow
