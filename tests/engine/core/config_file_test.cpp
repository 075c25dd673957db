/*
 * Drives ConfigFile through its whole round: values set in memory become text, are saved, loaded
 * and parsed again, and are read through getters that take a fallback. Text from to_text is the
 * yardstick for order and format, so the expected strings fix both byte for byte. Refusals show in
 * three ways: parse returns nothing and fills an error, load gives an empty config and may log a
 * warning, and a setter returns false and logs an error. Tests that touch the disk work in a
 * TempDir.
 */
#include "engine/core/config_file.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/log_capture.hpp"
#include "support/test_paths.hpp"

namespace engine {
namespace {

using quarrow::testing::TempDir;

TEST(ConfigFile, TypedValuesSurviveSaveAndLoad) {
    ConfigFile cfg;
    EXPECT_TRUE(cfg.set_int("graphics", "quality", 2));
    EXPECT_TRUE(cfg.set_real("graphics", "scale", 0.75));
    // A whole real is written as 3.0, not 3, so that the text still tells it from the integers
    // when it is read back.
    EXPECT_TRUE(cfg.set_real("graphics", "whole", 3.0));
    EXPECT_TRUE(cfg.set_bool("graphics", "shadows", false));
    EXPECT_TRUE(cfg.set_text("privacy", "age_band", "adult"));
    EXPECT_TRUE(cfg.set_text("privacy", "odd", "say \"hi\"\\\n\t\r end"));
    // The lowest int64 has no positive twin, so a reader that parses the digits first and negates
    // afterwards would overflow on it.
    EXPECT_TRUE(cfg.set_int("limits", "low", std::numeric_limits<int64_t>::min()));
    EXPECT_TRUE(cfg.set_real("limits", "tiny", 5e-324));
    EXPECT_TRUE(cfg.set_text("limits", "empty", ""));
    EXPECT_TRUE(cfg.set_text("limits", "number_like", "12"));
    // The length 3 is given because a std::string made from the bare literal would end at the NUL
    // and hold only the a.
    EXPECT_TRUE(cfg.set_text("limits", "nul", std::string("a\0b", 3)));

    EXPECT_EQ(cfg.to_text(),
              "[graphics]\nquality=2\nscale=0.75\nwhole=3.0\nshadows=false\n\n"
              "[privacy]\nage_band=\"adult\"\nodd=\"say \\\"hi\\\"\\\\\\n\\t\\r end\"\n\n"
              "[limits]\nlow=-9223372036854775808\ntiny=5e-324\nempty=\"\"\nnumber_like=\"12\"\n"
              "nul=\"a\\0b\"\n");

    TempDir tmp;
    const auto path = tmp.path() / "game.cfg";
    ASSERT_TRUE(cfg.save(path).ok());
    LogCapture log;
    const ConfigFile back = ConfigFile::load(path);
    EXPECT_EQ(log.entries().size(), 0u);
    EXPECT_EQ(back.to_text(), cfg.to_text());
    EXPECT_EQ(back.get_int("graphics", "quality", 1), 2);
    EXPECT_EQ(back.get_real("graphics", "whole", 0.0), 3.0);
    EXPECT_EQ(back.get_bool("graphics", "shadows", true), false);
    EXPECT_EQ(back.get_text("privacy", "age_band", ""), "adult");
    EXPECT_EQ(back.get_text("privacy", "odd", ""), "say \"hi\"\\\n\t\r end");
    EXPECT_EQ(back.get_int("limits", "low", 0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(back.get_real("limits", "tiny", 0.0), 5e-324);
    EXPECT_EQ(back.get_text("limits", "number_like", ""), "12");
    EXPECT_EQ(back.get_text("limits", "nul", ""), std::string("a\0b", 3));
    EXPECT_EQ(back.sections(), (std::vector<std::string>{"graphics", "privacy", "limits"}));
    EXPECT_EQ(back.keys("privacy"), (std::vector<std::string>{"age_band", "odd"}));
}

TEST(ConfigFile, GettersFallBackOnMissingOrOtherTypes) {
    auto cfg = ConfigFile::parse("[s]\nn=5\nr=2.5\nb=true\nt=\"x\"\n");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->get_int("s", "r", -1), -1);  // a real is not a whole number
    EXPECT_EQ(cfg->get_real("s", "n", -1.0), 5.0);  // but a whole number is a real
    EXPECT_EQ(cfg->get_bool("s", "n", false), false);
    EXPECT_EQ(cfg->get_text("s", "n", "d"), "d");
    EXPECT_EQ(cfg->get_int("s", "t", 7), 7);
    EXPECT_EQ(cfg->get_int("other", "n", 9), 9);
    EXPECT_EQ(cfg->get_int("s", "missing", 9), 9);
    EXPECT_FALSE(cfg->has("s", "missing"));
    EXPECT_TRUE(cfg->has("s", "b"));
    EXPECT_EQ(cfg->get("s", "missing"), nullptr);
}

TEST(ConfigFile, ReadsHandWrittenFiles) {
    const char* text =
        "# comment\n"
        "; another\r\n"
        "  [ privacy ]  \r\n"
        "age_band = adult\r\n"
        "\n"
        "[graphics]\n"
        "quality=0\n"
        "quality = +1\n"  // a later duplicate wins
        "neg=-4\n"
        "exp=1e3\n"
        "half=.5\n"
        "big=inf\n"
        "nothing=nan\n"
        "url=https://x.y/z?a=b\n"
        "[privacy]\n"
        "extra=\"two\"";  // no final line feed; the section goes on
    std::string error;
    auto cfg = ConfigFile::parse(text, &error);
    ASSERT_TRUE(cfg) << error;
    EXPECT_EQ(cfg->get_text("privacy", "age_band", ""), "adult");
    // quality stands twice, as 0 and then as +1; the fallback of -1 would show if neither had been
    // kept.
    EXPECT_EQ(cfg->get_int("graphics", "quality", -1), 1);
    EXPECT_EQ(cfg->get_int("graphics", "neg", 0), -4);
    EXPECT_EQ(cfg->get_real("graphics", "exp", 0), 1000.0);
    // 1e3 is stored as a real though its value is whole, so get_int does not convert it and the
    // fallback 0 comes back.
    EXPECT_EQ(cfg->get_int("graphics", "exp", 0), 0);
    EXPECT_EQ(cfg->get_real("graphics", "half", 0), 0.5);
    EXPECT_TRUE(std::isinf(cfg->get_real("graphics", "big", 0)));
    EXPECT_TRUE(std::isnan(cfg->get_real("graphics", "nothing", 0)));
    EXPECT_EQ(cfg->get_text("graphics", "url", ""), "https://x.y/z?a=b");
    // The second [privacy] adds to the first: the name keeps its first place and extra joins
    // age_band under it.
    EXPECT_EQ(cfg->sections(), (std::vector<std::string>{"privacy", "graphics"}));
    EXPECT_EQ(cfg->keys("privacy"), (std::vector<std::string>{"age_band", "extra"}));
    // What reads back from its own text is the same config.
    EXPECT_EQ(ConfigFile::parse(cfg->to_text())->to_text(), cfg->to_text());
}

TEST(ConfigFile, DamagedTextsAreRefused) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"quality=1\n", "a key before any section"},
        {"[graphics\nquality=1\n", "unclosed section name"},
        {"[]\n", "bad section name"},
        {"[gra phics]\n", "bad section name"},
        {"[g]\njust words\n", "no '='"},
        {"[g]\n=1\n", "bad key name"},
        {"[g]\nbad key=1\n", "bad key name"},
        {"[g]\nk=\n", "no value"},
        {"[g]\nk=\"open\n", "bad quoted text"},
        {"[g]\nk=\"a\"b\"\n", "bad quoted text"},
        {"[g]\nk=\"bad \\q escape\"\n", "bad quoted text"},
        {"[g]\nk=99999999999999999999\n", "out of range"},
        {"[g]\nk=12abc\n", "bad number"},
        {"[g]\nk=+-3\n", "bad number"},
        {"[g]\nk=-\n", "bad number"},
    };
    // The reason is only sought within the error, which may hold more, such as the line number
    // checked below.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ConfigFile::parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    // The length counts the NUL: 4 bytes for the first line, then k=a, the NUL, b and the line
    // feed make 10. Without it the string would end at k=a, which is a good entry.
    EXPECT_FALSE(ConfigFile::parse(std::string("[g]\nk=a\0b\n", 10), &error));
    EXPECT_EQ(error, "line 2: a NUL byte");
}

