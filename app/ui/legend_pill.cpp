/*
 * Builds one row of controls and reuses it for each view. show_legend swaps the texts, bakes the
 * three colours into a new ramp texture and then makes the pill visible. The close button only
 * emits its signal and changes nothing here, so the pill stays up until its owner hides it.
 */
#include "app/ui/legend_pill.hpp"

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/gradient.hpp"
#include "engine/scene/ui/sprite.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace quarrow {

using engine::ui::Label;
namespace SizeFlags = engine::ui::SizeFlags;

namespace {

// Makes both end words, so they keep the same size and opacity; the row holds the label and the
// returned pointer serves later text changes.
Label* end_word(engine::ui::Container& row, const std::string& name, const std::string& text) {
    auto* l = row.add_child(UiKit::label(text, LegendPill::END_SIZE, LegendPill::END_ALPHA));
    l->set_name(name);
    l->set_vertical_alignment(engine::ui::VAlign::Center);
    return l;
}

}  // namespace

LegendPill::LegendPill() : PanelContainer("LegendPill") {
    add_theme_stylebox_override("panel", UiTokens::panel(UiTokens::R_ROUND, 0.0f));
    set_mouse_filter(engine::ui::MouseFilter::Stop);
    set_visible(false);

    auto* row = add<engine::ui::HBoxContainer>("Row");
    row->set_separation(6.0f);
    // An empty control as leading space: its 6 and the row's separation of 6 start the name 12
    // from the row's left edge.
    row->add<engine::ui::Control>("Pad")->set_custom_minimum_size(glm::vec2(6.0f, 0.0f));
    name_ = row->add_child(UiKit::label("", UiTokens::BODY));
    name_->set_name("Name");
    name_->set_vertical_alignment(engine::ui::VAlign::Center);
    low_ = end_word(*row, "Low", "Low");
    ramp_ = row->add<engine::ui::TextureRect>("Ramp");
    // The rect takes its size from RAMP_SIZE and not from the texture, which is stretched to fill
    // it.
    ramp_->set_ignore_size(true);
    ramp_->set_stretch(engine::ui::TextureRect::Stretch::Scale);
    ramp_->set_custom_minimum_size(RAMP_SIZE);
    // Keeps the ramp at its own height, centred, where it would otherwise stretch to the row's.
    ramp_->set_size_flags_vertical(SizeFlags::ShrinkCenter);
    ramp_->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    high_ = end_word(*row, "High", "High");
    close_ = row->add<engine::ui::Button>("", "Close");
    UiKit::round_button(*close_, "Turn the view off", "close");
    // Set after round_button, so that this empty box is the one that stands for the normal state.
    close_->add_theme_stylebox_override("normal", engine::ui::StyleBox::empty(engine::ui::Sides(12.0f)));
    close_->pressed.connect([this] { closed.emit(); });
}

std::shared_ptr<engine::Texture> LegendPill::ramp(const Colors& colors) {
    // The first colour's own alpha is scaled, not replaced: 1.0 becomes 0.35 and 0.5 becomes
    // 0.175.
    const engine::ui::Gradient g({{0.0f, colors[0].with_alpha(colors[0].a * LOW_ALPHA)},
                                  {0.5f, colors[1]},
                                  {1.0f, colors[2]}});
    return g.texture(RAMP_TEXELS);
}

void LegendPill::show_legend(const std::string& label, const Colors& colors, const std::string& low,
                             const std::string& high) {
    name_->set_text(label);
    low_->set_text(low);
    high_->set_text(high);
    ramp_->set_sprite(std::make_shared<engine::ui::Sprite>(ramp(colors), RAMP_SIZE));
    set_visible(true);
}

std::string LegendPill::label_text() const { return visible() ? name_->text() : std::string(); }

// Unlike label_text, this answers the last words set even while the pill is hidden.
std::pair<std::string, std::string> LegendPill::ends() const { return {low_->text(), high_->text()}; }

}  // namespace quarrow
