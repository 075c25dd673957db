#include "app/services/service_police.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/city/city.hpp"
#include "app/economy/city_levels.hpp"
#include "app/fields/city_fields.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {
namespace {

using Emp = CityHouseholds::Emp;

bool crime_unlocked(const City& city) { return city.progression.is_unlocked(ServicePolice::KEY); }

// The parts of the crime rule that hold for a whole slice or home.
double city_part(double u) { return ServicePolice::CITY_UNEMPLOYMENT * std::clamp(u, 0.0, 1.0); }
double land_part(double land) { return ServicePolice::LOW_LAND * (1.0 - std::clamp(land, 0.0, 1.0)); }
double cut_part(std::int32_t cover) { return 1.0 - ServicePolice::CUT * cover / 255.0; }

std::int64_t crime_from(int wealth, bool unemployed, int age, double city, double land, double cut) {
    const double raw = static_cast<double>(ServicePolice::WEALTH_BASE[static_cast<std::size_t>(std::clamp(wealth, 0, 2))] +
                                           (unemployed ? ServicePolice::UNEMPLOYED : 0)) +
                       city + land;
    const double factor = ServicePolice::AGE_FACTOR[static_cast<std::size_t>(std::clamp(age, 0, 3))];
    return std::clamp<std::int64_t>(engine::round_half_away(raw * factor * cut), 0, 255);
}

}  // namespace

void ServicePolice::register_with(CityServices& services) {
    services.add_part(SERVICE, std::make_shared<ServicePolice>());
    services.add_problem(PROBLEM, SERVICE, rate, WEIGHT, rate_rows);
}

ServicePolice* ServicePolice::of(const City& city) {
    return dynamic_cast<ServicePolice*>(city.services.part(SERVICE));
}

std::int64_t ServicePolice::crime_of(int wealth, bool unemployed, int age, double u, double land, std::int32_t cover) {
    return crime_from(wealth, unemployed, age, city_part(u), land_part(land), cut_part(cover));
}

double ServicePolice::land_at(const City& city, BuildingId id) {
    const std::int32_t r = city.buildings.row(id);
    return r >= 0 ? CityLevels::land(city, r) : 0.0;
}

std::int64_t ServicePolice::rate(City& city, std::int32_t row, std::int32_t cover) {
    if (!crime_unlocked(city)) return 0;
    CityHouseholds& h = city.households;
    const auto r = static_cast<std::size_t>(row);
    return crime_of(h.wealth[r], h.emp[r] == Emp::UNEMPLOYED, h.age[r], h.unemployment(), land_at(city, h.home[r]),
                    cover);
}

void ServicePolice::rate_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                              std::vector<std::int32_t>& out) {
    if (!crime_unlocked(city)) {
        out.assign(static_cast<std::size_t>(std::max(0, end - start)), 0);
        return;
    }
    CityHouseholds& h = city.households;
    const double u = city_part(h.unemployment());
    const int field = CityLevels::land_field(city);
    const std::uint8_t* wealth = h.wealth.data() + start;
    const std::uint8_t* emp = h.emp.data() + start;
    const std::uint8_t* age = h.age.data() + start;
    // The rows of one home read its land value and cover once.
    city.services.each_home_run(start, end, out, [&](std::size_t a, std::size_t b, std::int32_t home) {
        const double land = land_part(home >= 0 ? CityLevels::land(city, home, field) : 0.0);
        const double cut = cut_part(cover[a]);
        for (std::size_t i = a; i < b; ++i) {
            out[i] = static_cast<std::int32_t>(crime_from(wealth[i], emp[i] == Emp::UNEMPLOYED, age[i], u, land, cut));
        }
    });
}

std::int32_t ServicePolice::building_crime(BuildingId id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? 0 : std::max(0, it->second.crime);
}

double ServicePolice::level(City& city, std::int32_t building_row) {
    const std::int32_t c = building_crime(city.buildings.ids[static_cast<std::size_t>(building_row)]);
    return std::clamp(1.0 - static_cast<double>(c) / LEVEL_SPAN, 0.0, 1.0);
}

void ServicePolice::clear() {
    entries_.clear();
    crime_count_ = 0;
    cursor_ = 0;
    fresh_ = true;
    draw_ = CoverageDraw{};
}

void ServicePolice::gather(BuildingId id, std::int64_t value, std::int64_t persons) {
    entries_.prefetch(id);
    runs_.push_back({id, value, persons});
    if (runs_.size() >= BATCH) add_gathered();
}

void ServicePolice::add_gathered() {
    for (const Sum& sum : runs_) {
        Entry& e = entries_[sum.id];
        e.value += sum.value;
        e.persons += sum.persons;
    }
    runs_.clear();
}

