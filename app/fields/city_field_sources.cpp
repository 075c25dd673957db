#include "app/fields/city_field_sources.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "app/city/city.hpp"
#include "app/fields/city_fields.hpp"
#include "engine/core/stable_hash.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {
namespace {

// The fields fed here, by what they are fed from.
struct Wanted {
    int ground = -1;
    int air = -1;
    int noise = -1;
    int land = -1;
    bool any() const { return ground >= 0 || air >= 0 || noise >= 0 || land >= 0; }
};

Wanted wanted_fields(const CityFields& fields, std::span<const std::int32_t> only) {
    const auto pick = [&](const char* name) {
        const int i = fields.index(name);
        if (i < 0 || only.empty()) return i;
        return std::find(only.begin(), only.end(), i) != only.end() ? i : -1;
    };
    return {pick("ground_pollution"), pick("air_pollution"), pick("noise"), pick("land_value")};
}

// The vehicles an hour on each segment, both ways together, of the last
// assignment; empty lists without one.
struct SegmentFlows {
    std::vector<knotwork::SegmentId> segments;  // ascending
    std::vector<double> flow;

    // Asked in ascending order, each answer costs a step.
    double of(knotwork::SegmentId id) const {
        if (next_ >= segments.size() || segments[next_] != id) {
            next_ = static_cast<std::size_t>(std::lower_bound(segments.begin(), segments.end(), id) - segments.begin());
            if (next_ >= segments.size() || segments[next_] != id) return 0.0;
        }
        return flow[next_++];
    }
    mutable std::size_t next_ = 0;
};

const knotwork::CityTraffic* assigned(const City& city) {
    return city.traffic != nullptr && city.traffic->is_assigned() ? city.traffic.get() : nullptr;
}

SegmentFlows segment_flows(const City& city) {
    SegmentFlows out;
    const knotwork::CityTraffic* traffic = assigned(city);
    if (traffic == nullptr) return out;
    knotwork::CityTraffic::Flows f = traffic->get_flows();
    const std::size_t n = std::min({f.segments.size(), f.forward.size(), f.backward.size()});
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    // The assignment lists its segments in id order already, as a rule.
    if (!std::is_sorted(f.segments.begin(), f.segments.begin() + static_cast<std::ptrdiff_t>(n))) {
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return f.segments[a] < f.segments[b]; });
    }
    out.segments.reserve(n);
    out.flow.reserve(n);
    for (const std::size_t k : order) {
        out.segments.push_back(f.segments[k]);
        out.flow.push_back(f.forward[k] + f.backward[k]);
    }
    return out;
}

// Paints the roads into field i (noise with the traffic term, else land
// value), or puts back the painting cached for the same roads and traffic.
void paint_roads(City& city, int i, bool noise) {
    CityFields& fields = city.fields;
    const knotwork::CityTraffic* traffic = noise ? assigned(city) : nullptr;
    const std::uint64_t key =
        noise ? engine::stable_hash({"noise", city.roads_hash(), traffic != nullptr, traffic != nullptr ? traffic->get_flow_hash() : 0})
              : engine::stable_hash({"land", city.roads_hash()});
    const auto cached = fields.source_cache.find(i);
    if (cached != fields.source_cache.end() && cached->second.first == key) {
        fields.set_sources(i, cached->second.second);
        return;
    }
    fields.clear_sources(i);
    // The roads' points stay where they are until the roads change: a new
    // assignment repaints them at new strengths without their geometry.
    LineCells& cells = fields.road_cells;
    const auto roads = static_cast<std::uint64_t>(city.roads_hash());
    if (!cells.built || cells.key != roads) {
        cells.clear();
        for (const knotwork::SegmentId id : city.segment_ids()) {
            cells.add(city.segment_line(id), {id.value(), city.segment_type(id).footpath});
        }
        cells.key = roads;
        cells.built = true;
    }
    const SegmentFlows flows = noise ? segment_flows(city) : SegmentFlows{};
    for (std::size_t k = 0; k < cells.count(); ++k) {
        const LineCells::Tag& tag = cells.tag(k);
        if (noise && tag.quiet) continue;
        const double per_metre =
            noise ? CityFieldSources::NOISE_PER_M + CityFieldSources::NOISE_PER_M_PER_FLOW * flows.of(knotwork::SegmentId{tag.id})
                  : CityFieldSources::LAND_PER_M_ROAD;
        fields.add_line_cells(i, cells, k, per_metre);
    }
    fields.source_cache[i] = {key, fields.sources_snapshot(i)};
}

}  // namespace

