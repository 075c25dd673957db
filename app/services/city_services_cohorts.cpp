// The household cohort pass of CityServices: one slice of the household
// table a tick gets its cover bytes, its problem bytes and its happiness,
// the schools count their pupils, and the cohort steps run; people-weighted
// averages of every column are committed when a pass starts over.
#include <algorithm>
#include <cstddef>

#include "app/city/city.hpp"
#include "app/fields/city_fields.hpp"
#include "app/services/city_services.hpp"

namespace quarrow {

std::vector<std::string> CityServices::columns() const {
    std::vector<std::string> out;
    out.reserve(services.size() + problems_.size() + 1);
    for (const Service& s : services) out.push_back(std::string(COVER) + s.name);
    for (const Problem& p : problems_) out.push_back(std::string(PROBLEM) + p.name);
    out.emplace_back(HAPPINESS);
    return out;
}

std::int64_t CityServices::average(std::string_view column) const {
    const auto it = averages_.find(column);
    return it == averages_.end() ? 0 : it->second;
}

void CityServices::begin_slice(City& city, std::int32_t start, std::int32_t end) {
    const CityHouseholds& h = city.households;
    slice_start = start;
    const auto m = static_cast<std::size_t>(std::max(0, end - start));
    slice_nodes.assign(m, NodeId::none());
    slice_home_rows.assign(m, -1);
    for (std::size_t i = 0; i < m; ++i) {
        const BuildingId home = h.home[static_cast<std::size_t>(start) + i];
        // Rows of one home mostly lie together: ask the city once for them.
        if (i > 0 && h.home[static_cast<std::size_t>(start) + i - 1] == home) {
            slice_nodes[i] = slice_nodes[i - 1];
            slice_home_rows[i] = slice_home_rows[i - 1];
            continue;
        }
        slice_home_rows[i] = city.buildings.row(home);
        if (slice_home_rows[i] >= 0) slice_nodes[i] = city.building_node_at(static_cast<std::size_t>(slice_home_rows[i]));
    }
    slice_env_ready_ = false;
    slice_done_ = 0;
}

CityServices::EnvFields CityServices::env_fields(const City& city) {
    const CityFields& f = city.fields;
    return {f.index("ground_pollution"), f.index("air_pollution"), f.index("noise")};
}

CityServices::Env CityServices::env_at(const City& city, std::int32_t building_row, const EnvFields& fields) const {
    const CityFields& f = city.fields;
    const auto r = static_cast<std::size_t>(building_row);
    const CityFields::Cell cell = CityFields::cell_of(glm::dvec2{city.buildings.centre[r]});
    const auto level = [&](int i) { return i >= 0 ? f.level_at_cell(i, cell) : 0.0; };
    Env e;
    e.ground = level(fields[0]);
    e.air = level(fields[1]);
    e.noise = level(fields[2]);
    e.dirty = dirty_water && dirty_water(city, city.buildings.ids[r]) ? 1.0 : 0.0;
    return e;
}

const CityServices::SliceEnv& CityServices::slice_env(City& city) {
    SliceEnv& out = slice_env_;
    if (slice_env_ready_) return out;
    slice_env_ready_ = true;
    const std::size_t m = slice_home_rows.size();
    const EnvFields fields = env_fields(city);
    for (std::vector<double>* column : {&out.ground, &out.air, &out.noise, &out.dirty}) column->assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        const std::int32_t r = slice_home_rows[i];
        if (r < 0) continue;
        Env e;
        if (i > 0 && slice_home_rows[i - 1] == r) {
            e = {out.ground[i - 1], out.air[i - 1], out.noise[i - 1], out.dirty[i - 1]};
        } else {
            e = env_at(city, r, fields);
        }
        out.ground[i] = e.ground;
        out.air[i] = e.air;
        out.noise[i] = e.noise;
        out.dirty[i] = e.dirty;
    }
    return out;
}

const std::vector<std::uint8_t>* CityServices::slice_column(std::string_view column) const {
    std::size_t c = 0;
    if (column.starts_with(COVER)) {
        const std::int32_t s = service_index(column.substr(COVER.size()));
        if (s < 0) return nullptr;
        c = static_cast<std::size_t>(s);
    } else if (column.starts_with(PROBLEM)) {
        const std::string_view name = column.substr(PROBLEM.size());
        const auto it = std::find_if(problems_.begin(), problems_.end(), [name](const Problem& p) { return p.name == name; });
        if (it == problems_.end()) return nullptr;
        c = services.size() + static_cast<std::size_t>(it - problems_.begin());
    } else {
        return nullptr;
    }
    return c < slice_done_ ? &slice_values_[c] : nullptr;
}

