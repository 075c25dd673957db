/*
 * Keeps the city's traffic assignment up to date and chooses the roads on which single vehicles
 * are simulated. Signals from the city mark the flows dirty; a job then takes a snapshot of trips
 * and roads to a worker, or the assignment runs on the spot when threading is off. Two traffic
 * objects are in play: the main one, which the city reads, and the job's, which belongs to the
 * worker until take_job() has waited for it. Adoption moves the job's result into the main object,
 * and publish() shows it to the city, refits the live region and tells listeners.
 */
#include "app/traffic/city_flows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "engine/core/log.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {
namespace {

// Whether the closed pieces a..b and c..d meet.
bool pieces_meet(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c, glm::dvec2 d) {
    // The sign of the cross product tells on which side of the line p to q the point r lies; 0
    // means on it.
    const auto side = [](glm::dvec2 p, glm::dvec2 q, glm::dvec2 r) { return knotwork::cross(q - p, r - p); };
    const auto within = [](glm::dvec2 p, glm::dvec2 q, glm::dvec2 r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    // A true crossing: the ends of each piece lie strictly on opposite sides of the other.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Touching and overlapping pieces: an end on the other's line counts if it is also within that
    // piece's bounds. (0,0)-(2,0) and (1,0)-(1,3) meet this way at (1,0).
    return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) || (d3 == 0 && within(a, b, c)) ||
           (d4 == 0 && within(a, b, d));
}

}  // namespace

// make_traffic() reads the city, so the member city has to be declared before traffic.
CityFlows::CityFlows(City& c, engine::WorkerPool* pool)
    : city(c), traffic(make_traffic()), pool_(pool), roads_(c.road_generation()) {
    node_rules = [this] { return junction_rules(city); };
    const auto mark = [this] { dirty = true; };
    marks_.push_back(city.changed.connect_scoped([this] {
        dirty = true;
        walk_stale_ = true;
        // With a new road generation the old ids may name other roads, so what was computed for
        // them is dropped at once instead of staying until the next assignment.
        if (city.road_generation() != roads_) forget_roads();
    }));
    marks_.push_back(city.buildings_changed.connect_scoped(mark));
    marks_.push_back(city.controls_changed.connect_scoped(mark));
    marks_.push_back(city.households.changed.connect_scoped(mark));
    marks_.push_back(city.lines.changed.connect_scoped(mark));
    marks_.push_back(city.utilities.facilities_changed.connect_scoped(mark));
}

CityFlows::~CityFlows() {
    // The running job points at job_traffic_ and job_walk_, so the worker must be done before the
    // members are destroyed.
    if (job_id_ != 0) pool().wait(job_id_);
}

// Keys are node ids as decimal text, so the rule of node 12 is under "12". A city without rules
// gives an empty object, not null.
nlohmann::ordered_json CityFlows::junction_rules(const City& city) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [node, rule] : city.junction_controls.traffic_rules()) out[std::to_string(node.value())] = rule;
    return out;
}

std::unique_ptr<knotwork::CityTraffic> CityFlows::make_traffic() const {
    auto t = std::make_unique<knotwork::CityTraffic>();
    t->reset(static_cast<std::uint64_t>(city.growth_seed));
    t->set_junction_controls(true);
    t->set_target_gap(TARGET_GAP);
    t->set_max_iterations(MAX_ITERATIONS);
    t->set_stall(STALL_PASSES, STALL_FACTOR);
    return t;
}

// Makes a pool with one worker on first need if none was given, and keeps it for later jobs.
engine::WorkerPool& CityFlows::pool() {
    if (pool_ == nullptr) {
        own_pool_ = std::make_unique<engine::WorkerPool>(1);
        pool_ = own_pool_.get();
    }
    return *pool_;
}

// Dropping the job comes first, because it waits for the worker that may still be using job_walk_.
// Setting since_start_ to ASSIGN_EVERY lets the very next tick start an assignment.
void CityFlows::reset() {
    drop_job();
    forget_roads();
    job_walk_ = CityWalk{};
    walk_stale_ = true;
    dirty = true;
    since_start_ = ASSIGN_EVERY;
    demand.clear();
    last_result = AssignResult{};
}

