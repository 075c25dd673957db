#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/city/hooks/city_parking_hook.hpp"
#include "app/city/city_part.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;

// Parking for the shops: for every road node that serves shops, the spaces
// the shops and the kerb offer against the spaces their workers need. The
// shortfall gives the node's parking ratio, the shop jobs lost to it, the
// delay of cars cruising for a space and the trip rows of that cruising.
//
// The areas are recomputed lazily: a change marks them dirty, and a query
// recomputes them when they are dirty and at least EVERY ticks old (or the
// tick count went back, as after a load). Queries in between answer from the
// previous areas. Nothing is saved. Main thread only.
class CityParking : public CityParkingHook, public CityPart {
public:
    using TripRow = knotwork::CityTraffic::TripRow;

    static constexpr double NEED_PER_JOB = 1.0;
    // Spaces a shop job brings with it, by density (low, medium, high).
    static constexpr std::array<double, 3> SPACES_PER_JOB{0.7, 0.35, 0.1};
    static constexpr double CRUISE_SHARE = 0.5;     // cruising trips an hour per missing space, each way
    static constexpr double CRUISE_SECONDS = 180.0; // delay with no space at all
    static constexpr double PULL = 0.25;            // commercial want lost per lost job
    static constexpr std::int64_t EVERY = 24;       // ticks between recomputations

    struct Area {
        double need = 0.0;    // spaces wanted
        double spaces = 0.0;  // spaces available
        std::int64_t shop_jobs = 0;
        double ratio = 1.0;   // 0..1
    };

    // The city whose areas the hook queries answer; the City binds itself.
    void bind(City& city) override;

    // No areas, dirty, never updated.
    void clear();
    void clear(City&) override { clear(); }
    // Something changed: recompute when next due.
    void mark() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // Recomputes when due.
    void ensure(City& city) const;
    // Recomputes now.
    void update(City& city) const;
    // The areas by road node, as last computed (no recomputation).
    const std::map<knotwork::NodeId, Area>& areas() const { return areas_; }

    // 1.0 for a node that serves no shop.
    double ratio_at(City& city, knotwork::NodeId node) const;
    // Shop jobs x (1 - ratio) summed over the areas.
    double lost_jobs(City& city) const;
    int short_areas(City& city) const;
    // (1 - ratio_at) x CRUISE_SECONDS.
    double cruise_delay(City& city, knotwork::NodeId node) const;
    // The largest cruise delay of any area, 0 without areas.
    double worst_delay(City& city) const;
    // For each short area (ascending node), cruising to its nearest
    // neighbouring node and back, CRUISE_SHARE cars an hour per missing space.
    std::vector<TripRow> cruise_rows(City& city) const;

    // The hook's queries, on the bound city (neutral when unbound).
    double ratio_at(knotwork::NodeId node) const override;
    double lost_jobs(const City& city) const override;

    // Half the kerbside spaces of each segment at the node.
    static double kerb_spaces(const City& city, knotwork::NodeId node);
    // The nearest other end of the node's segments (the lower id on a tie), none without.
    static knotwork::NodeId nearest_neighbour(const City& city, knotwork::NodeId node);

private:
    City* city_ = nullptr;
    // A lazily computed view of the city.
    mutable std::map<knotwork::NodeId, Area> areas_;
    mutable double lost_ = 0.0;  // the areas' lost jobs
    mutable bool dirty_ = true;
    mutable std::int64_t last_tick_ = -1;
    // Counts the areas' recomputations (and emptyings).
    mutable std::uint64_t updates_ = 0;
    // The last cruise_rows, of those areas on the road graph of that stamp.
    struct Cruise {
        std::uint64_t updates = 0;
        std::uint64_t roads = 0;
        std::vector<TripRow> rows;
    };
    mutable std::optional<Cruise> cruise_;
};

}  // namespace quarrow
