/*
 * Sorts household rows into school levels by age, schooling and a study byte, scores how badly a
 * row lacks its school, and moves the study byte on until the row graduates. register_with hands
 * these functions to CityServices, some for a single row and some for a slice of rows. They share
 * one rule, level, so the pupil tests, the problem and the study step agree on who is at school.
 * What lasts between visits is the study column in CityHouseholds: a finished row is set back to 0
 * and raised, or marked DONE.
 */
#include "app/services/service_education.hpp"

#include <algorithm>
#include <array>

#include "app/city/city.hpp"
#include "app/services/city_services.hpp"
#include "engine/core/stable_hash.hpp"

namespace quarrow {
namespace {

using Age = CityHouseholds::Age;
using Edu = CityHouseholds::Edu;

// The level must be 0 or more: -1, the mark of a row not in school, would wrap to a huge index, so
// callers test for it first.
std::size_t slot(int level) { return static_cast<std::size_t>(level); }

// Looks the service up by name at each call, which suits a single row; the slice functions call
// school_services once instead.
std::int32_t cover_at(const CityServices& services, int level, knotwork::NodeId node) {
    return services.node_coverage(services.service_index(ServiceEducation::SERVICES[slot(level)]), node);
}

// The school services' numbers, by level.
std::array<std::int32_t, ServiceEducation::SERVICES.size()> school_services(const CityServices& services) {
    std::array<std::int32_t, ServiceEducation::SERVICES.size()> out{};
    for (std::size_t l = 0; l < out.size(); ++l) out[l] = services.service_index(ServiceEducation::SERVICES[l]);
    return out;
}

// A row's school level with its study column looked up once by the caller.
int level_in(const CityHouseholds& h, const std::vector<std::uint8_t>& study, std::size_t r) {
    // The study column may be shorter than the household rows; a row past its end counts as study
    // 0.
    return ServiceEducation::level(h.age[r], h.edu[r], r < study.size() ? study[r] : 0);
}

}  // namespace

void ServiceEducation::register_with(CityServices& services) {
    for (int l = 0; l < static_cast<int>(SERVICES.size()); ++l) {
        // Without the service there is no pupil test to set, but the step and the problem below
        // are registered all the same.
        if (services.service_index(SERVICES[slot(l)]) < 0) continue;
        // The study column is looked up only for rows of the level's age
        // and schooling (a study of DONE is the one thing it can change).
        services.set_pupils(
            SERVICES[slot(l)],
            [l](City& city, std::int32_t row) {
                const CityHouseholds& h = city.households;
                const auto r = static_cast<std::size_t>(row);
                return level(h.age[r], h.edu[r], 0) == l && level_of(h, row) == l;
            },
            [l](City& city, std::int32_t start, std::int32_t end, std::vector<std::uint8_t>& out) {
                // The test above for the rows from start up to end, one byte a row, 1 for a pupil;
                // both forms must give the same answer.
                const CityHouseholds& h = city.households;
                const std::vector<std::uint8_t>& study = h.field(STUDY);
                out.resize(static_cast<std::size_t>(std::max(0, end - start)));
                const std::uint8_t* age = h.age.data() + start;
                const std::uint8_t* edu = h.edu.data() + start;
                // How many rows of the slice the study column reaches. With a column of 100 and
                // rows 90 to 119, 10 rows read their study and 20 take the second loop; a column
                // ending at or before start gives 0 instead of an unsigned wrap.
                const std::size_t studied = std::min(out.size(), study.size() > static_cast<std::size_t>(start)
                                                                      ? study.size() - static_cast<std::size_t>(start)
                                                                      : std::size_t{0});
                for (std::size_t i = 0; i < studied; ++i) {
                    out[i] = level(age[i], edu[i], study[static_cast<std::size_t>(start) + i]) == l ? 1 : 0;
                }
                for (std::size_t i = studied; i < out.size(); ++i) out[i] = level(age[i], edu[i], 0) == l ? 1 : 0;
            });
    }
    services.add_cohort_step(STUDY, study);
    // Which school's cover counts depends on the row's level, so both callbacks find it themselves
    // and leave their cover parameter unread.
    services.add_problem(PROBLEM, "", schooling, WEIGHT, schooling_rows);
}

int ServiceEducation::level(int age, int education, int study) {
    // By age (a child, a young one, anyone else) and schooling (none,
    // school, college, more): a child goes to primary or secondary school,
    // a young one to university too.
    static constexpr std::array<std::int8_t, 12> LEVELS{0, 1, -1, -1, 0, 1, 2, -1, -1, -1, -1, -1};
    // Age picks a group of four entries, schooling the entry in it. A young one with college lands
    // on 1 * 4 + 2 = 6, level 2; a child with college on 2, which is -1. Values outside the known
    // ranges fall into the last group or entry, which hold nothing but -1.
    const auto a = static_cast<std::size_t>(age == Age::CHILD || age == Age::YOUNG ? age : 2);
    const auto e = static_cast<std::size_t>(education >= Edu::NONE && education <= Edu::COLLEGE ? education : 3);
    return study == DONE ? -1 : LEVELS[a * 4 + e];
}

int ServiceEducation::level_of(const CityHouseholds& h, std::int32_t row) {
    return level_in(h, h.field(STUDY), static_cast<std::size_t>(row));
}

std::int32_t ServiceEducation::school_cover(City& city, std::int32_t row, int level) {
    // Level -1 ends here as no cover, before it can become an index.
    if (level < 0 || level >= static_cast<int>(SERVICES.size())) return 0;
    const BuildingId home = city.households.home[static_cast<std::size_t>(row)];
    if (city.buildings.row(home) < 0) return 0;
    return cover_at(city.services, level, city.building_node(home));
}

std::int64_t ServiceEducation::schooling(City& city, std::int32_t row, std::int32_t /*cover*/) {
    const int l = level_of(city.households, row);
    if (l < 0) return 0;
    // The part of the need the school leaves open, rounded down: a primary row at cover 102 gives
    // 160 * 153 / 255 = 96, at cover 255 it gives 0.
    return NEED[slot(l)] * (255 - school_cover(city, row, l)) / 255;
}

// Slice form of schooling, and each entry must equal what schooling gives for that row. Entries
// count from start; rows not in school keep the 0 from assign.
void ServiceEducation::schooling_rows(City& city, std::int32_t start, std::int32_t end,
                                      const std::vector<std::uint8_t>& /*cover*/, std::vector<std::int32_t>& out) {
    const CityServices& services = city.services;
    const CityHouseholds& h = city.households;
    const std::vector<std::uint8_t>& study = h.field(STUDY);
    const auto schools = school_services(services);
    out.assign(static_cast<std::size_t>(std::max(0, end - start)), 0);
    // Within the pass the school services' cover columns of the slice are finished.
    std::array<const std::vector<std::uint8_t>*, SERVICES.size()> kept{};
    for (std::size_t l = 0; l < kept.size(); ++l) kept[l] = services.slice_cover(schools[l], start, end);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int l = level_in(h, study, static_cast<std::size_t>(start) + i);
        if (l < 0) continue;
        const std::vector<std::uint8_t>* column = kept[slot(l)];
        // Without a finished column the cover comes from the home's node, and a home that does not
        // exist gives 0, as in school_cover. The slice_ arrays are indexed from the slice's start,
        // so they must belong to this same slice.
        const std::int32_t cover = column != nullptr           ? (*column)[i]
                                   : services.slice_home_rows[i] >= 0 ? services.node_coverage(schools[slot(l)], services.slice_nodes[i])
                                                                      : 0;
        out[i] = static_cast<std::int32_t>(NEED[slot(l)] * (255 - cover) / 255);
    }
}

