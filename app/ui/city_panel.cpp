/*
 * Gathers the city's change signals into one deferred refresh: a shown panel marks its rebuild, a
 * hidden one only notes that it is stale until it is shown.
 */
#include "app/ui/city_panel.hpp"

#include <utility>

#include "app/city/city.hpp"

namespace quarrow {

CityPanel::CityPanel(std::string name) : PanelContainer(std::move(name)) {}

void CityPanel::bind(City& city, CitySim* sim) {
    if (city_) return;
    city_ = &city;
    sim_ = sim;
    for (auto* changed : {&city.economy_changed, &city.buildings_changed, &city.households.changed}) mark_on(*changed);
}

void CityPanel::mark_on(engine::Signal<>& changed) {
    links_.push_back(changed.connect_scoped([this] { mark(); }));
}

void CityPanel::mark() {
    if (visible()) {
        due_.mark();
    } else {
        stale_ = true;
    }
}

void CityPanel::refresh() {
    // Both flags are cleared before fill, because a fill that shows the panel would otherwise find
    // it stale and ask for a second refresh.
    due_.clear();
    stale_ = false;
    ++refreshes_;
    fill();
}

void CityPanel::visibility_changed() {
    PanelContainer::visibility_changed();
    if (visible() && stale_) {
        stale_ = false;
        due_.mark();
    }
}

}  // namespace quarrow