void ServicePolice::step(City& city) {
    if (draw_.busy() && draw_.run(city.fields, DRAW_SLICE)) draw_.finish(city.fields);
    const CityHouseholds& h = city.households;
    const std::vector<std::uint8_t>& column = h.field(COLUMN);
    const auto n = static_cast<std::int64_t>(std::min(h.row_count(), column.size()));
    if (n == 0) {
        if (crime_count_ > 0 || fresh_) {
            entries_.clear();
            crime_count_ = 0;
            fresh_ = false;
            redraw(city, true);
        }
        // The sums of a pass cut short go; the crimes stay.
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.crime < 0) {
                entries_.erase(it++);
            } else {
                it->second = Entry{.crime = it->second.crime};
                ++it;
            }
        }
        cursor_ = 0;
        return;
    }
    if (cursor_ >= n) cursor_ = 0;
    if (cursor_ == 0) entries_.reserve(city.buildings.count());  // a pass sums every home and job site
    const std::int64_t end = fresh_ ? n : std::min(cursor_ + SLICE, n);
    // Rows of one home lie together, and rows side by side often work in
    // one building: a run of rows of one home, and one of employed rows of
    // one job, is summed here and added to its building's entry at once.
    // The entries lie all over the map and are rarely in the cache: the
    // runs are gathered a batch at a time, each entry fetched as its run
    // ends, and added once the batch is full, when most have arrived.
    // The columns are read through pointers taken once, and the open runs
    // are kept in locals, out of the batch's reach.
    runs_.clear();
    // A run with no persons yet is none, whatever its id.
    struct Open {
        BuildingId id;
        std::int64_t value = 0;
        std::int64_t persons = 0;
    };
    const auto take = [this](Open& run, BuildingId id, std::int64_t v, std::int64_t persons) {
        if (id != run.id) {
            if (run.persons > 0) gather(run.id, run.value, run.persons);
            run = Open{id};
        }
        run.value += v;
        run.persons += persons;
    };
    Open home, job;
    const std::int32_t* count = h.count.data();
    const std::uint8_t* crime = column.data();
    const std::uint8_t* emp = h.emp.data();
    const BuildingId* homes = h.home.data();
    const BuildingId* jobs = h.job.data();
    for (auto r = static_cast<std::size_t>(cursor_); r < static_cast<std::size_t>(end); ++r) {
        const std::int64_t persons = count[r];
        if (persons <= 0) continue;
        const std::int64_t v = std::int64_t{crime[r]} * persons;
        take(home, homes[r], v, persons);
        if (emp[r] == Emp::EMPLOYED && jobs[r].value() > 0) take(job, jobs[r], v, persons);
    }
    for (const Open& run : {home, job}) {
        if (run.persons > 0) gather(run.id, run.value, run.persons);
    }
    add_gathered();
    cursor_ = end;
    if (cursor_ >= n) commit(city);
}

void ServicePolice::commit(City& city) {
    // The buildings summed get their new crime, the others go. A redraw is
    // due when the set of buildings or any building's band moved.
    bool due = fresh_;
    crime_count_ = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = it->second;
        if (e.persons <= 0) {
            due = true;
            entries_.erase(it++);
            continue;
        }
        const auto c = static_cast<std::int32_t>(e.value / e.persons);
        const std::int32_t was = e.crime < 0 ? -1 : e.crime / BAND;
        due = due || was != c / BAND;
        e = Entry{.crime = c};
        ++crime_count_;
        ++it;
    }
    const bool first = fresh_;
    cursor_ = 0;
    fresh_ = false;
    if (due) redraw(city, first);
}

template <typename F>
void ServicePolice::each_disc(const City& city, F&& f) const {
    const CityBuildings& b = city.buildings;
    // The entries of the rows a little further on are fetched meanwhile.
    constexpr std::size_t AHEAD = 16;
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (r + AHEAD < b.count()) entries_.prefetch(b.ids[r + AHEAD]);
        const std::int32_t c = building_crime(b.ids[r]);
        if (c >= FIELD_FROM) f(glm::dvec2(b.centre[r]), c * FIELD_PER_POINT);
    }
}

std::vector<std::pair<glm::dvec2, std::int32_t>> ServicePolice::discs(const City& city) const {
    std::vector<std::pair<glm::dvec2, std::int32_t>> out;
    each_disc(city, [&out](glm::dvec2 p, std::int32_t strength) { out.emplace_back(p, strength); });
    return out;
}

void ServicePolice::redraw(City& city, bool at_once) {
    const int field = city.fields.index(FIELD);
    if (field < 0) return;
    ++redraws_;
    draw_.start(city.fields, field, FIELD_RADIUS);
    each_disc(city, [this](glm::dvec2 p, std::int32_t strength) { draw_.add(p, strength); });
    if (at_once) draw_.finish(city.fields);
}

}  // namespace quarrow
