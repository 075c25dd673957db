/*
 * Plays the whole game offscreen, from the first-launch age question to the settings sheet, the
 * licences and the shadows of the three graphics levels. Input is pushed into the app's scene tree
 * as pointer events, and the app is stepped between them so that it can react. The fixture holds
 * one app at a time: a further open() in a test stands for a restart, which finds the answers and
 * settings that the earlier run left on disk. Tests therefore remove a stored file first where
 * they need a fresh start. Pictures of the screens go to the test output directory.
 */
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/save/city_autosave.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/licences/licences_screen.hpp"
#include "app/main/main_app.hpp"
#include "app/privacy/first_launch.hpp"
#include "app/privacy/privacy_settings.hpp"
#include "app/settings/game_settings.hpp"
#include "app/settings/graphics_quality.hpp"
#include "app/settings/settings_panel.hpp"
#include "engine/core/files.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/option_button.hpp"
#include "engine/scene/ui/popup_menu.hpp"
#include "tests/app/main/grown_scene.hpp"
#include "tests/support/test_paths.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {
namespace {

constexpr glm::ivec2 PHONE{360, 640};
constexpr glm::ivec2 DESKTOP{1280, 720};

// The game offscreen as it starts itself (first-launch screen first),
// played by pointer events handed to its scene tree.
class MainSettings : public ::testing::Test {
protected:
    // The old app is destroyed before the next one is made, so two never run side by side. Two
    // frames pass before the caller looks at anything.
    void open(glm::ivec2 size, bool first_launch = true) {
        app_.reset();
        MainApp::Options o = MainApp::game_options();
        o.first_launch = first_launch;
        o.size = size;
        o.offscreen = true;
        o.vsync = false;
        // Each call for a seed gets 1, so a test does not depend on a random map.
        o.scene.seeds = [] { return std::int64_t{1}; };
        auto made = MainApp::open(std::move(o));
        ASSERT_TRUE(made.app) << made.error;
        app_ = std::move(made.app);
        frames(2);
    }
    // The building quality is static and outlives the app. It goes back to Medium, so a test that
    // ended on Low or High does not change the next one.
    void TearDown() override {
        app_.reset();
        BuildingModels::set_quality(BuildingModels::MEDIUM);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app_->step(1.0 / 30.0);
    }
    // Motion, press and release are stepped apart, as from a real pointer. Two frames follow the
    // release, so checks after a click see the screen it led to.
    void click(glm::vec2 p) {
        auto& tree = app_->tree();
        (void)tree.push_input(engine::InputEvent::mouse_motion(p, {0.0f, 0.0f}));
        frames(1);
        (void)tree.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, p));
        frames(1);
        (void)tree.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, p));
        frames(2);
    }
    // Aims at the middle of the control: one at (10, 20) sized 100 by 40 is clicked at (60, 40). A
    // hidden control fails the test instead of letting the click land on whatever is there.
    void click(const engine::ui::Control& c) {
        ASSERT_TRUE(c.is_visible_in_tree()) << c.name();
        click(c.global_rect().position + c.global_rect().size * 0.5f);
    }
    // Opens a picker, drags its list until the item of that id shows and
    // chooses it.
    void pick(engine::ui::OptionButton& picker, int id) {
        click(picker);
        engine::ui::PopupMenu& list = picker.popup();
        ASSERT_TRUE(list.is_open());
        auto& tree = app_->tree();
        // The drag starts low in the list to leave room for 240 pixels upwards: in a list 400 high
        // it runs from 320 to 80.
        const glm::vec2 from = list.global_rect().position + glm::vec2(30.0f, list.size().y * 0.8f);
        // Item rectangles are relative to the list, so an item shows in full once its bottom is no
        // greater than the list's height. The limit of 20 drags ends the loop if the list does not
        // scroll.
        for (int i = 0; i < 20 && list.item_rect(list.index_of_id(id)).end().y > list.size().y; ++i) {
            (void)tree.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, from));
            // Six moves of 40 pixels add up to the 240 at which the button is released below.
            for (int k = 1; k <= 6; ++k) {
                (void)tree.push_input(engine::InputEvent::mouse_motion(from - glm::vec2(0.0f, 40.0f * k), {0.0f, -40.0f}, 1));
                frames(1);
            }
            (void)tree.push_input(
                engine::InputEvent::mouse_button(engine::MouseButton::Left, false, from - glm::vec2(0.0f, 240.0f)));
            frames(1);
        }
        // A drag must only scroll; had it counted as a choice, the list would be closed by now.
        ASSERT_TRUE(list.is_open());
        const engine::Rect2 r = list.item_rect(list.index_of_id(id));
        // The list's own position is added because the item's rectangle is local while clicks are
        // in screen coordinates.
        click(list.global_rect().position + r.position + r.size * 0.5f);
        EXPECT_EQ(picker.selected_id(), id);
    }
    // An empty result from write_frame means success; otherwise it holds the error text.
    void picture(const std::string& name) {
        const auto dir = quarrow::testing::test_output_dir() / "main_settings";
        std::filesystem::create_directories(dir);
        const auto err = app_->write_frame(dir / (name + ".png"));
        EXPECT_FALSE(err.has_value()) << err.value_or("");
    }
    // Null whenever another scene is current, which is how the tests tell the age question from
    // the map.
    FirstLaunch* first_launch() const { return dynamic_cast<FirstLaunch*>(app_->tree().current_scene()); }
    // Looked up by name at each call, so no pointer is kept across a restart.
    engine::DirectionalLight* sun() const {
        return app_->tree().root().find<engine::DirectionalLight>(GraphicsQuality::SUN);
    }

    // Empty before open() and again after TearDown().
    std::unique_ptr<MainApp> app_;
};

