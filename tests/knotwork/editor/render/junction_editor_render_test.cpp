#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/gl/gl_canvas.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/ui/gui.hpp"
#include "knotwork/editor/editor_style.hpp"
#include "knotwork/editor/traffic_junction_editor.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"
#include "tests/knotwork/editor/designer_fixture.hpp"
#include "tests/support/test_paths.hpp"

namespace knotwork {
namespace {

using LayoutControl = JunctionLayout::Control;
using quarrow::testing::count_near;

// The designer drawn by the GL backend on a desktop and a phone screen, in
// its style's theme, after the edits a player makes: its control chips, the
// arm rows, the drawing and the buttons all on the screen, the drawing
// showing what the design does.
TEST(JunctionEditorRendering, DrawsTheCrossroadsAndFitsDesktopAndPhone) {
    struct Case {
        const char* name;
        glm::ivec2 size;
    };
    for (const Case& c : {Case{"desktop", {960, 600}}, Case{"phone", {390, 844}}, Case{"small_phone", {360, 640}}}) {
        SCOPED_TRACE(c.name);
        quarrow::testing::GlTestContext ctx(c.size);
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        auto made = engine::GlCanvas::create(ctx.window().is_gles());
        ASSERT_TRUE(made.canvas) << made.error;
        engine::SceneTree tree;
        ctx.attach(tree);
        auto gui = std::make_unique<engine::ui::Gui>(tree);
        engine::GlCanvas::install(ctx.renderer(), *made.canvas, tree);

        auto* holder = tree.root().add<engine::ui::Control>("Holder");
        holder->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        holder->set_theme(EditorStyle::theme());
        auto* editor = holder->add<TrafficJunctionEditor>();
        editor->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        testing::DesignerCrossroads x;
        ASSERT_TRUE(editor->open(x.bundle, {{"features", TrafficEditorRules::feature_ids()}}));
        const auto picture = [&](const std::string& step) {
            gui->update();
            gui->update();
            const engine::Image frame = ctx.render(tree);
            const auto err = engine::write_png(
                quarrow::testing::test_output_dir() / ("junction_editor_" + std::string(c.name) + "_" + step + ".png"), frame);
            EXPECT_FALSE(err.has_value()) << err.value_or("");
            return frame;
        };
        // As it stands the design clears nothing.
        const engine::Image opened = picture("opened");
        const engine::Rect2 plan = editor->plan_view()->global_rect();
        EXPECT_EQ(count_near(opened, plan, EditorStyle::WARN, 10), 0);

        // Two lanes each way on the north arm, the first turning left only,
        // and signals: the signal heads and the first phase's movements.
        editor->add_lane(0, true, 1);
        editor->add_lane(0, false, 1);
        editor->cycle_arrow(0, 0);
        editor->cycle_arrow(0, 0);
        editor->cycle_arrow(0, 0);
        ASSERT_EQ(editor->layout().arms[0].arrows, (std::vector<std::string>{"L", "LSR"}));
        editor->set_control(LayoutControl::SIGNALS);
        const engine::Image signals = picture("signals");
        EXPECT_GT(count_near(signals, plan, EditorStyle::ACCENT, 20), 200);
        EXPECT_GT(count_near(signals, plan, EditorStyle::SIGNAL_GREEN, 20), 20);
        EXPECT_GT(count_near(signals, plan, EditorStyle::SIGNAL_RED, 20), 20);

        // The wider north arm clears the house beside it, and a roundabout
        // the one on the far corner too: each marked in red.
        ASSERT_EQ(editor->quote().demolished, std::vector<int64_t>{9});
        const int one = count_near(signals, plan, EditorStyle::WARN, 10);
        EXPECT_GT(one, 50);
        editor->set_control(LayoutControl::ROUNDABOUT);
        ASSERT_EQ(editor->quote().demolished, (std::vector<int64_t>{9, 10}));
        const engine::Image roundabout = picture("roundabout");
        EXPECT_GT(count_near(roundabout, plan, EditorStyle::WARN, 10), one + 50);

        // Everything the player taps lies on the screen, inside the
        // designer's margins even on the small phone.
        const engine::Rect2 screen(glm::vec2(0.0f), glm::vec2(c.size) - glm::vec2(8.0f, 0.0f));
        for (engine::ui::Button* b : {editor->confirm_button(), editor->cancel_button(), editor->lane_button(3, false, 1),
                                      editor->control_button(LayoutControl::ROUNDABOUT)}) {
            const engine::Rect2 r = b->global_rect();
            EXPECT_GE(r.position.x, 0.0f) << b->text();
            EXPECT_LE(r.position.x + r.size.x, screen.size.x) << b->text();
        }
        EXPECT_LE(plan.position.x + plan.size.x, screen.size.x);
        gui.reset();
        ctx.renderer().set_overlay(nullptr);
    }
}

}  // namespace
}  // namespace knotwork
