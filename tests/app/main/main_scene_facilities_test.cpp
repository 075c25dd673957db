// The facilities as the main scene shows them: its facility layer and its
// forest follow the city's utility registry.
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/facility_layer.hpp"
#include "app/main/main_scene.hpp"
#include "tests/app/main/main_scene_fixture.hpp"
#include "tests/app/utilities/footprint_store.hpp"

namespace quarrow {
namespace {

using quarrow::testing::FootprintStore;
using quarrow::testing::MainSceneTest;

// A facility placed through the registry shows as a box once the frame ends,
// on the hilly map's ground, and clears the forest under it; taken away, the
// box goes and the trees come back.
TEST_F(MainSceneTest, TheFacilityLayerAndTheForestFollowTheRegistry) {
    static FootprintStore squares("square", {30.0, 30.0}, 8.0);  // outlives the scene, whose city holds it
    squares.standing.clear();
    open();
    City& city = scene_->city;
    city.utilities.add_store("square", squares);
    FacilityLayer* layer = scene_->facility_layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parent(), scene_);
    EXPECT_TRUE(layer->bound());
    EXPECT_EQ(layer->drawn_count(), 0);

    CityForest* forest = scene_->view()->forest();
    // A wooded spot of the map.
    std::vector<glm::dvec2> spots = forest->drawn_spots();
    ASSERT_FALSE(spots.empty()) << "the start map has no forest";
    const glm::dvec2 at = spots[spots.size() / 2];
    ASSERT_TRUE(forest->has_tree_near(at, 3.0));

    ASSERT_TRUE(city.utilities.place(city, "square.box", at).ok);
    frame(0.016);
    ASSERT_EQ(layer->drawn_count(), 1);
    EXPECT_NEAR(layer->instance_transform(0).origin.y, FacilityLayer::base_of(city, squares.standing.front()), 1e-4);
    EXPECT_FALSE(forest->has_tree_near(at, 10.0));

    ASSERT_TRUE(city.utilities.remove_at(city, at, 5.0).ok);
    frame(0.016);
    EXPECT_EQ(layer->drawn_count(), 0);
    EXPECT_TRUE(forest->has_tree_near(at, 3.0));
}

}  // namespace
}  // namespace quarrow
