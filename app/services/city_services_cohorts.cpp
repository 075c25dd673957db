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

// The order here is the index rule the rest of the pass counts on: service s sits at s, problem q
// at services.size() + q, and happiness last. step_cohorts fills slice_values_ by those positions
// and pairs them with these names, so a change of order must be made in both places.
std::vector<std::string> CityServices::columns() const {
    std::vector<std::string> out;
    out.reserve(services.size() + problems_.size() + 1);
    for (const Service& s : services) out.push_back(std::string(COVER) + s.name);
    for (const Problem& p : problems_) out.push_back(std::string(PROBLEM) + p.name);
    out.emplace_back(HAPPINESS);
    return out;
}

// Reads what commit_averages last stored, so a pass still under way does not show here. An unknown
// name, or one not yet committed, gives 0.
std::int64_t CityServices::average(std::string_view column) const {
    const auto it = averages_.find(column);
    return it == averages_.end() ? 0 : it->second;
}

// Sets the state the slice helpers share. Positions in slice_nodes, slice_home_rows and the runs
// count from the slice's start, not from the table's. An end at or before start gives an empty
// slice.
void CityServices::begin_slice(City& city, std::int32_t start, std::int32_t end) {
    const CityHouseholds& h = city.households;
    slice_start = start;
    const auto m = static_cast<std::size_t>(std::max(0, end - start));
    slice_nodes.resize(m);
    slice_home_rows.resize(m);
    slice_home_runs.clear();
    const BuildingId* const home = h.home.data() + start;
    // Rows of one home mostly lie together: the city is asked once a run of them.
    for (std::size_t a = 0; a < m;) {
        std::size_t b = a + 1;
        while (b < m && home[b] == home[a]) ++b;
        const std::int32_t row = city.buildings.row(home[a]);
        // A home with no building row keeps its negative row and gets no node; later code tests
        // the row's sign before using it as an index.
        const NodeId node = row >= 0 ? city.building_node_at(static_cast<std::size_t>(row)) : NodeId::none();
        std::fill(slice_home_rows.begin() + static_cast<std::ptrdiff_t>(a), slice_home_rows.begin() + static_cast<std::ptrdiff_t>(b), row);
        std::fill(slice_nodes.begin() + static_cast<std::ptrdiff_t>(a), slice_nodes.begin() + static_cast<std::ptrdiff_t>(b), node);
        slice_home_runs.push_back(a);
        a = b;
    }
    // The closing bound makes run k the rows from runs[k] up to runs[k + 1]. Homes 7, 7, 9 give 0,
    // 2, 3: two runs. An empty slice leaves just the 0.
    slice_home_runs.push_back(m);
    // Both marks drop what belonged to the slice before: the environment is worked out again when
    // asked for, and no column can be read until it has been made.
    slice_env_ready_ = false;
    slice_done_ = 0;
}

// Answers for exactly the slice last begun and gives an empty span for another range, so a caller
// must be ready to find its own runs. The span looks into slice_home_runs and holds until the next
// begin_slice.
std::span<const std::size_t> CityServices::home_runs(std::int32_t start, std::int32_t end) const {
    if (start != slice_start || static_cast<std::int64_t>(end) - start != static_cast<std::int64_t>(slice_nodes.size()) ||
        slice_home_runs.empty()) {
        return {};
    }
    return slice_home_runs;
}

CityServices::EnvFields CityServices::env_fields(const City& city) {
    const CityFields& f = city.fields;
    return {f.index("ground_pollution"), f.index("air_pollution"), f.index("noise")};
}

// The row must be a valid one, since it indexes the building columns unchecked; callers test for a
// negative row first.
CityServices::Env CityServices::env_at(const City& city, std::int32_t building_row, const EnvFields& fields) const {
    const CityFields& f = city.fields;
    const auto r = static_cast<std::size_t>(building_row);
    const CityFields::Cell cell = CityFields::cell_of(glm::dvec2{city.buildings.centre[r]});
    // A field the city does not have comes back as a negative index and counts as level 0.
    const auto level = [&](int i) { return i >= 0 ? f.level_at_cell(i, cell) : 0.0; };
    Env e;
    e.ground = level(fields[0]);
    e.air = level(fields[1]);
    e.noise = level(fields[2]);
    e.dirty = dirty_water && dirty_water(city, city.buildings.ids[r]) ? 1.0 : 0.0;
    return e;
}