void CityFlows::forget_roads() {
    roads_ = city.road_generation();
    // Read before the object is replaced: make_traffic() switches junction controls on, and a
    // setting of off has to survive.
    const bool controls = traffic->junction_controls();
    // Flows of the roads that were there before must not stay published, nor
    // what their trip table left: the walkers and the bus riders, whose fares
    // the next tick would collect for the city that is gone.
    if (city.traffic == traffic) city.traffic.reset();
    city.walk.walkers = 0.0;
    city.walk.transit.reset();
    traffic = make_traffic();
    traffic->set_junction_controls(controls);
    // A running job's object goes when the job is taken.
    if (job_id_ == 0) job_traffic_.reset();
    state = {};
    fill_ = FILL;
}

// ---------------------------------------------------------------- ticks

bool CityFlows::tick() {
    ++since_start_;
    if (job_id_ != 0) {
        ++job_ticks_;
        if (!pool().is_done(job_id_)) {
            if (job_ticks_ < ADOPT_MAX_TICKS) return false;
            // adopt() now blocks until the worker is done, which bounds how old the flows can get;
            // waited counts these cases.
            ++waited;
        }
        return adopt().ok;
    }
    // A burst of changes is gathered into one assignment, since dirty merely stays set until
    // ASSIGN_EVERY ticks have passed since the last start.
    if (dirty && since_start_ >= ASSIGN_EVERY) {
        if (threaded) {
            start_job();
            return false;
        }
        assign();
        return true;
    }
    return false;
}

// Blocks until the flows are up to date. Adopting a job may not be enough: a change during its run
// has set dirty again, and a dropped or failed job can leave nothing assigned. The rest is then
// done on this thread.
void CityFlows::ensure_fresh() {
    if (job_id_ != 0) adopt();
    if (dirty || !traffic->is_assigned()) assign();
}

// The polling counterpart of ensure_fresh(): with threading on it starts a job and returns false
// until that job can be taken.
bool CityFlows::make_fresh() {
    if (job_id_ != 0) {
        if (!pool().is_done(job_id_)) return false;
        // A failure ends the wait as well, or a caller polling for true would start the job over
        // and over. True therefore means nothing is left to wait for, not that the flows are good.
        if (!adopt().ok) return true;
    }
    if (!dirty && traffic->is_assigned()) return true;
    if (!threaded) {
        (void)assign();
        return true;
    }
    start_job();
    return false;
}

CityFlows::AssignResult CityFlows::assign() {
    drop_job();
    return assign(TrafficDemand::build(city));
}

// A running job is waited for and its result thrown away, as the assignment made here replaces it.
CityFlows::AssignResult CityFlows::assign(std::vector<TripRow> rows) {
    drop_job();
    // Cleared whatever the outcome, so tick() does not repeat a failed assignment until something
    // marks the flows dirty again.
    dirty = false;
    since_start_ = 0;
    demand = std::move(rows);
    set_limits();
    const AssignResult r = traffic->assign(city.network, demand);
    publish(r);
    return r;
}

// Gathers on the calling thread what the job needs, because the city may change while the worker
// runs.
void CityFlows::start_job() {
    // Cleared before the snapshot is taken: a change signalled later sets it again and leads to
    // another assignment.
    dirty = false;
    since_start_ = 0;
    auto job = std::make_unique<Job>();
    job->parts = TrafficDemand::parts(city, TrafficDemand::TRIPS_PER_WORKER, std::move(spare_commute_));
    if (!job_traffic_) {
        job_traffic_ = make_traffic();
        job_traffic_->set_junction_controls(traffic->junction_controls());
        // A new object has no limits yet; forgetting the remembered ones forces them to be set
        // below.
        job_limits_.reset();
    }
    // Set again only when they changed since the last job's. The segments'
    // limits come from their road types, which the graph holds: they stay
    // while it keeps its stamp.
    if (!job_limits_ || job_limits_stamp_ != city.network.stamp()) {
        Limits wanted = limits();
        // The graph's stamp can move without changing a limit. The limits are then left alone and
        // just the stamp is noted.
        if (!job_limits_ || *job_limits_ != wanted) {
            apply_limits(*job_traffic_, wanted);
            job_limits_ = std::move(wanted);
        }
        job_limits_stamp_ = city.network.stamp();
    } else {
        // Junction rules can change while the graph keeps its stamp, so they are fetched and
        // compared for each job.
        std::optional<nlohmann::ordered_json> rules;
        if (node_rules) rules = node_rules();
        if (job_limits_->rules != rules) {
            job_limits_->rules = std::move(rules);
            apply_limits(*job_traffic_, *job_limits_);
        }
    }
    if (walk_stale_) {
        job_walk_.clear();
        walk_stale_ = false;
    }
    // The graph is copied only when its stamp has changed; otherwise jobs share the same constant
    // copy, which later edits of the city do not touch.
    if (!job_network_ || job_network_->stamp() != city.network.stamp()) {
        job_network_ = std::make_shared<const knotwork::CityNetwork>(city.network);
    }
    job->network = job_network_;
    job->roads = city.road_generation();
    job->traffic = job_traffic_.get();
    job->walk = &job_walk_;
    // What the adoption finds when the body never got to its result (it threw).
    job->result.error = "the traffic job stopped before its result";
    job_ticks_ = 0;
    job_ = std::move(job);
    // The body gets a plain pointer; job_ keeps the job alive until take_job() has waited for it.
    job_id_ = pool().add("CityFlows assign", [body = job_body, j = job_.get()] { body(*j); });
}

