/*
 * Plans the city's goods trips and works out how much of what its shops want arrives on time.
 * Planning reads units made and wanted per road node, pairs shops with nearby makers, and sends
 * what is left over by way of the outside node. Stepping then measures a few legs per call against
 * the assigned traffic and turns the delays into supplies each time the cursor passes the last
 * leg. Delay ratios are kept by the text of a leg's two ends, so they survive a replan that keeps
 * a leg between the same nodes. Cached routes hold indices into the per-segment arrays, so they
 * must be cleared whenever those indices are handed out again.
 */
#include "app/traffic/city_goods.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "app/city/city.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {
namespace {

using Network = knotwork::CityNetwork;
using Cell = std::pair<std::int64_t, std::int64_t>;

// Ring r of the search reaches cells at Chebyshev distance r; the rings up
// to this one cover the whole map from any cell on it.
constexpr int LAST_RING = static_cast<int>((2.0 * City::MAP_HALF + CityGoods::PLAN_CELL - 1.0) / CityGoods::PLAN_CELL) + 1;

// Floor, not truncation: half a cell below zero belongs to cell -1. Truncating would merge it into
// cell 0, making that cell twice as wide and breaking the ring distances nearest() relies on.
Cell cell_of(glm::dvec2 p) {
    return {static_cast<std::int64_t>(std::floor(p.x / CityGoods::PLAN_CELL)),
            static_cast<std::int64_t>(std::floor(p.y / CityGoods::PLAN_CELL))};
}

// A maker for the nearest-maker search: its node, position and what it has left.
struct Maker {
    knotwork::NodeId node;
    glm::dvec2 at{0.0};
    double units = 0.0;
    // First the share offered to the city's shops, drawn down as they are served; plan_legs then
    // adds the held-back share, and what remains is exported.
    double left = 0.0;
};

// Makers filed by plan cell, each cell's list in ascending node order; a
// cell beyond the makers' bounds holds none and is not looked up.
class MakerCells {
public:
    // Keeps a reference, so the vector must outlive this object and not be resized. Each maker's
    // `left` must be set before construction, because open_ is counted from it here.
    explicit MakerCells(std::vector<Maker>& makers) : makers_(makers) {
        if (makers.empty()) return;
        lo_ = hi_ = cell_of(makers.front().at);
        for (const Maker& m : makers) {
            const Cell c = cell_of(m.at);
            lo_ = {std::min(lo_.first, c.first), std::min(lo_.second, c.second)};
            hi_ = {std::max(hi_.first, c.first), std::max(hi_.second, c.second)};
        }
        for (std::size_t i = 0; i < makers.size(); ++i) {
            cells_[cell_of(makers[i].at)].push_back(i);
            if (makers[i].left > CityGoods::EPSILON) ++open_;
        }
    }

    // The nearest maker with output left (the lower node id on equal
    // distances), searched ring by ring; none beyond the last ring.
    std::optional<std::size_t> nearest(glm::dvec2 p) const {
        // Once every maker's output is used up, no ring holds one.
        if (open_ == 0) return std::nullopt;
        const Cell c = cell_of(p);
        std::optional<std::size_t> best;
        double best_d2 = std::numeric_limits<double>::infinity();
        const auto visit = [&](std::int64_t dx, std::int64_t dy) {
            const Cell at{c.first + dx, c.second + dy};
            // The outermost rings lie mostly outside the makers' bounds, so this cheap test spares
            // a hash lookup for each empty cell there.
            if (at.first < lo_.first || at.first > hi_.first || at.second < lo_.second || at.second > hi_.second) return;
            const auto it = cells_.find(at);
            if (it == cells_.end()) return;
            for (const std::size_t i : it->second) {
                const Maker& m = makers_[i];
                if (m.left <= CityGoods::EPSILON) continue;
                const glm::dvec2 d = m.at - p;
                const double d2 = d.x * d.x + d.y * d.y;
                // Cells are visited in ring order, not node order, so a tie needs the explicit
                // node comparison to give the same maker whichever cell comes first.
                if (d2 < best_d2 || (d2 == best_d2 && best && m.node < makers_[*best].node)) {
                    best_d2 = d2;
                    best = i;
                }
            }
        };
        for (std::int64_t r = 0; r <= LAST_RING; ++r) {
            for (std::int64_t dy = -r; dy <= r; ++dy) {
                if (dy == -r || dy == r) {
                    for (std::int64_t dx = -r; dx <= r; ++dx) visit(dx, dy);
                } else {
                    visit(-r, dy);
                    if (r != 0) visit(r, dy);
                }
            }
            // The point may sit at the very edge of its cell, so after ring r only makers within r
            // cells' distance are sure to be unbeatable. A maker 1.4 cells away found in ring 1
            // does not end the search (reach 1); ring 2 is visited too, and then reach 2 does.
            const double reach = static_cast<double>(r) * CityGoods::PLAN_CELL;
            if (best && best_d2 <= reach * reach) break;
        }
        return best;
    }