const std::vector<std::uint8_t>* CityServices::slice_cover(std::int32_t service, std::int32_t start, std::int32_t end) const {
    if (service < 0 || static_cast<std::size_t>(service) >= slice_done_ || service >= static_cast<std::int32_t>(services.size())) {
        return nullptr;
    }
    if (start != slice_start || static_cast<std::int64_t>(end) - start != static_cast<std::int64_t>(slice_nodes.size())) return nullptr;
    return &slice_values_[static_cast<std::size_t>(service)];
}

std::optional<CityServices::Env> CityServices::home_env(City& city, BuildingId home) {
    if (env_caching_) {
        if (const auto it = env_cache_.find(home); it != env_cache_.end()) return it->second;
    }
    const std::int32_t r = city.buildings.row(home);
    const std::optional<Env> out = r >= 0 ? std::optional<Env>(env_at(city, r)) : std::nullopt;
    if (env_caching_) env_cache_.emplace(home, out);
    return out;
}

void CityServices::commit_averages() {
    for (const auto& [name, sum] : sums_) {
        averages_.insert_or_assign(name, sum.second > 0 ? sum.first / sum.second : 0);
    }
    sums_.clear();
}

void CityServices::forget_cohorts() {
    averages_.clear();
    sums_.clear();
    cohort_cursor_ = 0;
    slice_env_ready_ = false;
    env_cache_.clear();
    env_caching_ = false;
}