std::int64_t ServiceEducation::progress(int level, std::int64_t cover, std::int64_t now, std::int64_t ticks) {
    if (level < 0 || level >= static_cast<int>(TERM.size())) return 0;
    // The gain is the total due by now less the total due at the last visit, each rounded down, so
    // rounding losses do not pile up. Primary at cover 255, visited every 16 ticks, has totals 2,
    // 5 and 8 at ticks 16, 32 and 48: gains of 2, 3 and 3. The max covers a first visit earlier
    // than one interval.
    const std::int64_t per = 255 * TERM[slot(level)];
    const std::int64_t rate = 254 * cover;
    return rate * now / per - rate * std::max<std::int64_t>(0, now - ticks) / per;
}

void ServiceEducation::study(City& city, std::int32_t start, std::int32_t end, std::int64_t ticks) {
    CityHouseholds& h = city.households;
    std::vector<std::uint8_t>& column = h.add_field(STUDY, 0);
    // Graduation waits until the loop is over, because splitting and educating change the
    // households it reads. The row numbers gathered here are used across those splits, so
    // split_row must leave existing rows in place.
    std::vector<std::pair<std::size_t, int>> finished;
    // school_cover, with the home's node looked up once for the rows of one
    // home, which lie together.
    const auto schools = school_services(city.services);
    // Within the pass the slice's school cover columns hold those covers.
    std::array<const std::vector<std::uint8_t>*, SERVICES.size()> kept{};
    for (std::size_t l = 0; l < kept.size(); ++l) kept[l] = city.services.slice_cover(schools[l], start, end);
    std::array<std::pair<std::int32_t, std::int64_t>, SERVICES.size()> gains;
    gains.fill({-1, 0});
    bool seen = false;
    BuildingId home = BuildingId::none();
    knotwork::NodeId node = knotwork::NodeId::none();
    bool stands = false;
    for (std::int32_t row = start; row < end; ++row) {
        const auto r = static_cast<std::size_t>(row);
        const int l = level(h.age[r], h.edu[r], column[r]);
        if (l < 0) continue;
        std::int32_t cover = 0;
        if (const std::vector<std::uint8_t>* kept_cover = kept[slot(l)]) {
            cover = (*kept_cover)[static_cast<std::size_t>(row - start)];
        } else {
            if (!seen || h.home[r] != home) {
                seen = true;
                home = h.home[r];
                stands = city.buildings.row(home) >= 0;
                node = stands ? city.building_node(home) : knotwork::NodeId::none();
            }
            cover = stands ? city.services.node_coverage(schools[slot(l)], node) : 0;
        }
        // The rows of one home share their covers: the gain of a level is
        // worked out again only when its cover differs from the last row's.
        auto& [seen_cover, gain] = gains[slot(l)];
        if (seen_cover != cover) {
            seen_cover = cover;
            gain = progress(l, cover, city.tick_count, ticks);
        }
        const std::int64_t p = column[r] + gain;
        // Study in progress thus stays within 0 to 254 and cannot be mistaken for DONE. A finished
        // row starts its next level from 0, and any gain beyond 255 is dropped.
        if (p >= 255) {
            column[r] = 0;
            finished.emplace_back(r, l);
        } else {
            column[r] = static_cast<std::uint8_t>(p);
        }
    }
    bool jobs_left = false;
    for (const auto& [r, l] : finished) {
        const std::int32_t n = h.count[r];
        const std::uint64_t hash =
            engine::stable_hash({h.home[r].value(), h.age[r], h.edu[r], h.wealth[r], n});
        // The hash decides the rounding: 10 secondary pupils give 850 plus 0 to 99, so 8 rise
        // below 50 and 9 from 50 up. At 100 percent the result is n for any hash, and no share
        // here can pass n.
        const auto up = static_cast<std::int32_t>((std::int64_t{n} * GRADUATE[slot(l)] + static_cast<std::int64_t>(hash % 100)) / 100);
        if (up <= 0) {
            column[r] = DONE;
            continue;
        }
        if (up < n) {
            // Row r keeps those who rise, the split-off row those who do not. The column is
            // indexed after split_row returns, so it must already reach the new row by then.
            column[h.split_row(r, n - up)] = DONE;
        }
        // educate stands left of the || so that it still runs for later rows once jobs_left is
        // true.
        jobs_left = h.educate(r, h.edu[r] + 1) || jobs_left;
    }
    if (jobs_left) h.changed.emit();
}

}  // namespace quarrow