    // Takes a maker out of the search once its output is used up.
    void drop(std::size_t i) {
        // Call this once per maker, and only for one that had output when the object was built: a
        // second call would count open_ down again, and it is unsigned. The lookup finds the list
        // the constructor made, since positions do not change.
        std::vector<std::size_t>& list = cells_[cell_of(makers_[i].at)];
        list.erase(std::remove(list.begin(), list.end(), i), list.end());
        --open_;
    }

private:
    std::vector<Maker>& makers_;
    Cell lo_{0, 0};  // the makers' cells' bounds
    Cell hi_{0, 0};
    absl::flat_hash_map<Cell, std::vector<std::size_t>> cells_;
    // The makers in the cells with output left.
    std::size_t open_ = 0;
};

}  // namespace

void CityGoods::clear() {
    legs.clear();
    late.clear();
    ratio.clear();
    node_supply.clear();
    // No plan counts as full supply, the same answer supply_at() gives for a node it does not
    // know.
    supply_ = 1.0;
    cursor_ = 0;
    flow_hash_ = 0;
    segments_.clear();
    places_.clear();
    roads_.clear();
    times_.clear();
    routes_.clear();
    routes_stamp_ = 0;
    roads_stamp_ = 0;
    // Without a plan, kept_inputs() cannot answer "unchanged", so the next plan() works out the
    // legs afresh.
    planned_.reset();
    made_.forget();
    wanted_.forget();
}

namespace {

// A ratio's key, or a plan's.
const std::string& key_of(const std::string& key) { return key; }
// std::includes calls the comparison with a key and a ratio entry in either position, so both
// kinds of element need an overload.
const std::string& key_of(const std::pair<const std::string, double>& entry) { return entry.first; }

}  // namespace

// Replans only when the inputs differ from those of the kept plan, then brings legs, late, ratios
// and supplies into line with it. Ratios of surviving legs carry over; a new leg has none and
// counts as on time until step() reaches it.
const std::vector<CityGoods::GoodsLeg>& CityGoods::plan(City& city) {
    std::optional<PlanInputs> in = kept_inputs(city);
    // An empty `in` means nothing moved since the kept plan, and kept_inputs() gives that answer
    // only when there is a plan, so planned_ is set from here on either way.
    if (in && (!planned_ || planned_->inputs != *in)) {
        std::map<knotwork::NodeId, double> out_late;
        std::vector<GoodsLeg> out = plan_legs(city, *in, &out_late);
        planned_ = make_planned(std::move(*in), std::move(out), std::move(out_late));
    }
    if (legs != planned_->legs) legs = planned_->legs;
    if (late != planned_->late) late = planned_->late;
    // Only the ratios of the plan's legs are kept; when every ratio names
    // one of them (the plan stayed), there is nothing to drop.
    const std::vector<std::string>& keys = planned_->sorted_keys;
    // Both ascending in the strings' order: one walk.
    const bool all_kept = std::includes(keys.begin(), keys.end(), ratio.begin(), ratio.end(),
                                        [](const auto& a, const auto& b) { return key_of(a) < key_of(b); });
    if (!all_kept) {
        // With ratios for "3:7" and "4:9" and a plan whose only leg is "3:7", the entry "4:9"
        // goes. Ratios left behind would otherwise pile up over successive plans.
        std::map<std::string, double> kept;
        for (const std::string& k : planned_->keys) {
            const auto it = ratio.find(k);
            if (it != ratio.end()) kept.emplace(k, it->second);
        }
        ratio = std::move(kept);
    }
    // The new list may be shorter or ordered differently, so measuring starts a new round from its
    // first leg.
    cursor_ = 0;
    update_supplies();
    return legs;
}