TEST_F(MainSettings, FirstStartAsksTheAgeTheSecondDoesNot) {
    for (const glm::ivec2 size : {PHONE, DESKTOP}) {
        // Without the stored answer each size begins as a first start; otherwise the desktop pass
        // would find the phone's answer and go straight to the map.
        std::filesystem::remove(PrivacySettings::path());
        open(size);
        FirstLaunch* screen = first_launch();
        ASSERT_NE(screen, nullptr);
        const std::string tag = size == PHONE ? "phone" : "desktop";
        picture("first_launch_" + tag);
        // The placeholders first: Continue waits.
        EXPECT_EQ(screen->month()->item_text(0), "Month");
        // Twelve months and the placeholder in row 0.
        EXPECT_EQ(screen->month()->item_count(), 13);
        EXPECT_EQ(screen->year()->item_count(), 122);
        EXPECT_TRUE(screen->continue_button()->disabled());
        EXPECT_EQ(screen->privacy()->uri(), PrivacySettings::privacy_url());
        // Born long ago: the year is far down its list.
        const int year = PrivacySettings::YearMonth::now().year - 70;
        // Items are chosen by id: the month's number here, the year itself below. The same two
        // values give the expected age band.
        pick(*screen->month(), 1);
        EXPECT_TRUE(screen->continue_button()->disabled());  // a month alone gives no band
        pick(*screen->year(), year);
        ASSERT_FALSE(screen->continue_button()->disabled());
        picture("first_launch_chosen_" + tag);
        click(*screen->continue_button());
        // Continue changes the scene within the running app; no restart is needed to reach the
        // map.
        ASSERT_NE(app_->main_scene(), nullptr);
        EXPECT_EQ(PrivacySettings::age_band(), PrivacySettings::band_for(year, 1));
        frames(2);
        picture("first_launch_then_map_" + tag);
    }
    // The second start goes straight to the map.
    open(DESKTOP);
    EXPECT_NE(app_->main_scene(), nullptr);
    EXPECT_EQ(first_launch(), nullptr);
}

