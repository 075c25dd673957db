#pragma once
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/hooks/building_info_hook.hpp"
#include "app/ui/city_panel.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/flow_container.hpp"
#include "engine/scene/ui/grid_container.hpp"
#include "engine/scene/ui/label.hpp"

namespace quarrow {

class City;

// The card of a tapped building: title and kind, its status in the colour of
// its tone, the people in it, chips for the services it has or misses, bars
// for land value and service cover, and what it needs to level up. Every
// word comes from BuildingInfo::describe. It follows its building through
// rebuilds on the same spot and closes when none stands there any more.
// While shown it refreshes at the end of a frame in which the city's money,
// buildings or households changed (CityPanel). Main thread only.
class BuildingCard : public CityPanel {
public:
    static constexpr float BAR_W = 96.0f;
    static constexpr float BAR_H = 8.0f;
    static constexpr float TEXT_MIN_W = 260.0f;

    BuildingCard();

    // The city the card reads (bound once), and who answers the building
    // problems (null: the neutral answers).
    void set_city(City* city) {
        if (city) bind(*city);
    }
    void set_info_hook(const BuildingInfoHook* hook) { hook_ = hook; }

    // Shows a building; the none id or one without a row closes the card.
    void show_building(BuildingId id);
    void close();
    // Title, kind, status, people and next level, one a line.
    std::string text() const;

    BuildingId building() const { return building_; }
    glm::dvec2 spot() const { return spot_; }
    engine::ui::Label* title_label() const { return title_; }
    engine::ui::Label* kind_label() const { return kind_; }
    engine::ui::Label* status_label() const { return status_; }
    engine::ui::Label* people_label() const { return people_; }
    engine::ui::Label* next_label() const { return next_; }
    engine::ui::Button* close_button() const { return close_button_; }
    engine::ui::HFlowContainer* needs() const { return needs_; }
    engine::ui::GridContainer* bars() const { return bars_; }

protected:
    void fill() override;

private:
    void add_bar(const std::string& label, double value);

    const BuildingInfoHook* hook_ = nullptr;
    BuildingId building_;
    glm::dvec2 spot_{0.0};
    engine::ui::Label* title_ = nullptr;
    engine::ui::Label* kind_ = nullptr;
    engine::ui::Button* close_button_ = nullptr;
    engine::ui::Label* status_ = nullptr;
    engine::ui::Label* people_ = nullptr;
    engine::ui::HFlowContainer* needs_ = nullptr;
    engine::ui::GridContainer* bars_ = nullptr;
    engine::ui::Label* next_ = nullptr;
};

}  // namespace quarrow