TEST(ConfigFile, LoadingDamagedOrMissingFilesGivesDefaults) {
    TempDir tmp;
    LogCapture log;
    // A missing file counts as an empty config and is not logged, unlike the damaged one below.
    const ConfigFile missing = ConfigFile::load(tmp.path() / "privacy.cfg");
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(log.entries().size(), 0u);

    const auto damaged_path = tmp.path() / "game.cfg";
    // The first two lines are good and only the third is broken; the load still drops the whole
    // file and keeps no part of it.
    ASSERT_TRUE(Files::write_text_atomic(damaged_path, "[graphics]\nquality=1\n\x01garbage\n").ok());
    const ConfigFile damaged = ConfigFile::load(damaged_path);
    EXPECT_TRUE(damaged.empty());
    EXPECT_EQ(damaged.get_int("graphics", "quality", 1), 1);
    EXPECT_TRUE(log.contains(Log::Level::WARNING, "game.cfg is damaged"));
    EXPECT_TRUE(log.contains(Log::Level::WARNING, "line 3"));

    log.clear();
    // A folder exists but cannot be read as a file, so unlike a missing path it earns a warning.
    const ConfigFile folder = ConfigFile::load(tmp.path());
    EXPECT_TRUE(folder.empty());
    EXPECT_EQ(log.count(Log::Level::WARNING), 1u);

    // A huge file is no settings file: refused before it is parsed.
    log.clear();
    // 2 << 20 is 2,097,152, so the comment alone is twice the 1 MiB that load takes.
    const auto huge = tmp.path() / "huge.cfg";
    ASSERT_TRUE(Files::write_text_atomic(huge, "[s]\n" + std::string(2 << 20, '#')).ok());
    EXPECT_TRUE(ConfigFile::load(huge).empty());
    EXPECT_EQ(log.count(Log::Level::WARNING), 1u);
}