// Worked out at the first call in a slice and handed out again after that. The caller gets a
// reference to a buffer that the next slice overwrites, so it must not be kept.
const CityServices::SliceEnv& CityServices::slice_env(City& city) {
    SliceEnv& out = slice_env_;
    if (slice_env_ready_) return out;
    slice_env_ready_ = true;
    const std::size_t m = slice_home_rows.size();
    const EnvFields fields = env_fields(city);
    const std::span<const std::size_t> runs = home_runs(slice_start, slice_start + static_cast<std::int32_t>(m));
    for (std::vector<double>* column : {&out.ground, &out.air, &out.noise, &out.dirty}) {
        // With no runs the loop below writes nothing, so the zeros must be put here. With runs,
        // they cover every row from 0 to m and a resize is enough.
        if (runs.empty()) column->assign(m, 0.0);
        column->resize(m);
    }
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        const auto a = static_cast<std::ptrdiff_t>(runs[k]), b = static_cast<std::ptrdiff_t>(runs[k + 1]);
        const std::int32_t r = slice_home_rows[runs[k]];
        const Env e = r >= 0 ? env_at(city, r, fields) : Env{};
        std::fill(out.ground.begin() + a, out.ground.begin() + b, e.ground);
        std::fill(out.air.begin() + a, out.air.begin() + b, e.air);
        std::fill(out.noise.begin() + a, out.noise.begin() + b, e.noise);
        std::fill(out.dirty.begin() + a, out.dirty.begin() + b, e.dirty);
    }
    return out;
}

// Turns a column name into its position in the order of columns(). A name with neither prefix, an
// unknown service or problem, and a column not yet made in this slice all give null.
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
    // slice_done_ counts the columns finished from the front, so code called during the pass
    // cannot read stale values left from the slice before.
    return c < slice_done_ ? &slice_values_[c] : nullptr;
}

const std::vector<std::uint8_t>* CityServices::slice_cover(std::int32_t service, std::int32_t start, std::int32_t end) const {
    // Once problem columns are done slice_done_ exceeds the number of services, so the last test
    // keeps a too large service index from returning a problem's column.
    if (service < 0 || static_cast<std::size_t>(service) >= slice_done_ || service >= static_cast<std::int32_t>(services.size())) {
        return nullptr;
    }
    if (start != slice_start || static_cast<std::int64_t>(end) - start != static_cast<std::int64_t>(slice_nodes.size())) return nullptr;
    return &slice_values_[static_cast<std::size_t>(service)];
}

// The cache is on just while step_cohorts makes its columns; at other times the answer is worked
// out afresh. A home without a building is cached as well, as an empty answer, so it is not looked
// up twice.
std::optional<CityServices::Env> CityServices::home_env(City& city, BuildingId home) {
    if (env_caching_) {
        if (const auto it = env_cache_.find(home); it != env_cache_.end()) return it->second;
    }
    const std::int32_t r = city.buildings.row(home);
    const std::optional<Env> out = r >= 0 ? std::optional<Env>(env_at(city, r)) : std::nullopt;
    if (env_caching_) env_cache_.emplace(home, out);
    return out;
}

const std::uint8_t* CityServices::building_node_levels(std::int32_t building_row, NodeId node) {
    if (node_levels_stale_ || building_row < 0) return node_levels(node);
    // Kept offsets point into node_level_rows_ as it stood at one serial. When the serial moves on
    // they are all dropped.
    if (building_levels_serial_ != node_levels_serial_) {
        building_levels_.clear();
        building_levels_serial_ = node_levels_serial_;
    }
    // An offset of 0 is a real answer, so a slot not yet looked up needs a mark of its own.
    constexpr std::uint32_t UNKNOWN = 0xffffffffU;
    const auto r = static_cast<std::size_t>(building_row);
    if (building_levels_.size() <= r) building_levels_.resize(r + 1, {NodeId::none(), UNKNOWN});
    auto& [kept_node, at] = building_levels_[r];
    // The node is kept beside the offset because a building row can come to stand at another node;
    // the offset is then looked up again.
    if (at == UNKNOWN || kept_node != node) {
        const auto it = node_level_at_.find(node);
        kept_node = node;
        at = it == node_level_at_.end() ? 0 : it->second;
    }
    return node_level_rows_.data() + at;
}