void CityFlows::run_job(Job& job) {
    // Becomes an ordinary failed result, which adopt() passes on to publish().
    if (!job.network) {
        job.result = AssignResult{};
        job.result.error = "the traffic job has no road graph";
        return;
    }
    // The buses and cars of the transit choice run at the times of the job
    // object's last assignment, which the main object took.
    job.rows = TrafficDemand::with_walking(job.parts, *job.walk, *job.network, job.traffic);
    job.result = job.traffic->assign(*job.network, job.rows);
}

CityFlows::AssignResult CityFlows::adopt() {
    std::unique_ptr<Job> job = take_job();
    // take_job() gives nothing when the roads were replaced during the run.
    if (!job) {
        dirty = true;  // the roads there are now still want their assignment
        AssignResult dropped;
        dropped.error = "the roads were replaced while the traffic job ran";
        return dropped;
    }
    Spent spent;
    spent.demand = std::exchange(demand, std::move(job->rows));
    city.walk.walkers = job_walk_.walkers;
    // The job's walk makes its choice afresh, so the adoption takes it rather
    // than copying its riders; the choice it replaces is freed with the rest.
    spent.transit = std::exchange(city.walk.transit, std::move(job_walk_.transit));
    job_walk_.transit.reset();
    AssignResult r = job->result;
    // Taking the result over can fail although the job succeeded. That error then replaces the
    // result, so publish() leaves the city's flows as they were.
    if (r.ok && !traffic->take_assignment(*job_traffic_, spent.assignment)) {
        r = AssignResult{};
        r.error = traffic->get_last_error();
    }
    publish(r);
    // The commute storage is taken out before the job goes off to be freed; the next start_job()
    // hands it in again.
    spare_commute_ = std::move(job->parts.commute);
    spent.job = std::move(job);
    let_go(std::move(spent));
    return r;
}

// Frees replaced data on the worker, so the caller does not pay for it. Spent owns a unique_ptr
// and cannot be copied; the shared_ptr keeps the task itself copyable. Emptying it inside the task
// makes the freeing happen there.
void CityFlows::let_go(Spent spent) {
    // Thousands of small blocks: the old trip rows, the old assignment's
    // segments and links, the job's copies, the transit choice replaced.
    auto held = std::make_shared<Spent>(std::move(spent));
    (void)pool().add("CityFlows free", [held = std::move(held)] { *held = Spent{}; });
}

// pool_ is set whenever there is a job id, since start_job() goes through pool().
bool CityFlows::job_finished() const { return job_id_ != 0 && pool_->is_done(job_id_); }

void CityFlows::drop_job() {
    if (job_id_ != 0) (void)take_job();
}

// Call it only with a job out, because job_ is dereferenced. After the wait the job and the
// objects it points to belong to this thread again.
std::unique_ptr<CityFlows::Job> CityFlows::take_job() {
    pool().wait(job_id_);
    job_id_ = 0;
    std::unique_ptr<Job> job = std::move(job_);
    if (job->roads == city.road_generation()) return job;
    // Its ids, and the routes its traffic object keeps, may name other roads now.
    job_traffic_.reset();
    return nullptr;
}

