// Job matching of the households: the job grids, the ring search and the
// matching step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/city/city.hpp"
#include "app/city/city_households.hpp"
#include "app/city/city_outside.hpp"

namespace quarrow {
namespace {

// Ring k: the cell offsets at Chebyshev distance k, in search order.
const std::vector<std::vector<std::pair<int, int>>>& rings() {
    // Built once, on the first call, and shared by every later search.
    static const std::vector<std::vector<std::pair<int, int>>> table = [] {
        std::vector<std::vector<std::pair<int, int>>> t(CityHouseholds::RINGS);
        t[0].emplace_back(0, 0);
        for (int k = 1; k < CityHouseholds::RINGS; ++k) {
            auto& ring = t[static_cast<std::size_t>(k)];
            for (int dx = -k; dx <= k; ++dx) {
                ring.emplace_back(dx, -k);
                ring.emplace_back(dx, k);
            }
            // The two rows above already hold the corners, so the sides run from -k+1 to k-1 and
            // no cell comes twice: ring 1 has 6 + 2 = 8 cells, ring 2 has 10 + 6 = 16.
            for (int dy = -k + 1; dy <= k - 1; ++dy) {
                ring.emplace_back(-k, dy);
                ring.emplace_back(k, dy);
            }
        }
        return t;
    }();
    return table;
}

double distance(glm::vec2 a, glm::vec2 b) {
    const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
    const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

CityHouseholds::CellKey CityHouseholds::cell_key(int x, int y) {
    // x fills the high 32 bits and y the low ones. y goes through uint32 because a negative y
    // would otherwise sign-extend and overwrite x: (1, -1) gives 0x00000001FFFFFFFF.
    return (static_cast<std::int64_t>(x) << 32) | static_cast<std::uint32_t>(y);
}

std::pair<int, int> CityHouseholds::cell_of(glm::vec2 p) {
    // Floor, not truncation: at -0.5 cells truncation gives 0, making cell 0 twice as wide and
    // breaking the distance bound the ring search stops on.
    return {static_cast<int>(std::floor(static_cast<double>(p.x) / GRID)),
            static_cast<int>(std::floor(static_cast<double>(p.y) / GRID))};
}

// Lists a site at one level. OUTSIDE stays out of the grids because match_row prices it on its
// own. The id is not looked up first, so a second enter would list it twice, and grid_leave takes
// out only one.
void CityHouseholds::grid_enter(std::size_t s, int level) {
    if (job_ids[s] == OUTSIDE) return;
    Grid& g = grids_[static_cast<std::size_t>(level)];
    const auto [x, y] = cell_of(site_pos_[s]);
    g.cells[cell_key(x, y)].push_back(job_ids[s]);
    // max_x below min_x marks bounds that no site has touched yet.
    if (g.max_x < g.min_x) {
        g.min_x = g.max_x = x;
        g.min_y = g.max_y = y;
    } else {
        g.min_x = std::min(g.min_x, x);
        g.max_x = std::max(g.max_x, x);
        g.min_y = std::min(g.min_y, y);
        g.max_y = std::max(g.max_y, y);
    }
}

// Finds the cell again from site_pos_, so a site must not move between entering and leaving. The
// bounds are not shrunk; they may be wider than the sites left, which costs empty rings but misses
// nothing.
void CityHouseholds::grid_leave(std::size_t s, int level) {
    if (job_ids[s] == OUTSIDE) return;
    Grid& g = grids_[static_cast<std::size_t>(level)];
    const auto [x, y] = cell_of(site_pos_[s]);
    const auto it = g.cells.find(cell_key(x, y));
    if (it == g.cells.end()) return;
    std::vector<BuildingId>& ids = it->second;
    const auto at = std::find(ids.begin(), ids.end(), job_ids[s]);
    if (at == ids.end()) return;
    ids.erase(at);
    // Empty cells go, so that cells.empty() tells match_row that the level has no listed site.
    if (ids.empty()) g.cells.erase(it);
}

void CityHouseholds::rebuild_grids() {
    for (Grid& g : grids_) g = Grid{};
    for (std::size_t s = 0; s < job_ids.size(); ++s) {
        for (int l = 0; l < LEVELS; ++l) {
            if (slots[s * LEVELS + l] > filled[s * LEVELS + l]) grid_enter(s, l);
        }
    }
}

// Visits up to rows rows from the cursor on, wrapping at the end, and stops early once searches
// searches are used up. Returns the people hired, not the rows.
std::int64_t CityHouseholds::step(std::int64_t rows, std::int64_t searches) {
    ensure();
    if (row_count() == 0 || employed_ >= workforce_) return 0;
    searches_ = 0;
    // Both caches hold for one step only. Within it hiring only takes slots, so a component found
    // to have no job stays that way.
    no_job_.clear();
    last_home_ = LastHome{};
    const std::int64_t visits = std::min<std::int64_t>(rows, static_cast<std::int64_t>(row_count()));
    std::int64_t hired = 0;
    // By schooling, whether the city has a free slot at that level or below:
    // match_row finds nothing for a row without one.
    std::array<bool, LEVELS> open{};
    const auto find_open = [&] {
        bool any = false;
        for (int l = 0; l < LEVELS; ++l) {
            // Runs upwards over the levels: with free slots at level 1 alone, open is false for 0
            // and true from 1 up.
            any = any || free_[static_cast<std::size_t>(l)] > 0;
            open[static_cast<std::size_t>(l)] = any;
        }
        return any;
    };
    bool any_open = find_open();
    // Each row from the cursor on is one visit; the rows up to the next
    // unemployed one are passed over at once, and so is every row while no
    // slot is free.
    for (std::int64_t v = 0; v < visits && searches_ < searches;) {
        // Read anew on each pass, as match_row appends a row when it splits one.
        const auto n = static_cast<std::int64_t>(row_count());
        if (cursor >= n || cursor < 0) cursor = 0;
        // With 100 rows, the cursor at 90 and 30 visits left, this pass ends at 100 and the next
        // covers rows 0 to 19.
        const std::int64_t end = std::min(n, cursor + (visits - v));
        const void* at =
            any_open ? std::memchr(emp.data() + cursor, Emp::UNEMPLOYED, static_cast<std::size_t>(end - cursor)) : nullptr;
        if (at == nullptr) {
            v += end - cursor;
            cursor = end;
            continue;
        }
        const auto r = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - emp.data());
        // The rows passed over count as visits too: from cursor 10 to a hit at row 14, v grows by
        // 5 and the cursor moves to 15.
        v += static_cast<std::int64_t>(r) - cursor + 1;
        cursor = static_cast<std::int64_t>(r) + 1;
        if (!open[static_cast<std::size_t>(std::min<int>(edu[r], LEVELS - 1))]) continue;
        const std::int64_t took = match_row(r);
        if (took > 0) {
            hired += took;
            any_open = find_open();
        }
    }
    // match_row updates the slot counts but not employed_, so the total is added here.
    employed_ += hired;
    if (hired > 0) changed.emit();
    return hired;
}

// Hires people of row r at the one site with the lowest cost: distance plus EDU_PENALTY for each
// level the job lies below their schooling. Returns how many were hired; at 0 the row is
// unchanged.
std::int64_t CityHouseholds::match_row(std::size_t r) {
    const int e = std::min<int>(edu[r], LEVELS - 1);
    // Neighbouring rows often share a home, so its component and building row are kept. -2 means
    // the building row is not looked up yet; a negative result of the lookup ends the match.
    if (last_home_.id != home[r] || last_home_.id.is_none()) last_home_ = {home[r], reach(home[r]), -2};
    const std::int64_t c = last_home_.comp;
    if (c == 0) return 0;
    const auto fc = free_by_comp_.find(c);
    if (fc == free_by_comp_.end()) return 0;
    const Levels comp = fc->second;
    bool any = false;
    for (int l = 0; l <= e; ++l) any = any || comp[static_cast<std::size_t>(l)] > 0;
    if (!any) return 0;
    if (last_home_.row == -2) last_home_.row = city_->buildings.row(home[r]);
    const std::int32_t hr = last_home_.row;
    if (hr < 0) return 0;
    ++searches_;
    // no_job_ keeps the highest schooling whose full search of the component failed. A lower one
    // would search a subset of those levels, so 2 on record also answers for 1. The row still
    // counts as a search.
    if (const auto none = no_job_.find(c); none != no_job_.end() && none->second >= e) return 0;
    const glm::vec2 p = city_->buildings.centre[static_cast<std::size_t>(hr)];

    std::int32_t best = -1;
    int best_level = 0;
    double best_cost = std::numeric_limits<double>::infinity();
    const std::int32_t out = site_of(OUTSIDE);
    if (out >= 0 && site_comp_[static_cast<std::size_t>(out)] == c) {
        // The highest free level carries the smallest penalty, so the first hit is the best
        // OUTSIDE offer. Its cost then bounds the ring search.
        for (int l = e; l >= 0; --l) {
            const std::size_t at = static_cast<std::size_t>(out) * LEVELS + l;
            if (slots[at] > filled[at]) {
                best = out;
                best_level = l;
                best_cost = distance(p, site_pos_[static_cast<std::size_t>(out)]) + CityOutside::JOB_PENALTY +
                            (e - l) * EDU_PENALTY;
                break;
            }
        }
    }
    const auto [px, py] = cell_of(p);
    const auto& table = rings();
    bool whole = true;  // every ring holding a site was searched, at every level
    for (int l = e; l >= 0; --l) {
        if (comp[static_cast<std::size_t>(l)] <= 0) continue;
        const double penalty = (e - l) * EDU_PENALTY;
        // The penalty grows as l falls, so no lower level can be cheaper either.
        if (penalty >= best_cost) break;
        const Grid& g = grids_[static_cast<std::size_t>(l)];
        if (g.cells.empty()) continue;
        // Beyond this ring every cell that ever held a site has been seen.
        const int last = std::max({std::abs(px - g.min_x), std::abs(px - g.max_x), std::abs(py - g.min_y),
                                   std::abs(py - g.max_y)});
        if (last >= RINGS) whole = false;
        for (int k = 0; k < RINGS && k <= last; ++k) {
            // The home may sit at the edge of its cell, so a site in ring k can be as near as (k -
            // 1) * GRID. With a best cost of 1.5 * GRID and no penalty, ring 3 ends the search.
            if ((k - 1) * GRID + penalty > best_cost) break;
            for (const auto& [dx, dy] : table[static_cast<std::size_t>(k)]) {
                const auto cell = g.cells.find(cell_key(px + dx, py + dy));
                if (cell == g.cells.end()) continue;
                for (BuildingId id : cell->second) {
                    const std::int32_t s = site_of(id);
                    const double cost = distance(p, site_pos_[static_cast<std::size_t>(s)]) + penalty;
                    // On equal cost the lower building id wins, whatever the order within a cell,
                    // while OUTSIDE keeps a tie.
                    const bool better =
                        cost < best_cost ||
                        (cost == best_cost && best >= 0 && id < job_ids[static_cast<std::size_t>(best)] &&
                         job_ids[static_cast<std::size_t>(best)] != OUTSIDE);
                    if (!better) continue;
                    if (site_comp_[static_cast<std::size_t>(s)] != c || !works(id)) continue;
                    best = s;
                    best_level = l;
                    best_cost = cost;
                }
            }
        }
    }
    if (best < 0) {
        // Only a search that left out no ring proves the component has no job; a home too far from
        // the sites says nothing about other homes.
        if (whole) {
            int& upto = no_job_[c];
            upto = std::max(upto, e);
        }
        return 0;
    }

    const std::size_t at = static_cast<std::size_t>(best) * LEVELS + best_level;
    const std::int32_t take = std::min(count[r], slots[at] - filled[at]);
    // Too few slots split the row: of 5 people with 3 slots free, this row keeps 3 and a new
    // unemployed row takes the other 2, with the same traits and field values.
    if (take < count[r]) {
        append_row(home[r], age[r], edu[r], wealth[r], Emp::UNEMPLOYED, count[r] - take);
        for (Field& f : fields) f.values.push_back(f.values[r]);
        count[r] = take;
    }
    job[r] = job_ids[static_cast<std::size_t>(best)];
    job_edu[r] = static_cast<std::uint8_t>(best_level);
    emp[r] = Emp::EMPLOYED;
    // The site, city and component counts must move together, and a full site leaves its grid,
    // since later searches take every listed site to have a free slot.
    filled[at] += take;
    free_[static_cast<std::size_t>(best_level)] -= take;
    comp_free(c)[static_cast<std::size_t>(best_level)] -= take;
    if (filled[at] >= slots[at]) grid_leave(static_cast<std::size_t>(best), best_level);
    return take;
}

std::int64_t CityHouseholds::match_all() {
    ensure();
    cursor = 0;
    std::int64_t total = 0;
    // Passes repeat because people split off may still find work elsewhere. Each further pass
    // needs at least one hire, so the loop ends.
    for (;;) {
        const auto n = static_cast<std::int64_t>(row_count());
        const std::int64_t hired = step(n, n);
        total += hired;
        if (hired == 0) return total;
    }
}

// Sets the schooling and returns true only if the row gave up its job for a better one in reach.
// The schooling is stored even when false comes back. Someone at job level 0 raised to 2 leaves
// only if level 1 or 2 has a free slot in the home's component.
bool CityHouseholds::educate(std::size_t r, int level) {
    if (r >= row_count()) return false;
    const int e = std::clamp(level, 0, LEVELS - 1);
    edu[r] = static_cast<std::uint8_t>(e);
    if (emp[r] != Emp::EMPLOYED || job_edu[r] >= e) return false;
    const std::int64_t c = reach(home[r]);
    const auto fc = free_by_comp_.find(c);
    bool better = false;
    if (fc != free_by_comp_.end()) {
        for (int l = job_edu[r] + 1; l <= e; ++l) better = better || fc->second[static_cast<std::size_t>(l)] > 0;
    }
    if (!better) return false;
    // Needs the old job and level, so it runs before they are reset. The row is then unemployed
    // and a later step can match it.
    release(job[r], job_edu[r], count[r]);
    job[r] = BuildingId::none();
    job_edu[r] = 0;
    emp[r] = Emp::UNEMPLOYED;
    employed_ -= count[r];
    return true;
}

}  // namespace quarrow
