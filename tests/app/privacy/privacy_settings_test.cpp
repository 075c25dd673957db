#include "app/privacy/privacy_settings.hpp"

#include <gtest/gtest.h>

#include "engine/core/config_file.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/user_data.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {

namespace {

std::string file_text(const std::filesystem::path& p) {
    auto read = engine::Files::read_text(p);
    return read.text.value_or("");
}

}  // namespace

TEST(PrivacySettings, BandForBirthMonthAsOfToday) {
    const PrivacySettings::YearMonth june_2026{2026, 6};
    struct Case {
        int year, month;
        const char* band;
    } cases[] = {
        {2013, 6, "child"},   // 12: the birth month itself is not yet past the birthday
        {2013, 5, "teen"},    // 13
        {2008, 6, "teen"},    // 17
        {2008, 5, "adult"},   // 18
        {2026, 6, "child"},   // born this month
        {2026, 7, ""},        // a month still to come
        {2027, 1, ""},
        {1906, 1, "adult"},   // 120 years back is accepted
        {1905, 12, ""},       // 121 years back is not
        {2000, 0, ""},        // months outside 1..12
        {2000, 13, ""},
        {2000, -3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrivacySettings::band_for(c.year, c.month, june_2026), c.band) << c.year << "/" << c.month;
    }
    // Today's date by default: a child born this month.
    const auto now = PrivacySettings::YearMonth::now();
    EXPECT_EQ(PrivacySettings::band_for(now.year, now.month), "child");
    EXPECT_GE(now.year, 2026);
}

TEST(PrivacySettings, StoresOnlyTheBandAndKeepsOtherKeys) {
    // The file of the user-data folder, with a key of someone else's.
    const auto path = PrivacySettings::path();
    EXPECT_EQ(path, engine::UserData::path("privacy.cfg"));
    EXPECT_TRUE(engine::Files::write_text_atomic(path, "[privacy]\nasked_at=3\n[other]\nx=1\n").ok());
    EXPECT_TRUE(PrivacySettings::needs_first_launch());
    EXPECT_TRUE(PrivacySettings::is_child_mode());

    ASSERT_TRUE(PrivacySettings::complete_first_launch(PrivacySettings::band_for(2008, 5, {2026, 6})));
    EXPECT_EQ(PrivacySettings::age_band(), "adult");
    EXPECT_FALSE(PrivacySettings::needs_first_launch());
    EXPECT_FALSE(PrivacySettings::is_child_mode());
    const auto cfg = engine::ConfigFile::load(path);
    EXPECT_EQ(cfg.keys("privacy"), (std::vector<std::string>{"asked_at", "age_band"}));
    EXPECT_EQ(cfg.get_int("other", "x", 0), 1);
    // No birth year or month anywhere in the file.
    const std::string text = file_text(path);
    EXPECT_EQ(text.find("2008"), std::string::npos) << text;
    EXPECT_EQ(text.find("month"), std::string::npos) << text;

    ASSERT_TRUE(PrivacySettings::complete_first_launch(PrivacySettings::CHILD));
    EXPECT_TRUE(PrivacySettings::is_child_mode());
    ASSERT_TRUE(PrivacySettings::reset_age_band());
    EXPECT_TRUE(PrivacySettings::needs_first_launch());
    EXPECT_FALSE(engine::ConfigFile::load(path).has("privacy", "age_band"));
    EXPECT_EQ(engine::ConfigFile::load(path).get_int("privacy", "asked_at", 0), 3);
}

TEST(PrivacySettings, ReadsAnythingButTheThreeBandsAsNoAnswer) {
    const auto path = PrivacySettings::path();
    const char* texts[] = {
        "",                                 // empty file
        "[privacy]\nage_band=\"Adult\"\n",  // not exactly a band
        "[privacy]\nage_band=18\n",         // a number
        "[privacy]\nage_band=\"\"\n",
        "[privacy\nage_band=adult\n",       // damaged: read as defaults
        "[other]\nage_band=adult\n",        // the wrong section
    };
    engine::LogCapture quiet;
    for (const char* text : texts) {
        EXPECT_TRUE(engine::Files::write_text_atomic(path, text).ok());
        EXPECT_EQ(PrivacySettings::age_band(), "") << text;
        EXPECT_TRUE(PrivacySettings::needs_first_launch()) << text;
    }
    std::filesystem::remove(path);
    EXPECT_TRUE(PrivacySettings::needs_first_launch());
    // A missing file is written anew.
    ASSERT_TRUE(PrivacySettings::complete_first_launch("teen"));
    EXPECT_EQ(PrivacySettings::age_band(), "teen");
}

TEST(PrivacySettings, RefusesAnInvalidBand) {
    const char* bands[] = {"", "Adult", "grown-up", "child "};
#ifdef QUARROW_CHECKS
    // A programming error: checked builds stop at it.
    for (const char* band : bands) EXPECT_DEATH((void)PrivacySettings::complete_first_launch(band), "check failed");
#else
    engine::LogCapture log;
    for (const char* band : bands) EXPECT_FALSE(PrivacySettings::complete_first_launch(band)) << band;
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "Age band refused"));
#endif
    EXPECT_TRUE(PrivacySettings::needs_first_launch());
    EXPECT_FALSE(std::filesystem::exists(PrivacySettings::path()));
}

TEST(PrivacySettings, LogsAFailedWrite) {
    // The file's place is taken by a folder: it cannot be written.
    const auto dir = engine::UserData::dir() / "blocked";
    std::filesystem::create_directories(dir / "privacy.cfg" / "inside");
    PrivacySettings::set_path(dir / "privacy.cfg");
    engine::LogCapture log;
    EXPECT_FALSE(PrivacySettings::complete_first_launch("adult"));
    EXPECT_FALSE(PrivacySettings::reset_age_band());
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "Settings not saved"));
    EXPECT_TRUE(PrivacySettings::needs_first_launch());
    PrivacySettings::set_path(std::nullopt);
}

}  // namespace quarrow
