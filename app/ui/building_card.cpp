/*
 * Shows one building's details and keeps them current while the card is open. The constructor
 * builds the fixed controls once; show_building stores the id and its spot and calls refresh,
 * which runs fill. There a fresh description is written into the labels, and the chips and bars
 * are built anew. The stored spot lets fill pick up a replacement when the id no longer describes
 * a building. Closing resets the id, so a refresh that comes later finds nothing to show.
 */
#include "app/ui/building_card.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/city/building_info.hpp"
#include "app/city/hooks/hook.hpp"
#include "app/city/city.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/panel.hpp"

namespace quarrow {

using UiColor = engine::ui::Color;
using engine::ui::Label;
using engine::ui::MouseFilter;

namespace {

// The label starts with empty text, which the caller or a later fill sets. It ignores the mouse,
// so a tap on it is not taken by the label.
Label* add_label(engine::ui::Control& parent, const char* name, int size, const UiColor& ink) {
    auto* l = parent.add<Label>("", name);
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", ink);
    l->set_mouse_filter(MouseFilter::Ignore);
    return l;
}

// Lines wrap at words and ask for at least TEXT_MIN_W of width; the 0 height sets no minimum of
// its own, so it follows the text.
Label* add_text(engine::ui::Control& parent, const char* name, const UiColor& ink) {
    Label* l = add_label(parent, name, 14, ink);
    l->set_autowrap(engine::ui::TextWrap::Word);
    l->set_custom_minimum_size(glm::vec2(BuildingCard::TEXT_MIN_W, 0.0f));
    return l;
}

// Takes a plain int, so a tone other than WARN and BAD, even an unknown number, gets the positive
// colour.
UiColor tone_color(int tone) {
    switch (tone) {
        case BuildingInfo::WARN: return UiTokens::WARNING;
        case BuildingInfo::BAD: return UiTokens::NEGATIVE;
        default: return UiTokens::POSITIVE;
    }
}

// Works byte by byte on its own copy. The unsigned char parameter matters: std::tolower is
// undefined for negative values, which a plain char can hold.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

BuildingCard::BuildingCard() : CityPanel("BuildingCard") {
    add_theme_stylebox_override("panel", UiTokens::box(UiTokens::PANEL, UiTokens::R_PANEL, 12.0f));
    set_visible(false);
    auto* col = add<engine::ui::VBoxContainer>("Column");
    col->set_separation(6.0f);

    auto* head = col->add<engine::ui::HBoxContainer>("Head");
    auto* names = head->add<engine::ui::VBoxContainer>("Names");
    names->set_separation(0.0f);
    names->set_size_flags_horizontal(engine::ui::SizeFlags::ExpandFill);
    title_ = add_label(*names, "Title", 16, UiTokens::INK);
    title_->add_theme_font_override("font", UiTokens::bold());
    kind_ = add_label(*names, "Kind", 12, UiTokens::INK_2);
    close_button_ = head->add<engine::ui::Button>("", "Close");
    UiKit::round_button(*close_button_, "Close", "close");
    UiKit::looks(*close_button_, UiColor::transparent(), UiTokens::CHIP, UiTokens::R_ROUND, engine::ui::Sides(12.0f));
    close_button_->pressed.connect([this] { close(); });

    status_ = add_text(*col, "Status", UiTokens::INK);
    people_ = add_text(*col, "People", UiTokens::INK);
    needs_ = col->add<engine::ui::HFlowContainer>("Needs");
    needs_->set_separation(6.0f, 6.0f);
    bars_ = col->add<engine::ui::GridContainer>(2, "Bars");
    bars_->set_separation(10.0f, 4.0f);
    next_ = add_text(*col, "NextLevel", UiTokens::INK_2);
}

void BuildingCard::show_building(BuildingId id) {
    building_ = id;
    // Without a city or with the none id the lookup is skipped and -1 stands for "no row".
    const std::int32_t row = city() != nullptr && id ? city()->buildings.row(id) : -1;
    if (row < 0) {
        close();
        return;
    }
    // Must be set before refresh, since fill searches this spot when the id has gone.
    spot_ = glm::dvec2(city()->buildings.centre[static_cast<std::size_t>(row)]);
    refresh();
}

void BuildingCard::close() {
    building_ = BuildingId::none();
    set_visible(false);
}

void BuildingCard::fill() {
    // A closed card keeps its old texts here and stays hidden.
    if (!building_ || city() == nullptr) return;
    const BuildingInfoHook& hook = hook_or_neutral(hook_);
    std::optional<BuildingInfo::Card> d = BuildingInfo::describe(*city(), building_, hook);
    if (!d) {
        // Gone or replaced: follow whatever stands on the spot now.
        building_ = BuildingInfo::at(*city(), spot_);
        // This second try can fail too, either because nothing stands on the spot or because the
        // new building has no description; then the card closes.
        if (building_) d = BuildingInfo::describe(*city(), building_, hook);
        if (!d) {
            close();
            return;
        }
    }
    title_->set_text(d->title);
    kind_->set_text(d->kind);
    status_->set_text(d->status);
    status_->add_theme_color_override("font_color", tone_color(d->tone));
    std::string people = d->people_text;
    // A negative happiness means there is no figure to show, while 0 is still written, as in ".
    // Happiness 0%".
    if (d->happiness >= 0) people += ". Happiness " + std::to_string(d->happiness) + "%";
    people_->set_text(people);
    next_->set_text(d->next_level);

    // Chips and bars vary in number, so they are removed and made again on each fill instead of
    // being updated.
    needs_->clear_children();
    for (const BuildingInfo::Need& n : d->needs) {
        auto* chip = add_label(*needs_, "Need", 12, n.ok ? UiTokens::INK : UiTokens::NEGATIVE);
        // A need labelled "Water" reads "Water" when met and "No water" when missed.
        chip->set_text(n.ok ? n.label : "No " + lower(n.label));
        const UiColor back = n.ok ? UiTokens::CHIP : UiTokens::NEGATIVE.with_alpha(0.18f);
        chip->add_theme_stylebox_override("normal", UiTokens::box(back, UiTokens::R_CHIP, 6.0f));
    }
    bars_->clear_children();
    add_bar("Land value", d->land);
    for (const BuildingInfo::Cover& c : d->cover) add_bar(c.label, c.share);
    // Shown last, when the contents are complete.
    set_visible(true);
}

// The grid has two columns, so each call must add exactly two children, label then track; a third
// would shift the bars after it.
void BuildingCard::add_bar(const std::string& label, double value) {
    Label* l = add_label(*bars_, "BarLabel", 12, UiTokens::INK_2);
    l->set_text(label);
    auto* track = bars_->add<engine::ui::Panel>("Track");
    track->add_theme_stylebox_override("panel", UiTokens::box(UiTokens::CHIP, 4.0f, 0.0f));
    track->set_custom_minimum_size(glm::vec2(BAR_W, BAR_H));
    track->set_size_flags_vertical(engine::ui::SizeFlags::ShrinkCenter);
    track->set_mouse_filter(MouseFilter::Ignore);
    auto* fill = track->add<engine::ui::Panel>("Fill");
    fill->add_theme_stylebox_override("panel", UiTokens::box(UiTokens::ACCENT, 4.0f, 0.0f));
    fill->set_mouse_filter(MouseFilter::Ignore);
    fill->set_position(glm::vec2(0.0f));
    // The clamp keeps the fill inside the track: 0.25 gives a width of 24 out of 96, and 1.4 gives
    // 96.
    fill->set_size(glm::vec2(BAR_W * static_cast<float>(std::clamp(value, 0.0, 1.0)), BAR_H));
}

std::string BuildingCard::text() const {
    return title_->text() + "\n" + kind_->text() + "\n" + status_->text() + "\n" + people_->text() + "\n" +
           next_->text();
}

}  // namespace quarrow
