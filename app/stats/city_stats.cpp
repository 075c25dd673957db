/*
 * Keeps the city's history as one fixed ring per series, with a single head and count shared by
 * them, so that a sample sits at the same position in each ring. A sample is measured as a row in
 * SERIES order and pushed; once the rings are full it overwrites the oldest. Readers get the
 * samples back in time order through slot(). The saved form is plain oldest-first columns without
 * the head, and loading replays them as pushes into a new object, which load_from() can then copy
 * into the city's own.
 */
#include "app/stats/city_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_outside.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_budget.hpp"
#include "app/economy/city_demand.hpp"
#include "engine/core/json_numbers.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {
namespace {

using Json = CityStats::Json;

// Rounded half away from zero and held within the signed 32-bit range; NaN reads 0.
std::int32_t round32(double v) {
    // std::clamp hands a NaN back unchanged, and llround has no defined result for it, so it is
    // caught first.
    if (std::isnan(v)) return 0;
    // Both limits are exact as doubles, so the cast cannot overflow: 3e9 becomes 2147483647, and
    // -2.5 rounds to -3.
    constexpr double LO = std::numeric_limits<std::int32_t>::min();
    constexpr double HI = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::llround(std::clamp(v, LO, HI)));
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A line of no points or one point has length 0.
double plan_length(const std::vector<glm::dvec2>& line) {
    double sum = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i) sum += glm::distance(line[i - 1], line[i]);
    return sum;
}

}  // namespace

CityStats::CityStats() { clear(); }

void CityStats::clear() {
    for (auto& ring : rings_) ring.assign(CAP, 0);
    head_ = 0;
    count_ = 0;
    last_tick = 0;
    // The revision counts on instead of returning to 0, or a reader could take the emptied history
    // for one it has already read.
    ++revision_;
}

bool CityStats::tick(City& city) {
    // Ticks 0, 60 and 120 are sampled, 61 is not.
    if (city.tick_count % EVERY != 0) return false;
    sample(city);
    return true;
}

void CityStats::sample(City& city) {
    const Values v = measure(city);
    push(std::vector<std::int32_t>(v.begin(), v.end()), city.tick_count);
}

void CityStats::push(const std::vector<std::int32_t>& values, std::int64_t tick) {
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        rings_[i][static_cast<std::size_t>(head_)] = i < values.size() ? values[i] : 0;
    }
    // With the head at 479 the row goes into the last entry and the head wraps to 0. The count
    // then stays at CAP, and the next push replaces the oldest sample.
    head_ = (head_ + 1) % CAP;
    count_ = std::min(count_ + 1, CAP);
    last_tick = tick;
    ++revision_;
}

CityStats::Values CityStats::measure(City& city) {
    constexpr double MONTH = static_cast<double>(CityBudget::MONTH_TICKS);
    double income = 0.0;
    double costs = 0.0;
    // Both totals are rates per tick and are scaled to a month below. Loan payments are added to
    // the monthly costs as they stand, without that factor.
    for (const auto& [line, value] : city.budget.lines(city)) (CityBudget::is_income(line) ? income : costs) += value;
    double loan_payments = 0.0;
    for (const CityBudget::Loan& loan : city.budget.loans) loan_payments += static_cast<double>(loan.payment);
    std::int64_t imports = 0;
    std::int64_t exports = 0;
    // Without an outside node no rates are asked for and both trade series read 0.
    if (city.outside_node()) {
        const CityOutside::TradeRates trade = CityOutside::trade_rates(city);
        imports = trade.imports * CityBudget::MONTH_TICKS;
        exports = trade.exports * CityBudget::MONTH_TICKS;
    }
    const CityDemand::Reals bars = CityDemand::bars(city);
    // The entries must stand in the order of SERIES: push() files them by position and index()
    // finds them by name, so a swap here would mislabel two series.
    return Values{
        clamp32(city.population()),
        clamp32(std::max<std::int64_t>(0, city.total_homes() - city.households.free_homes())),
        round32(city.unemployment() * BP),
        clamp32(city.money),
        round32(income * MONTH),
        round32(costs * MONTH + loan_payments),
        round32(static_cast<double>(bars[quarrow::slot(City::RESIDENTIAL)]) * DEMAND_SCALE),
        round32(static_cast<double>(bars[quarrow::slot(City::COMMERCIAL)]) * DEMAND_SCALE),
        round32(static_cast<double>(bars[quarrow::slot(City::INDUSTRIAL)]) * DEMAND_SCALE),
        clamp32(imports),
        clamp32(exports),
        congestion(city),
    };
}

// Weighs roads by length, not by number: 300 m of heavy road in a network of 1200 m gives 2500. A
// segment counts in full when either direction is heavy.
std::int32_t CityStats::congestion(const City& city) {
    if (!city.traffic || !city.traffic->is_assigned()) return 0;
    const knotwork::CityTraffic::Flows flows = city.traffic->get_flows();
    double total = 0.0;
    double busy = 0.0;
    for (std::size_t i = 0; i < flows.segments.size(); ++i) {
        const double length = plan_length(city.segment_line(flows.segments[i]));
        total += length;
        const int level = std::max(i < flows.forward_level.size() ? flows.forward_level[i] : 0,
                                   i < flows.backward_level.size() ? flows.backward_level[i] : 0);
        if (level >= knotwork::CityTraffic::LEVEL_HEAVY) busy += length;
    }
    // A network without length would divide 0 by 0.
    return total > 0.0 ? round32(busy / total * BP) : 0;
}

