#pragma once
#include <array>
#include <memory>

#include "engine/core/signal.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/link_button.hpp"

namespace quarrow {

// The settings sheet's column: the graphics level's three chips with their
// caption, the privacy and terms pages, "ask my age again" and the
// licences. The column brings its own rows (make(), found by name:
// "Privacy", "Terms", "AskAge" and the link "Licences"); when it enters the
// tree it puts the graphics box right before "Privacy" and wires the rows.
class SettingsPanel : public engine::ui::VBoxContainer {
public:
    static constexpr const char* CAPTION = "Low saves battery on slower phones.";
    static constexpr float CHIP_GAP = 6.0f;

    // The panel with the game's own rows and labels.
    static std::unique_ptr<SettingsPanel> make();
    SettingsPanel();

    // Presses the chip of the stored level, the others not (no signals).
    void refresh();

    engine::ui::Button* chip(int q) const { return chips_[static_cast<std::size_t>(q)]; }
    engine::ui::Label* caption() const { return caption_; }
    engine::ui::Button* privacy() const { return privacy_; }
    engine::ui::Button* terms() const { return terms_; }
    engine::ui::Button* ask_age_button() const { return ask_age_button_; }
    engine::ui::LinkButton* licences_link() const { return licences_link_; }

    // The stored age band was erased: the scene asks the age again.
    engine::Signal<> ask_age;
    // The licences screen is wanted.
    engine::Signal<> licences;
    // A new graphics level was chosen and stored.
    engine::Signal<int> quality_changed;

protected:
    void ready() override;

private:
    void choose(int q);

    std::array<engine::ui::Button*, 3> chips_{};
    engine::ui::Label* caption_ = nullptr;
    engine::ui::Button* privacy_ = nullptr;
    engine::ui::Button* terms_ = nullptr;
    engine::ui::Button* ask_age_button_ = nullptr;
    engine::ui::LinkButton* licences_link_ = nullptr;
};

}  // namespace quarrow
