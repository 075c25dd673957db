#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

class City;
class CitySim;

// A panel beside the map or in a sheet that shows part of the city (the
// building card, the budget and statistics panels). It is bound once to the
// city and its clock; the city's changes of money, buildings and households
// (and any signal the panel adds with mark_on) mark it, and a marked panel
// refreshes once at the end of the frame, only while it is shown. A panel
// marked while hidden refreshes at the end of the frame it is shown in.
// Main thread only.
class CityPanel : public engine::ui::PanelContainer {
public:
    explicit CityPanel(std::string name);

    // Binds once; later calls do nothing.
    void bind(City& city, CitySim* sim = nullptr);
    bool bound() const { return city_ != nullptr; }
    City* city() const { return city_; }
    CitySim* sim() const { return sim_; }

    // Asks for a refresh: at the end of the frame while shown, else once shown.
    void mark();
    // Whether a refresh is asked for and not yet done (shown or not).
    bool marked() const { return stale_ || due_.marked(); }
    // The refresh, at once (the panel's own fill), shown or not.
    void refresh();
    // Refreshes run so far.
    std::int64_t refresh_count() const { return refreshes_; }

protected:
    // Fills the panel from the city; runs on every refresh.
    virtual void fill() = 0;
    // Marks the panel on every emission of changed as well.
    void mark_on(engine::Signal<>& changed);
    void visibility_changed() override;

private:
    City* city_ = nullptr;
    CitySim* sim_ = nullptr;
    std::vector<engine::ScopedConnection> links_;
    bool stale_ = false;
    std::int64_t refreshes_ = 0;
    engine::DeferredRebuild due_{*this, [this] {
        if (visible()) {
            refresh();
        } else {
            stale_ = true;
        }
    }};
};

}  // namespace quarrow
