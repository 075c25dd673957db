#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/fields/coverage_draw.hpp"
#include "app/services/city_services.hpp"

namespace quarrow {

class City;

// Crime: the households' problem "crime" (by wealth, unemployment, land
// value and age, cut by police cover) and, as the services' part "police",
// the crime of every building where people live or work, weighted by those
// persons. A building's crime holds its level back and is drawn on the field
// "crime". There is no crime before police stations are unlocked.
//
// The first pass after construction or clear() sums the whole household
// table at once; later passes take SLICE rows a step. The field is redrawn
// only when the map changes size or a building's crime moves to another
// band of BAND, spread over DRAW_SLICE discs a step. Nothing is saved.
class ServicePolice final : public CityServices::Part {
public:
    static constexpr std::string_view SERVICE = "police";
    static constexpr std::string_view PROBLEM = "crime";
    static constexpr std::string_view COLUMN = "problem.crime";
    static constexpr std::string_view FIELD = "crime";
    static constexpr std::string_view KEY = "police.station";
    static constexpr std::array<std::int64_t, 3> WEALTH_BASE{70, 40, 20};
    static constexpr std::int64_t UNEMPLOYED = 80;
    static constexpr double CITY_UNEMPLOYMENT = 60.0;
    static constexpr double LOW_LAND = 50.0;
    static constexpr std::array<double, 4> AGE_FACTOR{0.5, 1.25, 1.0, 0.5};
    static constexpr double CUT = 0.8;
    static constexpr std::int64_t WEIGHT = 72;
    static constexpr double LEVEL_SPAN = 200.0;
    static constexpr std::int64_t SLICE = 1024;
    static constexpr std::int32_t FIELD_FROM = 40;
    static constexpr double FIELD_RADIUS = 32.0;
    static constexpr int DRAW_SLICE = 512;
    static constexpr std::int32_t FIELD_PER_POINT = 8;
    static constexpr std::int32_t BAND = 16;

    // Adds the part "police" and the problem "crime" under "police".
    static void register_with(CityServices& services);
    // The city's police part; nothing when none is registered.
    static ServicePolice* of(const City& city);

    static std::int64_t rate(City& city, std::int32_t row, std::int32_t cover);
    static void rate_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                     std::vector<std::int32_t>& out);
    static std::int64_t crime_of(int wealth, bool unemployed, int age, double city_unemployment, double land,
                                 std::int32_t cover);
    // The land value level at a building, 0 when it does not exist.
    static double land_at(const City& city, BuildingId id);

    std::int32_t building_crime(BuildingId id) const;
    // Buildings with a crime (those summed by the last pass).
    std::size_t crime_count() const { return crime_count_; }
    // The discs the field gets: one a building in table order with crime of FIELD_FROM or more.
    std::vector<std::pair<glm::dvec2, std::int32_t>> discs(const City& city) const;
    // Redraws begun since construction (at once or spread).
    std::int64_t redraws() const { return redraws_; }
    bool drawing() const { return draw_.busy(); }

    // ---- CityServices::Part
    bool steps() const override { return true; }
    void step(City& city) override;
    bool levels() const override { return true; }
    double level(City& city, std::int32_t building_row) override;
    void clear() override;

private:
    void commit(City& city);
    void redraw(City& city, bool at_once);

    // Takes a run of rows for its building's sums, the building's entry
    // fetched meanwhile; the runs taken are added a batch at a time.
    void gather(BuildingId id, std::int64_t value, std::int64_t persons);
    void add_gathered();
    // Calls f(centre, strength) for each disc the field gets, in table order.
    template <typename F>
    void each_disc(const City& city, F&& f) const;

    // A building's crime from the last pass (-1 for none: one the pass now
    // summing came to first) and the sums of the pass now going on (crime
    // times persons, and persons; none yet while persons is 0). One map
    // holds both, so that a commit walks it once.
    struct Entry {
        std::int64_t value = 0;
        std::int64_t persons = 0;
        std::int32_t crime = -1;
    };
    absl::flat_hash_map<BuildingId, Entry> entries_;
    // The runs of rows a slice has summed and not yet added to entries_.
    struct Sum {
        BuildingId id;
        std::int64_t value = 0;
        std::int64_t persons = 0;
    };
    static constexpr std::size_t BATCH = 256;
    std::vector<Sum> runs_;
    std::size_t crime_count_ = 0;
    std::int64_t cursor_ = 0;
    bool fresh_ = true;
    CoverageDraw draw_;
    std::int64_t redraws_ = 0;
};

}  // namespace quarrow