TEST_F(MainSettings, SettingsSheetSwitchesTheLevelAndAsksTheAgeAgain) {
    // An answer stored beforehand lets both sizes open on the map.
    ASSERT_TRUE(PrivacySettings::complete_first_launch("adult"));
    for (const glm::ivec2 size : {PHONE, DESKTOP}) {
        // The phone pass ends on High, which is stored. Removing the file brings the desktop pass
        // back to the default, Medium.
        std::filesystem::remove(GameSettings::path());
        open(size);
        MainScene* scene = app_->main_scene();
        ASSERT_NE(scene, nullptr);
        MainHud& hud = scene->hud();
        // The menu row right before "Report", opening the sheet.
        engine::ui::BaseButton* row = hud.toggle(MainHud::SETTINGS);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->index_in_parent() + 1, hud.report_row->index_in_parent());
        // Medium at start: shadows from one map, the sun brighter.
        EXPECT_TRUE(sun()->shadow);
        EXPECT_EQ(sun()->shadow_splits, 1);
        EXPECT_EQ(app_->tree().render_settings().shadow_map_size, 2048);

        click(*hud.menu_button);
        click(*row);
        ASSERT_TRUE(hud.is_open(MainHud::SETTINGS));
        SettingsPanel* panel = scene->settings_panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->chip(1)->is_pressed());
        const std::string tag = size == PHONE ? "phone" : "desktop";
        picture("settings_" + tag);
        // Medium's sun carries the gain for shadows, so dividing by it gives the plain energy. If
        // the gain were 1.25, an energy of 2.5 would give 2.0, which Low must show and High must
        // multiply back to 2.5. A gain applied on top of an earlier one would fail here.
        const float sun_first = sun()->energy / GraphicsQuality::SHADOW_SUN_GAIN;

        // Low: stored and applied at once.
        click(*panel->chip(0));
        EXPECT_EQ(GameSettings::graphics_quality(), 0);
        EXPECT_EQ(app_->tree().render_settings().max_fps, 30);
        EXPECT_FLOAT_EQ(app_->tree().render_settings().scale_3d, 0.75f);
        EXPECT_FALSE(sun()->shadow);
        EXPECT_FLOAT_EQ(sun()->energy, sun_first);
        EXPECT_EQ(BuildingModels::quality(), BuildingModels::LOW);
        picture("settings_low_" + tag);
        // High and back: the first sun each time.
        click(*panel->chip(2));
        EXPECT_EQ(sun()->shadow_splits, 2);
        EXPECT_EQ(app_->tree().render_settings().msaa, 2);
        EXPECT_FLOAT_EQ(sun()->energy, sun_first * GraphicsQuality::SHADOW_SUN_GAIN);

        // The licences over the HUD, once however often asked.
        (void)scene->open_licences();
        // Repeated requests return the same screen; the count below shows that the layer holds a
        // single one.
        EXPECT_EQ(scene->open_licences(), scene->open_licences());
        std::size_t shown = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& c : scene->hud_layer()->children()) shown += c->name() == LicencesScreen::NAME;
        EXPECT_EQ(shown, 1u);
        frames(2);
        picture("licences_" + tag);
        LicencesScreen* licences = scene->open_licences();
        click(*licences->back());
        frames(1);
        EXPECT_EQ(scene->hud_layer()->find_child(LicencesScreen::NAME, false), nullptr);
    }
    // The level is read at the next start.
    open(DESKTOP);
    // High was the last level chosen in the desktop pass, and this new app has only the stored
    // file to know it from.
    EXPECT_EQ(sun()->shadow_splits, 2);
    EXPECT_EQ(app_->tree().render_settings().shadow_map_size, 4096);

    // Ask my age again: saved, the band gone, back on the first-launch screen.
    MainScene* scene = app_->main_scene();
    ASSERT_NE(scene, nullptr);
    // The sheet has to be open, since click() refuses a control that is not visible.
    scene->open_sheet("settings");
    frames(2);
    // With the old autosave gone, the file found after the click must have been written by it: the
    // city is saved before the map is left.
    std::filesystem::remove(CityAutosave::path());
    click(*scene->settings_panel()->ask_age_button());
    EXPECT_TRUE(PrivacySettings::needs_first_launch());
    ASSERT_NE(first_launch(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(CityAutosave::path()));
    picture("asked_again");
}

