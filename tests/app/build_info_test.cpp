#include "app/build_info.hpp"

#include <gtest/gtest.h>

namespace quarrow {

TEST(BuildInfo, ReadsVersionAndFlavour) {
    auto info = BuildInfo::parse(R"({"version": "1.2.3", "sha": "abc", "flavor": "live"})");
    EXPECT_EQ(info.version, "1.2.3");
    EXPECT_EQ(info.flavor, "live");
    EXPECT_EQ(info.title(), "Quarrow 1.2.3 (live)");
}

TEST(BuildInfo, MissingOrDamagedGivesDev) {
    for (const char* text : {"", "{", "[]", R"({"version": "2"})", R"({"flavor": 3})"}) {
        EXPECT_EQ(BuildInfo::parse(text).flavor, "dev") << text;
    }
}

}  // namespace quarrow
