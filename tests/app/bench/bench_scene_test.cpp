#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bench/bench_scene.hpp"
#include "engine/core/clock.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/platform.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A run of the scene in a tree of its own, headless, on a fake clock: each
// frame takes `frame_usec`, except the first `slow` frames of each view.
struct BenchRun {
    engine::FakeClock clock{1'000'000};
    engine::SceneTree tree;
    engine::ui::Gui gui{tree};
    BenchScene* scene = nullptr;
    int finished = 0;

    explicit BenchRun(BenchScene::Options o) {
        auto s = std::make_unique<BenchScene>(std::move(o));
        scene = s.get();
        scene->finished.connect([this] { ++finished; });
        tree.change_scene(std::move(s));
    }
    void frames(int max, std::int64_t frame_usec) {
        for (int i = 0; i < max && !scene->done(); ++i) {
            clock.advance_usec(frame_usec);
            tree.frame(static_cast<double>(frame_usec) / 1e6);
        }
    }
};

// One small size end to end: the result holds every figure the report
// reads, the frames of each view are counted after their warm-up, and the
// report is one block of lines in the game's format.
TEST(BenchSceneRun, OneSizeGivesOneBlockOfReportLines) {
    BenchScene::Options o;
    o.sizes = {1500};
    o.seconds = 0.25;
    o.burst_edits = 2;
    o.device = {"Linux", "Test box", "x86_64", 8, "llvmpipe"};
    o.graphics = "Medium";
    BenchRun run(o);
    run.frames(400, 16'667);
    ASSERT_TRUE(run.scene->done());
    EXPECT_EQ(run.finished, 1);
    ASSERT_EQ(run.scene->results().size(), 1u);

    const Json& r = run.scene->results()[0];
    EXPECT_EQ(r["size"], 1500);
    EXPECT_GE(r["city"]["population"].get<std::int64_t>(), 1500);
    EXPECT_TRUE(r["traffic"]["ok"].get<bool>());
    // The assignment is timed to the yardstick's gap.
    EXPECT_LE(r["traffic"]["gap"].get<double>(), CityBench::ASSIGN_GAP);
    for (const BenchScene::View& v : BenchScene::VIEWS) {
        SCOPED_TRACE(v.name);
        const Json& f = r["frames"][v.name];
        // 0.25 s of 1/60 s frames: 15 measured frames, none of the warm-up.
        EXPECT_NEAR(f["fps"].get<double>(), 60.0, 0.5);
        EXPECT_NEAR(f["mean_ms"].get<double>(), 16.667, 0.01);
        EXPECT_TRUE(f.contains("game_cpu"));
    }
    EXPECT_EQ(r["burst"]["edits"], 4);
    EXPECT_TRUE(r["memory"].contains("rss_mb"));

    const std::vector<std::string> lines = lines_of(run.scene->report_text());
    ASSERT_EQ(lines.size(), 4u + 1u + 6u);
    EXPECT_EQ(lines[1], "Linux Test box, x86_64, 8 cores, llvmpipe");
    EXPECT_EQ(lines[3], "Graphics Medium, vsync off");
    EXPECT_EQ(lines[4], "");
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(1500 people \(\d+\): \d+ buildings, \d+ roads, density \d+\.\d\d)")))
        << lines[5];
    EXPECT_TRUE(std::regex_match(
        lines[7], std::regex(R"(  close: 60\.0 fps, frame 16\.7 ms \(p95 16\.7, max 16\.7\), game cpu \d+\.\d ms, 0 draws, \d+ vehicles)")))
        << lines[7];
    EXPECT_EQ(lines[8].rfind("  wide: 60.0 fps", 0), 0u) << lines[8];
}

// Warm-up frames are neither timed nor counted: the first ten frames of each
// view take a whole second each and never show in the figures.
TEST(BenchSceneRun, WarmUpFramesAreNotCounted) {
    BenchScene::Options o;
    o.sizes = {1000};
    o.seconds = 0.1;
    o.burst_edits = 0;
    BenchRun run(o);
    int view_frames = 0;
    std::string last;
    for (int i = 0; i < 400 && !run.scene->done(); ++i) {
        // A view's frames run from the frame after the one that named it.
        const std::string& now = run.scene->status();
        const bool viewing = now.find(" view") != std::string::npos;
        view_frames = viewing && now == last ? view_frames + 1 : (viewing ? 1 : 0);
        last = now;
        const std::int64_t usec = viewing && view_frames <= BenchScene::WARMUP ? 1'000'000 : 10'000;
        run.clock.advance_usec(usec);
        run.tree.frame(static_cast<double>(usec) / 1e6);
    }
    ASSERT_TRUE(run.scene->done());
    for (const BenchScene::View& v : BenchScene::VIEWS) {
        const Json& f = run.scene->results()[0]["frames"][v.name];
        EXPECT_LT(f["max_ms"].get<double>(), 100.0) << v.name;
        EXPECT_NEAR(f["fps"].get<double>(), 100.0, 1.0) << v.name;
    }
}

// The buttons: Copy puts the report on the clipboard, Send without a
// reporting address says so, Send with one hands the report over.
TEST(BenchSceneButtons, CopySendAndBack) {
    BenchScene::Options o;
    o.sizes = {};
    BenchRun run(o);
    run.frames(5, 16'667);
    ASSERT_TRUE(run.scene->done());
    EXPECT_EQ(lines_of(run.scene->report_text()).size(), 4u);

    run.scene->copy();
    EXPECT_EQ(engine::ui::Platform::current().clipboard(), run.scene->report_text());
    EXPECT_EQ(run.scene->status(), "Copied");
    run.scene->send();
    EXPECT_EQ(run.scene->status(), "Bug reports are off in this build.");

    BenchScene::Options with;
    with.sizes = {};
    std::string title;
    std::string detail;
    with.report_bug = [&](const std::string& t, const std::string& d) {
        title = t;
        detail = d;
        return true;
    };
    BenchRun sent(with);
    sent.frames(5, 16'667);
    int backs = 0;
    sent.scene->back_requested.connect([&] { ++backs; });
    sent.scene->send();
    EXPECT_EQ(title, "Benchmark");
    EXPECT_EQ(detail, sent.scene->report_text());
    EXPECT_EQ(sent.scene->status(), "Sent, thank you.");
    sent.scene->back();
    EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace quarrow
