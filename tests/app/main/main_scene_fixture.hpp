#pragma once
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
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
    // A straight road through the undo history, as the tool builds one.
    bool road(glm::dvec2 a, glm::dvec2 b) {
        return scene_->history.run([&] { return scene_->city.add_road(std::vector<glm::dvec2>{a, b}); }).ok;
    }

    engine::SceneTree tree_;
    std::unique_ptr<engine::ui::Gui> gui_;
    MainScene* scene_ = nullptr;
};

}  // namespace quarrow::testing
