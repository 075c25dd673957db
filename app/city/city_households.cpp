/*
 * Keeps the residents as rows of like persons in parallel columns, with count persons to a row,
 * and the job sites with slots and filled per education level. A change of buildings or roads sets
 * a flag, and queries such as population() call ensure(), which brings homes, sites and rows in
 * line first. Totals, free slots, free slots per road component and the job grids are running
 * figures that changes adjust in place, while recount() builds them anew. migrate() hands
 * households to the move-in vans, arrive() settles them through generate(), and remove_people()
 * and vacate() take persons and households away separately.
 */
#include "app/city/city_households.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "app/city/city.hpp"
#include "app/city/city_outside.hpp"
#include "app/city/city_reindex_run.hpp"
#include "engine/core/check.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

// field() returns a reference to this for an unknown name, so it has to live as long as the
// program.
const std::vector<std::uint8_t> NO_COLUMN;

bool working_age(std::uint8_t a) {
    return a == CityHouseholds::Age::YOUNG || a == CityHouseholds::Age::ADULT;
}

template <std::size_t N>
int weighted_pick(engine::Rng& rng, const std::array<int, N>& weights) {
    // Draws x from 0 to sum - 1 and takes the first index whose running sum passes it, so a weight
    // of 0 is not picked. With weights 2, 3 and 5, x = 4 passes 2 but not 5, which gives index 1.
    // The weights must add up to at least 1.
    int sum = 0;
    for (int w : weights) sum += w;
    const std::int64_t x = rng.range(0, sum - 1);
    int run = 0;
    for (std::size_t i = 0; i < N; ++i) {
        run += weights[i];
        if (run > x) return static_cast<int>(i);
    }
    return static_cast<int>(N) - 1;
}

// Only SCHOOL and UNIVERSITY draw from the generator. Adding or dropping a draw here would change
// everything generated after it from the same seed.
std::uint8_t wealth_for(engine::Rng& rng, int e) {
    using W = CityHouseholds::Wealth;
    switch (e) {
        case CityHouseholds::Edu::SCHOOL:
            return rng.range(0, 1) == 0 ? W::LOW : W::MID;
        case CityHouseholds::Edu::COLLEGE:
            return W::MID;
        case CityHouseholds::Edu::UNIVERSITY:
            return rng.range(0, 1) == 0 ? W::MID : W::HIGH;
        default:
            return W::LOW;
    }
}

// Keeps the entries of v at the runs [start, end) given as a flat list.
template <typename T>
void keep_runs(std::vector<T>& v, const std::vector<std::size_t>& runs) {
    // memmove copies raw bytes, and is used because source and target may overlap.
    static_assert(std::is_trivially_copyable_v<T>);
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
        // Runs 0, 2, 5, 7 leave the first two entries alone, move entries 5 and 6 to places 2 and
        // 3, and end with a size of 4.
        if (out != runs[i]) std::memmove(v.data() + out, v.data() + runs[i], (runs[i + 1] - runs[i]) * sizeof(T));
        out += runs[i + 1] - runs[i];
    }
    v.resize(out);
}

}  // namespace

CityHouseholds::CityHouseholds() = default;

CityHouseholds::~CityHouseholds() = default;

// The city is held by plain pointer and must outlive its use here. The signal only sets a flag, so
// many building changes in a row cost one re-sync at the next ensure().
void CityHouseholds::bind(City& city) {
    city_ = &city;
    on_buildings_ = city.buildings_changed.connect_scoped([this] { dirty_ = true; });
}

// ---------------------------------------------------------------- CityPart

void CityHouseholds::reindex(City&, CityReindexRun&) {
    // Flagging the roads too makes the next ensure() relabel the components and recount the
    // totals.
    dirty_ = true;
    roads_dirty_ = true;
}

void CityHouseholds::clear(City&) { clear(); }

void CityHouseholds::building_resized(City&, BuildingId building, std::int32_t old_homes) {
    resized(building, old_homes);
}

// ---------------------------------------------------------------- queries

std::int64_t CityHouseholds::population() {
    ensure();
    return population_;
}

std::int64_t CityHouseholds::workforce() {
    ensure();
    return workforce_;
}

std::int64_t CityHouseholds::employed() {
    ensure();
    return employed_;
}

std::int64_t CityHouseholds::unemployed() {
    ensure();
    return workforce_ - employed_;
}

double CityHouseholds::unemployment() {
    ensure();
    return workforce_ == 0 ? 0.0 : static_cast<double>(workforce_ - employed_) / static_cast<double>(workforce_);
}

std::int64_t CityHouseholds::free_homes() {
    ensure();
    return free_homes_;
}

CityHouseholds::Levels CityHouseholds::free_slots() {
    ensure();
    return free_;
}

CityHouseholds::Levels CityHouseholds::job_slots() {
    ensure();
    Levels out{};
    // A site's levels lie side by side, at site * LEVELS + level, so the remainder is the level.
    for (std::size_t i = 0; i < slots.size(); ++i) out[i % LEVELS] += slots[i];
    return out;
}

CityHouseholds::Levels CityHouseholds::workforce_by_edu() {
    ensure();
    Levels out{};
    for (std::size_t r = 0; r < row_count(); ++r) {
        // Counts persons with and without work alike. An education above the highest job level
        // goes into the highest one, so that nobody is left out.
        if (working_age(age[r])) out[std::min<std::size_t>(edu[r], LEVELS - 1)] += count[r];
    }
    return out;
}

std::int64_t CityHouseholds::households_in(BuildingId id) {
    ensure();
    const auto it = homes_.find(id);
    return it == homes_.end() ? 0 : it->second;
}

// The first number is the filled slots, the second all slots. A building that is no job site gives
// 0 for both.
std::pair<std::int64_t, std::int64_t> CityHouseholds::workers(BuildingId id) {
    ensure();
    const std::int32_t s = site_of(id);
    if (s < 0) return {0, 0};
    std::pair<std::int64_t, std::int64_t> out{0, 0};
    for (int l = 0; l < LEVELS; ++l) {
        out.first += filled[static_cast<std::size_t>(s) * LEVELS + l];
        out.second += slots[static_cast<std::size_t>(s) * LEVELS + l];
    }
    return out;
}

// Reads the rows as they stand, without ensure(). The row numbers hold only until rows are next
// dropped, since compacting shifts those behind the gap.
std::vector<std::int64_t> CityHouseholds::rows_of(BuildingId id) const {
    std::vector<std::int64_t> out;
    for (std::size_t r = 0; r < row_count(); ++r) {
        if (home[r] == id) out.push_back(static_cast<std::int64_t>(r));
    }
    return out;
}

