/*
 * Finds the building under a ray or a plan point and writes the card that describes it. pick()
 * gathers candidates around the ground point and keeps the one whose box hit() meets first, while
 * at() tests footprints on the plan alone. describe() then takes the chosen id and combines the
 * building table, the city's households and the two hooks into a status, people, needs, cover and
 * next-level text. All three public lookups by id go through zoned_row(), so a building that is
 * gone or has no zone is never picked or described.
 */
#include "app/city/building_info.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/economy/city_levels.hpp"

namespace quarrow {

namespace {

PlanRect square(glm::dvec2 p, double half) { return PlanRect{p - glm::dvec2(half), p + glm::dvec2(half)}; }

// Writes row even when it answers false. The negative row is ruled out before it is used as an
// index, so callers may index with row only after true.
bool zoned_row(const City& city, BuildingId id, std::int32_t& row) {
    row = city.buildings.row(id);
    return row >= 0 && city.buildings.zone[static_cast<std::size_t>(row)] != City::NONE;
}

// Text beyond 255 characters is cut off. The arguments go through C varargs: strings must be
// passed as c_str(), and integers must match the pattern exactly, hence the casts to long long for
// %lld.
std::string format(const char* pattern, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, args...);
    return buf;
}

}  // namespace

// Answers how far along the ray the building's box is entered, in multiples of dir's length: 0
// when the ray starts inside, -1 for a miss or a row out of range. The box is turned to the
// building's front, so the ray is moved into its frame and tested against one pair of faces per
// axis. The plan's y is the world's -z.
double BuildingInfo::hit(const City& city, std::int32_t row, glm::dvec3 from, glm::dvec3 dir) {
    const CityBuildings& b = city.buildings;
    if (row < 0 || static_cast<std::size_t>(row) >= b.count()) return -1.0;
    const auto r = static_cast<std::size_t>(row);
    const glm::dvec2 c = b.centre[r];
    const glm::dvec2 f = b.front[r];
    const glm::dvec2 size = b.size[r];
    const CityPlots::Corners corners = CityPlots::corners(c, f, size);
    const double base = city.terrain.min_height(corners);

    // Into the box's frame: across the frontage, along the front, up.
    const glm::dvec2 o = CityPlots::local(c, f, {from.x, -from.z});
    // The direction is handed over as a point offset from the centre, so the centre cancels out
    // and only the turn is applied.
    const glm::dvec2 d = CityPlots::local(c, f, c + glm::dvec2(dir.x, -dir.z));
    const std::array<double, 3> origin{o.x, o.y, from.y - base};
    const std::array<double, 3> ray{d.x, d.y, dir.y};
    const std::array<double, 3> lo{-size.x / 2.0, -size.y / 2.0, 0.0};
    const std::array<double, 3> hi{size.x / 2.0, size.y / 2.0, b.height[r] + ROOF};

    // Starting at 0 rather than minus infinity discards whatever lies behind the ray's start.
    double t0 = 0.0;
    double t1 = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < 3; ++k) {
        // Dividing by a near-zero component would be meaningless. Such a ray keeps its position on
        // this axis, so it either misses outright or the axis sets no limit.
        if (std::abs(ray[k]) < PARALLEL) {
            if (origin[k] < lo[k] || origin[k] > hi[k]) return -1.0;
            continue;
        }
        const double a = (lo[k] - origin[k]) / ray[k];
        const double e = (hi[k] - origin[k]) / ray[k];
        // With faces at -5 and 5, an origin of -20 and a component of 1, a is 15 and e is 25, so
        // the ray is inside from 15 to 25. From 20 with a component of -1 the two swap, hence min
        // and max. Once t0 passes t1 the axes share no stretch and the box is missed.
        t0 = std::max(t0, std::min(a, e));
        t1 = std::min(t1, std::max(a, e));
        if (t0 > t1) return -1.0;
    }
    return t0;
}

