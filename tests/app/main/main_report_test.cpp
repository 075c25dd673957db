#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/errors/errors.hpp"
#include "app/main/main_app.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/user_data.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/label.hpp"
#include "tests/support/local_http_server.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {
namespace {

constexpr const char* KEY = "5ec7e7k3y0f7h1sb";

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Opens the game with the build information of the flavour, sends the menu's
// bug report and checks what the server got and where the address went.
void report_from_the_menu(const std::string& flavor, const std::string& environment, bool debug_menu) {
    testing::LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    engine::LogCapture log;
    BuildInfo build;
    build.version = "1.4.0";
    build.sha = "0123456789abcdef";
    build.flavor = flavor;
    build.bugsink_dsn = server.address(KEY, "42");
    MainApp::Options o;
    o.size = {960, 600};
    o.offscreen = true;
    o.vsync = false;
    o.scene.dev = build.is_dev();
    o.scene.seeds = [] { return std::int64_t{1}; };
    o.build = build;
    auto made = MainApp::open(std::move(o));
    ASSERT_TRUE(made.app) << made.error;
    MainApp& app = *made.app;
    for (int i = 0; i < 3; ++i) app.step(1.0 / 30.0);
    ASSERT_EQ(Errors::of(app.tree()), &app.errors());
    ASSERT_TRUE(app.errors().enabled());

    MainScene& scene = app.scene();
    EXPECT_EQ(scene.debug_button() != nullptr, debug_menu);
    scene.hud().set_menu_open(true);
    app.step(1.0 / 30.0);
    ASSERT_TRUE(scene.hud().is_open(MainHud::MENU));
    scene.hud().report_row->pressed.emit();
    EXPECT_EQ(scene.hud().status_text(), "Sent, thank you.");
    const auto got = server.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    const auto event = nlohmann::json::parse(got[0].line(2));
    const std::string message = event["message"]["formatted"];
    EXPECT_EQ(message.rfind("Bug report: Report from the map\nSent from ", 0), 0u) << message;
    EXPECT_EQ(event["level"], "warning");
    EXPECT_EQ(event["release"], "1.4.0 (0123456)");
    EXPECT_EQ(event["environment"], environment);
    EXPECT_FALSE(event.contains("user"));
    EXPECT_FALSE(event.contains("server_name"));
    EXPECT_NE(got[0].headers.at("x-sentry-auth").find(std::string("sentry_key=") + KEY), std::string::npos);

    for (int i = 0; i < 3; ++i) app.step(1.0 / 30.0);
    ASSERT_TRUE(scene.autosave().save_now().ok());
    for (const auto* label : scene.find_all<engine::ui::Label>()) {
        EXPECT_EQ(label->text().find(KEY), std::string::npos) << label->text();
    }
    for (const auto& e : log.entries()) EXPECT_EQ(e.text.find(KEY), std::string::npos) << e.text;
    int files = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(engine::UserData::dir())) {
        if (!f.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(file_text(f.path()).find(KEY), std::string::npos) << f.path();
    }
    EXPECT_GT(files, 0);
}


}  // namespace

// The game as it starts, with a release or a development build's information
// naming a local server: the menu's bug report reaches it with the release,
// the build's environment and nothing of the player, and the address shows up
// nowhere else: not in the log, not on screen, not in any file the game writes.
TEST(MainReport, TheMenusBugReportReachesTheServer) {
    struct Case {
        const char* flavor;
        const char* environment;
        bool debug_menu;
    };
    for (const Case c : {Case{"release", "app", false}, Case{"dev", "app-dev", true}}) {
        SCOPED_TRACE(c.flavor);
        report_from_the_menu(c.flavor, c.environment, c.debug_menu);
    }
}

}  // namespace quarrow

namespace quarrow {

// The game as the development build starts it, from its own build
// information, which carries no address: reporting is off and the menu's
// bug report says so.
TEST(MainReport, WithoutAnAddressTheGameSaysReportsAreOff) {
    MainApp::Options o;
    o.size = {640, 480};
    o.offscreen = true;
    o.vsync = false;
    o.scene.seeds = [] { return std::int64_t{1}; };
    auto made = MainApp::open(std::move(o));
    ASSERT_TRUE(made.app) << made.error;
    made.app->step(1.0 / 30.0);
    if (!BuildInfo::get().bugsink_dsn.empty()) GTEST_SKIP() << "this build was given a reporting address";
    EXPECT_FALSE(made.app->errors().enabled());
    EXPECT_EQ(made.app->errors().client(), nullptr);
    MainScene& scene = made.app->scene();
    scene.hud().set_menu_open(true);
    scene.hud().report_row->pressed.emit();
    EXPECT_EQ(scene.hud().status_text(), "Bug reports are off in this build.");
}

}  // namespace quarrow