std::map<BuildingId, std::map<BuildingId, std::int64_t>> CityHouseholds::links() {
    ensure();
    std::map<BuildingId, std::map<BuildingId, std::int64_t>> out;
    for (std::size_t r = 0; r < row_count(); ++r) {
        if (emp[r] == Emp::EMPLOYED) out[home[r]][job[r]] += count[r];
    }
    return out;
}

bool CityHouseholds::migrating() const { return city_ != nullptr && city_->outside_node(); }

// 0 stands for no component: either there is no node, or the last relabelling did not know it.
std::int64_t CityHouseholds::label_of(knotwork::NodeId node) const {
    if (!node) return 0;
    const auto it = labels_.find(node);
    return it == labels_.end() ? 0 : it->second;
}

// The outside job site is the city's outside building, whose node is the outside node.
static_assert(CityHouseholds::OUTSIDE == City::OUTSIDE_BUILDING);

std::int64_t CityHouseholds::reach(BuildingId id) {
    if (city_ == nullptr) return 0;
    return label_of(city_->building_node(id));
}

std::vector<BuildingId> CityHouseholds::home_ids() const {
    std::vector<BuildingId> out;
    out.reserve(homes_.size());
    for (const auto& [id, n] : homes_) out.push_back(id);
    return out;
}

std::int32_t CityHouseholds::site_of(BuildingId id) const {
    const auto it = site_index_.find(id);
    return it == site_index_.end() ? -1 : it->second;
}

// The capacity the city gives now. It can differ from caps_, which holds the figure last counted
// into free_homes_.
std::int32_t CityHouseholds::homes_of(BuildingId id) const { return city_ ? city_->homes(id) : 0; }

bool CityHouseholds::works(BuildingId id) const { return city_ == nullptr || city_->utilities.works(*city_, id); }

// ---------------------------------------------------------------- columns

std::vector<std::uint8_t>& CityHouseholds::add_field(std::string_view name, int default_value) {
    // An existing column comes back with its values and its default untouched, so a part may ask
    // for its field again without resetting it.
    for (Field& f : fields) {
        if (f.name == name) return f.values;
    }
    Field& f = fields.emplace_back();
    f.name = std::string(name);
    // Values are stored as bytes, so a default of 300 becomes 255 instead of wrapping round.
    f.default_value = static_cast<std::uint8_t>(std::clamp(default_value, 0, 255));
    f.values.assign(row_count(), f.default_value);
    return f.values;
}

const std::vector<std::uint8_t>& CityHouseholds::field(std::string_view name) const {
    for (const Field& f : fields) {
        if (f.name == name) return f.values;
    }
    return NO_COLUMN;
}

// Grows the fixed columns only. The caller must push one value onto each entry of fields as well,
// as split_row() and generate() do, or the columns differ in length. The row starts without a job,
// so an employed row needs job and job_edu set afterwards.
void CityHouseholds::append_row(BuildingId h, std::uint8_t a, std::uint8_t e, std::uint8_t w, std::uint8_t em,
                                std::int32_t n) {
    home.push_back(h);
    age.push_back(a);
    edu.push_back(e);
    wealth.push_back(w);
    emp.push_back(em);
    job.push_back(BuildingId::none());
    job_edu.push_back(0);
    count.push_back(n);
}

std::size_t CityHouseholds::split_row(std::size_t r, std::int32_t n) {
    // Both rows must end up with at least one person, as audit() reports a row that holds nobody.
    QUARROW_CHECK(r < row_count() && n > 0 && n < count[r]);
    // A row of 5 split with n = 2 keeps 3 at r and puts 2 in a new last row. The same persons hold
    // the same jobs, so neither the totals nor filled change.
    append_row(home[r], age[r], edu[r], wealth[r], emp[r], n);
    job.back() = job[r];
    job_edu.back() = job_edu[r];
    count[r] -= n;
    for (Field& f : fields) f.values.push_back(f.values[r]);
    return row_count() - 1;
}

// ---------------------------------------------------------------- re-sync

void CityHouseholds::ensure() {
    if (!dirty_ || city_ == nullptr) return;
    // Cleared before the work starts, so a listener of changed that queries the households returns
    // from ensure() at once instead of starting another pass.
    dirty_ = false;
    // No value means the edits since the last pass are unknown, and the passes further down then
    // look at every building.
    const std::optional<std::vector<BuildingId>> edited = take_edits();
    bool change = false;
    bool counts = false;
    if (roads_dirty_) {
        roads_dirty_ = false;
        counts = true;
        // The old labels are kept aside, because same_reach() compares them with the new ones.
        const absl::flat_hash_map<knotwork::NodeId, std::int64_t> old = std::move(labels_);
        relabel();
        const auto moved = city_->take_moved_building_nodes();
        // The rows are walked only when some home and job may have come apart. Dropped workers are
        // still counted in filled, so refill() has to follow; their share of employed_ is put
        // right by recount(), as counts is set for any road change.
        if ((!moved || !same_reach(old, *moved)) && drop_unreachable()) {
            change = true;
            refill();
        }
    }
    // The passes over edited ids adjust the totals in place. The full remove_gone() rebuilds
    // filled but leaves the totals alone, so it also asks for a recount.
    if (edited) {
        if (remove_gone(*edited)) change = true;
        if (add_new(*edited)) change = true;
    } else {
        if (remove_gone()) change = counts = true;
        if (add_new()) change = true;
    }
    // The outside site has no building row, so the passes over buildings cannot find it and it is
    // added here.
    if (migrating() && site_of(OUTSIDE) < 0) {
        add_site(OUTSIDE, CityOutside::OUTSIDE_JOBS, City::COMMERCIAL);
        change = true;
    }
    // Without an outside node no vans come, so vacant homes are filled on the spot. The ids are
    // copied first because generate() erases a full home from vacant_.
    if (!migrating() && !vacant_.empty()) {
        const std::vector<BuildingId> open(vacant_.begin(), vacant_.end());
        for (BuildingId id : open) {
            const std::int64_t room = homes_of(id) - homes_[id];
            if (room > 0) generate(id, room);
        }
        change = true;
    }
    // Comes after every change to homes and sites, so that listeners of changed find figures that
    // agree with the rows.
    if (counts) recount();
    if (change) changed.emit();
}

