#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
namespace quarrow {

class City;

// The city's history for the statistics panel: twelve series of whole
// numbers sampled every EVERY ticks into rings of CAP samples (ten game
// years), saved with the city. The clock calls tick in the last phase of
// every tick; nothing in the simulation reads the history back.
//
// The rings never grow: CAP entries a series, allocated once. Main thread only.
class CityStats : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int LAYOUT = 1;
    static constexpr std::int64_t EVERY = 60;
    static constexpr std::int32_t CAP = 480;
    static constexpr std::int32_t BP = 10000;
    static constexpr std::int32_t DEMAND_SCALE = 1000;
    static constexpr std::array<std::string_view, 12> SERIES{
        "population", "households", "unemployment", "treasury", "income",   "expenses",
        "demand_r",   "demand_c",   "demand_i",     "imports",  "exports",  "congestion"};
    static constexpr std::string_view DAMAGED = "The save's statistics are damaged.";

    using Values = std::array<std::int32_t, SERIES.size()>;

    // Newest sample's tick count.
    std::int64_t last_tick = 0;

    CityStats();

    // Fresh zeroed rings, no samples.
    void clear();
    // A part of the city for emptying only: not undone.
    void clear(City&) override { clear(); }
    // Samples when the city's tick count is a multiple of EVERY.
    bool tick(City& city);
    void sample(City& city);
    // Entry i into ring i (0 for a ring beyond the values given).
    void push(const std::vector<std::int32_t>& values, std::int64_t tick);

    static Values measure(City& city);
    // The share of the road length that is congested, in basis points; 0
    // without a traffic assignment.
    static std::int32_t congestion(const City& city);
    static int index(std::string_view name);

    std::int32_t count() const { return count_; }
    // Moves on at every change of the samples (a push, a clear, a load), so
    // that a reader can tell a new city's history from the one it last read.
    std::uint64_t revision() const { return revision_; }
    bool is_empty() const { return count_ == 0; }
    // Oldest first; empty for a name that is not a series.
    std::vector<std::int32_t> values(std::string_view name) const;
    std::int32_t latest(std::string_view name) const;
    std::int64_t tick_of(std::int32_t k) const;

    // ---- the save section "stats"
    Json to_dict() const;
    // Nothing when the section is damaged.
    static std::unique_ptr<CityStats> from_dict(const Json& d);
    void load_from(const CityStats& other);

private:
    // Ring position of the k-th sample held (0 = oldest).
    std::size_t slot(std::int32_t k) const;

    std::array<std::vector<std::int32_t>, SERIES.size()> rings_;
    std::int32_t head_ = 0;
    std::int32_t count_ = 0;
    std::uint64_t revision_ = 0;
};

}  // namespace quarrow