std::vector<CityGoods::TripRow> CityGoods::rows() const {
    std::vector<TripRow> out;
    out.reserve(legs.size());
    for (const GoodsLeg& leg : legs) {
        // Goods made and sold at the same node use no road, so they add no trip.
        if (leg.origin == leg.destination) continue;
        const double per = leg.leg == LOCAL ? DELIVERIES_PER_UNIT : CityOutside::LORRIES_PER_UNIT;
        out.emplace_back(leg.origin, leg.destination, leg.units * per, leg.vehicle);
    }
    return out;
}

// Does nothing until there is an assignment and a plan. The segment times are refreshed before any
// leg is measured, because delay_ratio() reads them.
void CityGoods::step(City& city) {
    if (!city.traffic || !city.traffic->is_assigned() || legs.empty()) return;
    const std::uint64_t hash = city.traffic->get_flow_hash();
    if (times_.empty() || hash != flow_hash_) {
        rebuild_cache(city);
        flow_hash_ = hash;
    }
    // Capped at the number of legs, so a short plan is not measured twice in one call.
    const std::size_t turns = std::min<std::size_t>(ROUTES_PER_TICK, legs.size());
    bool wrapped = false;
    for (std::size_t n = 0; n < turns; ++n) {
        cursor_ %= legs.size();
        const GoodsLeg& leg = legs[cursor_];
        ++cursor_;
        // Noted before the skip below, so a round that ends on an export leg still updates the
        // supplies. With 10 legs, the cursor at 8 and four turns, legs 8, 9, 0 and 1 are visited;
        // the update after the loop already includes the new ratios of 0 and 1.
        if (cursor_ == legs.size()) wrapped = true;
        // Exports serve no shop and a leg within one node meets no traffic, so neither needs a
        // route search. The latter has no ratio and counts as on time.
        if (leg.leg == EXPORT || leg.origin == leg.destination) continue;
        ratio[key(leg)] = delay_ratio(city, leg.origin, leg.destination, leg.vehicle);
    }
    if (wrapped) update_supplies();
}

double CityGoods::supply_at(knotwork::NodeId node) const {
    const auto it = node_supply.find(node);
    return it == node_supply.end() ? 1.0 : it->second;
}

namespace {

// A building row's goods units in its zone's count: jobs x GOODS_PER_JOB.
std::int64_t row_units(const CityBuildings& b, std::size_t r, Zone zone) {
    if (b.zone[r] != zone || b.jobs[r] <= 0) return 0;
    // Widened before multiplying, so the product is formed in 64 bits.
    return static_cast<std::int64_t>(b.jobs[r]) * CityOutside::GOODS_PER_JOB;
}

// The sums without the outside node's.
std::map<knotwork::NodeId, std::int64_t> without(const std::map<knotwork::NodeId, std::int64_t>& sums,
                                                 knotwork::NodeId outside) {
    // A copy, because the running sums behind it must keep the outside node's share: they are
    // updated from call to call, and the outside node may change.
    std::map<knotwork::NodeId, std::int64_t> out(sums);
    if (outside) out.erase(outside);
    return out;
}

}  // namespace

// Counts from scratch over all building rows, with nodes[r] belonging to row r. Buildings without
// a node, or at the outside node, are left out, so the outside node is never both a maker or shop
// and the far end of an export or import.
std::map<knotwork::NodeId, std::int64_t> CityGoods::units_by_node(City& city, Zone zone) {
    std::map<knotwork::NodeId, std::int64_t> units;
    const knotwork::NodeId outside = city.outside_node();
    const CityBuildings& b = city.buildings;
    const std::vector<knotwork::NodeId>& nodes = city.building_nodes();
    for (std::size_t r = 0; r < b.count(); ++r) {
        const std::int64_t u = row_units(b, r, zone);
        if (u <= 0) continue;
        const knotwork::NodeId node = nodes[r];
        if (!node || node == outside) continue;
        units[node] += u;
    }
    return units;
}

