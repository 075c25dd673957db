/*
 * Checks that the privacy and terms addresses are formed from one base, with "/dev" added for
 * development builds, and that opening them passes exactly those addresses to the current UI
 * platform. The second test replaces that shared platform with a recording one and has to clear it
 * again before it ends.
 */
#include "app/legal/legal_links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/build_info.hpp"
#include "app/privacy/privacy_settings.hpp"
#include "engine/scene/ui/platform.hpp"
#include "tests/app/legal/opened_pages.hpp"

namespace quarrow {

TEST(LegalLinks, PagesOfTheLiveAndDevelopmentBases) {
    const std::string live(LegalLinks::LIVE_BASE);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The addresses below are derived from the base, which leaves the scheme as the one part
    // fixed here.
    EXPECT_EQ(live.rfind("https://", 0), 0u);
    struct Case {
        bool dev;
        std::string base, privacy, terms;
    } cases[] = {
        {false, live, live + "/privacy", live + "/terms"},
        {true, live + "/dev", live + "/dev/privacy", live + "/dev/terms"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LegalLinks::base(c.dev), c.base);
        EXPECT_EQ(LegalLinks::privacy(c.dev), c.privacy);
        EXPECT_EQ(LegalLinks::terms(c.dev), c.terms);
    }
    // This build's own pages follow its flavour.
    EXPECT_EQ(LegalLinks::dev_build(), BuildInfo::get().is_dev());
    EXPECT_EQ(PrivacySettings::privacy_url(), LegalLinks::privacy(LegalLinks::dev_build()));
}

TEST(LegalLinks, OpensOnlyTheTwoPages) {
    std::vector<std::string> opened;
    // The recorder writes into the local vector, so it must not stay current after the test
    // returns. The checks that follow are EXPECT, not ASSERT, so a failure still reaches the
    // reset.
    engine::ui::Platform::set_current(std::make_unique<testing::OpenedPages>(opened));
    EXPECT_TRUE(LegalLinks::open_privacy(false));
    EXPECT_TRUE(LegalLinks::open_terms(true));
    engine::ui::Platform::set_current(nullptr);
    const std::string live(LegalLinks::LIVE_BASE);
    // Comparing the whole list fixes the order and rules out extra pages. Opening one live and one
    // development page shows that the flag is followed on each call.
    EXPECT_EQ(opened, (std::vector<std::string>{live + "/privacy", live + "/dev/terms"}));
}

}  // namespace quarrow