// Joins nodes into components by union-find. Each node starts as its own parent, a segment joins
// the roots of its two ends, and the label is the smallest node id of the component. With nodes 3,
// 5 and 8 and segments 5-8 and 3-5, node 8 points to 5, then 5 to 3, and all get label 3.
void CityHouseholds::relabel() {
    labels_.clear();
    const std::vector<knotwork::NodeId>& nodes = city_->node_ids();
    absl::flat_hash_map<knotwork::NodeId, std::int32_t> index;
    index.reserve(nodes.size());
    std::vector<std::int32_t> parent(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        index[nodes[i]] = static_cast<std::int32_t>(i);
        parent[i] = static_cast<std::int32_t>(i);
    }
    auto root = [&](std::int32_t i) {
        while (parent[static_cast<std::size_t>(i)] != i) {
            // Points the node at its grandparent on the way up, which keeps later walks short.
            parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
            i = parent[static_cast<std::size_t>(i)];
        }
        return i;
    };
    for (const knotwork::SegmentId s : city_->segment_ids()) {
        // Footpaths join nothing: a home and a workplace linked by a footpath alone count as out
        // of reach of each other.
        if (city_->segment_type(s).footpath) continue;
        const std::vector<knotwork::NodeId> ends = city_->segment_ends(s);
        if (ends.size() != 2) continue;
        const auto a = index.find(ends[0]);
        const auto b = index.find(ends[1]);
        if (a == index.end() || b == index.end()) continue;
        std::int32_t ra = root(a->second);
        std::int32_t rb = root(b->second);
        if (ra == rb) continue;
        // The larger id points to the smaller one, so a root is its component's smallest id.
        if (nodes[static_cast<std::size_t>(ra)] < nodes[static_cast<std::size_t>(rb)]) std::swap(ra, rb);
        parent[static_cast<std::size_t>(ra)] = rb;
    }
    labels_.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The smallest id does not depend on the order of the segments, so an untouched component
        // keeps its label from one relabelling to the next. same_reach() relies on that.
        labels_[nodes[i]] = nodes[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))].value();
    }
}

// True means that no home and job can have come apart: nodes known before keep their label, and
// buildings that changed node stay in their component. It errs towards false, as when two
// components merge and one side takes the other's label; that only costs a walk over the rows.
bool CityHouseholds::same_reach(const absl::flat_hash_map<knotwork::NodeId, std::int64_t>& old,
                                const std::map<BuildingId, knotwork::NodeId>& moved) {
    // With nothing to compare against, as on the first relabelling, the rows have to be checked.
    if (old.empty()) return false;
    for (const auto& [node, label] : labels_) {
        const auto it = old.find(node);
        if (it != old.end() && it->second != label) return false;
    }
    for (const auto& [building, old_node] : moved) {
        // A removed building is left to remove_gone().
        if (city_->buildings.row(building) < 0) continue;
        const auto it = old.find(old_node);
        const std::int64_t was = it == old.end() ? 0 : it->second;
        if (reach(building) != was) return false;
    }
    return true;
}

bool CityHouseholds::drop_unreachable() {
    // Many rows share a home or a job, so each building's component is looked up once and
    // remembered.
    absl::flat_hash_map<BuildingId, std::int64_t> comps;
    auto comp = [&](BuildingId id) {
        const auto it = comps.find(id);
        if (it != comps.end()) return it->second;
        const std::int64_t c = reach(id);
        comps[id] = c;
        return c;
    };
    bool any = false;
    for (std::size_t r = 0; r < row_count(); ++r) {
        // Only the row is changed here. The slots and totals its persons still take up are left to
        // refill() and recount().
        if (job[r].is_none() || comp(home[r]) == comp(job[r])) continue;
        emp[r] = Emp::UNEMPLOYED;
        job[r] = BuildingId::none();
        job_edu[r] = 0;
        any = true;
    }
    return any;
}

// Checks every known home and site against the city. It rebuilds filled at the end but not the
// totals, so recount() must follow.
bool CityHouseholds::remove_gone() {
    std::vector<BuildingId> gone_homes;
    for (const auto& [id, n] : homes_) {
        if (homes_of(id) <= 0) gone_homes.push_back(id);
    }
    const bool outside_open = migrating();
    std::vector<std::size_t> gone_sites;
    for (std::size_t s = 0; s < job_ids.size(); ++s) {
        const BuildingId id = job_ids[s];
        // The outside site goes by whether an outside node exists, as there is no row with jobs
        // for it.
        if (id == OUTSIDE ? !outside_open : city_->jobs(id) <= 0) gone_sites.push_back(s);
    }
    if (gone_homes.empty() && gone_sites.empty()) return false;
    for (BuildingId id : gone_homes) {
        homes_.erase(id);
        caps_.erase(id);
        vacant_.erase(id);
    }
    if (!gone_homes.empty()) {
        absl::flat_hash_map<BuildingId, bool> gone;
        for (BuildingId id : gone_homes) gone[id] = true;
        std::vector<std::uint8_t> keep(row_count(), 1);
        for (std::size_t r = 0; r < row_count(); ++r) keep[r] = gone.contains(home[r]) ? 0 : 1;
        compact(keep);
    }
    if (!gone_sites.empty()) {
        absl::flat_hash_map<BuildingId, bool> gone;
        for (std::size_t s : gone_sites) gone[job_ids[s]] = true;
        for (std::size_t r = 0; r < row_count(); ++r) {
            if (!job[r].is_none() && gone.contains(job[r])) {
                emp[r] = Emp::UNEMPLOYED;
                job[r] = BuildingId::none();
                job_edu[r] = 0;
            }
        }
        // From the back, so that the site moved into a gap is never one still to go.
        for (auto it = gone_sites.rbegin(); it != gone_sites.rend(); ++it) remove_site(*it);
    }
    refill();
    return true;
}