// The full count, which neither reads nor alters the running sums kept_inputs() uses.
CityGoods::PlanInputs CityGoods::plan_inputs(City& city) {
    return PlanInputs{units_by_node(city, City::INDUSTRIAL), units_by_node(city, City::COMMERCIAL), city.outside_node(),
                      city.network.stamp()};
}

// Gives the same inputs as plan_inputs() from running sums, or none when the kept plan already
// holds them. Both sums must be brought up to date before moved() is asked about them.
std::optional<CityGoods::PlanInputs> CityGoods::kept_inputs(City& city) {
    const auto units_of = [](Zone zone) -> BuildingNodeSums::Value {
        return [zone](const City& c, std::size_t r) { return row_units(c.buildings, r, zone); };
    };
    const knotwork::NodeId edge = city.outside_node();
    const std::map<knotwork::NodeId, std::int64_t>& made = made_.sums(city, units_of(City::INDUSTRIAL));
    const std::map<knotwork::NodeId, std::int64_t>& wanted = wanted_.sums(city, units_of(City::COMMERCIAL));
    // The plan holds the inputs of the last read: when no sum moved since,
    // on the same roads and edge, it holds these.
    const auto stayed = [](const BuildingNodeSums& sums) { return sums.moved() != nullptr && sums.moved()->empty(); };
    // The outside node is compared separately because the sums still include its units: if it
    // changes, the inputs differ even though no sum moved. A null moved() counts as a change.
    if (planned_ && stayed(made_) && stayed(wanted_) && planned_->inputs.edge == edge &&
        planned_->inputs.roads == city.network.stamp()) {
        return std::nullopt;
    }
    return PlanInputs{without(made, edge), without(wanted, edge), edge, city.network.stamp()};
}

std::vector<CityGoods::GoodsLeg> CityGoods::plan_legs(City& city, std::map<knotwork::NodeId, double>* late) {
    return plan_legs(city, plan_inputs(city), late);
}

// Matches shops with makers inside the city first, then exports and imports the rest over the
// outside node. Legs come out as local ones by shop, then exports by maker, then imports by shop,
// the last two in ascending node order; `late` may be null.
std::vector<CityGoods::GoodsLeg> CityGoods::plan_legs(City& city, const PlanInputs& in,
                                                      std::map<knotwork::NodeId, double>* late) {
    const std::map<knotwork::NodeId, std::int64_t>& made_by = in.made_by;
    const std::map<knotwork::NodeId, std::int64_t>& wanted_by = in.wanted_by;
    std::int64_t made = 0;
    std::int64_t wanted = 0;
    for (const auto& [node, u] : made_by) made += u;
    for (const auto& [node, u] : wanted_by) wanted += u;
    // The scarcer side sets the local trade, and the other side is scaled down evenly. With 100
    // made and 150 wanted, take is 2/3 and each shop seeks two thirds of its need locally. With
    // 150 made and 100 wanted, take is 1 and a maker of 30 units offers 20 and holds back 10.
    const std::int64_t local = std::min(made, wanted);
    const double take = wanted > 0 ? static_cast<double>(local) / static_cast<double>(wanted) : 0.0;

    std::vector<Maker> makers;
    makers.reserve(made_by.size());
    for (const auto& [node, u] : made_by) {
        const double units = static_cast<double>(u);
        // `left` starts at the full output, so when no shop wants anything the whole of it goes to
        // export.
        makers.push_back({node, city.node_position(node), units, units});
    }

    std::vector<GoodsLeg> out;
    std::map<knotwork::NodeId, double> unserved;
    if (local > 0) {
        const double give = static_cast<double>(local) / static_cast<double>(made);
        // Must come before the cells are built, which count the makers that still have output.
        for (Maker& m : makers) m.left = m.units * give;
        MakerCells cells(makers);
        for (const auto& [shop, u] : wanted_by) {
            double need = static_cast<double>(u) * take;
            const glm::dvec2 at = city.node_position(shop);
            // Each pass either meets the need or empties a maker and drops it, so the loop ends.
            // Shops are served in ascending node order, so earlier ones have first pick of nearby
            // makers.
            while (need > EPSILON) {
                const std::optional<std::size_t> found = cells.nearest(at);
                if (!found) break;
                Maker& m = makers[*found];
                const double x = std::min(need, m.left);
                need -= x;
                m.left -= x;
                if (m.left <= EPSILON) cells.drop(*found);
                out.push_back({m.node, shop, x, Network::VEHICLE_GOODS, LOCAL});
            }
            // No maker within the search: the rest is bought in, or late.
            if (need > EPSILON) unserved[shop] = need;
        }
        // Returns the held-back share: a maker of 30 units that offered 20 gets its 10 back, plus
        // anything of the 20 that no shop took.
        for (Maker& m : makers) m.left += m.units * (1.0 - give);
    }

    const knotwork::NodeId edge = in.edge;
    if (!edge) {
        if (late != nullptr) *late = std::move(unserved);
        return out;
    }
    // With an outside node, what the makers could not bring is added to the imports below, so
    // nothing is reported late.
    if (late != nullptr) late->clear();
    for (const Maker& m : makers) {
        if (m.left > EPSILON) out.push_back({m.node, edge, m.left, Network::VEHICLE_LORRY, EXPORT});
    }
    for (const auto& [shop, u] : wanted_by) {
        const auto rest = unserved.find(shop);
        // The share never sought locally plus what the search failed to find: a shop wanting 30
        // with take 2/3 and 5 unserved imports 10 + 5 = 15.
        const double x = static_cast<double>(u) * (1.0 - take) + (rest == unserved.end() ? 0.0 : rest->second);
        if (x > EPSILON) out.push_back({edge, shop, x, Network::VEHICLE_LORRY, IMPORT});
    }
    return out;
}