// Renders one grown city from one fixed camera at all three levels and compares the pictures by
// brightness. Low has no shadows and serves as the reference.
TEST_F(MainSettings, HighAgainstMediumShadows) {
    ASSERT_TRUE(PrivacySettings::complete_first_launch("adult"));
    open({640, 480}, false);
    MainScene& scene = app_->scene();
    quarrow::testing::GrownScene grown(scene);
    grown.grow(2000);
    // A fatal assertion inside a helper leaves only that helper, so the test has to stop itself
    // here.
    ASSERT_FALSE(HasFatalFailure());
    auto* o = scene.rig()->orbit();
    o->target = {0.0, -60.0, -0.5, 0.8, 110.0};
    // The camera jumps to its target; if it were still gliding, the shots would differ by view and
    // not just by level.
    o->snap();
    scene.hud_layer()->set_visible(false);  // the map alone
    frames(4);
    // The same view at each level.
    std::array<engine::Image, 3> shot;
    for (const int q : {0, 1, 2}) {
        GraphicsQuality::apply(q, app_->tree(), scene.view());
        // The new level gets three frames to take effect before the picture is read.
        frames(3);
        shot[static_cast<std::size_t>(q)] = app_->frame();
        picture(std::string("shadows_") + std::string(GraphicsQuality::NAMES[static_cast<std::size_t>(q)]));
    }
    // Weighted brightness from 0 to 255; the weights add up to 1, so white stays at 255.
    auto luma = [](glm::u8vec4 c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; };
    // Shadows: ground the brighter sun of Medium and High still leaves darker than Low's.
    auto shadowed_share = [&](const engine::Image& img) {
        std::size_t n = 0;
        for (int y = 0; y < img.height; ++y) {
            // A pixel counts when it is more than 20 darker than in Low's picture. Where Low has
            // 150, a value of 125 counts and 130 does not.
            for (int x = 0; x < img.width; ++x) n += luma(img.at(x, y)) + 20.0f < luma(shot[0].at(x, y));
        }
        return static_cast<double>(n) / (img.width * img.height);
    };
    // One per cent of 640 by 480 is 3072 pixels.
    EXPECT_GT(shadowed_share(shot[1]), 0.01);
    EXPECT_GT(shadowed_share(shot[2]), 0.01);
    // High's own maps: the near split sharper, the picture not Medium's.
    std::size_t differ = 0;
    for (int y = 0; y < shot[1].height; ++y) {
        // Differences of up to 12 are ignored, so slight changes in shading do not count as a
        // different shadow.
        for (int x = 0; x < shot[1].width; ++x) differ += std::abs(luma(shot[1].at(x, y)) - luma(shot[2].at(x, y))) > 12.0f;
    }
    EXPECT_GT(differ, 200u);
    // Side by side, Medium on the left.
    engine::Image both(shot[1].width * 2, shot[1].height);
    for (int y = 0; y < both.height; ++y) {
        for (int x = 0; x < shot[1].width; ++x) {
            both.set(x, y, shot[1].at(x, y));
            // High's half is shifted by one picture width: at 640 wide, its column 10 lands in
            // column 650.
            both.set(x + shot[1].width, y, shot[2].at(x, y));
        }
    }
    // Written directly, not through picture(), whose earlier calls have already created the
    // directory.
    const auto err = engine::write_png(quarrow::testing::test_output_dir() / "main_settings" / "shadows_medium_high.png", both);
    EXPECT_FALSE(err.has_value()) << err.value_or("");
}

}  // namespace
}  // namespace quarrow