void CityServices::step_cohorts(City& city) {
    refresh(city);
    CityHouseholds& h = city.households;
    h.ensure();
    const auto n = static_cast<std::int64_t>(h.row_count());
    if (n == 0) {
        cohort_cursor_ = 0;
        return;
    }
    if (cohort_cursor_ >= n) cohort_cursor_ = 0;
    if (cohort_cursor_ == 0) {
        commit_averages();
        commit_loads(true);
    }
    const auto start = static_cast<std::int32_t>(cohort_cursor_);
    const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(start + COHORT_SLICE, n));
    const auto m = static_cast<std::size_t>(end - start);
    begin_slice(city, start, end);
    env_caching_ = true;

    // Every column of the slice, in the order of columns(), in buffers kept
    // from slice to slice.
    const std::size_t width = services.size() + problems_.size() + 1;
    if (slice_values_.size() != width) slice_values_.resize(width);
    for (std::vector<std::uint8_t>& column : slice_values_) column.assign(m, 0);
    slice_done_ = 0;
    std::vector<std::int64_t>& happy = slice_happy_;
    happy.assign(m, HAPPY_BASE);
    // Rows of one home lie together: their node's answers are asked once a run of rows on one node.
    std::vector<std::size_t>& runs = slice_runs_;
    runs.clear();
    for (std::size_t i = 0; i < m; ++i) {
        if (i == 0 || slice_nodes[i] != slice_nodes[i - 1]) runs.push_back(i);
    }
    runs.push_back(m);
    std::vector<const std::uint8_t*>& run_levels = slice_run_levels_;
    run_levels.clear();
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) run_levels.push_back(node_levels(slice_nodes[runs[k]]));
    // Every column weighs its values by the rows' persons: each column's sum
    // of value x persons is taken as its values are made.
    const std::int32_t* const count = h.count.data() + start;
    std::vector<std::int64_t>& sums = slice_sums_;
    sums.assign(width, 0);
    std::vector<std::int64_t>& run_persons = slice_run_persons_;
    run_persons.assign(runs.size() - 1, 0);
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        for (std::size_t i = runs[k]; i < runs[k + 1]; ++i) run_persons[k] += count[i];
    }
    std::int64_t* const happy_at = happy.data();
    for (std::size_t s = 0; s < services.size(); ++s) {
        std::uint8_t* const cover = slice_values_[s].data();
        const std::int64_t weight = services[s].happy;
        for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
            const std::size_t a = runs[k], b = runs[k + 1];
            const std::int32_t level = run_levels[k][s];
            if (level == 0) continue;  // the columns start at 0 and a happiness gain of 0
            const std::int64_t gain = weight * level / 255;
            std::fill(cover + a, cover + b, static_cast<std::uint8_t>(level));
            for (std::size_t i = a; i < b; ++i) happy_at[i] += gain;
            sums[s] += std::int64_t{level} * run_persons[k];
        }
        slice_done_ = s + 1;
    }
    for (std::size_t s = 0; s < services.size(); ++s) {
        const Service& service = services[s];
        if (!service.pupils) continue;
        const std::vector<std::uint8_t> flags =
            service.pupil_rows ? service.pupil_rows(city, start, end) : std::vector<std::uint8_t>();
        for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
            const std::size_t a = runs[k], b = runs[k + 1];
            const auto it = serving_[s].find(slice_nodes[a]);
            if (it == serving_[s].end() || it->second.empty()) continue;
            // A run's pupils go to the node's nearest school at once.
            std::int64_t pupils = 0;
            bool any = false;
            for (std::size_t i = a; i < b; ++i) {
                const bool pupil = service.pupil_rows ? i < flags.size() && flags[i] != 0
                                                      : service.pupils(city, static_cast<std::int32_t>(static_cast<std::size_t>(start) + i));
                if (!pupil) continue;
                pupils += count[i];
                any = true;
            }
            if (any) pupils_[it->second.front().second] += pupils;
        }
    }
    slice_no_cover_.assign(m, 0);
    for (std::size_t q = 0; q < problems_.size(); ++q) {
        const Problem& p = problems_[q];
        const std::vector<std::uint8_t>& cover =
            p.service >= 0 ? slice_values_[static_cast<std::size_t>(p.service)] : slice_no_cover_;
        std::uint8_t* const column = slice_values_[services.size() + q].data();
        const std::int64_t weight = p.weight;
        std::int64_t sum = 0;
        // Puts rows 0..given-1 from rate(i); rows past what a form gave have
        // the value 0 and weigh nothing.
        const auto put = [column, happy_at, weight, count, &sum](std::size_t given, const auto& rate) {
            for (std::size_t i = 0; i < given; ++i) {
                const std::int64_t v = std::clamp<std::int64_t>(rate(i), 0, 255);
                column[i] = static_cast<std::uint8_t>(v);
                happy_at[i] -= weight * v / 255;
                sum += v * count[i];
            }
        };
        if (p.rows) {
            const std::vector<std::int32_t> rates = p.rows(city, start, end, cover);
            const std::int32_t* const given = rates.data();
            put(std::min(m, rates.size()), [given](std::size_t i) { return std::int64_t{given[i]}; });
        } else {
            put(m, [&](std::size_t i) {
                return p.rate(city, static_cast<std::int32_t>(static_cast<std::size_t>(start) + i), cover[i]);
            });
        }
        sums[services.size() + q] = sum;
        slice_done_ = services.size() + q + 1;
    }
    for (const auto& [name, forms] : terms_) {
        const auto& [term, rows] = forms;
        if (rows) {
            const std::vector<std::int32_t> gains = rows(city, start, end);
            const std::size_t given = std::min(m, gains.size());
            for (std::size_t i = 0; i < given; ++i) happy[i] += gains[i];
        } else {
            for (std::size_t i = 0; i < m; ++i) happy[i] += term(city, static_cast<std::int32_t>(static_cast<std::size_t>(start) + i));
        }
    }
    std::uint8_t* const happiness = slice_values_.back().data();
    std::int64_t happy_sum = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const std::int64_t v = std::clamp<std::int64_t>(happy_at[i], 0, 255);
        happiness[i] = static_cast<std::uint8_t>(v);
        happy_sum += v * count[i];
    }
    sums.back() = happy_sum;
    env_caching_ = false;
    env_cache_.clear();
    slice_env_ready_ = false;

    std::int64_t slice_persons = 0;
    for (const std::int64_t n_run : run_persons) slice_persons += n_run;
    if (column_names_.size() != width) column_names_ = columns();
    for (std::size_t c = 0; c < width; ++c) {
        const std::string& name = column_names_[c];
        std::vector<std::uint8_t>& column = h.add_field(name, name == HAPPINESS ? HAPPY_BASE : 0);
        auto& [weighted, persons] = sums_[name];
        std::copy_n(slice_values_[c].data(), m, column.begin() + start);
        weighted += sums[c];
        persons += slice_persons;
    }
    cohort_cursor_ = end;
    const std::int64_t ticks = std::max<std::int64_t>(1, (n + COHORT_SLICE - 1) / COHORT_SLICE);
    // The steps may read the slice's finished columns.
    slice_done_ = width;
    for (const auto& [name, step] : steps_) {
        if (step) step(city, start, end, ticks);
    }
    slice_done_ = 0;
}

}  // namespace quarrow