// A failure is just recorded: the city keeps its earlier flows and listeners hear nothing. On
// success the region is refitted before the signal, so listeners find flows and region in step.
void CityFlows::publish(const AssignResult& r) {
    last_result = r;
    if (!r.ok) return;
    city.traffic = traffic;
    ++assigns;
    fill_ = FILL;
    refit();
    flows_changed.emit();
}

void CityFlows::set_limits(knotwork::CityTraffic* t) { apply_limits(t == nullptr ? *traffic : *t, limits()); }

// The three lists run in parallel: entry i of speeds and capacities belongs to segment i of ids.
CityFlows::Limits CityFlows::limits() const {
    Limits out;
    out.ids = city.segment_ids();
    out.speeds.reserve(out.ids.size());
    out.capacities.reserve(out.ids.size());
    for (const knotwork::SegmentId id : out.ids) {
        const City::RoadType& type = city.segment_type(id);
        out.speeds.push_back(type.speed);
        out.capacities.push_back(type.lane_capacity);
    }
    // Without node_rules the field stays empty, which apply_limits() takes as an order to clear
    // the rules, unlike an object with no entries.
    if (node_rules) out.rules = node_rules();
    return out;
}

void CityFlows::apply_limits(knotwork::CityTraffic& t, const Limits& limits) {
    if (!t.set_segment_limits(limits.ids, limits.speeds, limits.capacities)) {
        engine::Log::error("CityFlows: %s", t.get_last_error().c_str());
    }
    if (!limits.rules) {
        t.clear_node_rules();
    } else if (!t.set_node_rules(*limits.rules)) {
        engine::Log::error("CityFlows: %s", t.get_last_error().c_str());
        // Refused rules are cleared so that those of an earlier call do not stay in force.
        t.clear_node_rules();
    }
}

// ---------------------------------------------------------------- live region

bool CityFlows::follow_camera(glm::dvec2 centre, double dist) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    if (dist > LOD_DIST) {
        // Beyond LOD_DIST the region is emptied once. The infinite marks left behind make the
        // first near view pass the movement test below and set a region again.
        if (rect_.empty()) return false;
        set_region_rect(PlanRect{});
        last_centre_ = glm::dvec2{INF};
        last_dist_ = INF;
        return true;
    }
    const double half = std::clamp(dist, REGION_MIN, REGION_MAX);
    const double moved = std::isinf(last_centre_.x) ? INF : glm::distance(last_centre_, centre);
    // The region stays while both the pan and the zoom are small, so slight camera motion does not
    // choose the roads anew.
    if (moved < half * NEAR_MOVE && std::abs(dist - last_dist_) < NEAR_MOVE * last_dist_) return false;
    last_centre_ = centre;
    last_dist_ = dist;
    set_region_rect(PlanRect{centre - glm::dvec2{half}, centre + glm::dvec2{half}});
    return true;
}

void CityFlows::set_region_rect(const PlanRect& rect) {
    rect_ = rect;
    refit();
}

void CityFlows::refit() {
    std::vector<knotwork::SegmentId> ids;
    // The choice rests on expected vehicle numbers, which need flows, so without an assignment the
    // region is empty.
    if (!rect_.empty() && traffic->is_assigned()) ids = region_segments(rect_, max_vehicles * fill_);
    if (ids == traffic->get_region()) return;
    if (ids.empty()) {
        traffic->clear_region();
    } else {
        traffic->set_region_segments(ids);
    }
}

bool CityFlows::line_in_rect(std::span<const glm::dvec2> line, const PlanRect& rect) {
    for (const glm::dvec2& p : line) {
        if (p.x >= rect.min.x && p.x < rect.max.x && p.y >= rect.min.y && p.y < rect.max.y) return true;
    }
    // Catches a line that passes through with no point inside, such as (-5,5)-(15,5) across a
    // square from (0,0) to (10,10).
    const std::array<glm::dvec2, 4> c{rect.min, glm::dvec2{rect.max.x, rect.min.y}, rect.max,
                                      glm::dvec2{rect.min.x, rect.max.y}};
    for (std::size_t i = 1; i < line.size(); ++i) {
        for (std::size_t e = 0; e < 4; ++e) {
            if (pieces_meet(line[i - 1], line[i], c[e], c[(e + 1) % 4])) return true;
        }
    }
    return false;
}