// The ground point only limits the search to a square reaching REACH each way; the ray decides.
// Without a ground point the answer is none.
BuildingId BuildingInfo::pick(const City& city, std::optional<glm::dvec2> ground, glm::dvec3 from, glm::dvec3 dir) {
    if (!ground) return BuildingId::none();
    BuildingId best;
    double best_t = std::numeric_limits<double>::infinity();
    for (BuildingId id : city.buildings.ids_in(square(*ground, REACH))) {
        std::int32_t row = -1;
        if (!zoned_row(city, id, row)) continue;
        const double t = hit(city, row, from, dir);
        if (t >= 0.0 && t < best_t) {  // the earlier candidate stays on a tie
            best = id;
            best_t = t;
        }
    }
    return best;
}

// Answers the first candidate whose footprint holds the point, with no ranking by distance and no
// regard for height.
BuildingId BuildingInfo::at(const City& city, glm::dvec2 p) {
    const CityBuildings& b = city.buildings;
    for (BuildingId id : b.ids_in(square(p, REACH))) {
        std::int32_t row = -1;
        if (!zoned_row(city, id, row)) continue;
        const auto r = static_cast<std::size_t>(row);
        if (CityPlots::contains(b.centre[r], b.front[r], b.size[r], p)) return id;
    }
    return BuildingId::none();
}

// Labels follow the order of NEEDS and join as "a", "a and b" or "a, b and c". An empty set gives
// empty text.
std::string BuildingInfo::services_text(UtilitySet utilities) {
    std::vector<std::string> labels;
    for (const auto& [utility, label] : NEEDS) {
        if (!utilities.has(utility)) continue;
        std::string l(label);
        // tolower is undefined for negative values, so each character passes as unsigned char.
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        labels.push_back(std::move(l));
    }
    std::string out;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out += i + 1 == labels.size() ? " and " : ", ";
        out += labels[i];
    }
    return out;
}

std::string BuildingInfo::months_text(std::int64_t ticks) {
    // Rounds to the nearest month with halves going up: 1.5 months reads "about 2 months", 0.4
    // reads "under a month".
    const long long m = std::llround(static_cast<double>(ticks) / static_cast<double>(MONTH_TICKS));
    if (m < 1) return "under a month";
    return format("about %lld month%s", m, m == 1 ? "" : "s");
}