TEST(ConfigFile, UpdatingKeepsOtherKeysAndErasing) {
    TempDir tmp;
    const auto path = tmp.path() / "privacy.cfg";
    ASSERT_TRUE(Files::write_text_atomic(path, "[privacy]\nage_band=\"teen\"\nother=3\n[more]\nx=1\n").ok());

    ConfigFile cfg = ConfigFile::load(path);
    cfg.set_text("privacy", "age_band", "adult");
    ASSERT_TRUE(cfg.save(path).ok());
    // Saving writes the config's own layout, not the old text: a blank line now parts the
    // sections, while the keys left alone keep their place and value.
    EXPECT_EQ(Files::read_text(path).text, "[privacy]\nage_band=\"adult\"\nother=3\n\n[more]\nx=1\n");

    EXPECT_TRUE(cfg.erase("privacy", "age_band"));
    EXPECT_FALSE(cfg.erase("privacy", "age_band"));
    EXPECT_FALSE(cfg.erase("nowhere", "age_band"));
    EXPECT_TRUE(cfg.has_section("privacy"));
    EXPECT_TRUE(cfg.erase("privacy", "other"));
    EXPECT_FALSE(cfg.has_section("privacy"));  // a section with no key left goes
    cfg.erase_section("more");
    EXPECT_TRUE(cfg.empty());
    EXPECT_EQ(cfg.to_text(), "");

    // A value set in another type replaces the old one in place.
    cfg.set_int("a", "k", 1);
    cfg.set_int("a", "l", 2);
    cfg.set_text("a", "k", "one");
    EXPECT_EQ(cfg.to_text(), "[a]\nk=\"one\"\nl=2\n");
}