// Keys sort as text, so "10:2" comes before "9:1". That is why a plan keeps its own key order
// beside the leg order.
std::string CityGoods::key(const GoodsLeg& leg) {
    return std::to_string(leg.origin.value()) + ":" + std::to_string(leg.destination.value());
}

// A ratio of 1 or less is fully on time; a ratio of 1.5 loses half of DELAY_LOSS, and the result
// stops falling at MIN_ON_TIME.
double CityGoods::on_time(double r) { return std::clamp(1.0 - (r - 1.0) * DELAY_LOSS, MIN_ON_TIME, 1.0); }

// Travel time at the assigned speeds over travel time at free speeds along the leg's route, at
// least 1. Needs the tables rebuild_cache() fills, since a route is stored as places in them.
double CityGoods::delay_ratio(City& city, knotwork::NodeId origin, knotwork::NodeId destination,
                              knotwork::VehicleClass vehicle) {
    if (routes_stamp_ != city.network.stamp()) {
        routes_.clear();
        routes_stamp_ = city.network.stamp();
    }
    // Legs come and go with the plans: the kept routes stay a few times the legs.
    if (routes_.size() > 2 * legs.size() + 64) routes_.clear();
    // A route that is not found stays stored as an empty list, so the search is not repeated at
    // each visit, and the ratio comes out as 1.
    const auto [found, fresh] = routes_.try_emplace(RouteKey{origin, destination, vehicle});
    std::vector<std::pair<std::uint32_t, bool>>& steps = found->second;
    if (fresh) {
        Network::RouteQuery q;
        q.origin = origin;
        q.destination = destination;
        q.vehicle = vehicle;
        const Network::Route route = city.network.find_route(q);
        if (route.found) {
            for (const Network::RouteLeg& leg : route.legs) {
                for (std::size_t i = 0; i < leg.segments.size(); ++i) {
                    const auto place = places_.find(leg.segments[i]);
                    // Segments without a place are left out of both times, so they do not shift
                    // the ratio. A step whose direction flag is missing is timed as backward.
                    if (place != places_.end()) steps.emplace_back(place->second, i < leg.forward.size() && leg.forward[i] == 1);
                }
            }
        }
    }
    double free = 0.0;
    double slow = 0.0;
    for (const auto& [place, forward] : steps) {
        const SegmentTimes& t = times_[place];
        // The entries are metres, then seconds per metre when free, forward and backward. For 100
        // m at a free speed of 10 and a forward speed of 5, free is 10, slow is 20 and the ratio
        // is 2.
        free += t[0] * t[1];
        slow += t[0] * (forward ? t[2] : t[3]);
    }
    return free > 0.0 ? std::max(1.0, slow / free) : 1.0;
}

