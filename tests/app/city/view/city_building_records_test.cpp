/*
 * Checks that kept building records draw the same as filling every mesh from nothing, while doing
 * less work. Two sets of meshes are filled from one city and one source of states: one in full
 * each time, the other through the records, and their contents are compared after each change. The
 * counters then show how many records were worked out and the buffer versions show which meshes
 * were written. The last test repeats this through the city view, where advancing the scene tree
 * by a frame sets off the refill.
 */
#include "app/city/view/city_building_records.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/buildings/lot_models.hpp"
#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_view.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/app/city/plots_fixtures.hpp"

namespace quarrow {
namespace {

using Mesh = CityBuildingMesh;
using Layer = std::vector<std::unique_ptr<engine::InstancedMesh>>;

// Borrowed pointers in key order; the layer keeps ownership and must outlive them.
std::vector<engine::InstancedMesh*> raw_meshes(const Layer& v) {
    std::vector<engine::InstancedMesh*> out;
    for (const auto& m : v) out.push_back(m.get());
    return out;
}

// One instanced mesh per model key in every layer, and the door paths.
struct Layers {
    Layer bodies, caps, lots, shadows, cap_shadows;
    std::unique_ptr<engine::InstancedMesh> paths = Mesh::path_multimesh();
    // Index k in each vector is model key k. Fills and comparisons both go by that position.
    Layers() {
        for (int k = 0; k < BuildingModels::KEYS; ++k) {
            bodies.push_back(Mesh::multimesh(k));
            caps.push_back(Mesh::multimesh(k, true));
            lots.push_back(Mesh::lot_multimesh(k));
            shadows.push_back(Mesh::multimesh(k, false, BuildingModels::LOW));
            cap_shadows.push_back(Mesh::multimesh(k, true, BuildingModels::LOW));
        }
    }
    // Every record of every mesh, layer by layer and key by key.
    std::vector<std::vector<float>> records() const {
        // The result has 5 x KEYS + 1 entries, the door paths last. Keeping the meshes apart means
        // an instance under the wrong key shows as a difference even when the totals agree.
        std::vector<std::vector<float>> out;
        for (const Layer* layer : {&bodies, &caps, &lots, &shadows, &cap_shadows}) {
            for (const auto& m : *layer) {
                const auto b = m->buffer();
                // Only the drawn part is copied: drawn_count instances of stride floats each.
                // Anything the buffer holds past that is not drawn and must not decide the
                // comparison.
                out.emplace_back(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(m->drawn_count() * m->stride()));
            }
        }
        const auto b = paths->buffer();
        out.emplace_back(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(paths->drawn_count() * paths->stride()));
        return out;
    }
};

// Fire and decline states given by hand.
struct HandStates : BuildingStatusHook {
    // Abandoned and scorched have no override here, so those answers come from the base hook.
    std::set<BuildingId> sites, ruins, fires;
    bool is_site(BuildingId id) const override { return sites.count(id) > 0; }
    bool is_burning(BuildingId id) const override { return fires.count(id) > 0; }
    bool is_ruin(BuildingId id) const override { return ruins.count(id) > 0; }
    std::vector<BuildingId> burning() const override { return {fires.begin(), fires.end()}; }
};

// Two streets on the hills, so that every building's ground is sampled,
// their plots zoned for homes.
void hilly_streets(City& city) {
    // The ground is set before the streets are laid, so the plots come from streets on the hills.
    city.set_terrain(CityTerrain::generate(1));
    plots_fixtures::lay_road(city, {{-60.0, 300.0}, {60.0, 300.0}});
    plots_fixtures::lay_road(city, {{-60.0, 300.0}, {-60.0, 400.0}});
    std::vector<std::int32_t> all(city.plots->count());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
    // The tests build on plots up to number 9. A failed ASSERT here leaves only this helper, and
    // the calling test runs on.
    ASSERT_GE(all.size(), 10U);
    ASSERT_TRUE(city.paint_zone(all, City::RESIDENTIAL).ok);
}

// The plot is not zoned here; hilly_streets has painted all of them residential already, which is
// why the yard is fixed to that zone.
BuildingId build_house(City& city, std::int32_t plot, int style) {
    City::BuildingOrder o = plots_fixtures::house();
    o.style = style;
    o.yard = LotModels::yard(index(City::RESIDENTIAL), index(City::LOW));
    return city.add_building(plot, o);
}

// A full fill into one set of layers and the kept records into another.
struct Refill {
    Refill(const City& c, const BuildingStatusHook& s) : city(c), states(s) {}
    // Held by reference, so a change made between two calls is seen by the next one. The city and
    // the states must outlive this object.
    const City& city;
    const BuildingStatusHook& states;
    Layers full, kept;
    // Lives as long as the two sets of layers: what it remembers from one call is what the next
    // call can reuse.
    CityBuildingRecords records;
    // Both fills read the same city and states with nothing changing in between, so any difference
    // between the two sets comes from the records.
    void operator()() {
        Mesh::fill(raw_meshes(full.bodies), raw_meshes(full.caps), city, raw_meshes(full.lots), raw_meshes(full.shadows),
                   raw_meshes(full.cap_shadows), states);
        Mesh::fill_paths(*full.paths, city, states);
        records.fill(raw_meshes(kept.bodies), raw_meshes(kept.caps), city, raw_meshes(kept.lots),
                     raw_meshes(kept.shadows), raw_meshes(kept.cap_shadows), *kept.paths, states);
    }
};

TEST(CityBuildingRecords, GiveTheMeshesOfAFullFillAndWorkOutOnlyWhatChanged) {
    City city;
    hilly_streets(city);
    const auto build = [&city](std::int32_t plot, int style) { return build_house(city, plot, style); };
    for (std::int32_t p = 0; p < 6; ++p) ASSERT_TRUE(build(p, p % 3)) << p;

    HandStates states;
    Refill refill(city, states);
    const Layers& full = refill.full;
    const Layers& kept = refill.kept;
    const CityBuildingRecords& records = refill.records;
    refill();
    // made() counts the last fill only. Nothing was kept before this one, so all six houses are
    // worked out.
    EXPECT_EQ(records.made(), 6U);
    ASSERT_EQ(kept.records(), full.records());

    struct Step {
        std::string what;
        std::function<void()> change;
        std::size_t made;
    };
    // Taken before the steps run, so the steps name fixed buildings and not whatever a row holds
    // later.
    const BuildingId first = city.buildings.ids[0];
    const BuildingId second = city.buildings.ids[1];
    // The steps build on one another. A site draws nothing, so opening one makes no record, but
    // finishing it makes one again. Pulling a house down makes none either, as the others are
    // kept.
    const std::vector<Step> steps{
        {"nothing", [] {}, 0},
        {"a house put up", [&] { ASSERT_TRUE(build(7, 1)); }, 1},
        {"a house on fire", [&] { states.fires.insert(first); }, 1},
        {"the fire out, a ruin", [&] { states.fires.clear(), states.ruins.insert(first); }, 1},
        {"a house made a site", [&] { states.sites.insert(second); }, 0},
        {"the site finished", [&] { states.sites.clear(); }, 1},
        {"a house grown taller", [&] {
             const std::int32_t r = city.buildings.row(second);
             city.buildings.set_capacity(r, {.level = 2, .homes = 8, .jobs = 0, .height = 9.0});
         }, 1},
        {"a house pulled down", [&] { ASSERT_TRUE(city.remove_building(city.buildings.ids[2])); }, 0},
    };
    for (const Step& s : steps) {
        s.change();
        refill();
        // Checked along with the contents: the count alone would accept stale records, and the
        // contents alone would accept a full rebuild each time.
        EXPECT_EQ(records.made(), s.made) << s.what;
        ASSERT_EQ(kept.records(), full.records()) << s.what;
    }
    // New ground: every building stands anew.
    refill.records.forget();
    refill();
    // Six houses, one added and one removed leave six. No site is open at this point, so the
    // number made equals the number of buildings.
    EXPECT_EQ(records.made(), city.building_count());
    EXPECT_EQ(kept.records(), full.records());
}

// With the city's own states (its list of marked buildings), each change
// writes only the meshes of the keys it reaches, and the door paths only
// when a building comes or goes; a refill that changes nothing writes none.
TEST(CityBuildingRecords, WriteOnlyTheMeshesAChangeReaches) {
    City city;
    hilly_streets(city);
    for (std::int32_t p = 0; p < 8; ++p) ASSERT_TRUE(build_house(city, p, p % 4)) << p;
    Refill refill(city, city.building_status());
    refill();
    ASSERT_EQ(refill.kept.records(), refill.full.records());

    const Layers& kept = refill.kept;
    // One version per mesh, layer by layer and key by key with the paths last. allowed() below
    // builds its list in the same order, so position layer x KEYS + k means the same mesh in both.
    const auto versions = [&kept] {
        std::vector<std::uint64_t> out;
        for (const Layer* layer : {&kept.bodies, &kept.caps, &kept.lots, &kept.shadows, &kept.cap_shadows}) {
            for (const auto& m : *layer) out.push_back(m->buffer_version());
        }
        out.push_back(kept.paths->buffer_version());
        return out;
    };
    // The meshes a step may write: those of the keys of the buildings it
    // touches, and the door paths.
    const auto allowed = [&](const std::vector<BuildingId>& touched, bool paths) {
        std::set<std::size_t> keys;
        for (const BuildingId id : touched) {
            const std::int32_t r = city.buildings.row(id);
            // A building not in the table has no row and so no key. That is why a removed building
            // has to be looked up before its removal.
            if (r >= 0) keys.insert(static_cast<std::size_t>(*Mesh::key(city, static_cast<std::size_t>(r))));
        }
        std::vector<bool> out;
        for (int layer = 0; layer < 5; ++layer) {
            for (std::size_t k = 0; k < static_cast<std::size_t>(BuildingModels::KEYS); ++k) out.push_back(keys.count(k) > 0);
        }
        out.push_back(paths);
        return out;
    };
    // The ids are fixed here because the removal step moves rows. last is the building that takes
    // the removed one's row, so its key's meshes may be written too.
    const BuildingId first = city.buildings.ids[0], second = city.buildings.ids[1], third = city.buildings.ids[2];
    const BuildingId last = city.buildings.ids.back();
    struct Step {
        std::string what;
        std::function<void()> change;
        std::vector<BuildingId> touched;  // whose keys' meshes it may write, before and after
        bool paths;                       // whether it may write the door paths
    };
    // Empty, and so false, until the last step sets it. That step cannot list its building in
    // touched, as the id does not exist yet.
    BuildingId added;
    const std::vector<Step> steps{
        {"nothing", [] {}, {}, false},
        {"a house on fire", [&] { city.fire.burning[first] = 1; }, {first}, false},
        {"the fire out, a ruin", [&] { city.fire.burning.clear(), city.fire.ruins[first] = {}; }, {first}, false},
        {"a house abandoned", [&] { city.decline.abandoned[second] = {}; }, {second}, false},
        {"a house made a site", [&] { city.construction.open(third, 8, 0, 10); }, {third}, true},
        {"the site finished", [&] { city.construction.sites.clear(); }, {third}, true},
        {"a house grown taller", [&] {
             city.buildings.set_capacity(city.buildings.row(second), {.level = 2, .homes = 8, .jobs = 0, .height = 9.0});
         }, {second}, false},
        {"a house pulled down, the last row moved into its place", [&] { ASSERT_TRUE(city.remove_building(third)); },
         {third, last}, true},
        {"a house put up", [&] { added = build_house(city, 9, 1); }, {}, true},
    };
    for (const Step& s : steps) {
        // Worked out before the change as well as after it. A change can move a building to
        // another key, which touches both the mesh it leaves and the one it joins.
        std::vector<bool> may = allowed(s.touched, s.paths);
        const std::vector<std::uint64_t> before = versions();
        s.change();
        // Replaces the empty list of the step that adds a house. Earlier steps do not get here,
        // since added is still empty then.
        if (added) may = allowed({added}, true);
        refill();
        ASSERT_EQ(refill.kept.records(), refill.full.records()) << s.what;
        const std::vector<std::uint64_t> after = versions();
        const std::vector<bool> also = allowed(s.touched, s.paths);
        for (std::size_t i = 0; i < after.size(); ++i) {
            // Fails only for a mesh that was written without leave. A permitted mesh may stay
            // unwritten; whether its contents are right is settled by the comparison with the full
            // fill.
            EXPECT_TRUE(after[i] == before[i] || may[i] || also[i]) << s.what << ": mesh " << i << " written";
        }
    }
    // The new house's key and the door paths were all that was laid out anew.
    EXPECT_LE(refill.records.meshes_laid(), 6U);
}

TEST(CityBuildingRecords, TheCityViewRefillsOnlyTheBuildingThatGrew) {
    // The view as the game binds it; one house added to a street of them.
    City city;
    // The tree is declared after the city, history and tool, so it is destroyed first and the view
    // goes while what it was bound to still exists.
    CityHistory history{city};
    RoadTool tool{city, history};
    engine::SceneTree tree;
    auto scene = std::make_unique<engine::Node>("Main");
    auto* camera = scene->add<engine::Camera>("Camera");
    // Slightly off the vertical: a line of sight exactly along the y axis would be parallel to the
    // usual up direction and leave the sideways axis undefined.
    camera->set_transform(engine::Transform3D::looking_at({0.0f, 200.0f, 0.01f}, {0.0f, 0.0f, 0.0f}));
    camera->make_current();
    auto* view = scene->add<CityView>();
    // The tree takes the scene here. The camera and view pointers stay good because the nodes
    // themselves do not move, but scene is empty from now on.
    tree.change_scene(std::move(scene));
    view->bind(city, tool);
    plots_fixtures::lay_road(city, {{-120.0, 0.0}, {120.0, 0.0}});
    std::vector<std::int32_t> all(city.plots->count());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
    ASSERT_TRUE(city.paint_zone(all, City::RESIDENTIAL).ok);
    for (std::int32_t p = 0; p < 8; ++p) ASSERT_TRUE(city.add_building(p, plots_fixtures::house()));
    // The road, the zones and eight houses all came after bind, and this one frame takes them in
    // together.
    tree.frame(0.016);
    EXPECT_EQ(view->building_records().made(), 8U);
    // Kept as a base and compared by difference, so the test does not depend on how many refills
    // the setup took.
    const int rebuilt = view->rebuilds().buildings;
    ASSERT_TRUE(city.add_building(9, plots_fixtures::house()));
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().buildings, rebuilt + 1);
    EXPECT_EQ(view->building_records().made(), 1U);
    // Eight kept and one made account for all nine houses drawn below.
    EXPECT_EQ(view->building_records().kept(), 8U);
    int drawn = 0;
    for (int k = 0; k < BuildingModels::KEYS; ++k) drawn += view->body(k)->drawn_count();
    EXPECT_EQ(drawn, 9);
    // A site opening, as growth opens one, draws no building: the buildings
    // layer is refilled and writes none of its meshes.
    std::vector<std::uint64_t> versions;
    for (int k = 0; k < BuildingModels::KEYS; ++k) versions.push_back(view->body(k)->buffer_version());
    const BuildingId site = city.add_building(10, plots_fixtures::house());
    ASSERT_TRUE(site);
    // Opened before the next frame runs, so the view never sees this building as finished. With a
    // frame in between it would be drawn and then taken away.
    city.construction.open(site, 8, 0, 10);
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds().buildings, rebuilt + 2);
    // The layer was refilled, yet no record was made and no body mesh has a new version: the
    // refill count goes up even when there is nothing to write.
    EXPECT_EQ(view->building_records().made(), 0U);
    for (int k = 0; k < BuildingModels::KEYS; ++k) EXPECT_EQ(view->body(k)->buffer_version(), versions[static_cast<std::size_t>(k)]) << k;
}

}  // namespace
}  // namespace quarrow
