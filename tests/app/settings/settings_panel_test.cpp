/*
 * Checks the settings panel from outside: tests press its chips and rows, then look at the signals
 * it sent, the stored settings and the order of its children. Each test builds its own
 * PanelInTree, whose constructor puts a panel into a scene and counts what its three signals
 * report. The stored settings live outside that fixture, so the first two tests need to start with
 * no graphics level saved.
 */
#include "app/settings/settings_panel.hpp"

#include <gtest/gtest.h>

#include "app/legal/legal_links.hpp"
#include "app/privacy/privacy_settings.hpp"
#include "app/settings/game_settings.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/platform.hpp"
#include "tests/app/legal/opened_pages.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {

namespace {

// The panel as the main scene builds it, in a tree.
struct PanelInTree {
    engine::SceneTree tree;
    // Not owned: the node belongs to the scene in `tree` and is valid only as long as that scene.
    SettingsPanel* panel = nullptr;
    std::vector<int> changed;
    int asked = 0;
    int licences = 0;

    PanelInTree() {
        tree.change_scene(std::make_unique<engine::Node>("Scene"));
        panel = tree.current_scene()->add_child(SettingsPanel::make());
        // The handlers capture `this`, so the fixture has to stay where it was constructed.
        panel->quality_changed.connect([this](int q) { changed.push_back(q); });
        panel->ask_age.connect([this] { ++asked; });
        panel->licences.connect([this] { ++licences; });
    }
    std::vector<bool> pressed() const {
        std::vector<bool> out;
        // The position in the result is the quality level: {false, true, false} means level 1,
        // Medium.
        for (int q = 0; q < 3; ++q) out.push_back(panel->chip(q)->is_pressed());
        return out;
    }
};

}  // namespace

TEST(SettingsPanel, BuildsTheGraphicsBoxBeforeThePrivacyRow) {
    PanelInTree p;
    const auto* graphics = p.panel->find_child("Graphics", false);
    ASSERT_NE(graphics, nullptr);
    // Plus one makes this strict: no other child may sit between the two.
    EXPECT_EQ(graphics->index_in_parent() + 1, p.panel->privacy()->index_in_parent());
    const char* names[] = {"Low", "Medium", "High"};
    for (int q = 0; q < 3; ++q) {
        auto* chip = p.panel->chip(q);
        EXPECT_EQ(chip->text(), names[q]);
        EXPECT_TRUE(chip->toggle_mode());
        EXPECT_EQ(chip->focus_mode(), engine::ui::FocusMode::None);
        // One shared group is what lets a press on one chip release the others.
        EXPECT_EQ(chip->button_group(), p.panel->chip(0)->button_group());
        EXPECT_EQ(chip->custom_minimum_size().x, p.panel->chip(0)->custom_minimum_size().x);
    }
    EXPECT_EQ(p.panel->caption()->text(), "Low saves battery on slower phones.");
    // The stored level (none: Medium) is pressed at once.
    EXPECT_EQ(p.pressed(), (std::vector<bool>{false, true, false}));
    // Rows in their order, the licences last.
    EXPECT_LT(p.panel->privacy()->index_in_parent(), p.panel->terms()->index_in_parent());
    EXPECT_LT(p.panel->terms()->index_in_parent(), p.panel->ask_age_button()->index_in_parent());
    EXPECT_EQ(p.panel->licences_link()->index_in_parent() + 1, static_cast<std::size_t>(p.panel->child_count()));
}

TEST(SettingsPanel, ChipsStoreANewLevelOnly) {
    PanelInTree p;
    // The stored level again: nothing written, nothing applied.
    p.panel->chip(1)->set_pressed(true);
    EXPECT_TRUE(p.changed.empty());
    EXPECT_FALSE(std::filesystem::exists(GameSettings::path()));
    p.panel->chip(0)->set_pressed(true);
    p.panel->chip(2)->set_pressed(true);
    // Going from 1 to 0 to 2 also releases chips 1 and 0, yet only the newly pressed levels are
    // reported.
    EXPECT_EQ(p.changed, (std::vector<int>{0, 2}));
    EXPECT_EQ(GameSettings::graphics_quality(), 2);
    EXPECT_EQ(p.pressed(), (std::vector<bool>{false, false, true}));
    // Refresh follows the file, with no signal.
    ASSERT_TRUE(GameSettings::set_graphics_quality(0));
    p.panel->refresh();
    EXPECT_EQ(p.pressed(), (std::vector<bool>{true, false, false}));
    // Still the two entries from the presses above, so refreshing cannot trigger another store.
    EXPECT_EQ(p.changed.size(), 2u);
}

TEST(SettingsPanel, RowsOpenThePagesAskTheAgeAndShowTheLicences) {
    std::vector<std::string> opened;
    engine::ui::Platform::set_current(std::make_unique<testing::OpenedPages>(opened));
    PanelInTree p;
    p.panel->privacy()->pressed.emit();
    p.panel->terms()->pressed.emit();
    p.panel->licences_link()->pressed.emit();
    // Removes the recorder before `opened`, which it fills, goes out of scope.
    engine::ui::Platform::set_current(nullptr);
    // Two entries for three presses: the licences row opens no page and only emits its signal.
    EXPECT_EQ(opened, (std::vector<std::string>{LegalLinks::privacy(), LegalLinks::terms()}));
    EXPECT_EQ(p.licences, 1);

    // Completes the first launch beforehand, so that needing it again at the end can only come
    // from the button.
    ASSERT_TRUE(PrivacySettings::complete_first_launch("teen"));
    p.panel->ask_age_button()->pressed.emit();
    EXPECT_EQ(p.asked, 1);
    EXPECT_TRUE(PrivacySettings::needs_first_launch());
}

}  // namespace quarrow
