/*
 * Chooses where the highway stub meets the map edge, and keeps the city's totals of arrivals,
 * imports and exports. The choice is a search over a fixed sequence of candidate lines, so the
 * same seed and ground give the same line. Trade is derived from the city's job counts each tick
 * and added to totals that go into the save. Loading is all or nothing: one bad value gives no
 * connection at all.
 */
#include "app/city/city_outside.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_terrain.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {
namespace {

constexpr std::array<glm::dvec2, 4> OUTWARD{glm::dvec2{-1.0, 0.0}, glm::dvec2{0.0, -1.0},
                                            glm::dvec2{1.0, 0.0}, glm::dvec2{0.0, 1.0}};

// The outer end lies INSET inside the edge and the line runs straight inward. Direction 0 with
// slide 50 gives (-999.5, -50) to (-699.5, -50).
std::array<glm::dvec2, 2> candidate(int direction, double slide) {
    const glm::dvec2 o = OUTWARD[static_cast<std::size_t>(direction)];
    const glm::dvec2 t{-o.y, o.x};
    const glm::dvec2 a = o * (CityOutside::EDGE - CityOutside::INSET) + t * slide;
    return {a, a - o * CityOutside::LENGTH};
}

bool fits_strictly(const CityTerrain& terrain, const std::array<glm::dvec2, 2>& line) {
    return terrain.check_line(line, CityOutside::width()).empty();
}

// Owned and dry along the line and half the width to either side; slopes do not matter.
bool fits_loosely(const CityTerrain& terrain, const std::array<glm::dvec2, 2>& line) {
    // Rounding up keeps the samples no farther apart than CHECK_STEP, and the loop takes in both
    // ends.
    const int steps = static_cast<int>(std::ceil(CityOutside::LENGTH / CityTerrain::CHECK_STEP));
    const glm::dvec2 along = line[1] - line[0];
    // A candidate line is exactly LENGTH long, so dividing by it gives a unit vector.
    const glm::dvec2 across = glm::dvec2{-along.y, along.x} / CityOutside::LENGTH * (CityOutside::width() / 2.0);
    for (int i = 0; i <= steps; ++i) {
        const glm::dvec2 p = line[0] + along * (static_cast<double>(i) / steps);
        for (const glm::dvec2 q : {p, p + across, p - across}) {
            if (!terrain.is_active(q.x, q.y) || terrain.is_water(q.x, q.y)) return false;
        }
    }
    return true;
}

}  // namespace

double CityOutside::width() { return City::LANE_WIDTH * LANES * 2 + CityPlots::PAVE * 2; }

std::array<glm::dvec2, 2> CityOutside::route(const CityTerrain& terrain, std::int64_t seed) {
    // The remainder of a negative seed is negative, so it is shifted into 0..3: -1 gives 3.
    const int first = static_cast<int>(((seed % 4) + 4) % 4);
    // All 100 candidates (25 slides on 4 edges) get the strict test before one is accepted
    // loosely.
    for (const bool strict : {true, false}) {
        for (int k = 0; k <= 2 * SLIDES; ++k) {
            // 0, +50, -50, +100, -100 ...
            const double slide = k == 0 ? 0.0 : SLIDE * ((k + 1) / 2) * (k % 2 == 1 ? 1.0 : -1.0);
            for (int d = 0; d < 4; ++d) {
                const auto line = candidate((first + d) % 4, slide);
                if (strict ? fits_strictly(terrain, line) : fits_loosely(terrain, line)) return line;
            }
        }
    }
    return candidate(first, 0.0);
}

std::int64_t CityOutside::arrivals(std::int64_t free) {
    if (free <= 0) return 0;
    // 40 free homes allow 2 + 40 / 16 = 4 households; 1 free home allows only 1.
    return std::min(free, ARRIVALS + free / ARRIVAL_DIV);
}

CityOutside::TradeRates CityOutside::trade_rates(const City& city) {
    TradeRates r;
    r.made = city.buildings.jobs_in(City::INDUSTRIAL) * GOODS_PER_JOB;
    r.wanted = city.buildings.jobs_in(City::COMMERCIAL) * GOODS_PER_JOB;
    // At most one of the two is above zero: 30 made and 50 wanted import 20 and export 0.
    r.imports = std::max<std::int64_t>(0, r.wanted - r.made);
    r.exports = std::max<std::int64_t>(0, r.made - r.wanted);
    return r;
}

void CityOutside::trade(const City& city) {
    const TradeRates r = trade_rates(city);
    last_made = r.made;
    last_used = r.wanted;
    last_import = r.imports;
    last_export = r.exports;
    imported += r.imports;
    exported += r.exports;
}

void CityOutside::record_arrivals(std::int64_t n_households, std::int64_t n_people) {
    households += n_households;
    people += n_people;
}

nlohmann::ordered_json CityOutside::to_dict() const {
    nlohmann::ordered_json d = nlohmann::ordered_json::object();
    d["layout"] = LAYOUT;
    d["node"] = node;
    d["households"] = households;
    d["people"] = people;
    d["imported"] = imported;
    d["exported"] = exported;
    return d;
}

std::unique_ptr<CityOutside> CityOutside::from_dict(const nlohmann::ordered_json& d) {
    const nlohmann::ordered_json* layout = engine::find_member(d, "layout");
    // A missing or unreadable layout counts as 0, which never equals LAYOUT.
    if ((layout ? engine::whole_number(*layout).value_or(0) : 0) != LAYOUT) return nullptr;
    auto out = std::make_unique<CityOutside>();
    constexpr std::int64_t ANY = std::numeric_limits<std::int64_t>::max();
    struct Value {
        const char* key;
        std::int64_t* field;
        std::int64_t max;
    };
    // The node is an id rather than a total, so MAX_TOTAL does not bound it.
    for (const auto& [key, field, max] : {Value{"node", &out->node, ANY}, Value{"households", &out->households, MAX_TOTAL},
                               Value{"people", &out->people, MAX_TOTAL}, Value{"imported", &out->imported, MAX_TOTAL},
                               Value{"exported", &out->exported, MAX_TOTAL}}) {
        const nlohmann::ordered_json* v = engine::find_member(d, key);
        const auto n = v ? engine::whole_number(*v, 0, max) : std::nullopt;
        if (!n) return nullptr;
        *field = *n;
    }
    // 0 stands for no connection, so a saved section must name a node.
    if (out->node == 0) return nullptr;
    return out;
}

}  // namespace quarrow