std::vector<knotwork::SegmentId> CityFlows::region_segments(const PlanRect& rect, double budget) const {
    // The search circle has half the diagonal as radius and so covers the corners: a 6 by 8
    // rectangle is searched within 5. What lies outside the rectangle is sifted out next.
    const glm::dvec2 centre = (rect.min + rect.max) * 0.5;
    const double reach = glm::distance(rect.min, rect.max) * 0.5;
    std::vector<std::pair<double, knotwork::SegmentId>> order;
    for (const knotwork::SegmentId id : city.segments_near(centre, reach)) {
        const std::vector<glm::dvec2>& line = city.segment_line(id);
        if (line_in_rect(line, rect)) order.emplace_back(RoadSnapper::distance_to_line(line, centre), id);
    }
    // Nearest first; equal distances fall back on the id, which keeps the choice repeatable.
    std::sort(order.begin(), order.end());
    std::vector<knotwork::SegmentId> ids;
    double sum = 0.0;
    for (const auto& [d, id] : order) {
        const double n = expected_vehicles(id);
        // The nearest road is taken even if it alone is over the budget. After that the first one
        // that does not fit ends the list, which keeps the region close about the centre: with a
        // budget of 100 and 60, 30, 20, 5 expected, the first two are taken and the 5 is not
        // tried.
        if (!ids.empty() && sum + n > budget) break;
        sum += n;
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

double CityFlows::expected_vehicles(knotwork::SegmentId id) const {
    const std::optional<knotwork::CityTraffic::SegmentFlow> f = traffic->get_segment_flow(id);
    if (!f) return 0.0;
    // Flow per hour times travel time in seconds gives the vehicles present at once: 720 an hour
    // taking 20 s make 4.
    return (f->forward.flow * f->forward.time + f->backward.flow * f->backward.time) / 3600.0;
}

int CityFlows::advance(double delta) {
    if (traffic->get_region().empty()) {
        state = {};
        return 0;
    }
    const int n = traffic->advance(delta);
    state = traffic->get_vehicle_state();
    // More vehicles may turn up than expected. The fill factor then shrinks and a smaller region
    // is chosen, a step per call until it reaches MIN_FILL; publish() restores it. A negative
    // max_vehicles counts as 0, since the cast would turn it into a huge limit.
    if (state.ids.size() > static_cast<std::size_t>(std::max(max_vehicles, 0)) && fill_ > MIN_FILL) {
        fill_ *= FILL_SHRINK;
        refit();
        state = traffic->get_vehicle_state();
    }
    return n;
}

// ---------------------------------------------------------------- overlays

std::map<knotwork::SegmentId, CityFlows::Mix> CityFlows::vehicle_mix() const {
    std::map<knotwork::SegmentId, Mix> out;
    if (!traffic->is_assigned()) return out;
    for (const knotwork::SegmentId id : city.segment_ids()) {
        const std::optional<knotwork::CityTraffic::SegmentFlow> f = traffic->get_segment_flow(id);
        if (!f) continue;
        const double all = f->forward.flow + f->backward.flow;
        // Written as a negation so that a NaN is skipped along with 0 before the division.
        if (!(all > 0.0)) continue;
        double trucks = 0.0;
        for (const knotwork::CityTraffic::DirectionFlow* dir : {&f->forward, &f->backward}) {
            for (const knotwork::VehicleClass k : TRUCK_CLASSES) {
                if (slot(k) < dir->by_class.size()) trucks += dir->by_class[slot(k)];
            }
        }
        // The ratio is that of the worse direction, while the truck share covers both: 80 and 20
        // vehicles with 10 trucks among them give 0.1.
        out[id] = Mix{std::max(f->forward.ratio, f->backward.ratio), trucks / all};
    }
    return out;
}

// The worse direction stands for the segment: levels 1 and 3 give 3. Without an assignment the map
// is empty instead of full of zeros.
std::map<knotwork::SegmentId, int> CityFlows::levels() const {
    std::map<knotwork::SegmentId, int> out;
    if (!traffic->is_assigned()) return out;
    const knotwork::CityTraffic::Flows f = traffic->get_flows();
    for (std::size_t i = 0; i < f.segments.size(); ++i) {
        out[f.segments[i]] = std::max(f.forward_level[i], f.backward_level[i]);
    }
    return out;
}

}  // namespace quarrow