std::uint64_t CityFieldSources::inputs_key(City& city, std::int32_t i) {
    const Wanted want = wanted_fields(city.fields, std::span<const std::int32_t>(&i, 1));
    if (!want.any()) return 0;
    const City::Zone zone = want.land >= 0 ? City::COMMERCIAL : City::INDUSTRIAL;
    const knotwork::CityTraffic* traffic = want.noise >= 0 ? assigned(city) : nullptr;
    engine::StableHasher h;
    h.add(i).add(city.roads_hash()).add(traffic != nullptr).add(traffic != nullptr ? traffic->get_flow_hash() : 0);
    BuildingFeeds& feeds = city.fields.building_feeds;
    const std::uint64_t version = feeds.version(city.buildings, zone);
    if (!feeds.ordered(zone)) return h.add("feeds").add(version).digest();
    // A building of fewer than no jobs takes from the sources, so the order
    // of the adds may matter: the feeding rows packed as they stand (equal
    // bytes are equal values), hashed as one text.
    struct Row {
        float x, y;
        std::int32_t jobs;
    };
    static_assert(sizeof(Row) == 12);
    std::vector<Row> rows;
    const CityBuildings& b = city.buildings;
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (b.zone[r] == zone && b.jobs[r] != 0) rows.push_back({b.centre[r].x, b.centre[r].y, b.jobs[r]});
    }
    h.add("rows").add_text(std::string_view(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(Row)));
    return h.digest();
}

void CityFieldSources::rebuild(City& city, std::span<const std::int32_t> only) {
    CityFields& fields = city.fields;
    const Wanted want = wanted_fields(fields, only);
    if (!want.any()) return;
    if (!only.empty()) {
        fields.source_mask.assign(static_cast<std::size_t>(fields.count()), 0);
        for (const std::int32_t i : only) {
            if (i >= 0 && i < fields.count()) fields.source_mask[static_cast<std::size_t>(i)] = 1;
        }
    }
    if (want.ground >= 0) fields.clear_sources(want.ground);
    if (want.air >= 0) fields.clear_sources(want.air);
    if (want.noise >= 0) paint_roads(city, want.noise, true);
    if (want.land >= 0) paint_roads(city, want.land, false);

    const bool industry = want.ground >= 0 || want.air >= 0 || want.noise >= 0;
    const auto add = [&](City::Zone zone, glm::dvec2 at, std::int64_t jobs) {
        if (zone == City::INDUSTRIAL && industry) {
            if (want.ground >= 0) fields.add_source(want.ground, at, jobs * GROUND_PER_INDUSTRY_JOB);
            if (want.air >= 0) fields.add_source(want.air, at, jobs * AIR_PER_INDUSTRY_JOB);
            if (want.noise >= 0) fields.add_source(want.noise, at, jobs * NOISE_PER_INDUSTRY_JOB);
        } else if (zone == City::COMMERCIAL && want.land >= 0) {
            fields.add_source(want.land, at, jobs * LAND_PER_SHOP_JOB);
        }
    };
    const CityBuildings& b = city.buildings;
    BuildingFeeds& feeds = fields.building_feeds;
    const std::span<const BuildingFeeds::Entry> feeding = feeds.feeding(b);
    if (!feeds.ordered(City::INDUSTRIAL) && !feeds.ordered(City::COMMERCIAL)) {
        // Sources of 0 or more, added on top of the roads' (within -MAX..MAX),
        // clamp to the same sums in any order: the feeding buildings alone.
        for (const BuildingFeeds::Entry& e : feeding) add(e.zone, {e.x, e.y}, e.jobs);
    } else {
        for (std::size_t r = 0; r < b.count(); ++r) add(b.zone[r], {b.centre[r].x, b.centre[r].y}, b.jobs[r]);
    }
    // Garbage sites pollute and make noise at their centres, as their kind says.
    const CityGarbage& garbage = city.garbage;
    for (std::size_t r = 0; r < garbage.count(); ++r) {
        const CityGarbage::Kind& k = garbage.defs[garbage.kind[r]];
        if (want.air >= 0) fields.add_source(want.air, garbage.centre[r], k.air);
        if (want.ground >= 0) fields.add_source(want.ground, garbage.centre[r], k.ground);
        if (want.noise >= 0) fields.add_source(want.noise, garbage.centre[r], k.noise);
    }

    // The facility stores' own: power plants, city-service buildings.
    city.utilities.field_sources(city);

    fields.source_mask.clear();
}

}  // namespace quarrow
