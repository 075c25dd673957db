#pragma once
#include <functional>
#include <memory>

#include "app/privacy/privacy_settings.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/link_button.hpp"
#include "engine/scene/ui/option_button.hpp"

namespace quarrow {

// The screen the app starts on: it asks the player's birth month and year
// and stores only the age band they give (PrivacySettings). With a band
// already stored it hands over to the main scene at once. Its parts, found
// by name: the pickers "Month" and "Year", the link "Privacy" and the
// button "Continue", enabled only while the two choices give a band.
class FirstLaunch : public engine::ui::Control {
public:
    using SceneMaker = std::function<std::unique_ptr<engine::Node>()>;
    static constexpr const char* TITLE = "Welcome to Quarrow";
    static constexpr const char* QUESTION = "When were you born? Only your age group is kept, on this device.";

    // main_scene makes the scene to go on to; today is the date the choices
    // are measured against.
    explicit FirstLaunch(SceneMaker main_scene = {},
                         PrivacySettings::YearMonth today = PrivacySettings::YearMonth::now());

    engine::ui::OptionButton* month() const { return month_; }
    engine::ui::OptionButton* year() const { return year_; }
    engine::ui::LinkButton* privacy() const { return privacy_; }
    engine::ui::Button* continue_button() const { return continue_; }
    // The band of the chosen month and year, "" while they give none.
    std::string chosen_band() const;
    // Stores the chosen band and goes on; nothing without a band.
    void confirm();

protected:
    void ready() override;
    // The card narrows to fit a phone.
    void size_changed() override;

private:
    void build();
    void choices_changed();
    void go_on();

    SceneMaker main_scene_;
    PrivacySettings::YearMonth today_;
    engine::ui::Control* column_ = nullptr;
    engine::ui::OptionButton* month_ = nullptr;
    engine::ui::OptionButton* year_ = nullptr;
    engine::ui::LinkButton* privacy_ = nullptr;
    engine::ui::Button* continue_ = nullptr;
};

}  // namespace quarrow
