// The households' save section "households", and loading it into the live model.
#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_households.hpp"
#include "app/city/city_outside.hpp"
#include "app/city/save/save_late.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;
// Upper bound for saved numbers that are later narrowed to 32 bits.
constexpr std::int64_t INT32_TOP = std::numeric_limits<std::int32_t>::max();

// The list under key as whole numbers within lo..hi, or nothing when it is no
// list or an entry is not such a number.
std::optional<std::vector<std::int64_t>> whole_list(const Json& d, std::string_view key, std::int64_t lo,
                                                    std::int64_t hi) {
    const Json* v = engine::find_member(d, key);
    if (v == nullptr || !v->is_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(v->size());
    for (const Json& e : *v) {
        const auto n = engine::whole_number(e, lo, hi);
        // One bad entry refuses the whole list; dropping it would shift all later rows against the
        // other columns.
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

// An id column as its plain numbers.
template <typename Tag>
SaveLate::Column plain(const std::vector<knotwork::Id<Tag>>& column) {
    return knotwork::id_values(column);
}

}  // namespace

Json CityHouseholds::to_dict() const {
    // Built from to_late, so both forms of the save hold the same content.
    return to_late().to_json();
}

// Writes the rows column by column, then the fields, the sites and the partly lived-in homes.
// Filled slots, site positions and components are left out, as load_from sets them up again.
SaveLate CityHouseholds::to_late() const {
    SaveLate d;
    d.add("layout", LAYOUT);
    d.add("cursor", static_cast<std::int64_t>(cursor));
    d.add_column("home", plain(home));
    d.add_column("age", age);
    d.add_column("edu", edu);
    d.add_column("wealth", wealth);
    d.add_column("emp", emp);
    d.add_column("job", plain(job));
    d.add_column("job_edu", job_edu);
    d.add_column("count", count);
    SaveLate f;
    for (const Field& field : fields) {
        SaveLate entry;
        entry.add("default", static_cast<int>(field.default_value));
        entry.add_column("values", field.values);
        f.add_object(field.name, std::move(entry));
    }
    d.add_object("fields", std::move(f));
    std::vector<std::size_t> order;
    for (std::size_t s = 0; s < job_ids.size(); ++s) {
        // OUTSIDE is not saved; load_from adds it back when migrating() holds.
        if (job_ids[s] != OUTSIDE) order.push_back(s);
    }
    // Sorting by id makes the saved order independent of the order in which sites were added.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return job_ids[a] < job_ids[b]; });
    std::vector<std::int64_t> ids;
    std::vector<std::int32_t> site_slots;
    for (std::size_t s : order) {
        ids.push_back(job_ids[s].value());
        // LEVELS numbers per site, in the order of job_ids; from_dict relies on this layout.
        for (int l = 0; l < LEVELS; ++l) site_slots.push_back(slots[s * LEVELS + l]);
    }
    d.add_column("job_ids", std::move(ids));
    d.add_column("job_slots", std::move(site_slots));
    std::vector<std::int64_t> partial;
    for (BuildingId id : vacant_) {
        // Every id in vacant_ must have an entry in homes_, or at() fails.
        const std::int32_t lived = homes_.at(id);
        if (lived <= 0) continue;
        // Flat pairs of building id and homes lived in: building 7 with 3 of 10 homes lived in
        // gives 7, 3. load_from takes a home without a pair as full.
        partial.push_back(id.value());
        partial.push_back(lived);
    }
    if (!partial.empty()) d.add_column("partial", std::move(partial));
    return d;
}

// Checks the section and builds a model not yet tied to a city; load_from completes it. Returns
// null on damage, so the live model is not touched by a bad save.
std::unique_ptr<CityHouseholds> CityHouseholds::from_dict(const Json& d) {
    if (!d.is_object()) return nullptr;
    const Json* layout = engine::find_member(d, "layout");
    // A missing or unreadable layout counts as 0.
    if ((layout ? engine::whole_number(*layout).value_or(0) : 0) != LAYOUT) return nullptr;

    constexpr std::int64_t ID_MIN = -engine::EXACT_REAL_LIMIT;
    constexpr std::int64_t ID_MAX = engine::EXACT_REAL_LIMIT;
    const auto homes = whole_list(d, "home", ID_MIN, ID_MAX);
    if (!homes) return nullptr;
    // The home column sets the row count, and every other column and field must match it.
    const std::size_t n = homes->size();
    struct Column {
        const char* key;
        std::int64_t lo, hi;
    };
    // Each column bounded as its rows allow; count above 2^31 - 1 or below 1 is damage.
    static constexpr std::array<Column, 7> COLUMNS{{{"age", 0, AGES - 1},
                                                    {"edu", 0, EDUS - 1},
                                                    {"wealth", 0, WEALTHS - 1},
                                                    {"emp", 0, 2},
                                                    {"job", ID_MIN, ID_MAX},
                                                    {"job_edu", 0, LEVELS - 1},
                                                    {"count", 1, INT32_TOP}}};
    // Filled in the order of COLUMNS and read by position below: 0 is age, 3 emp, 4 job, 5
    // job_edu, 6 count. Reordering COLUMNS means changing those indexes.
    std::array<std::vector<std::int64_t>, COLUMNS.size()> cols;
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
        auto c = whole_list(d, COLUMNS[i].key, COLUMNS[i].lo, COLUMNS[i].hi);
        if (!c || c->size() != n) return nullptr;
        cols[i] = std::move(*c);
    }
    const auto ids = whole_list(d, "job_ids", 1, ID_MAX);
    // No lower bound, because negative slots are raised to 0 further down; a number too large for
    // 32 bits is refused.
    const auto site_slots = whole_list(d, "job_slots", std::numeric_limits<std::int64_t>::min(), INT32_TOP);
    // The size check is what allows the site loop to index s * LEVELS + l without a further test.
    if (!ids || !site_slots || site_slots->size() != ids->size() * LEVELS) return nullptr;
    std::vector<std::int64_t> partial;
    if (engine::find_member(d, "partial") != nullptr) {
        auto list = whole_list(d, "partial", ID_MIN, ID_MAX);
        if (!list || list->size() % 2 != 0) return nullptr;
        // Odd positions hold the homes lived in. A building with none is never written, so 0 is
        // refused here.
        for (std::size_t i = 1; i < list->size(); i += 2) {
            if ((*list)[i] <= 0 || (*list)[i] > INT32_TOP) return nullptr;
        }
        partial = std::move(*list);
    }
    std::int64_t cursor = 0;
    if (const Json* c = engine::find_member(d, "cursor")) {
        const auto v = engine::whole_number(*c);
        if (!v) return nullptr;
        // A cursor past the end becomes n, which step wraps to row 0.
        cursor = std::clamp<std::int64_t>(*v, 0, static_cast<std::int64_t>(n));
    }

    auto out = std::make_unique<CityHouseholds>();
    out->cursor = cursor;
    if (const Json* f = engine::find_member(d, "fields"); f != nullptr && f->is_object()) {
        for (const auto& [name, entry] : f->items()) {
            if (!entry.is_object()) return nullptr;
            // Any whole number passes here, since the values are clamped to a byte below; a wrong
            // length does not.
            const auto values = whole_list(entry, "values", std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max());
            if (!values || values->size() != n) return nullptr;
            std::int64_t def = 0;
            if (const Json* dv = engine::find_member(entry, "default")) {
                const auto v = engine::whole_number(*dv);
                if (!v) return nullptr;
                def = *v;
            }
            Field& field = out->fields.emplace_back();
            field.name = name;
            // A saved byte outside 0..255 takes the nearest byte.
            field.default_value = static_cast<std::uint8_t>(std::clamp<std::int64_t>(def, 0, 255));
            field.values.reserve(n);
            for (std::int64_t v : *values) field.values.push_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)));
        }
    }
    out->home = knotwork::ids_from<BuildingId>(*homes);
    out->age.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        // Children never work: a child row with a job, or looking for one, is damage.
        if (cols[0][r] == Age::CHILD && (cols[3][r] != Emp::NOT_WORKING || cols[4][r] != 0)) return nullptr;
        // A job counts only when the status and a nonzero id agree. EMPLOYED with job 0 loads as
        // UNEMPLOYED with no job and job_edu 0, so it can be matched again; an unemployed row that
        // names a job loses the job.
        const bool employed = cols[3][r] == Emp::EMPLOYED && cols[4][r] != 0;
        std::uint8_t e = static_cast<std::uint8_t>(cols[3][r]);
        if (e == Emp::EMPLOYED && !employed) e = Emp::UNEMPLOYED;
        out->age.push_back(static_cast<std::uint8_t>(cols[0][r]));
        out->edu.push_back(static_cast<std::uint8_t>(cols[1][r]));
        out->wealth.push_back(static_cast<std::uint8_t>(cols[2][r]));
        out->emp.push_back(e);
        out->job.push_back(employed ? BuildingId(cols[4][r]) : BuildingId::none());
        out->job_edu.push_back(employed ? static_cast<std::uint8_t>(cols[5][r]) : 0);
        out->count.push_back(static_cast<std::int32_t>(cols[6][r]));
    }
    for (std::size_t s = 0; s < ids->size(); ++s) {
        const BuildingId id((*ids)[s]);
        // site_index_ maps an id to one site, so a duplicate would leave the first site
        // unreachable.
        if (out->site_index_.contains(id)) return nullptr;
        out->site_index_[id] = static_cast<std::int32_t>(s);
        out->job_ids.push_back(id);
        // Placeholders that keep the site columns equally long; load_from replaces the positions
        // and resets the components.
        out->site_pos_.emplace_back(0.0f, 0.0f);
        out->site_comp_.push_back(0);
        for (int l = 0; l < LEVELS; ++l) {
            out->slots.push_back(static_cast<std::int32_t>(std::max<std::int64_t>(0, (*site_slots)[s * LEVELS + l])));
            out->filled.push_back(0);
        }
    }
    for (std::size_t i = 0; i + 1 < partial.size(); i += 2) {
        out->partial_.emplace_back(BuildingId(partial[i]), static_cast<std::int32_t>(partial[i + 1]));
    }
    return out;
}