// Sums value x persons over the slice. It takes its length from slice_count16_, so step_cohorts
// must fill that and slice_small_counts_ for the same rows before calling. The largest narrow sum,
// 256 x 255 x 32767 = 2139029760, stays below 2147483647.
std::int64_t CityServices::slice_weighted(const std::uint8_t* column, const std::int32_t* count) const {
    const std::size_t m = slice_count16_.size();
    if (slice_small_counts_) {
        // At most COHORT_SLICE rows of 255 x 32767: within 32 bits.
        std::int32_t sum = 0;
        const std::int16_t* const persons = slice_count16_.data();
        for (std::size_t i = 0; i < m; ++i) sum += std::int32_t{column[i]} * persons[i];
        return sum;
    }
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < m; ++i) sum += std::int64_t{column[i]} * count[i];
    return sum;
}

// Divides each column's weighted sum by its persons, dropping the fraction: values 200 for 3
// persons and 100 for 1 give 700 / 4 = 175. No persons gives 0.
void CityServices::commit_averages() {
    for (const auto& [name, sum] : sums_) {
        averages_.insert_or_assign(name, sum.second > 0 ? sum.first / sum.second : 0);
    }
    sums_.clear();
    // These are pointers to the entries of sums_, so they must go whenever sums_ is cleared;
    // step_cohorts then looks them up again.
    column_sums_.clear();
}

// Puts the pass back to its beginning. The sums of a half-done pass are thrown away, not
// committed, so averages read 0 until a new pass has gone round.
void CityServices::forget_cohorts() {
    averages_.clear();
    sums_.clear();
    column_sums_.clear();
    cohort_cursor_ = 0;
    slice_env_ready_ = false;
    env_cache_.clear();
    env_caching_ = false;
}

