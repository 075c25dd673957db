#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include <glm/vec2.hpp>
#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
namespace quarrow {

class City;
class CityTerrain;

// The city's connection to the outside: the node at the outer end of the
// highway stub, and the running totals of what came through it. Everyone asks
// City::outside_node() rather than reading `node`: the city answers it only
// while that node is still in its road index.
//
// Through it households arrive (a few a van, more while many homes are
// free), people commute to OUTSIDE_JOBS jobs outside the city (farther by
// JOB_PENALTY), and goods the city's industry does not make are imported
// while the surplus is exported.
class CityOutside : public CityPart {
public:
    static constexpr int LAYOUT = 1;
    static constexpr int LANES = 2;           // lanes of the stub in each direction
    static constexpr double LENGTH = 300.0;   // metres
    static constexpr double INSET = 0.5;      // the outer end lies this far inside the map edge
    static constexpr double SLIDE = 50.0;     // step by which a blocked stub slides along its edge
    static constexpr int SLIDES = 12;         // slide steps to each side
    static constexpr double EDGE = 1000.0;    // the centre land tile's half side
    static constexpr std::int64_t ARRIVALS = 2;      // base of the arrival rate
    static constexpr std::int64_t ARRIVAL_DIV = 16;  // one more arrival for every 16 free homes
    static constexpr std::int64_t OUTSIDE_JOBS = 200;  // slots of the outside job site, split as shops' jobs
    static constexpr double JOB_PENALTY = 1500.0;      // metres added to the outside jobs in matching
    static constexpr std::int64_t GOODS_PER_JOB = 1;   // goods units a tick an industrial job makes or a shop job wants
    static constexpr double LORRIES_PER_UNIT = 0.5;    // lorry trips an hour per traded goods unit
    static constexpr double IMPORT_PRICE = 0.012;      // dollars per goods unit imported
    static constexpr double EXPORT_PRICE = 0.01;       // dollars per goods unit exported

    static constexpr std::string_view DAMAGED = "The save's outside connection is damaged.";

    std::int64_t node = 0;  // outer end of the stub; 0 = no connection
    std::int64_t households = 0;
    std::int64_t people = 0;
    std::int64_t imported = 0;
    std::int64_t exported = 0;
    std::int64_t last_import = 0;
    std::int64_t last_export = 0;
    std::int64_t last_made = 0;
    std::int64_t last_used = 0;

    // The stub's line, outer end first: the first candidate along the map edge
    // whose ground suits an 18 m road, else the first one whose ground is owned
    // and dry, else the first candidate of all.
    static std::array<glm::dvec2, 2> route(const CityTerrain& terrain, std::int64_t seed);
    // The width the stub's ground is tested with: four lanes and two pavements.
    static double width();

    // Households that may be sent for this many free homes.
    static std::int64_t arrivals(std::int64_t free);

    // Goods units a tick: what industry makes and shops want (by their jobs),
    // and the import and export between them. The connection is not looked at.
    struct TradeRates {
        std::int64_t made = 0;
        std::int64_t wanted = 0;
        std::int64_t imports = 0;
        std::int64_t exports = 0;
    };
    static TradeRates trade_rates(const City& city);
    // One tick's trade: the last-tick values and the running totals.
    void trade(const City& city);
    void record_arrivals(std::int64_t n_households, std::int64_t n_people);

    // No connection and no totals, as a new city has it.
    void clear() { *this = CityOutside{}; }
    // A part of the city for emptying only: not undone.
    void clear(City&) override { clear(); }

    // The save section "outside"; from_dict answers nothing for damage (the
    // last-tick values start at 0). A saved total above MAX_TOTAL (2^53) is
    // damage: the totals go on counting from what is loaded, and below it
    // they have room for any length of play (and every JSON reader gives
    // them back exactly).
    static constexpr std::int64_t MAX_TOTAL = std::int64_t{1} << 53;
    nlohmann::ordered_json to_dict() const;
    static std::unique_ptr<CityOutside> from_dict(const nlohmann::ordered_json& d);
    // Takes over another connection whole (a loaded one).
    void load_from(const CityOutside& other) { *this = other; }
};

}  // namespace quarrow
