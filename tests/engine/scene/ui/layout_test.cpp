/*
 * Builds small trees of controls under an 800 by 600 root, lets a frame run, and compares the
 * rectangles that layout gave them with sums worked out by hand. A setter only records a wish, so
 * the tests read geometry after frame(), and call frame() again after a change before reading it
 * back. Most expectations come from minimum sizes, gaps and margins, which means that changing one
 * number in a set-up moves the rectangles checked below it. Two tests look past geometry: one
 * counts layout and compose passes, the other follows a canvas layer through a change of scene.
 */
#include <gtest/gtest.h>

#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/center_container.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/flow_container.hpp"
#include "engine/scene/ui/grid_container.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/margin_container.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/spacer.hpp"
#include "ui_fixture.hpp"

namespace engine::ui {
namespace {

using Layout = testing::UiTest;

// Adds a bare control whose minimum size comes from the custom minimum alone, so containers can be
// checked with exact numbers. The default flags fill the cell without asking for spare room. The
// returned pointer is for looking only; the tests never delete it.
Control* block(Node& parent, glm::vec2 min, std::uint8_t h = SizeFlags::Fill, std::uint8_t v = SizeFlags::Fill) {
    auto* c = parent.add<Control>();
    c->set_custom_minimum_size(min);
    c->set_size_flags_horizontal(h);
    c->set_size_flags_vertical(v);
    return c;
}

TEST_F(Layout, AnchorsAndOffsetsPlaceTopControls) {
    auto* full = add<Control>("Full");
    // The margin is taken from both sides: 800 - 2 * 8 = 784 and 600 - 2 * 8 = 584.
    full->set_anchors_and_offsets_preset(Preset::FullRect, 8.0f);
    auto* corner = add<Control>("Corner");
    corner->set_custom_minimum_size({100, 40});
    // The margin counts back from the far corner, and then the size: x is 800 - 8 - 100 = 692 and
    // y is 600 - 8 - 40 = 552.
    corner->set_anchors_and_offsets_preset(Preset::BottomRight, 8.0f);
    auto* mid = add<Control>("Mid");
    mid->set_custom_minimum_size({50, 20});
    // Half the spare room lies on each side: (800 - 50) / 2 = 375 and (600 - 20) / 2 = 290.
    mid->set_anchors_and_offsets_preset(Preset::Center);
    frame();
    EXPECT_EQ(full->rect(), Rect2(8, 8, 784, 584));
    EXPECT_EQ(corner->rect(), Rect2(692, 552, 100, 40));
    EXPECT_EQ(mid->rect(), Rect2(375, 290, 50, 20));
    // The window grows: the anchors follow.
    DisplayInfo d = tree.display();
    d.size = {1000, 700};
    tree.set_display(d);
    frame();
    EXPECT_EQ(full->rect(), Rect2(8, 8, 984, 684));
    EXPECT_EQ(corner->rect(), Rect2(892, 652, 100, 40));
}

TEST_F(Layout, MinimumSizeGrowsTheRectInItsGrowDirection) {
    auto* c = add<Control>();
    c->set_anchors_preset(Preset::TopRight);
    // Equal left and right offsets make a rectangle of no width at x = 800 - 10 = 790, so the
    // whole 60 comes from the minimum size. Growing towards the beginning gives 790 - 60 = 730;
    // growing both ways gives 790 - 30 = 760.
    c->set_offset(Side::Left, -10);
    c->set_offset(Side::Right, -10);
    c->set_custom_minimum_size({60, 30});
    c->set_grow_horizontal(Grow::Begin);
    frame();
    EXPECT_EQ(c->rect(), Rect2(730, 0, 60, 30));
    c->set_grow_horizontal(Grow::Both);
    frame();
    EXPECT_EQ(c->rect(), Rect2(760, 0, 60, 30));
}

TEST_F(Layout, BoxesShareSpareRoomByStretchRatioAndNeverGoBelowMinimum) {
    auto* row = add<HBoxContainer>();
    row->set_separation(10);
    row->set_position({0, 0});
    row->set_size({400, 50});
    // Without the expand flag this block stays at its minimum width of 50, though it still fills
    // the row's height of 50.
    auto* a = block(*row, {50, 20});
    auto* b = block(*row, {30, 10}, SizeFlags::ExpandFill, SizeFlags::ShrinkCenter);
    auto* c = block(*row, {200, 20}, SizeFlags::ExpandFill);
    c->set_stretch_ratio(3);
    frame();
    // 400 - 20 gaps - 50 = 330 to share 1 : 3; c's share (247.5) is above its 200.
    EXPECT_EQ(a->rect(), Rect2(0, 0, 50, 50));
    // A quarter of 330 is 82.5, but positions and sizes land on whole pixels. The rounding must
    // not lose or add a pixel: 50 + 10 + 82 + 10 + 248 = 400.
    EXPECT_EQ(b->rect().size.x, 82.0f);
    EXPECT_EQ(b->rect().size.y, 10.0f);
    // Shrinking to the centre keeps the height at 10 and leaves (50 - 10) / 2 = 20 above it.
    EXPECT_EQ(b->rect().position.y, 20.0f);
    EXPECT_EQ(c->rect().position.x, 50 + 10 + 82 + 10);
    EXPECT_EQ(c->rect().size.x, 248.0f);
    // Along the row the minimum is the sum of the children and both gaps; across it, the tallest
    // child decides.
    EXPECT_EQ(row->minimum_size(), glm::vec2(50 + 30 + 200 + 20, 20));

    // Narrower: b's share drops to its share, c keeps its minimum.
    row->set_size({row->minimum_size().x + 10, 50});
    frame();
    // The row is now 310 wide, which leaves 310 - 20 - 50 = 240 to share. A plain 1 : 3 split
    // would give c 180, below its minimum of 200, so c takes 200 and b gets the remaining 40.
    EXPECT_EQ(c->rect().size.x, 200.0f);
    EXPECT_EQ(b->rect().size.x, 40.0f);
}

TEST_F(Layout, BoxAlignmentWithoutExpandingChildren) {
    auto* col = add<VBoxContainer>();
    col->set_separation(4);
    col->set_size({100, 200});
    // The two children and the gap take 20 + 4 + 20 = 44, so centring starts them at (200 - 44) /
    // 2 = 78 and the second follows at 78 + 20 + 4 = 102.
    col->set_alignment(BoxAlign::Center);
    auto* a = block(*col, {10, 20});
    auto* b = block(*col, {10, 20});
    frame();
    EXPECT_EQ(a->rect(), Rect2(0, 78, 100, 20));
    EXPECT_EQ(b->rect(), Rect2(0, 102, 100, 20));
    col->set_alignment(BoxAlign::End);
    frame();
    EXPECT_EQ(b->rect().end().y, 200.0f);
    // Hidden children take no room.
    a->set_visible(false);
    frame();
    // The gap goes together with the hidden child: b sits at 200 - 20 = 180, and the minimum
    // height is 20, not 24.
    EXPECT_EQ(b->rect(), Rect2(0, 180, 100, 20));
    EXPECT_EQ(col->minimum_size(), glm::vec2(10, 20));
}

TEST_F(Layout, MarginAndPanelContainersKeepTheirMargins) {
    auto* m = add<MarginContainer>();
    // The order is left, top, right, bottom, as the results show: the child starts at (8, 4) and
    // is 200 - 8 - 12 = 180 by 100 - 4 - 6 = 90. The minimum adds the same margins to the child's
    // 30 by 30.
    m->set_margins(8, 4, 12, 6);
    m->set_size({200, 100});
    auto* inner = block(*m, {30, 30});
    frame();
    EXPECT_EQ(inner->rect(), Rect2(8, 4, 180, 90));
    EXPECT_EQ(m->minimum_size(), glm::vec2(50, 40));

    auto* p = add<PanelContainer>();
    // The last two numbers are the margins above and below (6) and at the sides (12), which is why
    // the label sits at (12, 6). The panel is given no size, so it shrinks to the label plus 24 by
    // 12.
    p->add_theme_stylebox_override("panel", StyleBox::flat(Color(), 10, 6, 12));
    auto* label = p->add<Label>("Budget");
    frame();
    EXPECT_EQ(p->size(), label->minimum_size() + glm::vec2(24, 12));
    EXPECT_EQ(label->position(), glm::vec2(12, 6));
}

TEST_F(Layout, FlowWrapsOntoNewLines) {
    auto* flow = add<HFlowContainer>();
    flow->set_separation(6, 6);
    // The height asked for is zero, so the final height comes from the lines: 40 + 6 + 40 = 86 for
    // two of them.
    flow->set_size({200, 0});
    std::vector<Control*> chips;
    for (int i = 0; i < 5; ++i) chips.push_back(block(*flow, {60, 40}));
    frame();
    // 60 + 6 + 60 + 6 + 60 = 192 fits; the fourth wraps.
    EXPECT_EQ(flow->line_count(), 2);
    EXPECT_EQ(chips[2]->rect(), Rect2(132, 0, 60, 40));
    EXPECT_EQ(chips[3]->rect(), Rect2(0, 46, 60, 40));
    EXPECT_EQ(flow->size().y, 86.0f);
    // All five now fit on one line: 5 * 60 + 4 * 6 = 324. The last one starts after four chips and
    // four gaps, at 4 * 66 = 264.
    flow->set_size({400, 0});
    frame();
    EXPECT_EQ(flow->line_count(), 1);
    EXPECT_EQ(flow->minimum_size().y, 40.0f);
    EXPECT_EQ(chips[4]->rect().position, glm::vec2(264, 0));
}

TEST_F(Layout, GridColumnsAndCenter) {
    auto* grid = add<GridContainer>(2);
    grid->set_separation(10, 4);
    auto* a = block(*grid, {40, 10});
    block(*grid, {20, 30});
    auto* c = block(*grid, {10, 10});
    frame();
    // A column is as wide as its widest cell and a row as high as its tallest. That gives 40 + 10
    // + 20 = 70 across and 30 + 4 + 10 = 44 down, with the last row holding a single cell.
    EXPECT_EQ(grid->size(), glm::vec2(70, 44));
    // The cell is stretched from its own width of 10 to the column's 40, and starts below the
    // first row and its gap at 30 + 4 = 34.
    EXPECT_EQ(c->rect(), Rect2(0, 34, 40, 10));
    EXPECT_EQ(a->rect(), Rect2(0, 0, 40, 30));

    auto* center = add<CenterContainer>();
    center->set_size({100, 100});
    auto* d = block(*center, {20, 10});
    frame();
    // The child keeps its minimum size instead of filling: (100 - 20) / 2 = 40 and (100 - 10) / 2
    // = 45.
    EXPECT_EQ(d->rect(), Rect2(40, 45, 20, 10));
}

TEST_F(Layout, SpacerPushesSiblingsApartAndLabelsWrapInTheirWidth) {
    auto* row = add<HBoxContainer>();
    row->set_separation(0);
    row->set_size({300, 20});
    block(*row, {40, 20});
    // The spacer takes what the two blocks leave, 300 - 40 - 40 = 220, so the right block starts
    // at 40 + 220 = 260.
    row->add<Spacer>();
    auto* right = block(*row, {40, 20});
    frame();
    EXPECT_EQ(right->rect().position.x, 260.0f);

    auto* col = add<VBoxContainer>();
    col->set_size({80, 0});
    auto* text = col->add<Label>("Fire stations near it put fires out");
    // A wrapped label's height depends on its width. The column has to settle the 80 first, and
    // the lines that result then push its height beyond the zero asked for.
    text->set_autowrap(TextWrap::Word);
    frame();
    EXPECT_GT(text->line_count(), 1);
    EXPECT_EQ(text->size().x, 80.0f);
    EXPECT_GE(text->size().y, text->layout().size().y);
    EXPECT_GE(col->size().y, text->size().y);
}

TEST_F(Layout, NothingIsLaidOutAgainWhenNothingChanged) {
    auto* col = add<VBoxContainer>();
    for (int i = 0; i < 10; ++i) col->add<Label>("row " + std::to_string(i));
    frame();
    // The counters are read after the first frame, because that one has real work to do. The two
    // idle frames that follow must leave all three numbers exactly as they are.
    const auto passes = gui->default_layer().layout_passes();
    const auto composes = gui->default_layer().compose_passes();
    const auto version = gui->default_layer().draw_list().version();
    frame();
    frame();
    EXPECT_EQ(gui->default_layer().layout_passes(), passes);
    EXPECT_EQ(gui->default_layer().compose_passes(), composes);
    EXPECT_EQ(gui->default_layer().draw_list().version(), version);
    // The cast holds because the column has only labels as children. The new text has to cause at
    // least one more layout pass and a new version of the draw list.
    static_cast<Label*>(col->child(3))->set_text("changed");
    frame();
    EXPECT_GT(gui->default_layer().layout_passes(), passes);
    EXPECT_NE(gui->default_layer().draw_list().version(), version);
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

TEST_F(Layout, MovingAChildReordersTheBox) {
    auto* row = add<HBoxContainer>();
    row->set_separation(0);
    auto* a = block(*row, {10, 10});
    auto* b = block(*row, {20, 10});
    frame();
    EXPECT_EQ(b->position().x, 10.0f);
    // The index is the place after the move, so the order becomes b, a: b starts at 0 and a
    // follows b's width of 20.
    row->move_child(a, 1);
    frame();
    EXPECT_EQ(b->position().x, 0.0f);
    EXPECT_EQ(a->position().x, 20.0f);
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {

TEST_F(Layout, AFreedLayerLeavesTheDrawingAtOnce) {
    // A layer of a scene swapped out at the end of a frame: the frame drawn
    // next must not read its freed drawing.
    auto scene = std::make_unique<Node>("Scene");
    // This pointer is good only until the scene is swapped out; nothing may use it after that.
    auto* layer = scene->add<CanvasLayer>("Hud", 1);
    layer->add<ColorRect>("Back", Color::rgb(0x203040))->set_anchors_and_offsets_preset(Preset::FullRect);
    tree.change_scene(std::move(scene));
    frame();
    // Proves that the layer was registered, without which the later checks for an empty list would
    // pass for nothing.
    ASSERT_EQ(tree.canvas_layers().size(), 1u);
    tree.change_scene(std::make_unique<Node>("Next"));
    // Calls the tree directly, because the fixture's frame() would also run gui->update(). The
    // list must be empty already at this point, and not only once the interface has had its turn.
    tree.frame(1.0 / 60.0);  // the swap, before the interface's next update
    EXPECT_TRUE(tree.canvas_layers().empty());
    frame();
    EXPECT_TRUE(tree.canvas_layers().empty());
}

}  // namespace engine::ui