// Takes one slice through in a fixed order: covers, pupils, problems, other happiness terms,
// happiness, then the copy into the household table and the steps. Later stages read what earlier
// ones made, so the order matters.
void CityServices::step_cohorts(City& city) {
    refresh(city);
    CityHouseholds& h = city.households;
    h.ensure();
    const auto n = static_cast<std::int64_t>(h.row_count());
    if (n == 0) {
        cohort_cursor_ = 0;
        return;
    }
    // The cursor reaches n when the last slice is done, and can lie past it if the table has
    // shrunk. With 600 rows and slices of 256 the slices start at 0, 256 and 512; the next step
    // finds 600, wraps to 0 and commits.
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
    // from slice to slice; each is written whole below.
    const std::size_t width = services.size() + problems_.size() + 1;
    if (slice_values_.size() != width) slice_values_.resize(width);
    for (std::vector<std::uint8_t>& column : slice_values_) column.resize(m);
    slice_done_ = 0;
    // Rows of one home lie together: their node's answers are asked once a run of rows on one node.
    std::vector<std::size_t>& runs = slice_runs_;
    runs.clear();
    // These runs go by node, not by home: neighbouring homes on one node join, since the levels
    // belong to the node.
    for (std::size_t i = 0; i < m; ++i) {
        if (i == 0 || slice_nodes[i] != slice_nodes[i - 1]) runs.push_back(i);
    }
    runs.push_back(m);
    const std::size_t run_count = runs.size() - 1;
    std::vector<const std::uint8_t*>& run_levels = slice_run_levels_;
    run_levels.clear();
    for (std::size_t k = 0; k < run_count; ++k) {
        run_levels.push_back(building_node_levels(slice_home_rows[runs[k]], slice_nodes[runs[k]]));
    }
    // Every column weighs its values by the rows' persons: each column's sum
    // of value x persons is taken as its values are made.
    const std::int32_t* const count = h.count.data() + start;
    std::vector<std::int64_t>& sums = slice_sums_;
    sums.assign(width, 0);
    static_assert(COHORT_SLICE <= 256, "a slice's sums of value x persons must fit 32 bits when each row's persons fit 16");
    slice_count16_.resize(m);
    bool small = true;
    for (std::size_t i = 0; i < m; ++i) {
        // The cast turns a negative count into a huge one, so it fails the test too. One count
        // that does not fit sends the whole slice to the 64-bit sum, and the narrowed copies go
        // unread.
        small = small && static_cast<std::uint32_t>(count[i]) <= 32767U;
        slice_count16_[i] = static_cast<std::int16_t>(count[i]);
    }
    slice_small_counts_ = small;
    std::vector<std::int64_t>& run_persons = slice_run_persons_;
    run_persons.assign(run_count, 0);
    for (std::size_t k = 0; k < run_count; ++k) {
        std::int64_t persons = 0;
        for (std::size_t i = runs[k]; i < runs[k + 1]; ++i) persons += count[i];
        run_persons[k] = persons;
    }
    // The cover columns, and each run's happiness from its services.
    std::vector<std::int64_t>& happy = slice_happy_;
    happy.resize(m);
    std::int64_t* const happy_at = happy.data();
    for (std::size_t k = 0; k < run_count; ++k) {
        const std::uint8_t* const levels = run_levels[k];
        const std::size_t a = runs[k], b = runs[k + 1];
        std::int64_t gain = HAPPY_BASE;
        for (std::size_t s = 0; s < services.size(); ++s) {
            const std::int32_t level = levels[s];
            // Each service's share is cut to a whole number by itself: happy 40 at level 128 adds
            // 5120 / 255 = 20, and level 255 adds the full 40.
            gain += services[s].happy * level / 255;
            std::fill(slice_values_[s].data() + a, slice_values_[s].data() + b, static_cast<std::uint8_t>(level));
            sums[s] += std::int64_t{level} * run_persons[k];
        }
        std::fill(happy_at + a, happy_at + b, gain);
    }
    // From here the cover columns can be read through slice_cover and slice_column by the
    // callbacks that follow.
    slice_done_ = services.size();
    std::vector<std::uint8_t>& flags = slice_flags_;
    for (std::size_t s = 0; s < services.size(); ++s) {
        const Service& service = services[s];
        // The row-by-row form marks a service as one with pupils, so it must be set even where
        // pupil_rows does the work.
        if (!service.pupils) continue;
        std::size_t flagged = 0;
        if (service.pupil_rows) {
            flags.clear();
            service.pupil_rows(city, start, end, flags);
            // Rows past a short answer count as no pupils, and flags past the slice are ignored.
            flagged = std::min(m, flags.size());
        }
        for (std::size_t k = 0; k < run_count; ++k) {
            const std::size_t a = runs[k], b = runs[k + 1];
            // A run's pupils go to the node's nearest school at once.
            std::int64_t pupils = 0;
            bool any = false;
            if (service.pupil_rows) {
                std::uint8_t seen = 0;
                for (std::size_t i = a; i < std::min(b, flagged); ++i) {
                    const std::uint8_t pupil = flags[i] != 0 ? 1 : 0;
                    pupils += pupil * std::int64_t{count[i]};
                    seen |= pupil;
                }
                if (seen == 0) continue;  // no pupil: whatever serves the node counts none
                any = true;
            }
            const auto it = serving_[s].find(slice_nodes[a]);
            // Pupils at a node that nothing serves are added to no school.
            if (it == serving_[s].end() || it->second.empty()) continue;
            if (!service.pupil_rows) {
                for (std::size_t i = a; i < b; ++i) {
                    if (!service.pupils(city, static_cast<std::int32_t>(static_cast<std::size_t>(start) + i))) continue;
                    pupils += count[i];
                    any = true;
                }
            }
            if (any) pupils_[it->second.front().second] += pupils;
        }
    }
    slice_no_cover_.assign(m, 0);
    std::vector<std::int32_t>& given = slice_given_;
    // By problem the loss of each value, worked out again when its weight is new (a weight of 0 loses nothing).
    problem_loss_.resize(problems_.size(), {0, {}});
    for (std::size_t q = 0; q < problems_.size(); ++q) {
        const Problem& p = problems_[q];
        const std::vector<std::uint8_t>& cover =
            p.service >= 0 ? slice_values_[static_cast<std::size_t>(p.service)] : slice_no_cover_;
        std::uint8_t* const column = slice_values_[services.size() + q].data();
        auto& kept_loss = problem_loss_[q];
        if (kept_loss.first != p.weight) {
            kept_loss.first = p.weight;
            // Weight 60 at value 128 loses 7680 / 255 = 30.
            for (std::int64_t v = 0; v < 256; ++v) kept_loss.second[static_cast<std::size_t>(v)] = p.weight * v / 255;
        }
        const std::array<std::int64_t, 256>& loss = kept_loss.second;
        std::size_t made = 0;
        // Puts rows 0..made-1 from rate(i); rows past what a form gave have
        // the value 0 and weigh nothing.
        const auto put = [&](const auto& rate) {
            for (std::size_t i = 0; i < made; ++i) {
                // The clamp must come before the lookup: it keeps v within the 256 entries of the
                // loss table as well as within the column's byte.
                const auto v = static_cast<std::uint8_t>(std::clamp<std::int64_t>(rate(i), 0, 255));
                column[i] = v;
                happy_at[i] -= loss[v];
            }
            std::fill(column + made, column + m, std::uint8_t{0});
        };
        if (p.rows) {
            given.clear();
            p.rows(city, start, end, cover, given);
            made = std::min(m, given.size());
            const std::int32_t* const rates = given.data();
            put([rates](std::size_t i) { return std::int64_t{rates[i]}; });
        } else {
            made = m;
            put([&](std::size_t i) {
                return p.rate(city, static_cast<std::int32_t>(static_cast<std::size_t>(start) + i), cover[i]);
            });
        }
        sums[services.size() + q] = slice_weighted(column, count);
        // Moves on one problem at a time, so a problem can read those before it in problems_ but
        // not itself or later ones.
        slice_done_ = services.size() + q + 1;
    }
    for (const auto& [name, forms] : terms_) {
        const auto& [term, rows] = forms;
        if (rows) {
            given.clear();
            rows(city, start, end, given);
            const std::size_t made = std::min(m, given.size());
            // Terms are signed and add to the 64-bit running value; rows past a short answer are
            // left as they are.
            for (std::size_t i = 0; i < made; ++i) happy_at[i] += given[i];
        } else {
            for (std::size_t i = 0; i < m; ++i) happy_at[i] += term(city, static_cast<std::int32_t>(static_cast<std::size_t>(start) + i));
        }
    }
    std::uint8_t* const happiness = slice_values_.back().data();
    // Happiness is held to a byte only here, after all gains and losses. A gain to 300 and a loss
    // of 80 end at 220; clamping in between would give 175.
    for (std::size_t i = 0; i < m; ++i) happiness[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(happy_at[i], 0, 255));
    sums.back() = slice_weighted(happiness, count);
    // Caching ends before the steps run, so what they ask of home_env or slice_env is worked out
    // from the city as it then is.
    env_caching_ = false;
    env_cache_.clear();
    slice_env_ready_ = false;

    std::int64_t slice_persons = 0;
    for (const std::int64_t n_run : run_persons) slice_persons += n_run;
    if (column_names_.size() != width) {
        column_names_ = columns();
        column_at_.clear();
        column_sums_.clear();
    }
    // Each column's household column and its pass sums, looked up by name
    // only when what was found before no longer holds it.
    column_at_.resize(width, 0);
    if (column_sums_.size() != width) {
        column_sums_.clear();
        // Looking a name up in sums_ creates its pair at zero, which starts the column's sums for
        // a new pass.
        for (const std::string& name : column_names_) column_sums_.push_back(&sums_[name]);
    }
    for (std::size_t c = 0; c < width; ++c) {
        const std::string& name = column_names_[c];
        std::size_t& at = column_at_[c];
        // The remembered position is trusted only while the field there still bears the name,
        // since the household fields may have changed since the last slice. The search below has
        // no end test: it relies on add_field leaving a field of that name.
        if (at >= h.fields.size() || h.fields[at].name != name) {
            (void)h.add_field(name, name == HAPPINESS ? HAPPY_BASE : 0);
            at = 0;
            while (h.fields[at].name != name) ++at;
        }
        std::vector<std::uint8_t>& column = h.fields[at].values;
        auto& [weighted, persons] = *column_sums_[c];
        std::copy_n(slice_values_[c].data(), m, column.begin() + start);
        weighted += sums[c];
        persons += slice_persons;
    }
    cohort_cursor_ = end;
    // The number of slices in a whole pass, rounded up: 600 rows in slices of 256 make 3. Steps
    // get it along with their row range.
    const std::int64_t ticks = std::max<std::int64_t>(1, (n + COHORT_SLICE - 1) / COHORT_SLICE);
    // The steps may read the slice's finished columns.
    slice_done_ = width;
    for (const auto& [name, step] : steps_) {
        if (step) step(city, start, end, ticks);
    }
    // Closes the columns again, so slice_cover and slice_column give null between steps.
    slice_done_ = 0;
}

}  // namespace quarrow
