/*
 * Drives widgets as a user would: nodes are added, a frame lays them out, and taps, drags, wheel
 * turns and keys are sent to points worked out from their rectangles. Signals are counted or
 * collected in local variables, which shows both that something happened and that it did not
 * happen twice. Open state and values are often read right after the input, while positions of
 * newly opened pop-ups need another frame first. Timers and tweens are tested by passing chosen
 * frame times. The platform object is shared by the whole process, so the test that replaces it
 * also puts the default back.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/check_button.hpp"
#include "engine/scene/ui/confirmation_dialog.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/link_button.hpp"
#include "engine/scene/ui/menu_button.hpp"
#include "engine/scene/ui/option_button.hpp"
#include "engine/scene/ui/platform.hpp"
#include "engine/scene/ui/progress_bar.hpp"
#include "engine/scene/ui/screen.hpp"
#include "engine/scene/ui/slider.hpp"
#include "engine/scene/ui/text_view.hpp"
#include "engine/scene/ui/timer.hpp"
#include "engine/scene/ui/tween.hpp"
#include "soft_raster.hpp"
#include "ui_fixture.hpp"

namespace engine::ui {
namespace {

using Widgets = testing::UiTest;

// Gives a point to tap in global coordinates, so nested controls work too. It needs a frame after
// the control was added or changed, as the size comes from layout.
glm::vec2 center(const Control& c) { return c.global_position() + c.size() * 0.5f; }

TEST_F(Widgets, OptionPickerSkipsDisabledItemsAndSelectsSilently) {
    auto* pick = add<OptionButton>();
    pick->add_item("Month", 0);
    // Ids are given in the order of the rows, so in this test an item's id and its index are the
    // same number.
    for (int m = 1; m <= 3; ++m) pick->add_item("Month " + std::to_string(m), m);
    // A disabled item can still be the selected one: the first item added stays selected and only
    // refuses to be picked from the list.
    pick->set_item_disabled(0, true);
    pick->set_position({10, 10});
    std::vector<int> picked;
    pick->item_selected.connect([&](int i) { picked.push_back(i); });
    frame();
    EXPECT_EQ(pick->selected(), 0);
    EXPECT_EQ(pick->text(), "Month");
    // As wide as its longest item.
    EXPECT_GE(pick->size().x, pick->theme_font()->width("Month 3", static_cast<float>(pick->theme_font_size())));

    tap(center(*pick));
    // Opening the list only marks it open; its rows have usable rectangles after this frame.
    frame();
    PopupMenu& list = pick->popup();
    ASSERT_TRUE(list.is_open());
    EXPECT_EQ(gui->top_popup(), &list);
    // Item rectangles are relative to the list, so its global position is added. The extra 4
    // pixels move the tap off the row's corner.
    tap(list.global_position() + list.item_rect(0).position + glm::vec2(4, 4));  // disabled: nothing
    EXPECT_TRUE(list.is_open());
    EXPECT_TRUE(picked.empty());
    tap(list.global_position() + list.item_rect(2).position + glm::vec2(4, 4));
    EXPECT_FALSE(list.is_open());
    EXPECT_EQ(picked, std::vector<int>{2});
    EXPECT_EQ(pick->selected_id(), 2);
    // Selecting from code changes the text but sends no signal, so the number of picks stays at
    // one.
    pick->select(3);
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_EQ(pick->text(), "Month 3");
}

TEST_F(Widgets, ALongPickerListScrollsWithinTheScreen) {
    // A year list longer than the screen: every year can still be picked.
    auto* pick = add<OptionButton>();
    pick->add_item("Year", 0);
    // This adds 121 years, which makes 122 rows with the heading. The ids are the years
    // themselves, so rows are looked up with index_of_id().
    for (int y = 2026; y >= 1906; --y) pick->add_item(std::to_string(y), y);
    pick->set_position({10, 300});
    frame();
    tap(center(*pick));
    frame();
    PopupMenu& list = pick->popup();
    ASSERT_TRUE(list.is_open());
    EXPECT_FLOAT_EQ(list.size().y, 600.0f);  // the screen's height, not the list's
    EXPECT_GT(list.max_scroll(), 1000.0f);
    EXPECT_FLOAT_EQ(list.scroll(), 0.0f);
    // The last year is below the screen until the list is dragged up.
    const int last = list.index_of_id(1906);
    // Item rectangles take the scroll into account, which is why the same row can be below the
    // list now and inside it after dragging.
    EXPECT_GT(list.item_rect(last).position.y, list.size().y);
    // Starting 500 down leaves room for a drag of 450 upwards that still ends inside the list, at
    // 50.
    const glm::vec2 mid = list.global_position() + glm::vec2(20.0f, 500.0f);
    // One drag is 10 moves of 45, or 450 pixels. The limit of 10 drags makes the test fail, rather
    // than hang, if the list does not scroll.
    for (int i = 0; i < 10 && list.scroll() < list.max_scroll(); ++i) {
        press(mid);
        for (int k = 1; k <= 10; ++k) move(mid - glm::vec2(0.0f, 45.0f * static_cast<float>(k)), {0, -45}, 1);
        release(mid - glm::vec2(0.0f, 450.0f));
        frame();
    }
    EXPECT_TRUE(list.is_open());  // a drag picks nothing
    EXPECT_EQ(pick->selected(), 0);
    EXPECT_FLOAT_EQ(list.scroll(), list.max_scroll());
    const Rect2 r = list.item_rect(last);
    // Both asserts guard the tap below, which would miss the row if it were not fully inside the
    // list.
    ASSERT_GE(r.position.y, 0.0f);
    ASSERT_LE(r.end().y, list.size().y);
    tap(list.global_position() + r.position + r.size * 0.5f);
    EXPECT_FALSE(list.is_open());
    EXPECT_EQ(pick->selected_id(), 1906);
    // Opened again, the list shows the chosen year.
    tap(center(*pick));
    frame();
    const Rect2 again = list.item_rect(last);
    EXPECT_GE(again.position.y, 0.0f);
    EXPECT_LE(again.end().y, list.size().y);
    // The wheel scrolls too.
    const float at = list.scroll();
    (void)tree.push_input(InputEvent::wheel_event(list.global_position() + glm::vec2(20.0f, 100.0f), {0.0f, 1.0f}));
    // A positive wheel step goes back towards the top. The scroll changes at once, without a
    // frame.
    EXPECT_LT(list.scroll(), at);
}

TEST_F(Widgets, APressOutsideClosesAPopupAndIsTaken) {
    auto* menu = add<MenuButton>("Debug");
    menu->popup().add_item("Benchmark (25k, 50k, 100k people)", 0);
    menu->set_position({100, 100});
    int chosen = -1;
    menu->popup().id_pressed.connect([&](int id) { chosen = id; });
    frame();
    tap(center(*menu));
    frame();
    ASSERT_TRUE(menu->popup().is_open());
    // The menu opens below its button and does not cover it.
    EXPECT_GE(menu->popup().global_position().y, menu->global_rect().end().y);
    auto* under = add<Button>("under");
    under->set_position({500, 500});
    int under_clicks = 0;
    under->pressed.connect([&] { ++under_clicks; });
    // The new button needs a frame before its centre can be worked out.
    frame();
    tap(center(*under));
    EXPECT_FALSE(menu->popup().is_open());
    // The press that closes the menu is used up, so the button under the pointer gets no click,
    // not even from the release that follows.
    EXPECT_EQ(under_clicks, 0);
    EXPECT_EQ(chosen, -1);
    // Open again and choose.
    tap(center(*menu));
    frame();
    const PopupMenu& p = menu->popup();
    tap(p.global_position() + p.item_rect(0).position + p.item_rect(0).size * 0.5f);
    EXPECT_EQ(chosen, 0);
    // Escape closes the newest pop-up.
    tap(center(*menu));
    // The result must be true: Escape is taken by the pop-up and goes no further. No frame is
    // needed between opening and closing.
    EXPECT_TRUE(tree.push_input(InputEvent::key_event(Key::Escape, true)));
    EXPECT_FALSE(menu->popup().is_open());
}

TEST_F(Widgets, BackGestureThatClosesAPopupIsSpent) {
    struct Hearer : Node {
        int backs = 0;
        // Counts the back gestures that reach an ordinary node, which should happen only when no
        // pop-up has used them.
        void notification(Notice n) override { backs += n == Notice::GoBackRequest ? 1 : 0; }
    };
    auto* hearer = tree.root().add<Hearer>();
    auto* menu = add<MenuButton>("Debug");
    menu->popup().add_item("Benchmark", 0);
    menu->set_position({100, 100});
    auto* dialog = add<ConfirmationDialog>();
    dialog->set_text("Start a new city?");
    frame();
    menu->show_popup();
    // Opened after the menu, so this is the newest pop-up and the first to close.
    dialog->popup_centered();
    frame();
    // The test rests on this setting: with it off, the missing quit further down would prove
    // nothing.
    ASSERT_TRUE(tree.quit_on_go_back());

    // Newest first: the dialog, then the menu; neither back quits or reaches other nodes.
    tree.notify(Notice::GoBackRequest);
    EXPECT_FALSE(dialog->is_open());
    EXPECT_TRUE(menu->popup().is_open());
    tree.notify(Notice::GoBackRequest);
    EXPECT_FALSE(menu->popup().is_open());
    EXPECT_FALSE(tree.quit_requested());
    EXPECT_EQ(hearer->backs, 0);

    // With nothing open the gesture is the app's again.
    tree.notify(Notice::GoBackRequest);
    EXPECT_EQ(hearer->backs, 1);
    EXPECT_TRUE(tree.quit_requested());
}

TEST_F(Widgets, ConfirmationDialogIsModalAndReportsItsAnswer) {
    auto* dialog = add<ConfirmationDialog>();
    dialog->set_title("New city");
    dialog->set_text("Start a new city? This city is replaced.");
    dialog->ok_button().set_text("New city");
    int yes = 0;
    int no = 0;
    dialog->confirmed.connect([&] { ++yes; });
    dialog->canceled.connect([&] { ++no; });
    auto* behind = add<Button>("behind");
    behind->set_position({0, 0});
    // Large enough to lie under the tap at (20, 20), so a click that got past the dialog would be
    // counted.
    behind->set_custom_minimum_size({60, 48});
    int behind_clicks = 0;
    behind->pressed.connect([&] { ++behind_clicks; });
    frame();
    dialog->popup_centered();
    frame();
    ASSERT_TRUE(dialog->is_open());
    // The dialog is centred on the 800 wide display, so its middle is at 400.
    EXPECT_NEAR(center(*dialog).x, 400.0f, 1.0f);
    tap({20, 20});  // outside: taken, the dialog stays
    EXPECT_EQ(behind_clicks, 0);
    EXPECT_TRUE(dialog->is_open());
    tap(center(dialog->cancel_button()));
    EXPECT_FALSE(dialog->is_open());
    EXPECT_EQ(no, 1);
    dialog->popup_centered();
    frame();
    tap(center(dialog->ok_button()));
    EXPECT_EQ(yes, 1);
    // Accepting must not count as cancelling as well, so the second number stays where it was.
    EXPECT_EQ(no, 1);
    dialog->popup_centered();
    frame();
    tree.notify(Notice::GoBackRequest);
    EXPECT_FALSE(dialog->is_open());
    // The back gesture closes the dialog as a cancel, so the one who asked still gets an answer.
    EXPECT_EQ(no, 2);
}

TEST_F(Widgets, SwitchTogglesAndLinkOpensOnlyWebAddresses) {
    struct Recorder : Platform {
        std::vector<std::string> opened;
        bool open_web_url(const std::string& url) override {
            opened.push_back(url);
            return true;
        }
    };
    auto rec = std::make_unique<Recorder>();
    // Ownership moves to the platform slot in the next line. The plain pointer is kept for reading
    // the list, and is used only while the recorder is installed.
    Recorder* r = rec.get();
    Platform::set_current(std::move(rec));
    auto* sw = add<CheckButton>("Shadows");
    sw->set_position({10, 10});
    auto* link = add<LinkButton>("Privacy", "https://example.org/privacy");
    link->set_position({10, 200});
    frame();
    EXPECT_FALSE(sw->is_pressed());
    tap(center(*sw));
    EXPECT_TRUE(sw->is_pressed());
    tap(center(*link));
    EXPECT_EQ(r->opened, std::vector<std::string>{"https://example.org/privacy"});
    link->set_uri("file:///etc/passwd");
    tap(center(*link));
    // The count stays at one: an address that is not a web address is dropped before it gets to
    // open_web_url().
    EXPECT_EQ(r->opened.size(), 1u);
    // Puts the quiet default back, which the last lines of this test and the tests after it rely
    // on.
    Platform::set_current(nullptr);

    // A port, a path and a query are accepted, and the scheme may be in capitals.
    for (const char* good : {"https://a.b/c?d=e", "http://localhost:8080/", "HTTPS://X.ORG"}) {
        EXPECT_TRUE(Platform::is_web_url(good)) << good;
    }
    // Refused are other schemes, addresses without a host, those with a space or a line break, and
    // one with an @ directly after the slashes.
    for (const char* bad : {"", "https://", "javascript:alert(1)", "ftp://x", "https:///etc", "https://a b",
                            "https://x\n", "mailto:a@b", "https://@evil"}) {
        EXPECT_FALSE(Platform::is_web_url(bad)) << bad;
    }
    EXPECT_FALSE(Platform::current().open_url("https://example.org"));  // the quiet platform opens nothing
    Platform::current().vibrate(15);  // no motor: nothing happens
    Platform::current().set_clipboard("copied");
    EXPECT_EQ(Platform::current().clipboard(), "copied");
}

TEST_F(Widgets, TextViewScrollsAndDrawsOnlyWhatShows) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + " of the licence text\n";
    auto* view = add<TextView>(text);
    view->set_position({0, 0});
    view->set_size({300, 200});
    frame();
    // Every line ends with a break, so the view may count one more, empty line after the last.
    EXPECT_GE(view->line_count(), 400);
    EXPECT_GT(view->max_scroll(), 0.0f);
    EXPECT_LT(view->shown_lines(), 20u);
    tree.push_input(InputEvent::wheel_event({50, 50}, {0, -3}));
    frame();
    // Three steps down make 144, so one wheel step is 48 pixels.
    EXPECT_EQ(view->scroll(), 144.0f);
    EXPECT_GT(view->first_shown_line(), 0u);
    view->set_scroll(1e9f);
    // Scrolling past the end stops at the largest scroll, and the value can be read at once.
    EXPECT_EQ(view->scroll(), view->max_scroll());
    tap({50, 50});  // takes focus
    tree.push_input(InputEvent::key_event(Key::Home, true));
    EXPECT_EQ(view->scroll(), 0.0f);
    tree.push_input(InputEvent::key_event(Key::C, true, KeyMods{true, false, false, false}));
    // Copying takes the whole text, not just the lines on show.
    EXPECT_EQ(Platform::current().clipboard(), text);
}

TEST_F(Widgets, TweensMovePositionAndAlphaThenFinish) {
    auto* label = add<Label>("Spent");
    label->set_position({100, 100});
    frame();
    bool done = false;
    Tween& t = label->create_tween();
    // parallel() makes the fade run beside the move instead of after it. The callback comes as a
    // later step, so it waits until both have ended.
    t.position(*label, {100, 60}, 1.0).parallel().opacity(*label, 0.0f, 1.0);
    t.callback([&] { done = true; });
    frame(0.5);
    // Halfway through the second, y has gone from 100 to 80 and the opacity from 1 to 0.5:
    // movement is even unless an easing is chosen.
    EXPECT_NEAR(label->position().y, 80.0f, 0.01f);
    EXPECT_NEAR(label->opacity(), 0.5f, 0.01f);
    // The total is now 1.1 seconds, past the end. Values must stop exactly on their targets, and
    // the callback runs in the same frame.
    frame(0.6);
    EXPECT_EQ(label->position(), glm::vec2(100, 60));
    EXPECT_EQ(label->opacity(), 0.0f);
    EXPECT_TRUE(done);
    frame();
    EXPECT_EQ(gui->tween_count(), 0u);
    // A tween whose control is freed stops quietly.
    Tween& t2 = label->create_tween();
    t2.position(*label, {0, 0}, 1.0);
    label->queue_free();
    frame();
    frame();
    EXPECT_EQ(gui->tween_count(), 0u);
    // Easing in squares the time, 0.5 * 0.5 = 0.25; easing out mirrors that, 1 - 0.25 = 0.75.
    EXPECT_NEAR(Tween::ease(0.5f, Tween::Trans::Quad, Tween::Ease::In), 0.25f, 1e-6f);
    EXPECT_NEAR(Tween::ease(0.5f, Tween::Trans::Quad, Tween::Ease::Out), 0.75f, 1e-6f);
}

TEST_F(Widgets, TimersFireOnceOrRepeat) {
    auto* once = add<Timer>("Hold", 0.45, true);
    auto* every = add<Timer>("Tick", 0.25, false);
    int a = 0;
    int b = 0;
    once->timeout.connect([&] { ++a; });
    every->timeout.connect([&] { ++b; });
    once->start();
    every->start();
    // Ten steps of 0.1 make one second. The single timer of 0.45 fires in the fifth step, at 0.5,
    // and then stops itself.
    for (int i = 0; i < 10; ++i) frame(0.1);
    EXPECT_EQ(a, 1);
    EXPECT_TRUE(once->is_stopped());
    EXPECT_EQ(b, 3);  // at 0.3, 0.6 and 0.9: a period restarts when it fires
    every->stop();
    frame(1.0);
    EXPECT_EQ(b, 3);
}

TEST_F(Widgets, TooltipsShowAfterTheMouseRests) {
    auto* b = add<Button>("Views");
    b->set_position({100, 100});
    b->set_tooltip_text("Views: traffic, land value, noise and more");
    frame();
    move(center(*b));
    // At 0.2 seconds of rest the tip is not yet due; with the next 0.4 the pointer has rested for
    // 0.6, which is enough.
    frame(0.2);
    EXPECT_TRUE(gui->tooltip_showing().empty());
    frame(0.4);
    EXPECT_EQ(gui->tooltip_showing(), "Views: traffic, land value, noise and more");
    move({700, 500});
    frame();
    EXPECT_TRUE(gui->tooltip_showing().empty());
}

TEST_F(Widgets, UniqueNamesResizeSignalsAndDeferredCalls) {
    auto* col = add<VBoxContainer>("Menu");
    auto* head = col->add<HBoxContainer>("Head");
    auto* title = head->add<Label>("Quarrow", "Title");
    title->set_unique_name(true);
    head->add<Label>("plain", "Version");
    // The lookup goes through the whole tree from the root, so the title is found inside two
    // nested boxes. The label's second argument is its name, the first its text.
    EXPECT_EQ(find_unique(tree.root(), "Title"), title);
    EXPECT_EQ(find_unique(tree.root(), "Version"), nullptr);  // not marked unique
    EXPECT_EQ(find_unique_as<Label>(tree.root(), "Title")->text(), "Quarrow");
    int resized = 0;
    // Connected before the first frame, so the step from no size to the first layout counts as one
    // resize.
    col->resized.connect([&] { ++resized; });
    frame();
    EXPECT_EQ(resized, 1);
    title->set_text("Quarrow city builder");
    frame();
    // The longer title widens the label and with it both boxes. The idle frame after this must not
    // send the signal again.
    EXPECT_EQ(resized, 2);
    frame();
    EXPECT_EQ(resized, 2);
    int calls = 0;
    title->call_deferred([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    frame();
    // The second frame shows that a deferred call runs once and is then forgotten.
    frame();
    EXPECT_EQ(calls, 1);
}

TEST(Screen, DensityUnitSafeAreaAndCap) {
    DisplayInfo d;
    d.dpi = 480.0f;
    d.stretch = 1.0f;
    // The unit is dpi / 160 / stretch: 480 gives 3, and a stretch of 2 halves that to 1.5. A dpi
    // of 96 would give 0.6 and is raised to 1; a dpi of zero also gives 1.
    EXPECT_EQ(Screen::dp(d), 3.0f);
    d.stretch = 2.0f;
    EXPECT_EQ(Screen::dp(d), 1.5f);
    d.dpi = 96.0f;
    EXPECT_EQ(Screen::dp(d), 1.0f);  // never below 1
    d.dpi = 0.0f;
    EXPECT_EQ(Screen::dp(d), 1.0f);
    d.size = {1080, 2400};
    d.stretch = 2.0f;
    // The visible size is divided by the stretch, 1080 / 2 by 2400 / 2. The safe rectangle below
    // is not, and comes back in the display's own pixels.
    EXPECT_EQ(Screen::visible_size(d), glm::vec2(540, 1200));
    d.safe_area = Rect2(0, 80, 1080, 2300);
    EXPECT_EQ(Screen::safe_rect(d), Rect2(0, 80, 1080, 2300));
    d.safe_area = Rect2();
    // An empty safe area means the whole display, not a screen with no usable room.
    EXPECT_EQ(Screen::safe_rect(d), Rect2(0, 0, 1080, 2400));
    SceneTree tree;
    Screen::set_frame_cap(tree, 30);
    EXPECT_EQ(Screen::frame_cap(tree), 30);
    Screen::set_frame_cap(tree, -4);
    // A negative cap is stored as zero.
    EXPECT_EQ(Screen::frame_cap(tree), 0);
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

TEST_F(Widgets, APopupOfAHiddenButtonIsNotDrawn) {
    auto* menu = add<MenuButton>("Debug");
    menu->popup().add_item("Benchmark", 0);
    frame();
    menu->show_popup();
    frame();
    // Shows that the open menu is drawn in the pop-up layer; otherwise the check for an empty list
    // below would pass for nothing.
    EXPECT_FALSE(gui->popup_layer().draw_list().empty());
    // The pop-up is drawn in a layer of its own, so hiding the button has to reach across to it
    // and close it, not merely skip the button.
    menu->set_visible(false);
    frame();
    EXPECT_TRUE(gui->popup_layer().draw_list().empty());
    EXPECT_EQ(gui->top_popup(), nullptr);  // hiding the button closed its pop-up
    EXPECT_FALSE(menu->popup().is_open());
}

TEST_F(Widgets, ChangesInsideAnOpenDialogRedrawIt) {
    auto* dialog = add<ConfirmationDialog>();
    dialog->set_text("Mmmm");
    frame();
    // A fixed size keeps the dialog in place when its text changes, so a changed picture cannot
    // come from the dialog moving.
    dialog->popup_centered({300, 200});
    frame();
    const Rect2 at(dialog->global_position(), dialog->size());
    // Draws the pop-up layer in software and adds up the red of the pixels in the label's
    // rectangle. Glyphs differ from the panel behind them, so the sum changes when the text goes.
    // It draws anew on each call.
    auto label_ink = [&] {
        const Image img = testing::rasterize(gui->popup_layer().draw_list(), 800, 600);
        const Rect2 text(dialog->label().global_position(), dialog->label().size());
        long sum = 0;
        for (int y = static_cast<int>(text.position.y); y < static_cast<int>(text.end().y); ++y) {
            for (int x = static_cast<int>(text.position.x); x < static_cast<int>(text.end().x); ++x) {
                sum += img.at(x, y).r;
            }
        }
        return sum;
    };
    const long before = label_ink();
    // Only a child of the dialog changes here; that must still be enough to have the pop-up layer
    // drawn again.
    dialog->set_text("");
    frame();
    EXPECT_EQ(dialog->global_position(), at.position);
    EXPECT_NE(label_ink(), before);
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

TEST_F(Widgets, SliderFollowsThePointerInStepsAndProgressClamps) {
    auto* s = add<HSlider>();
    s->set_range(0, 2);
    s->step = 1;
    s->set_position({0, 0});
    s->set_size({212, 24});
    std::vector<float> seen;
    s->value_changed.connect([&](float v) { seen.push_back(v); });
    frame();
    press({206, 12});  // the right end
    // The press already moved the slider to 2. At 110 the pointer is just past the middle of 212,
    // which rounds to step 1. The release adds no value of its own.
    move({110, 12}, {-96, 0}, 1);
    release({110, 12});
    EXPECT_EQ(seen, (std::vector<float>{2.0f, 1.0f}));
    s->set_value_no_signal(0);
    EXPECT_EQ(seen.size(), 2u);
    // A value that is not a number is ignored, so the slider stays at 0 and does not pass it on.
    s->set_value(std::nanf(""));
    EXPECT_EQ(s->value(), 0.0f);

    auto* p = add<ProgressBar>();
    p->set_value(150);
    // The value lies above the range, so the ratio stops at 1.
    EXPECT_EQ(p->ratio(), 1.0f);
    p->set_range(0, 0);
    // A range without length would divide by zero; the ratio is 0 instead.
    EXPECT_EQ(p->ratio(), 0.0f);
    p->set_range(5, 1);  // refused
    EXPECT_EQ(p->ratio(), 0.0f);
}

}  // namespace
}  // namespace engine::ui