// Gives the ids edited since the last call, sorted and without repeats: edits 7, 3, 7 give 3, 7.
// Nothing comes back when following is off, when the serial shows another or an emptied table, or
// when the record no longer reaches back to the mark.
std::optional<std::vector<BuildingId>> CityHouseholds::take_edits() {
    const CityBuildings& b = city_->buildings;
    std::optional<std::span<const BuildingId>> since;
    if (follow_edits_ && b.serial() == edits_serial_) since = b.edited_since(edits_mark_);
    // Moved on even when no edits can be given, because the full pass that follows covers
    // everything up to this mark.
    edits_serial_ = b.serial();
    edits_mark_ = b.edit_mark();
    if (!since) return std::nullopt;
    // Copied because the span points into the table's own record. The order matters too:
    // remove_gone() searches lists built from these ids by halves.
    std::vector<BuildingId> ids(since->begin(), since->end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

namespace {

// Whether a sorted list holds an id; a look at its ends first, as most ids
// asked about lie outside a short list's range.
bool holds(const std::vector<BuildingId>& sorted, BuildingId id) {
    return !sorted.empty() && !(id < sorted.front()) && !(sorted.back() < id) &&
           std::binary_search(sorted.begin(), sorted.end(), id);
}

// Never negative: 5 households in 3 homes leave 0 free, not -2, so an overfull building does not
// eat into the free homes of others.
std::int64_t free_of(std::int64_t cap, std::int64_t lived) { return std::max<std::int64_t>(0, cap - lived); }

}  // namespace

// Exchanges one home's share of free_homes_ for the share at its new capacity. With 3 households,
// going from 4 homes to 6 adds 3 - 1 = 2. The id must already be in homes_.
void CityHouseholds::settle_capacity(BuildingId id, std::int32_t cap) {
    std::int32_t& counted = caps_[id];
    const std::int32_t lived = homes_.at(id);
    free_homes_ += free_of(cap, lived) - free_of(counted, lived);
    counted = cap;
}

// What the full pass does for the buildings in `edited`, with the totals,
// free slots and job grids taken down in place rather than recounted.
bool CityHouseholds::remove_gone(std::span<const BuildingId> edited) {
    std::vector<BuildingId> gone_homes;
    std::vector<std::size_t> gone_sites;
    for (const BuildingId id : edited) {
        if (homes_.contains(id)) {
            const std::int32_t cap = homes_of(id);
            if (cap <= 0) {
                gone_homes.push_back(id);
            } else {
                // The home stays, but its capacity may have changed, so its share of the free
                // homes is brought up to date.
                settle_capacity(id, cap);
            }
        }
        const std::int32_t s = site_of(id);
        if (s >= 0 && city_->jobs(id) <= 0) gone_sites.push_back(static_cast<std::size_t>(s));
    }
    // The outside site is not a row of the building table, so it is tested apart from the edited
    // ids.
    if (const std::int32_t s = site_of(OUTSIDE); s >= 0 && !migrating()) gone_sites.push_back(static_cast<std::size_t>(s));
    if (gone_homes.empty() && gone_sites.empty()) return false;
    // Two orders are needed: by index to remove sites from the back, and by id for the lookups of
    // holds().
    std::sort(gone_sites.begin(), gone_sites.end());
    std::vector<BuildingId> gone_site_ids;
    for (const std::size_t s : gone_sites) gone_site_ids.push_back(job_ids[s]);
    std::sort(gone_site_ids.begin(), gone_site_ids.end());

    std::vector<std::uint8_t> keep;
    // keep stays empty when no home goes, which spares the loop the home test and the table the
    // compacting.
    if (!gone_homes.empty()) keep.assign(row_count(), 1);
    for (std::size_t r = 0; r < row_count(); ++r) {
        const bool at_gone_site = !job[r].is_none() && holds(gone_site_ids, job[r]);
        if (!keep.empty() && holds(gone_homes, home[r])) {
            // The row goes together with its home, so its persons leave every total they were
            // counted in.
            keep[r] = 0;
            population_ -= count[r];
            if (emp[r] != Emp::NOT_WORKING) workforce_ -= count[r];
            if (emp[r] == Emp::EMPLOYED) {
                employed_ -= count[r];
                // A worker who leaves gives the slot back, unless the site goes as well: its slots
                // are taken off as a whole further down.
                if (!at_gone_site) release(job[r], job_edu[r], count[r]);
            }
        } else if (at_gone_site) {
            // These persons lose their job but keep their home, so they leave employed_ and stay
            // in workforce_.
            if (emp[r] == Emp::EMPLOYED) employed_ -= count[r];
            emp[r] = Emp::UNEMPLOYED;
            job[r] = BuildingId::none();
            job_edu[r] = 0;
        }
    }
    for (const BuildingId id : gone_homes) {
        // Takes off the share that was counted in, from caps_, because homes_of(id) no longer
        // gives that capacity.
        free_homes_ -= free_of(caps_[id], homes_[id]);
        caps_.erase(id);
        homes_.erase(id);
        vacant_.erase(id);
    }
    if (!keep.empty()) compact(keep);
    // From the back, so that the site moved into a gap is never one still to go.
    for (auto it = gone_sites.rbegin(); it != gone_sites.rend(); ++it) {
        const std::size_t s = *it;
        Levels& c = comp_free(site_comp_[s]);
        for (int l = 0; l < LEVELS; ++l) {
            // filled still counts the workers just dismissed, as release() was not called for
            // them. So f is exactly the site's present share of the free totals.
            const std::int64_t f = slots[s * LEVELS + l] - filled[s * LEVELS + l];
            free_[l] -= f;
            c[l] -= f;
        }
        remove_site(s);
    }
    return true;
}

bool CityHouseholds::add_new(std::span<const BuildingId> edited) {
    std::vector<BuildingId> fresh;
    const CityBuildings& b = city_->buildings;
    for (const BuildingId id : edited) {
        const std::int32_t r = b.row(id);
        // An edited id may be that of a building since removed.
        if (r < 0) continue;
        const auto k = static_cast<std::size_t>(r);
        if ((b.homes[k] > 0 && !homes_.contains(id)) || (b.jobs[k] > 0 && !site_index_.contains(id))) fresh.push_back(id);
    }
    return add_fresh(fresh);
}

bool CityHouseholds::add_new() {
    std::vector<BuildingId> fresh;
    const CityBuildings& b = city_->buildings;
    for (std::size_t k = 0; k < b.count(); ++k) {
        const BuildingId id = b.ids[k];
        if ((b.homes[k] > 0 && !homes_.contains(id)) || (b.jobs[k] > 0 && !site_index_.contains(id))) fresh.push_back(id);
    }
    // Rows are not in id order. Sorting makes this pass add buildings in the same order as the one
    // over edited ids, whatever the rows look like.
    std::sort(fresh.begin(), fresh.end());
    return add_fresh(fresh);
}

bool CityHouseholds::add_fresh(std::span<const BuildingId> fresh) {
    if (fresh.empty()) return false;
    const CityBuildings& b = city_->buildings;
    for (BuildingId id : fresh) {
        const auto k = static_cast<std::size_t>(b.row(id));
        // A building with both homes and jobs is entered as both, and one already known as either
        // is not entered again.
        if (b.jobs[k] > 0 && !site_index_.contains(id)) add_site(id, b.jobs[k], b.zone[k]);
        if (b.homes[k] > 0 && !homes_.contains(id)) add_home(id);
    }
    return true;
}

void CityHouseholds::compact(std::span<const std::uint8_t> keep) {
    // With nothing to drop, the columns are left untouched.
    if (std::find(keep.begin(), keep.end(), std::uint8_t{0}) == keep.end()) return;
    compact_runs(kept_runs(keep));
}

// The rows before the first run's end stay where they are: only the rows
// behind the first dropped one move.
void CityHouseholds::compact_runs(const std::vector<std::size_t>& runs) {
    keep_runs(home, runs);
    keep_runs(age, runs);
    keep_runs(edu, runs);
    keep_runs(wealth, runs);
    keep_runs(emp, runs);
    keep_runs(job, runs);
    keep_runs(job_edu, runs);
    keep_runs(count, runs);
    for (Field& f : fields) keep_runs(f.values, runs);
    // cursor is a row number kept between calls, so it starts over when the table has shrunk past
    // it.
    if (cursor >= static_cast<std::int64_t>(row_count())) cursor = 0;
}

// Builds filled anew from the rows, in row order. A row that does not fit whole loses its job as a
// whole: with 3 slots, two rows of 2 persons leave the first employed and the second unemployed.
// employed_ is not touched.
void CityHouseholds::refill() {
    std::fill(filled.begin(), filled.end(), 0);
    for (std::size_t r = 0; r < row_count(); ++r) {
        if (job[r].is_none()) continue;
        const std::int32_t s = site_of(job[r]);
        // For an unknown site this index is meaningless; it is used only once s is known not to be
        // negative.
        const std::size_t at = static_cast<std::size_t>(s) * LEVELS + job_edu[r];
        if (s < 0 || job_edu[r] >= LEVELS ||
            static_cast<std::int64_t>(filled[at]) + count[r] > static_cast<std::int64_t>(slots[at])) {
            emp[r] = Emp::UNEMPLOYED;
            job[r] = BuildingId::none();
            job_edu[r] = 0;
            continue;
        }
        filled[at] += count[r];
    }
}

// Builds the running figures from rows, homes, slots and filled, so filled must be right before
// the call.
void CityHouseholds::recount() {
    population_ = workforce_ = employed_ = 0;
    for (std::size_t r = 0; r < row_count(); ++r) {
        population_ += count[r];
        if (emp[r] != Emp::NOT_WORKING) workforce_ += count[r];
        if (emp[r] == Emp::EMPLOYED) employed_ += count[r];
    }
    free_homes_ = 0;
    for (const auto& [id, n] : homes_) {
        const std::int32_t cap = homes_of(id);
        // caps_ must hold the same capacity that is counted here, or the next settle_capacity()
        // would take off the wrong share.
        caps_[id] = cap;
        free_homes_ += free_of(cap, n);
    }
    free_ = Levels{};
    free_by_comp_.clear();
    for (std::size_t s = 0; s < job_ids.size(); ++s) {
        // Read again because a road change may have given the site's node another label.
        site_comp_[s] = reach(job_ids[s]);
        Levels& c = comp_free(site_comp_[s]);
        for (int l = 0; l < LEVELS; ++l) {
            const std::int64_t f = slots[s * LEVELS + l] - filled[s * LEVELS + l];
            free_[l] += f;
            c[l] += f;
        }
    }
    rebuild_grids();
}

// ---------------------------------------------------------------- sites and homes

glm::vec2 CityHouseholds::site_position(BuildingId id) const {
    if (city_ == nullptr) return {0.0f, 0.0f};
    // The outside site has no building row, so it stands at the outside node.
    if (id == OUTSIDE) return glm::vec2(city_->node_position(city_->outside_node()));
    const std::int32_t r = city_->buildings.row(id);
    return r < 0 ? glm::vec2{0.0f, 0.0f} : city_->buildings.centre[static_cast<std::size_t>(r)];
}

void CityHouseholds::add_site(BuildingId id, std::int64_t jobs, Zone zone) {
    const std::size_t s = job_ids.size();
    job_ids.push_back(id);
    site_index_[id] = static_cast<std::int32_t>(s);
    site_pos_.push_back(site_position(id));
    site_comp_.push_back(reach(id));
    // The jobs are spread over the education levels and all start free, so the whole split goes
    // into both free totals. Pushing LEVELS entries to slots and filled keeps site s at s *
    // LEVELS.
    const Levels split = split_jobs(jobs, index(zone));
    Levels& c = comp_free(site_comp_[s]);
    for (int l = 0; l < LEVELS; ++l) {
        slots.push_back(static_cast<std::int32_t>(split[l]));
        filled.push_back(0);
        free_[l] += split[l];
        c[l] += split[l];
        if (split[l] > 0) grid_enter(s, l);
    }
}

// Moves the last site into the gap, so a site index is good only until the next removal. The free
// totals are not changed here: the caller takes the site's share off first or recounts afterwards.
void CityHouseholds::remove_site(std::size_t s) {
    // Done while s still names this site. The grids hold building ids rather than site indexes, so
    // the site that moves needs no change there.
    for (int l = 0; l < LEVELS; ++l) grid_leave(s, l);
    site_index_.erase(job_ids[s]);
    const std::size_t last = job_ids.size() - 1;
    if (s != last) {
        job_ids[s] = job_ids[last];
        site_pos_[s] = site_pos_[last];
        site_comp_[s] = site_comp_[last];
        for (int l = 0; l < LEVELS; ++l) {
            slots[s * LEVELS + l] = slots[last * LEVELS + l];
            filled[s * LEVELS + l] = filled[last * LEVELS + l];
        }
        site_index_[job_ids[s]] = static_cast<std::int32_t>(s);
    }
    job_ids.pop_back();
    site_pos_.pop_back();
    site_comp_.pop_back();
    slots.resize(last * LEVELS);
    filled.resize(last * LEVELS);
}

// A new home starts empty and waits in vacant_, with its whole capacity counted as free.
void CityHouseholds::add_home(BuildingId id) {
    const std::int32_t cap = homes_of(id);
    homes_[id] = 0;
    caps_[id] = cap;
    vacant_.insert(id);
    free_homes_ += cap;
}

void CityHouseholds::resized(BuildingId id, std::int32_t) {
    if (city_ == nullptr) return;
    const std::int32_t r = city_->buildings.row(id);
    if (r < 0) return;
    const auto k = static_cast<std::size_t>(r);
    const auto h = homes_.find(id);
    if (h != homes_.end()) {
        // A home that was full may have room again, and migrate() looks only at vacant_.
        if (h->second < city_->buildings.homes[k]) vacant_.insert(id);
        settle_capacity(id, city_->buildings.homes[k]);
    }
    const std::int32_t s = site_of(id);
    if (s >= 0) {
        std::int64_t held = 0;
        for (int l = 0; l < LEVELS; ++l) held += slots[static_cast<std::size_t>(s) * LEVELS + l];
        // Only the jobs beyond the slots already held are split and added, so workers in the
        // present slots stay where they are.
        const std::int64_t extra = city_->buildings.jobs[k] - held;
        if (extra > 0) {
            const Levels split = split_jobs(extra, index(city_->buildings.zone[k]));
            Levels& c = comp_free(site_comp_[static_cast<std::size_t>(s)]);
            for (int l = 0; l < LEVELS; ++l) {
                const std::size_t at = static_cast<std::size_t>(s) * LEVELS + l;
                // A level with a free slot is in the grid already, so it is entered only when it
                // goes from full to having room.
                const bool had_free = slots[at] > filled[at];
                slots[at] += static_cast<std::int32_t>(split[l]);
                free_[l] += split[l];
                c[l] += split[l];
                if (!had_free && slots[at] > filled[at]) grid_enter(static_cast<std::size_t>(s), l);
            }
        }
    }
    dirty_ = true;
}

// Rounds each level's share down and hands the rest out one by one, to level 1 first, then 0, 2
// and 3. Were the shares 50, 30, 15 and 5 percent, 7 jobs would give 3, 2, 1, 0 and the one left
// over would make it 3, 3, 1, 0.
CityHouseholds::Levels CityHouseholds::split_jobs(std::int64_t n, int zone) {
    // A zone outside 0 to 3 uses the nearest row of the share table instead of reading past it.
    const auto z = static_cast<std::size_t>(std::clamp(zone, 0, 3));
    Levels out{};
    if (n <= 0) return out;
    std::int64_t given = 0;
    for (std::size_t l = 0; l < LEVELS; ++l) {
        out[l] = n * JOB_EDU[z][l] / 100;
        given += out[l];
    }
    static constexpr std::array<std::size_t, 4> ORDER{1, 0, 2, 3};
    for (std::size_t i = 0; given < n; ++i, ++given) ++out[ORDER[i % ORDER.size()]];
    return out;
}

// gone must be sorted and without repeats. Dropping rows 2 and 3 of 6 gives the runs 0, 2, 4, 6;
// neighbours in gone leave no empty run between them.
std::vector<std::size_t> CityHouseholds::runs_without(std::span<const std::size_t> gone, std::size_t n) {
    std::vector<std::size_t> out;
    out.reserve(2 * gone.size() + 2);
    std::size_t start = 0;
    for (const std::size_t g : gone) {
        if (g > start) {
            out.push_back(start);
            out.push_back(g);
        }
        start = g + 1;
    }
    if (start < n) {
        out.push_back(start);
        out.push_back(n);
    }
    return out;
}

// Flags 1, 1, 0, 1 give the runs 0, 2, 3, 4.
std::vector<std::size_t> CityHouseholds::kept_runs(std::span<const std::uint8_t> keep) {
    std::vector<std::size_t> out;
    std::size_t i = 0;
    while (i < keep.size()) {
        if (keep[i] != 1) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < keep.size() && keep[i] == 1) ++i;
        out.push_back(start);
        out.push_back(i);
    }
    return out;
}

// ---------------------------------------------------------------- arrivals

void CityHouseholds::generate(BuildingId id, std::int64_t n) {
    std::int32_t& lived = homes_[id];
    const std::int32_t before = lived;
    lived = static_cast<std::int32_t>(before + n);
    free_homes_ -= n;
    if (lived >= homes_of(id)) vacant_.erase(id);
    const std::int64_t seed = city_ ? city_->growth_seed : 0;
    // The same seed, building and number of households before give the same people, whatever
    // happens in other buildings. Later arrivals mix in that number, so that they do not repeat
    // the first ones.
    engine::Rng rng = before == 0 ? engine::Rng::from_values({seed, id.value(), "households"})
                                  : engine::Rng::from_values({seed, id.value(), before, "households"});
    // Persons by (age group, education, wealth).
    std::array<std::array<std::array<std::int32_t, WEALTHS>, EDUS>, AGES> persons{};
    std::array<int, HOUSEHOLD_MIX.size()> kind_weights{};
    for (std::size_t i = 0; i < HOUSEHOLD_MIX.size(); ++i) kind_weights[i] = HOUSEHOLD_MIX[i][0];
    for (std::int64_t h = 0; h < n; ++h) {
        // The entries of a kind are its weight, then the number of young or adult persons, of
        // children and of seniors.
        const auto& kind = HOUSEHOLD_MIX[static_cast<std::size_t>(weighted_pick(rng, kind_weights))];
        int highest = Edu::NONE;
        for (int a = 0; a < kind[1]; ++a) {
            const int e = weighted_pick(rng, EDU_MIX);
            const std::uint8_t group = rng.range(0, 1) == 0 ? Age::YOUNG : Age::ADULT;
            const std::uint8_t w = wealth_for(rng, e);
            // Only the stored education of the young is capped. Their wealth and the household's
            // highest education go by the level drawn.
            const int stored = group == Age::YOUNG ? std::min<int>(e, YOUNG_EDU_CAP) : e;
            ++persons[group][static_cast<std::size_t>(stored)][w];
            highest = std::max(highest, e);
        }
        // Drawn once per household from its highest education, and also when it has no children.
        // Skipping that draw would shift all later ones.
        const std::uint8_t child_wealth = wealth_for(rng, highest);
        persons[Age::CHILD][Edu::NONE][child_wealth] += kind[2];
        for (int a = 0; a < kind[3]; ++a) {
            const int e = weighted_pick(rng, EDU_MIX);
            const std::uint8_t w = std::min<std::uint8_t>(wealth_for(rng, e), Wealth::MID);
            ++persons[Age::SENIOR][static_cast<std::size_t>(e)][w];
        }
    }
    // Like persons of all n households share one row, so a call adds at most AGES * EDUS * WEALTHS
    // rows. They are appended together, which lets remove_people() find a home's other rows
    // quickly.
    for (std::uint8_t a = 0; a < AGES; ++a) {
        for (std::uint8_t e = 0; e < EDUS; ++e) {
            for (std::uint8_t w = 0; w < WEALTHS; ++w) {
                const std::int32_t p = persons[a][e][w];
                if (p == 0) continue;
                // Newcomers of working age start unemployed: they count in the workforce at once
                // but take no slot yet.
                append_row(id, a, e, w, working_age(a) ? Emp::UNEMPLOYED : Emp::NOT_WORKING, p);
                for (Field& f : fields) f.values.push_back(f.default_value);
                population_ += p;
                if (working_age(a)) workforce_ += p;
            }
        }
    }
}

// Sends vans towards vacant homes, the lowest ids first. Nobody is settled here and homes_ does
// not change, hence the 0; the households are counted when arrive() takes them in.
std::int64_t CityHouseholds::migrate() {
    ensure();
    if (city_ == nullptr || !city_->outside_node() || vacant_.empty()) return 0;
    // No van may leave this tick: nothing to look at.
    const int room = city_->move_ins.room();
    if (room <= 0) return 0;
    const std::int64_t gate = label_of(city_->outside_node());
    if (gate == 0) return 0;
    std::vector<std::pair<BuildingId, std::int64_t>> open;
    std::int64_t free = 0;
    // The households the first `room` open homes would take if arrivals
    // were not counted out. Arrivals never fall as more homes are free, so
    // once the homes found allow that many, the homes after them cannot
    // change which vans leave or what they carry: the walk stops.
    std::int64_t filling = 0;
    for (BuildingId id : vacant_) {
        // Households already on their way count as if they lived there, so no home is promised
        // twice: 4 homes with 1 lived in and 2 coming leave space for 1.
        const std::int64_t space = homes_of(id) - homes_.at(id) - city_->move_ins.coming_to(id);
        // A van has to get from the outside node to the building, so both must lie in the same
        // road component.
        if (space <= 0 || reach(id) != gate || !works(id)) continue;
        open.emplace_back(id, space);
        free += space;
        if (std::ssize(open) <= room) filling += std::min(CityMoveIns::VAN_HOUSEHOLDS, space);
        if (std::ssize(open) >= room && CityOutside::arrivals(free) >= filling) break;
    }
    std::int64_t left = CityOutside::arrivals(free);
    int sent = 0;
    for (const auto& [id, space] : open) {
        if (left <= 0 || sent >= room) break;
        // A van carries no more than its limit, the home's space or what is left of the arrivals.
        const std::int64_t take = std::min({left, CityMoveIns::VAN_HOUSEHOLDS, space});
        city_->move_ins.send(*city_, id, take);
        left -= take;
        ++sent;
    }
    return 0;
}

std::int64_t CityHouseholds::arrive(BuildingId id, std::int64_t n) {
    ensure();
    if (city_ == nullptr) return 0;
    const auto it = homes_.find(id);
    if (it == homes_.end()) return 0;
    // The room is measured again, as the home may have changed since the households were sent. The
    // result can be smaller than n, down to 0 when the home is gone or full.
    const std::int64_t take = std::min<std::int64_t>(n, homes_of(id) - it->second);
    if (take <= 0) return 0;
    generate(id, take);
    changed.emit();
    return take;
}

// ---------------------------------------------------------------- people leaving

void CityHouseholds::release(BuildingId site, int level, std::int64_t n) {
    const std::int32_t s = site_of(site);
    if (s < 0 || level < 0 || level >= LEVELS) return;
    const std::size_t at = static_cast<std::size_t>(s) * LEVELS + level;
    const bool had_free = slots[at] > filled[at];
    const std::int32_t before = filled[at];
    filled[at] = static_cast<std::int32_t>(std::max<std::int64_t>(0, filled[at] - n));
    // filled stops at 0, so the totals grow by what was really freed: with 2 filled and n = 3 that
    // is 2, not 3.
    const std::int64_t gained = before - filled[at];
    free_[level] += gained;
    comp_free(site_comp_[static_cast<std::size_t>(s)])[level] += gained;
    if (!had_free && slots[at] > filled[at]) grid_enter(static_cast<std::size_t>(s), level);
}

// Takes persons out of the rows given as pairs of row and number. The row numbers must come from a
// table already in step, because ensure() can compact the rows before they are used. Household
// counts stay as they are; vacate() changes those.
CityHouseholds::Removed CityHouseholds::remove_people(std::span<const std::pair<std::int64_t, std::int64_t>> deaths) {
    ensure();
    Removed out;
    absl::flat_hash_map<BuildingId, std::size_t> at;
    bool emptied = false;
    std::vector<std::size_t> touched;
    for (const auto& [row, persons] : deaths) {
        if (row < 0 || row >= static_cast<std::int64_t>(row_count())) continue;
        const auto r = static_cast<std::size_t>(row);
        // Never takes more than the row still holds, so a row listed twice cannot go below 0.
        const std::int64_t n = std::min<std::int64_t>(persons, count[r]);
        if (n <= 0) continue;
        count[r] -= static_cast<std::int32_t>(n);
        population_ -= n;
        // Remembers where each home stands in by_home, so that its deaths add up in one entry, in
        // the order homes are first hit.
        const auto [it, fresh] = at.try_emplace(home[r], out.by_home.size());
        if (fresh) out.by_home.emplace_back(home[r], 0);
        out.by_home[it->second].second += n;
        if (emp[r] != Emp::NOT_WORKING) workforce_ -= n;
        if (emp[r] == Emp::EMPLOYED) {
            employed_ -= n;
            release(job[r], job_edu[r], n);
        }
        if (count[r] == 0) emptied = true;
        touched.push_back(r);
    }
    if (emptied) {
        std::vector<std::size_t> gone;
        for (const std::size_t r : touched) {
            if (count[r] == 0) gone.push_back(r);
        }
        // A row listed twice can be in here twice, and both the search in kept() and
        // runs_without() need a sorted list without repeats.
        std::sort(gone.begin(), gone.end());
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        // A home hit is left empty when no row outside `gone` holds it: looked
        // for outwards from one of its emptied rows, where a home's rows lie
        // together (they come in together), so that only a home really left
        // empty costs a pass over the table.
        const auto kept = [&gone](std::size_t r) { return !std::binary_search(gone.begin(), gone.end(), r); };
        const auto lived_in = [&](BuildingId id, std::size_t from) {
            const std::size_t n = row_count();
            // The tests on d keep from - d from wrapping below 0 and from + d inside the table;
            // the walk ends when both sides are used up.
            for (std::size_t d = 1; d <= from || from + d < n; ++d) {
                if (d <= from && home[from - d] == id && kept(from - d)) return true;
                if (from + d < n && home[from + d] == id && kept(from + d)) return true;
            }
            return false;
        };
        absl::btree_map<BuildingId, std::size_t> homes_hit;
        // Keeps one emptied row per home as the place to search from. The map is ordered, so
        // out.empty comes out sorted by id.
        for (const std::size_t r : gone) homes_hit.try_emplace(home[r], r);
        for (const auto& [id, r] : homes_hit) {
            if (!lived_in(id, r)) out.empty.push_back(id);
        }
        // Comes last, because gone and homes_hit hold row numbers from before the compacting.
        compact_runs(runs_without(gone, row_count()));
    }
    if (!out.by_home.empty()) changed.emit();
    return out;
}

// Lowers a home's household count without touching its rows. Unless all is set, one household
// stays behind: with 3 living there, n = 5 removes 2. The result is the number removed.
std::int64_t CityHouseholds::vacate(BuildingId id, std::int64_t n, bool all) {
    const auto it = homes_.find(id);
    if (it == homes_.end()) return 0;
    const std::int64_t lived = it->second;
    const std::int64_t k = all ? lived : std::min<std::int64_t>(n, lived - 1);
    if (k <= 0) return 0;
    it->second = static_cast<std::int32_t>(lived - k);
    free_homes_ += k;
    vacant_.insert(id);
    // Without an outside node it is ensure() that refills vacant homes, and it does nothing until
    // the flag is set.
    if (!migrating()) dirty_ = true;
    return k;
}

// ---------------------------------------------------------------- audit

std::string CityHouseholds::audit() {
    std::string out;
    auto differ = [&](const std::string& what) { out += what + "; "; };
    const std::size_t n = row_count();
    for (const auto* c : {&age, &edu, &wealth, &emp, &job_edu}) {
        if (c->size() != n) differ("a byte column's length");
    }
    if (job.size() != n || count.size() != n) differ("a column's length");
    for (const Field& f : fields) {
        if (f.values.size() != n) differ("field " + f.name + "'s length");
    }
    std::int64_t people = 0, work = 0, hired = 0;
    std::vector<std::int64_t> fill(slots.size(), 0);
    for (std::size_t r = 0; r < n; ++r) {
        if (count[r] < 1) differ("row " + std::to_string(r) + " holds nobody");
        // A row must be employed exactly when it has a job; either one alone is reported.
        if ((emp[r] == Emp::EMPLOYED) == job[r].is_none()) differ("row " + std::to_string(r) + "'s job and employment");
        people += count[r];
        if (emp[r] != Emp::NOT_WORKING) work += count[r];
        if (emp[r] != Emp::EMPLOYED) continue;
        hired += count[r];
        const std::int32_t s = site_of(job[r]);
        if (s < 0) {
            differ("row " + std::to_string(r) + " works at no site");
            continue;
        }
        fill[static_cast<std::size_t>(s) * LEVELS + job_edu[r]] += count[r];
    }
    if (people != population_) differ("population");
    if (work != workforce_) differ("workforce");
    if (hired != employed_) differ("employed");

    Levels free{};
    absl::flat_hash_map<std::int64_t, Levels> by_comp;
    for (std::size_t s = 0; s < job_ids.size(); ++s) {
        const std::int64_t comp = reach(job_ids[s]);
        if (comp != site_comp_[s]) differ("site " + std::to_string(job_ids[s].value()) + "'s component");
        for (int l = 0; l < LEVELS; ++l) {
            const std::size_t at = s * LEVELS + l;
            if (fill[at] != filled[at]) differ("filled slots of site " + std::to_string(job_ids[s].value()));
            if (fill[at] > slots[at]) differ("site " + std::to_string(job_ids[s].value()) + " filled above its slots");
            free[l] += slots[at] - fill[at];
            by_comp[comp][l] += slots[at] - fill[at];
        }
    }
    if (free != free_) differ("free slots per level");
    for (const auto& [comp, levels] : by_comp) {
        const auto it = free_by_comp_.find(comp);
        // A component without an entry counts as having no free slots, so it is reported only when
        // some were found.
        if (it == free_by_comp_.end() ? levels != Levels{} : it->second != levels) {
            differ("free slots of component " + std::to_string(comp));
        }
    }
    for (const auto& [comp, levels] : free_by_comp_) {
        if (!by_comp.contains(comp) && levels != Levels{}) differ("free slots of lost component " + std::to_string(comp));
    }

    std::int64_t free_homes = 0;
    absl::btree_set<BuildingId> vacant;
    for (const auto& [id, lived] : homes_) {
        const std::int32_t cap = homes_of(id);
        free_homes += std::max<std::int64_t>(0, cap - lived);
        if (lived < cap) vacant.insert(id);
    }
    if (free_homes != free_homes_) differ("free homes");
    if (vacant != vacant_) differ("the vacant set");
    if (city_ != nullptr) {
        const CityBuildings& b = city_->buildings;
        std::size_t homes = 0, sites = 0;
        for (std::size_t k = 0; k < b.count(); ++k) {
            if (b.homes[k] > 0) {
                ++homes;
                if (!homes_.contains(b.ids[k])) differ("home " + std::to_string(b.ids[k].value()) + " unknown");
            }
            if (b.jobs[k] > 0) {
                ++sites;
                if (site_of(b.ids[k]) < 0) differ("site " + std::to_string(b.ids[k].value()) + " unknown");
            }
        }
        // The outside site is in job_ids but has no building row, so it is added to the expected
        // number here.
        if (migrating()) ++sites;
        if (homes != homes_.size()) differ("known homes");
        if (sites != job_ids.size()) differ("job sites");
    }

    for (int l = 0; l < LEVELS; ++l) {
        std::vector<std::pair<CellKey, BuildingId>> want, have;
        for (std::size_t s = 0; s < job_ids.size(); ++s) {
            // A site belongs in a level's grid only while it has a free slot there, and the
            // outside site in none.
            if (job_ids[s] == OUTSIDE || slots[s * LEVELS + l] <= fill[s * LEVELS + l]) continue;
            const auto [x, y] = cell_of(site_pos_[s]);
            want.emplace_back(cell_key(x, y), job_ids[s]);
        }
        for (const auto& [key, ids] : grids_[static_cast<std::size_t>(l)].cells) {
            if (ids.empty()) differ("an empty grid cell");
            for (BuildingId id : ids) have.emplace_back(key, id);
        }
        // Sorted on both sides, as the order of the ids within a cell does not matter.
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        if (want != have) differ("job grid " + std::to_string(l));
    }
    return out;
}

}  // namespace quarrow
