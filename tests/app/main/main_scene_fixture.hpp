#pragma once
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "tests/app/city/plots_fixtures.hpp"
#include "tests/support/user_data_sandbox.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"

namespace quarrow::testing {

// The main scene in a tree with its interface, without a window: the seeds
// of new cities count up from 1.
class MainSceneTest : public ::testing::Test {
protected:
    void open(MainScene::Options o = {}, glm::ivec2 size = {1280, 720}) {
        engine::DisplayInfo d;
        d.size = size;
        d.safe_area = engine::Rect2(glm::vec2(0.0f), glm::vec2(size));
        tree_.set_display(d);
        gui_ = std::make_unique<engine::ui::Gui>(tree_);
        if (!o.seeds) o.seeds = [n = std::int64_t{0}]() mutable { return ++n; };
        auto s = std::make_unique<MainScene>(std::move(o));
        scene_ = s.get();
        tree_.change_scene(std::move(s));
        frame(0.0);
    }
    void TearDown() override { gui_.reset(); }
    void frame(double delta) {
        tree_.frame(delta);
        gui_->update();
    }
    void press(engine::Key k, engine::KeyMods mods = {}) {
        (void)tree_.push_input(engine::InputEvent::key_event(k, true, mods));
        (void)tree_.push_input(engine::InputEvent::key_event(k, false, mods));
    }
    // A flat map with a street along x and a house on the plot north of it at x = 0.
    void house_by_street() {
        City& city = scene_->city;
        city.set_terrain(CityTerrain());
        plots_fixtures::lay_road(city, {{-100.0, 0.0}, {100.0, 0.0}});
        for (const std::int32_t i : city.plots->within({0.0, 15.5}, 15.0)) {
            if (city.plots->centre[static_cast<std::size_t>(i)].y > 0.0) street_plot = i;
        }
        ASSERT_GE(street_plot, 0);
        street_home = plots_fixtures::house_on(city, street_plot);
        ASSERT_GT(street_home.value(), 0);
    }
    // A straight road through the undo history, as the tool builds one.
    bool road(glm::dvec2 a, glm::dvec2 b) {
        return scene_->history.run([&] { return scene_->city.add_road(std::vector<glm::dvec2>{a, b}); }).ok;
    }

    engine::SceneTree tree_;
    std::unique_ptr<engine::ui::Gui> gui_;
    MainScene* scene_ = nullptr;
    std::int32_t street_plot = -1;
    BuildingId street_home;
};

}  // namespace quarrow::testing
