/*
 * Builds the toast in its closed form and opens it on request. The body label is made for each
 * toast and starts hidden, and has_text and expanded read their answers from it. A press is only
 * reported through tapped; whoever listens decides whether to expand the toast or remove it.
 */
#include "app/ui/notice_toast.hpp"

#include <utility>

#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/box_container.hpp"

namespace quarrow {

using engine::ui::MouseFilter;
namespace SizeFlags = engine::ui::SizeFlags;
using engine::ui::TextureRect;

namespace {

// Adds a square picture of side px, which ignores the pointer so that a press on it counts as one
// on the toast.
TextureRect* glyph(engine::ui::Container& row, const std::string& name, std::shared_ptr<const engine::ui::Sprite> s,
                   float px, const engine::ui::Color& tint) {
    auto* t = row.add<TextureRect>(name);
    t->set_sprite(std::move(s));
    t->set_ignore_size(true);
    t->set_stretch(TextureRect::Stretch::Scale);
    t->set_custom_minimum_size(glm::vec2(px));
    t->set_size_flags_vertical(SizeFlags::ShrinkCenter);
    t->set_self_modulate(tint);
    t->set_mouse_filter(MouseFilter::Ignore);
    return t;
}

}  // namespace

NoticeToast::NoticeToast(const Content& content) : PanelContainer("Toast"), sheet_(content.sheet) {
    const std::string& title = content.title;
    const std::string& text = content.text;
    const std::string_view icon = content.icon;
    const engine::ui::Color& tint = content.tint;
    add_theme_stylebox_override("panel", UiTokens::panel(UiTokens::R_ROUND, 7.0f));
    set_mouse_filter(MouseFilter::Stop);
    // The toast keeps its own width, centred, and is not stretched across its parent.
    set_size_flags_horizontal(SizeFlags::ShrinkCenter);

    auto* col = add<engine::ui::VBoxContainer>("Col");
    col->set_separation(4.0f);
    col->set_mouse_filter(MouseFilter::Ignore);
    auto* row = col->add<engine::ui::HBoxContainer>("Row");
    row->set_separation(6.0f);
    row->set_mouse_filter(MouseFilter::Ignore);
    if (!icon.empty()) {
        // An unknown icon name gives no sprite: icon_ then stays null and the title comes first in
        // the row.
        if (auto sprite = UiIcons::icon(icon, ICON)) icon_ = glyph(*row, "Icon", std::move(sprite), ICON, tint);
    }
    title_ = row->add<engine::ui::Label>(title, "Title");
    title_->add_theme_font_size_override("font_size", TITLE_SIZE);
    title_->add_theme_color_override("font_color", UiTokens::INK);
    title_->set_vertical_alignment(engine::ui::VAlign::Center);

    // Made even for an empty text, because body(), has_text() and expanded() use body_ without a
    // null check.
    body_ = col->add<engine::ui::Label>(text, "Text");
    body_->set_visible(false);
    // Without a text there is no chevron, so more_ stays null, and expand returns at once.
    if (text.empty()) return;
    more_ = glyph(*row, "More", UiIcons::icon("chevron_down", MORE), MORE, UiTokens::INK_2);
    body_->set_autowrap(engine::ui::TextWrap::Word);
    body_->set_custom_minimum_size(glm::vec2(TEXT_WIDTH, 0.0f));
    body_->add_theme_font_size_override("font_size", TEXT_SIZE);
    body_->add_theme_color_override("font_color", UiTokens::INK_2);
}

// Works one way: a second call does nothing, and nothing here turns the box back into a pill.
void NoticeToast::expand() {
    if (!has_text() || expanded()) return;
    body_->set_visible(true);
    if (more_ != nullptr) more_->set_visible(false);
    add_theme_stylebox_override("panel", UiTokens::panel(UiTokens::R_PANEL, 10.0f));
}

bool NoticeToast::gui_input(const engine::InputEvent& e) {
    // Only the press counts; the release falls through to false, so one tap emits once.
    if ((e.is_mouse_button() || e.is_touch()) && e.pressed) {
        // A listener may take the toast out of its parent during this call, so no member is
        // touched after it.
        tapped.emit();
        return true;
    }
    return false;
}

}  // namespace quarrow
