#include "app/build_info.hpp"

#include <gtest/gtest.h>

namespace quarrow {

TEST(BuildInfo, ReadsVersionAndFlavour) {
    auto info = BuildInfo::parse(R"({"version": "1.2.3", "sha": "abc", "flavor": "live"})");
    EXPECT_EQ(info.version, "1.2.3");
    EXPECT_EQ(info.flavor, "live");
    EXPECT_EQ(info.title(), "Quarrow 1.2.3 (live)");
    EXPECT_EQ(info.app_version(), "1.2.3 (abc)");
    EXPECT_EQ(BuildInfo::parse(R"({"version": "1.2.3", "sha": "0123456789abcdef"})").app_version(), "1.2.3 (0123456)");
    EXPECT_EQ(BuildInfo::parse(R"({"version": "1.2.3"})").app_version(), "1.2.3");
}

TEST(BuildInfo, MissingOrDamagedGivesDev) {
    const std::string deep = R"({"flavor": "live", "x": )" + std::string(20000, '[') + std::string(20000, ']') + "}";
    const std::string texts[] = {"", "{", "[]", R"({"version": "2"})", R"({"flavor": 3})",
                                 R"({"flavor": "live", "flavor": "beta"})", deep};
    for (const std::string& text : texts) {
        EXPECT_EQ(BuildInfo::parse(text).flavor, "dev") << text.substr(0, 40);
    }
}

}  // namespace quarrow