// Removing an entry shifts the order of those behind it, so a lookup by name must not rest on an
// old position. Erasing k2 and then k1 of b moves k3 and k4 twice, and dropping section a moves
// the three others.
TEST(ConfigFile, ErasingFromTheMiddleKeepsEveryOtherNameFound) {
    ConfigFile cfg;
    // Each value is its section and key joined, such as bk3, so an answer from the wrong entry
    // shows itself.
    for (const char* section : {"a", "b", "c", "d"})
        for (const char* key : {"k1", "k2", "k3", "k4"}) cfg.set_text(section, key, std::string(section) + key);
    EXPECT_TRUE(cfg.erase("b", "k2"));
    EXPECT_TRUE(cfg.erase("b", "k1"));
    cfg.erase_section("a");
    cfg.erase_section("a");  // already gone
    EXPECT_TRUE(cfg.erase("c", "k4"));

    const ConfigFile copy = cfg;  // a copy finds its own entries
    for (const ConfigFile* c : {static_cast<const ConfigFile*>(&cfg), &copy}) {
        EXPECT_EQ(c->sections(), (std::vector<std::string>{"b", "c", "d"}));
        EXPECT_EQ(c->keys("b"), (std::vector<std::string>{"k3", "k4"}));
        EXPECT_EQ(c->get_text("b", "k3", ""), "bk3");
        EXPECT_EQ(c->get_text("b", "k4", ""), "bk4");
        EXPECT_FALSE(c->has("b", "k2"));
        EXPECT_EQ(c->get_text("c", "k3", ""), "ck3");
        EXPECT_EQ(c->get_text("d", "k4", ""), "dk4");
        EXPECT_FALSE(c->has_section("a"));
    }
    // Names set again after their removal go to the end.
    cfg.set_int("b", "k1", 1);
    cfg.set_int("a", "k1", 2);
    // k4 was never removed, so it keeps its place before the re-added k1 though its text turns
    // into an integer.
    cfg.set_int("b", "k4", 3);
    EXPECT_EQ(cfg.to_text(),
              "[b]\nk3=\"bk3\"\nk4=3\nk1=1\n\n[c]\nk1=\"ck1\"\nk2=\"ck2\"\nk3=\"ck3\"\n\n"
              "[d]\nk1=\"dk1\"\nk2=\"dk2\"\nk3=\"dk3\"\nk4=\"dk4\"\n\n[a]\nk1=2\n");
    cfg.clear();
    EXPECT_FALSE(cfg.has_section("b"));
    cfg.set_int("b", "k", 1);
    EXPECT_EQ(cfg.to_text(), "[b]\nk=1\n");
}

TEST(ConfigFile, ReadsAFileOfEightyThousandSections) {
    // As large as load takes (just under 1 MiB), and written back in the same order.
    std::string text, saved;
    constexpr int SECTIONS = 80000;
    // An entry takes 8 characters plus the digits of its number: 80000 * 8 = 640,000 and 388,890
    // digits give 1,028,890 bytes, under the limit of 1,048,576. Raising SECTIONS much further
    // would push the file over it.
    for (int i = 0; i < SECTIONS; ++i) {
        const std::string section = "[s" + std::to_string(i) + "]\nk=" + std::to_string(i % 10) + '\n';
        text += section;
        // saved differs from text by the blank line that to_text puts before each section but the
        // first.
        saved += (i > 0 ? "\n" : "") + section;
    }
    ASSERT_LT(text.size(), size_t{1} << 20);
    TempDir tmp;
    const auto path = tmp.path() / "big.cfg";
    ASSERT_TRUE(Files::write_text_atomic(path, text).ok());
    const ConfigFile cfg = ConfigFile::load(path);
    ASSERT_EQ(cfg.sections().size(), static_cast<size_t>(SECTIONS));
    EXPECT_EQ(cfg.get_int("s0", "k", -1), 0);
    EXPECT_EQ(cfg.get_int("s79999", "k", -1), 9);
    EXPECT_EQ(cfg.sections()[40000], "s40000");
    EXPECT_EQ(cfg.to_text(), saved);
}

TEST(ConfigFile, RefusesBadNames) {
    LogCapture log;
    ConfigFile cfg;
    EXPECT_FALSE(cfg.set_int("", "k", 1));
    EXPECT_FALSE(cfg.set_int("s", "", 1));
    EXPECT_FALSE(cfg.set_int("s", "a=b", 1));
    EXPECT_FALSE(cfg.set_int("s]", "k", 1));
    EXPECT_FALSE(cfg.set_int("s", "new\nline", 1));
    EXPECT_TRUE(cfg.empty());
    // A refused name leaves neither an empty section nor a key behind, and each of the five calls
    // logs one error.
    EXPECT_EQ(log.count(Log::Level::ERROR), 5u);
    EXPECT_TRUE(cfg.set_int("Aa0_-./", "Zz9_-./", 1));
}

}  // namespace
}  // namespace engine