// Takes the city non-const because the household queries may re-sync their rows. A null status
// means the city's own.
std::optional<BuildingInfo::Card> BuildingInfo::describe(City& city, BuildingId id, const BuildingInfoHook& hook,
                                                        const BuildingStatusHook* status) {
    std::int32_t row = -1;
    if (!zoned_row(city, id, row)) return std::nullopt;
    const CityBuildings& b = city.buildings;
    const auto r = static_cast<std::size_t>(row);
    // The clamps keep both values inside the name tables they index below.
    const int zone = std::clamp<int>(index(b.zone[r]), 0, 3);
    const int density = std::clamp<int>(index(b.density[r]), 0, 2);

    Card card;
    card.id = id;
    card.level = b.level[r];
    card.title = format("%s, level %d", std::string(ZONE_NAMES[static_cast<std::size_t>(zone)]).c_str(), card.level);
    card.kind = std::string(DENSITY_NAMES[static_cast<std::size_t>(density)]) + " " +
                std::string(ZONE_WORDS[static_cast<std::size_t>(zone)]);

    // ---- status: the first that holds
    const BuildingStatusHook& state = status != nullptr ? *status : city.building_status();
    // Asked once and reused for the status, the needs and the next level, so the three parts of
    // the card agree.
    const UtilitySet lacks = hook.missing(city, id);
    const bool abandoned = state.is_abandoned(id);
    const bool ruin = state.is_ruin(id);
    // The order is the priority: a building that is burning as well as abandoned reads "On fire".
    if (state.is_site(id)) {
        card.status = format("Being built (%lld%%)", std::llround(state.progress(id) * 100.0));
    } else if (state.is_burning(id)) {
        card.status = "On fire";
        card.tone = BAD;
    } else if (ruin) {
        card.status = "Burned out. It will be cleared or rebuilt.";
        card.tone = BAD;
    } else if (abandoned) {
        if (lacks.empty()) {
            card.status = "Abandoned. Everyone left, but its services are back: people return soon.";
            card.tone = WARN;
        } else {
            // Held at 0, so an overdue shell reads "under a month" rather than a negative time.
            const std::int64_t left = std::max<std::int64_t>(0, UtilityTicks::DEMOLISH_TICKS - state.shell_ticks(id));
            card.status = "Abandoned: no " + services_text(lacks) + ". Everyone left. Bring them back within " +
                          months_text(left) + " or it is pulled down.";
            card.tone = BAD;
        }
    } else if (lacks.empty()) {
        card.status = "Working";
    } else {
        const std::int64_t missing_for = state.missing_for(id);
        const std::int64_t left = std::max<std::int64_t>(0, UtilityTicks::DECLINE_TICKS - missing_for);
        const std::string tail = services_text(lacks) + ". Abandoned in " + months_text(left) + ".";
        card.status = lacks.meets(UtilitySet::WORK) ? "Not working: no " + tail : "No " + tail;
        // The tone follows how long the lack has lasted, not which utility it is: WARN at first,
        // BAD from WARN_TICKS on.
        card.tone = missing_for >= UtilityTicks::WARN_TICKS ? BAD : WARN;
    }

    // ---- people
    if (abandoned || ruin) {
        card.people_text = "Empty";
    } else if (zone == index(City::RESIDENTIAL)) {
        CityHouseholds& h = city.households;
        // Must come before the field and the rows are read, or they could be out of date.
        const std::int64_t households = h.households_in(id);  // re-syncs the rows first
        const std::vector<std::uint8_t>& happy = h.field("happiness");
        std::int64_t weighted = 0;
        for (std::int64_t hr : h.rows_of(id)) {
            const auto k = static_cast<std::size_t>(hr);
            card.people += h.count[k];
            if (k < happy.size()) weighted += static_cast<std::int64_t>(happy[k]) * h.count[k];
        }
        if (!happy.empty() && card.people > 0) {
            // Weighted by people, then scaled from 0-255 to percent: two people at 255 and one at
            // 0 average 170, shown as 67.
            card.happiness = static_cast<int>(
                std::llround(static_cast<double>(weighted) / static_cast<double>(card.people) * 100.0 / 255.0));
        }
        const std::int64_t homes = b.homes[r];
        card.people_text = format("%lld %s, %lld of %lld homes lived in", static_cast<long long>(card.people),
                                  card.people == 1 ? "person" : "people",
                                  static_cast<long long>(std::min(households, homes)),
                                  static_cast<long long>(homes));
    } else {
        // The total shown is the larger of the slots and the building's own jobs.
        const auto [filled, slots] = city.households.workers(id);
        card.people = filled;
        card.people_text = format("%lld of %lld jobs filled", static_cast<long long>(filled),
                                  static_cast<long long>(std::max<std::int64_t>(slots, b.jobs[r])));
    }

    // ---- needs and cover
    card.needs.push_back({"Road", !city.building_node(id).is_none()});
    // A utility that is not registered gets no line at all, rather than one shown as met.
    for (const auto& [utility, label] : NEEDS) {
        if (hook.registered(utility)) card.needs.push_back({std::string(label), !lacks.has(utility)});
    }
    for (const auto& [service, label] : COVER) {
        if (hook.has_service(service)) card.cover.push_back({std::string(label), hook.coverage(city, service, id) / 255.0});
    }

    // ---- the next level, asked as levelling asks it
    card.land = hook.land(city, row);
    if (card.level >= CityLevels::LEVELS) {
        card.next_level = "Top level";
    } else {
        // The tables are indexed by the level aimed for: level 3 looks up entry 4, and level 0
        // counts as 1, so the lowest entry used is 2.
        const auto next = static_cast<std::size_t>(std::max(card.level, 1) + 1);
        std::vector<std::string> reasons;
        if (card.land < CityLevels::LAND_FOR[next]) reasons.emplace_back("higher land value");
        // Services are checked only once no utility is lacking, so at most two reasons arise and a
        // plain " and " joins them.
        if (!lacks.empty()) {
            reasons.emplace_back("every utility");
        } else if (hook.services(city, row) < CityLevels::SERVICES_FOR[next]) {
            reasons.emplace_back("more city services");
        }
        if (reasons.empty()) {
            card.next_level = "Ready to level up";
        } else {
            std::string joined = reasons.front();
            for (std::size_t i = 1; i < reasons.size(); ++i) joined += " and " + reasons[i];
            card.next_level = "Needs " + joined + " to level up";
        }
    }
    return card;
}

}  // namespace quarrow