int CityStats::index(std::string_view name) {
    const auto it = std::find(SERIES.begin(), SERIES.end(), name);
    return it == SERIES.end() ? -1 : static_cast<int>(it - SERIES.begin());
}

// CAP is added so that the dividend cannot go negative. With the rings full and the head at 3, the
// oldest sample is at position 3 and the newest, k = 479, at 482 % 480 = 2.
std::size_t CityStats::slot(std::int32_t k) const {
    return static_cast<std::size_t>((head_ - count_ + CAP + k) % CAP);
}

std::vector<std::int32_t> CityStats::values(std::string_view name) const {
    const int i = index(name);
    if (i < 0) return {};
    std::vector<std::int32_t> out;
    out.reserve(static_cast<std::size_t>(count_));
    for (std::int32_t k = 0; k < count_; ++k) out.push_back(rings_[static_cast<std::size_t>(i)][slot(k)]);
    return out;
}

// 0 is also the answer for an unknown name or an empty history, so a caller that must tell them
// apart asks index() and is_empty().
std::int32_t CityStats::latest(std::string_view name) const {
    const int i = index(name);
    if (i < 0 || count_ == 0) return 0;
    return rings_[static_cast<std::size_t>(i)][slot(count_ - 1)];
}

// Counts back from the newest, which holds while samples are EVERY ticks apart: with a last tick
// of 600 and three samples, k = 0 gives 480.
std::int64_t CityStats::tick_of(std::int32_t k) const { return last_tick - static_cast<std::int64_t>(count_ - 1 - k) * EVERY; }

// ---------------------------------------------------------------- save

Json CityStats::to_dict() const {
    Json d = Json::object();
    d["layout"] = LAYOUT;
    d["every"] = EVERY;
    d["count"] = count_;
    d["last"] = last_tick;
    Json series = Json::object();
    // An empty history saves an empty object, which from_dict() accepts because a missing series
    // is no damage.
    if (count_ > 0) {
        for (std::string_view name : SERIES) {
            const std::vector<std::int32_t> v = values(name);
            series[std::string(name)] = SaveChunks::pack(std::span<const std::int32_t>(v), "i32");
        }
    }
    d["series"] = std::move(series);
    return d;
}

std::unique_ptr<CityStats> CityStats::from_dict(const Json& d) {
    const auto whole = [&d](std::string_view key) -> std::optional<std::int64_t> {
        const Json* v = engine::find_member(d, key);
        return v != nullptr ? engine::whole_number(*v) : std::nullopt;
    };
    const auto layout = whole("layout");
    const auto every = whole("every");
    const auto count = whole("count");
    const auto last = whole("last");
    const Json* series = engine::find_member(d, "series");
    // "last" is a tick count, never negative: the sample ticks are counted
    // back from it.
    if (layout != LAYOUT || !every || !count || *count < 0 || !last || *last < 0 || series == nullptr ||
        !series->is_object()) {
        return nullptr;
    }
    std::array<std::optional<SaveChunks::I32>, SERIES.size()> columns;
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        const Json* v = engine::find_member(*series, SERIES[i]);
        // A missing series is read as zeros, but one that is there must unpack and hold exactly
        // count entries, or the whole section is refused.
        if (v == nullptr) continue;
        columns[i] = SaveChunks::unpack_i32(*v);
        if (!columns[i] || static_cast<std::int64_t>(columns[i]->size()) != *count) return nullptr;
    }
    auto out = std::make_unique<CityStats>();
    // Samples taken at another interval would get wrong ticks from tick_of(), so the section is
    // accepted but the history starts empty.
    if (*every != EVERY) return out;
    // Only the newest CAP samples are kept: a missing series reads as zeros
    // without ever being made count entries long.
    const std::int64_t kept = std::min<std::int64_t>(*count, CAP);
    std::vector<std::int32_t> row(SERIES.size());
    // Of 500 saved samples, k runs from 20 to 499.
    for (std::int64_t k = *count - kept; k < *count; ++k) {
        for (std::size_t i = 0; i < SERIES.size(); ++i) row[i] = columns[i] ? (*columns[i])[static_cast<std::size_t>(k)] : 0;
        out->push(row, *last);
    }
    // Needed for a count of 0, where no push has set it.
    out->last_tick = *last;
    return out;
}

void CityStats::load_from(const CityStats& other) {
    rings_ = other.rings_;
    head_ = other.head_;
    count_ = other.count_;
    last_tick = other.last_tick;
    // The own revision moves on instead of taking the other's, which might equal a number a reader
    // has already seen.
    ++revision_;
}

}  // namespace quarrow