// Works on two levels: lengths, free speeds and places are redone only when the roads or the
// segment list change, the times on every call. A change of flows alone therefore keeps the routes
// already searched.
void CityGoods::rebuild_cache(const City& city) {
    const knotwork::CityTraffic::Flows flows = city.traffic->get_flows();
    // The segments' metres, free speeds and places stay while the roads and
    // the flows' segments do; the routes hold places.
    if (roads_stamp_ != city.network.stamp() || flows.segments != segments_) {
        roads_stamp_ = city.network.stamp();
        segments_ = flows.segments;
        places_.clear();
        places_.reserve(segments_.size());
        roads_.clear();
        roads_.reserve(segments_.size());
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const knotwork::SegmentId id = segments_[i];
            places_[id] = static_cast<std::uint32_t>(i);
            roads_.emplace_back(knotwork::plan_length(city.segment_line(id)), city.segment_type(id).speed);
        }
        routes_.clear();
    }
    // A speed missing from a shorter list reads as 0, which segment_times() replaces with the free
    // speed.
    const auto at = [](const std::vector<double>& speeds, std::size_t i) { return i < speeds.size() ? speeds[i] : 0.0; };
    times_.resize(segments_.size());
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        times_[i] = segment_times(roads_[i].first, roads_[i].second, at(flows.forward_speed, i), at(flows.backward_speed, i));
    }
}

// Stores seconds per metre, so timing a route needs only multiplications. A direction with speed 0
// takes the free time, while a crawling one is timed at no less than MIN_SPEED, which bounds the
// delay.
CityGoods::SegmentTimes CityGoods::segment_times(double metres, double free_speed, double forward, double backward) {
    // A road type without a free speed is timed at the slowest speed
    // instead of dividing by zero.
    const double per_free = 1.0 / std::max(MIN_SPEED, free_speed);
    const auto per = [per_free](double speed) { return speed > 0.0 ? 1.0 / std::max(MIN_SPEED, speed) : per_free; };
    return {metres, per_free, per(forward), per(backward)};
}