// False when a saved pair claims more homes than its building has: 12 against 10 fails, 10 against
// 10 passes. Pairs whose building is gone are ignored.
bool CityHouseholds::fits(const CityBuildings& buildings) const {
    return std::all_of(partial_.begin(), partial_.end(), [&](const std::pair<BuildingId, std::int32_t>& p) {
        const std::int32_t r = buildings.row(p.first);
        return r < 0 || p.second <= buildings.homes[static_cast<std::size_t>(r)];
    });
}

// Copies the saved state into this live object and rebuilds from the city what the save leaves
// out. city_ and changed are not copied, so this model keeps its own.
void CityHouseholds::load_from(const CityHouseholds& other) {
    home = other.home;
    age = other.age;
    edu = other.edu;
    wealth = other.wealth;
    emp = other.emp;
    job = other.job;
    job_edu = other.job_edu;
    count = other.count;
    fields = other.fields;
    job_ids = other.job_ids;
    slots = other.slots;
    filled = other.filled;
    site_index_ = other.site_index_;
    site_comp_.assign(job_ids.size(), 0);
    cursor = std::clamp<std::int64_t>(other.cursor, 0, static_cast<std::int64_t>(row_count()));
    partial_.clear();

    absl::flat_hash_map<BuildingId, std::int32_t> lived;
    // If a building is listed twice, the last pair counts.
    for (const auto& [id, n] : other.partial_) lived[id] = n;
    homes_.clear();
    caps_.clear();
    vacant_.clear();
    for (BuildingId id : home) {
        // Many rows can share a home; the first one settles its counts.
        if (homes_.contains(id)) continue;
        const std::int32_t cap = homes_of(id);
        const auto it = lived.find(id);
        // With 10 homes and a saved 3, homes_ gets 3 and the building joins vacant_; without a
        // pair it gets 10 and does not.
        const std::int32_t n = it == lived.end() ? cap : it->second;
        homes_[id] = n;
        caps_[id] = cap;
        if (n < cap) vacant_.insert(id);
    }
    dirty_ = true;
    roads_dirty_ = true;
    edits_serial_ = 0;  // every building is looked at
    site_pos_.clear();
    // Same order as job_ids, because sites are addressed by index in both.
    for (BuildingId id : job_ids) site_pos_.push_back(site_position(id));
    // Added only when missing, as the other model may already hold it, and before refill() so that
    // the site list is complete by then.
    if (migrating() && site_of(OUTSIDE) < 0) add_site(OUTSIDE, CityOutside::OUTSIDE_JOBS, City::COMMERCIAL);
    refill();
    ensure();
    recount();
    // Comes last, so listeners see the finished state.
    changed.emit();
}

void CityHouseholds::clear() {
    // Loading an empty model clears by the same path as a load, including the OUTSIDE site and the
    // changed signal.
    const CityHouseholds empty;
    load_from(empty);
}

}  // namespace quarrow
