/*
 * Checks how a small JSON text becomes the build's version, flavour and title. Most tests parse a
 * literal and read the result back, so they share no state; the last one reads the staged file
 * through get. A single field that is absent or unusable falls back alone, the version to the
 * project's and the flavour to dev, while text that can't be read as one object falls back as a
 * whole.
 */
#include "app/build_info.hpp"

#include <gtest/gtest.h>

namespace quarrow {

TEST(BuildInfo, ReadsEachKeyAsText) {
    struct Case {
        const char* text;
        const char* app_version;
        const char* flavor;
        bool dev;
    };
    const std::string project = BuildInfo::project_version();
    // The sha is cut to seven characters, so 1234567890123 shows as 1234567, and a shorter one
    // such as abc stays whole.
    for (const Case& c : {
             Case{R"({"version": "1.4.0", "sha": "0123456789abcdef", "flavor": "release"})", "1.4.0 (0123456)",
                  "release", false},
             Case{R"({"version": "1.2.3", "sha": "abc", "flavor": "live"})", "1.2.3 (abc)", "live", false},
             Case{R"({"version": "1.2.3"})", "1.2.3", "dev", true},
             // The comparison is exact.
             Case{R"({"flavor": "Dev"})", nullptr, "Dev", false},
             Case{R"({"flavor": ""})", nullptr, "dev", true},
             // Numbers become their text.
             Case{R"({"version": 2, "sha": 1234567890123, "flavor": 3})", "2 (1234567)", "3", false},
             Case{R"({"version": 1.5})", "1.5", "dev", true},
         }) {
        SCOPED_TRACE(c.text);
        const BuildInfo info = BuildInfo::parse(c.text);
        // A null app_version in the table stands for the project's version, which comes from a
        // call and not a literal.
        EXPECT_EQ(info.app_version(), c.app_version ? std::string(c.app_version) : project);
        EXPECT_EQ(info.flavor, c.flavor);
        EXPECT_EQ(info.is_dev(), c.dev);
        EXPECT_EQ(info.bugsink_dsn, "");
    }
}

TEST(BuildInfo, OnlyAShortShaTakesTheProjectsVersion) {
    const BuildInfo info = BuildInfo::parse(R"({"sha": "abc"})");
    EXPECT_EQ(info.app_version(), BuildInfo::project_version() + " (abc)");
    EXPECT_TRUE(info.is_dev());
    // The project's own version, not the fallback of a build without one.
    EXPECT_NE(BuildInfo::project_version(), "0.0.0-dev");
}

TEST(BuildInfo, MissingOrDamagedGivesADevelopmentBuildWithoutReporting) {
    // The flavour stands before the 20,000 nested arrays, so keeping what was read up to there
    // would show as live instead of dev.
    const std::string deep = R"({"flavor": "live", "x": )" + std::string(20000, '[') + std::string(20000, ']') + "}";
    // A repeated flavour counts as damage: neither live nor beta wins.
    const std::string texts[] = {"",
                                 "{",
                                 "[]",
                                 R"(["flavor", "live"])",
                                 R"("live")",
                                 R"({"version": true, "flavor": null, "bugsink_dsn": {}})",
                                 R"({"flavor": "live", "flavor": "beta"})",
                                 R"({"bugsink_dsn": "http://k@h/1", "bugsink_dsn": ""})",
                                 deep};
    for (const std::string& text : texts) {
        // The nested text is over 40,000 characters long, so the trace shows just its start.
        SCOPED_TRACE(text.substr(0, 40));
        const BuildInfo info = BuildInfo::parse(text);
        EXPECT_EQ(info.flavor, "dev");
        EXPECT_TRUE(info.is_dev());
        EXPECT_EQ(info.version, BuildInfo::project_version());
        EXPECT_EQ(info.sha, "");
        EXPECT_TRUE(info.bugsink_dsn.empty());
    }
}

TEST(BuildInfo, TheTitleNamesTheFlavour) {
    EXPECT_EQ(BuildInfo::parse(R"({"version": "1.2.3", "flavor": "live"})").title(), "Quarrow 1.2.3 (live)");
    EXPECT_EQ(BuildInfo::parse("").title(), "Quarrow " + BuildInfo::project_version() + " (dev)");
    // A release title is the version alone, though app_version still adds the sha for this same
    // text.
    EXPECT_EQ(BuildInfo::parse(R"({"version": "1.4.0", "sha": "0123456789abcdef", "flavor": "release"})").title(),
              "Quarrow 1.4.0");
}

}  // namespace quarrow

namespace quarrow {

// The build writes the file of its own flavour and version into the staged
// resources, and the game reads it there.
TEST(BuildInfo, TheStagedFileIsThisBuildsOwn) {
    const BuildInfo& info = BuildInfo::get();
    EXPECT_EQ(info.flavor, QUARROW_BUILD_FLAVOR);
    EXPECT_EQ(info.version, BuildInfo::project_version());
    // The sha is held in full or left empty; app_version does the shortening.
    EXPECT_TRUE(info.sha.empty() || info.sha.size() == 40u) << info.sha.size();
    EXPECT_EQ(&BuildInfo::get(), &info);
}

}  // namespace quarrow
