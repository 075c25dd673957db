/*
 * Exercises the stored graphics level through a real config file at the path the settings use.
 * Reading limits the number to 0..2 and falls back to 1 when no usable whole number is there,
 * while writing stores the number untouched and keeps the other keys. A failed write returns false
 * and is logged.
 */
#include "app/settings/game_settings.hpp"

#include <gtest/gtest.h>

#include "engine/core/config_file.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/user_data.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {

TEST(GameSettings, ReadsTheStoredLevelClamped) {
    const auto path = GameSettings::path();
    EXPECT_EQ(path, engine::UserData::path("game.cfg"));
    // Must run before the loop below, which leaves a file at this path.
    EXPECT_EQ(GameSettings::graphics_quality(), 1);  // no file
    struct Case {
        const char* text;
        int quality;
    } cases[] = {
        {"[graphics]\nquality=7\n", 2},
        {"[graphics]\nquality=-1\n", 0},
        {"[graphics]\nquality=0\n", 0},
        {"[graphics]\nquality=2\n", 2},
        {"[graphics]\nscale=0.5\n", 1},          // none stored
        {"[graphics]\nquality=\"high\"\n", 1},   // not a number
        {"[graphics]\nquality=1.5\n", 1},
        {"[graphics\nquality=0\n", 1},           // damaged
    };
    engine::LogCapture quiet;
    for (const Case& c : cases) {
        EXPECT_TRUE(engine::Files::write_text_atomic(path, c.text).ok());
        // The damaged text asks for 0, so getting 1 shows that nothing was taken from it.
        EXPECT_EQ(GameSettings::graphics_quality(), c.quality) << c.text;
    }
}

TEST(GameSettings, WritesTheLevelAsGivenKeepingOtherKeys) {
    const auto path = GameSettings::path();
    EXPECT_TRUE(engine::Files::write_text_atomic(path, "[audio]\nvolume=0.5\n[graphics]\nscale=0.75\n").ok());
    ASSERT_TRUE(GameSettings::set_graphics_quality(0));
    EXPECT_EQ(GameSettings::graphics_quality(), 0);
    ASSERT_TRUE(GameSettings::set_graphics_quality(9));
    const auto cfg = engine::ConfigFile::load(path);
    // The fallback -5 differs from 9, so a missing key can't pass for a stored one.
    EXPECT_EQ(cfg.get_int("graphics", "quality", -5), 9);  // stored unchanged
    EXPECT_EQ(GameSettings::graphics_quality(), 2);         // read clamped
    EXPECT_DOUBLE_EQ(cfg.get_real("audio", "volume", 0.0), 0.5);
    EXPECT_DOUBLE_EQ(cfg.get_real("graphics", "scale", 0.0), 0.75);
}

TEST(GameSettings, LogsAFailedWrite) {
    const auto blocked = engine::UserData::dir() / "game.cfg";
    // A directory with something in it stands where the file belongs, so no file can be put in its
    // place.
    std::filesystem::create_directories(blocked / "inside");
    engine::LogCapture log;
    EXPECT_FALSE(GameSettings::set_graphics_quality(2));
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "Settings not saved"));
    EXPECT_EQ(GameSettings::graphics_quality(), 1);
}

}  // namespace quarrow