// Works out once the orders and indices that update_planned_supplies() reuses at each update. They
// refer to positions in these legs and this `late`, so they are valid only while both stay
// unchanged.
CityGoods::Planned CityGoods::make_planned(PlanInputs inputs, std::vector<GoodsLeg> legs,
                                           std::map<knotwork::NodeId, double> late) {
    Planned p{std::move(inputs), std::move(legs), std::move(late), {}, {}, {}, {}, {}, {}};
    // Read from p from here on: the parameters have been moved from and no longer hold the plan.
    p.keys.reserve(p.legs.size());
    for (const GoodsLeg& leg : p.legs) p.keys.push_back(key(leg));
    p.sorted_keys = p.keys;
    std::sort(p.sorted_keys.begin(), p.sorted_keys.end());
    p.sorted_keys.erase(std::unique(p.sorted_keys.begin(), p.sorted_keys.end()), p.sorted_keys.end());
    p.by_key.resize(p.legs.size());
    for (std::size_t i = 0; i < p.legs.size(); ++i) p.by_key[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(p.by_key.begin(), p.by_key.end(),
                     [&keys = p.keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    for (const GoodsLeg& leg : p.legs) {
        if (leg.leg != EXPORT) p.shops.push_back(leg.destination);
    }
    // A shop whose goods are all late has no leg, so it must be added here to get a supply at all.
    for (const auto& [node, units] : p.late) p.shops.push_back(node);
    std::sort(p.shops.begin(), p.shops.end());
    p.shops.erase(std::unique(p.shops.begin(), p.shops.end()), p.shops.end());
    const auto place = [&shops = p.shops](knotwork::NodeId node) {
        // The lower bound is an exact match, because the nodes looked up below were all put in
        // `shops` above.
        return static_cast<std::uint32_t>(std::lower_bound(shops.begin(), shops.end(), node) - shops.begin());
    };
    // Export legs keep index 0, which names no shop of theirs; readers must skip them first.
    p.shop_of.resize(p.legs.size(), 0);
    for (std::size_t i = 0; i < p.legs.size(); ++i) {
        if (p.legs[i].leg != EXPORT) p.shop_of[i] = place(p.legs[i].destination);
    }
    // Filled in the map's order, so the n-th entry belongs to the n-th late node when `late` is
    // walked again.
    for (const auto& [node, units] : p.late) p.late_at.push_back(place(node));
    return p;
}

// The quick form of update_supplies(), which calls it only after checking that legs and late equal
// the plan's; the stored indices would be wrong for any other list.
void CityGoods::update_planned_supplies() {
    const Planned& p = *planned_;
    // Each leg's ratio, walking the legs in key order beside the ratios.
    on_time_.assign(legs.size(), 1.0);
    auto it = ratio.begin();
    // Both sides ascend by key, so one forward walk replaces a map search per leg. The ratio
    // iterator passes only smaller keys, so legs with equal keys find the same entry.
    for (const std::uint32_t i : p.by_key) {
        if (legs[i].leg == EXPORT) continue;
        const std::string& k = p.keys[i];
        while (it != ratio.end() && it->first < k) ++it;
        on_time_[i] = on_time(it != ratio.end() && it->first == k ? it->second : 1.0);
    }
    // The sums in leg order, as update_supplies makes them.
    shop_sums_.assign(p.shops.size(), {0.0, 0.0});
    double got = 0.0;
    double all = 0.0;
    // Floating-point sums depend on the order of adding, so the legs are taken in list order here,
    // not in key order, to give the same result as the general form.
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const GoodsLeg& leg = legs[i];
        if (leg.leg == EXPORT) continue;
        std::pair<double, double>& shop = shop_sums_[p.shop_of[i]];
        shop.first += leg.units * on_time_[i];
        shop.second += leg.units;
        got += leg.units * on_time_[i];
        all += leg.units;
    }
    std::size_t j = 0;
    for (const auto& [node, units] : late) {
        // Late units raise what is wanted but not what arrived: 6 units at 0.5 on time plus 2 late
        // give 3 / 8 = 0.375.
        shop_sums_[p.late_at[j++]].second += units;
        all += units;
    }
    const auto supply_of = [](const std::pair<double, double>& s) { return s.second > 0.0 ? s.first / s.second : 1.0; };
    // The same shops as last time: the values change in place.
    const bool same = node_supply.size() == p.shops.size() &&
                      std::equal(p.shops.begin(), p.shops.end(), node_supply.begin(),
                                 [](knotwork::NodeId a, const auto& entry) { return a == entry.first; });
    if (same) {
        std::size_t k = 0;
        for (auto& [node, value] : node_supply) value = supply_of(shop_sums_[k++]);
    } else {
        node_supply.clear();
        // The shops ascend, so each new entry belongs at the end, and the hint spares the search
        // for its place.
        for (std::size_t k = 0; k < p.shops.size(); ++k) node_supply.emplace_hint(node_supply.end(), p.shops[k], supply_of(shop_sums_[k]));
    }
    // Weighted by units over the whole city, not an average of the shops' values, so a large shop
    // counts for more. With nothing wanted the supply is full.
    supply_ = all > 0.0 ? got / all : 1.0;
}

// Recomputes each shop's supply and the city's from the legs, their ratios and the late goods.
// Lists that differ from the plan's are summed by map lookups instead of the plan's indices.
void CityGoods::update_supplies() {
    if (planned_ && planned_->legs == legs && planned_->late == late) {
        update_planned_supplies();
        return;
    }
    std::map<knotwork::NodeId, std::pair<double, double>> by_shop;  // got, all
    double got = 0.0;
    double all = 0.0;
    for (const GoodsLeg& leg : legs) {
        if (leg.leg == EXPORT) continue;
        const auto it = ratio.find(key(leg));
        // A leg not yet measured counts as on time, so a fresh plan does not start with a
        // shortage.
        const double on = on_time(it == ratio.end() ? 1.0 : it->second);
        std::pair<double, double>& shop = by_shop[leg.destination];
        shop.first += leg.units * on;
        shop.second += leg.units;
        got += leg.units * on;
        all += leg.units;
    }
    // Goods no maker could bring and nothing could buy in arrive late.
    for (const auto& [node, units] : late) {
        // This creates the entry for a shop that has no leg, whose supply then comes out as 0.
        by_shop[node].second += units;
        all += units;
    }
    node_supply.clear();
    for (const auto& [node, s] : by_shop) node_supply[node] = s.second > 0.0 ? s.first / s.second : 1.0;
    supply_ = all > 0.0 ? got / all : 1.0;
}

}  // namespace quarrow
