/*
 * Works out where removal vans and their movers stand at a given moment and writes that into
 * instanced meshes. Nothing is remembered between calls except the shared models: positions follow
 * from the route, the elapsed ticks and alpha. place() finds a point on a polyline, pose_along()
 * shifts it sideways to lane or kerb, and crew() starts its walks from the parked pose. frame()
 * turns the results into transforms, with plan y becoming world -z, and upload() replaces the old
 * instances.
 */
#include "app/city/view/city_van_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_look.hpp"
#include "knotwork/plan_geometry.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

namespace {

using Buffer = knotwork::TrafficMeshBuffer;

constexpr double MIN_PIECE = 0.0001;  // m: shorter pieces give no direction


// A box given by its x, y and height ranges in model metres.
void block(Buffer& b, float x0, float x1, float y0, float y1, float h0, float h1, const knotwork::Color& col) {
    b.box(x0, y0, x1 - x0, y1 - y0, h1 - h0, col, h0);
}

std::shared_ptr<const engine::Mesh> commit(const Buffer& b) {
    auto m = engine::Mesh::create();
    b.commit_to(*m, CityLook::map_lit());
    return m;
}

void upload(engine::InstancedMesh& mm, const std::vector<engine::Transform3D>& ts) {
    std::vector<float> records(ts.size() * engine::InstancedMesh::TRANSFORM_FLOATS);
    // The literal 12 is the record stride, so it must stay equal to TRANSFORM_FLOATS.
    for (std::size_t i = 0; i < ts.size(); ++i)
        ts[i].write_rows(std::span<float, 12>(records.data() + 12 * i, 12));
    // The records hold transforms alone, so colours have to be off before the buffer is assigned.
    if (mm.use_colors()) mm.set_use_colors(false);
    mm.assign_buffer(records);
    mm.set_visible_instance_count(-1);
}

// Height is left out, as in place(), so that shares and walking times refer to the same length.
double plan_length(std::span<const glm::dvec3> pts) {
    double total = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i) total += glm::length(glm::dvec2(pts[i]) - glm::dvec2(pts[i - 1]));
    return total;
}

}  // namespace

// Far from the goal the van keeps LANE_OFFSET; within PULL_IN it blends to the kerb offset. On an
// 8 m road that is 4 - 1.05 - 0.3 = 2.65 m, negative when the door lies to the right. Half the
// lane offset is the least, for narrow roads. A width of 0 means no pulling over, and side stays
// 1.
std::optional<CityVanMesh::Pose> CityVanMesh::pose_along(const City& city, const CityMoveIns::Route& route, double s) {
    if (route.points.size() < 2) return std::nullopt;
    const CityVanMesh::Placed at = CityVanMesh::place(route.points, s);
    CityVanMesh::Pose out;
    out.dir = at.dir;
    const glm::dvec2 left = knotwork::left_of(at.dir), p(at.p);
    double offset = CityVanMesh::LANE_OFFSET;
    if (route.width > 0.0) {
        out.side = glm::dot(left, route.door - p) >= 0.0 ? 1 : -1;
        const double kerb = out.side * std::max(CityVanMesh::LANE_OFFSET / 2.0,
                                                route.width / 2.0 - CityVanMesh::HALF_WIDTH - CityVanMesh::KERB_GAP);
        const double k = CityLook::smoothstep(0.0, CityVanMesh::PULL_IN, at.rest);
        offset = kerb + (CityVanMesh::LANE_OFFSET - kerb) * k;
    }
    out.pos = p + left * offset;
    // The ground beside the route line can be higher than the line itself; the greater height
    // keeps the van from sinking into a slope.
    out.h = std::max(at.p.z, city.terrain.height_at(out.pos)) + CityVanMesh::LIFT;
    return out;
}

// Built on the first call and shared afterwards. The stripes stand 0.02 m out from the body and
// the glass 0.02 m past the cab, so their faces do not coincide. HALF_WIDTH must match the body's
// 1.05 m.
std::shared_ptr<const engine::Mesh> CityVanMesh::model() {
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        Buffer b;
        block(b, -2.9f, 1.0f, -1.05f, 1.05f, 0.45f, 2.75f, BODY);
        block(b, -2.9f, 1.0f, -1.07f, -1.05f, 1.2f, 1.55f, STRIPE);
        block(b, -2.9f, 1.0f, 1.05f, 1.07f, 1.2f, 1.55f, STRIPE);
        block(b, 1.0f, 2.6f, -1.0f, 1.0f, 0.45f, 1.9f, CAB);
        block(b, 2.2f, 2.62f, -0.95f, 0.95f, 1.15f, 1.75f, GLASS);
        for (const auto& [x0, x1] : {std::pair{-2.45f, -1.75f}, std::pair{1.35f, 2.05f}})
            for (const auto& [y0, y1] : {std::pair{-1.05f, -0.85f}, std::pair{0.85f, 1.05f}})
                block(b, x0, x1, y0, y1, 0.0f, 0.7f, WHEEL);
        return commit(b);
    }();
    return mesh;
}

std::shared_ptr<const engine::Mesh> CityVanMesh::mover_model(bool carrying) {
    const auto draw = [](bool box) {
        Buffer b;
        block(b, -0.1f, 0.1f, -0.17f, -0.02f, 0.0f, 0.85f, TROUSERS);
        block(b, -0.1f, 0.1f, 0.02f, 0.17f, 0.0f, 0.85f, TROUSERS);
        block(b, -0.12f, 0.12f, -0.22f, 0.22f, 0.85f, 1.45f, STRIPE);
        block(b, -0.11f, 0.11f, -0.11f, 0.11f, 1.48f, 1.72f, SKIN);
        if (box) {
            block(b, -0.02f, 0.38f, -0.3f, -0.22f, 1.2f, 1.3f, STRIPE);
            block(b, -0.02f, 0.38f, 0.22f, 0.3f, 1.2f, 1.3f, STRIPE);
            block(b, 0.16f, 0.58f, -0.24f, 0.24f, 0.95f, 1.35f, CARDBOARD);
        } else {
            block(b, -0.06f, 0.06f, -0.3f, -0.22f, 0.8f, 1.4f, STRIPE);
            block(b, -0.06f, 0.06f, 0.22f, 0.3f, 0.8f, 1.4f, STRIPE);
        }
        return commit(b);
    };
    // Both models are made on the first call, whichever is asked for.
    static const std::shared_ptr<const engine::Mesh> empty = draw(false);
    static const std::shared_ptr<const engine::Mesh> full = draw(true);
    return carrying ? full : empty;
}

std::unique_ptr<engine::InstancedMesh> CityVanMesh::multimesh(std::shared_ptr<const engine::Mesh> mesh) {
    auto mm = std::make_unique<engine::InstancedMesh>();
    mm->set_mesh(mesh ? std::move(mesh) : model());
    return mm;
}

// dir must be of unit length, or the model is scaled. Facing plan (0, 1) gives a forward axis of
// (0, 0, -1) and a right axis of (1, 0, 0).
engine::Transform3D CityVanMesh::frame(glm::dvec2 p, glm::dvec2 dir, double h) {
    const glm::vec3 x(static_cast<float>(dir.x), 0.0f, static_cast<float>(-dir.y));
    // Model +y (left) is world -z of the frame, so its z axis points right.
    const glm::vec3 z(static_cast<float>(dir.y), 0.0f, static_cast<float>(dir.x));
    return {glm::mat3(x, glm::vec3(0.0f, 1.0f, 0.0f), z),
            glm::vec3(static_cast<float>(p.x), static_cast<float>(h), static_cast<float>(-p.y))};
}

// Uses up the wanted length piece by piece. For (0,0), (10,0), (10,30) and t = 0.5, 20 m are
// wanted: the first piece takes 10, the rest is a third of the second, so the point is (10,10),
// heading (0,1), with 20 m left. No points give the default.
CityVanMesh::Placed CityVanMesh::place(std::span<const glm::dvec3> points, double t) {
    Placed out;
    if (points.empty()) return out;
    t = std::clamp(t, 0.0, 1.0);
    const double total = plan_length(points);
    double want = total * t;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const glm::dvec2 d = glm::dvec2(points[i]) - glm::dvec2(points[i - 1]);
        const double len = glm::length(d);
        // Skipping tiny pieces avoids dividing by zero and keeps the last usable direction.
        if (len <= MIN_PIECE) continue;
        out.dir = d / len;
        // The last piece takes whatever remains, so rounding cannot run past the end.
        if (want <= len || i + 1 == points.size()) {
            const double s = std::clamp(want / len, 0.0, 1.0);
            out.p = points[i - 1] + (points[i] - points[i - 1]) * s;
            out.rest = total * (1.0 - t);
            return out;
        }
        want -= len;
    }
    // Reached when the last piece is too short or there is a single point.
    out.p = points.back();
    out.rest = 0.0;
    return out;
}

std::optional<CityVanMesh::Pose> CityVanMesh::pose(City& city, const Van& van, double alpha) {
    return pose_along(city, city.move_ins.route(city, van), CityMoveIns::driven(van, alpha));
}

void CityVanMesh::fill(engine::InstancedMesh& mm, City& city, double alpha) {
    std::vector<engine::Transform3D> ts;
    for (const Van& van : city.move_ins.vans)
        if (const auto p = pose(city, van, alpha)) ts.push_back(frame(p->pos, p->dir, p->h));
    upload(mm, ts);
}

CityVanMesh::Crew CityVanMesh::crew(City& city, double alpha) {
    Crew out;
    const CityBuildings& b = city.buildings;
    for (const Van& van : city.move_ins.vans) {
        const double drive = static_cast<double>(van.total - CityMoveIns::UNLOAD_TICKS);
        // Seconds since the van arrived, its last UNLOAD_TICKS being the unloading. Zero or less
        // means it is still driving.
        const double since = (static_cast<double>(van.elapsed) + alpha - drive) * CitySim::STEP;
        if (!(since > 0.0)) continue;
        const std::int32_t row = b.row(van.home);
        if (row < 0) continue;
        const auto r = static_cast<std::size_t>(row);
        // Share 1.0 is the end of the drive, where the van stands while unloading.
        const auto parked = pose_along(city, city.move_ins.route(city, van), 1.0);
        if (!parked) continue;

        const glm::dvec2 c(b.centre[r]), f(b.front[r]), sz(b.size[r]);
        const glm::dvec2 ax = CityPlots::axis(f);
        glm::dvec2 door = c + f * (sz.y / 2.0);
        if (const auto k = BuildingModels::key(index(b.zone[r]), index(b.density[r]), b.style[r], b.ids[r].value())) {
            const auto doors = BuildingModels::doors(*k);
            if (!doors.empty()) {
                const auto n = static_cast<std::int64_t>(doors.size());
                // The id picks the same door on each call, and the double remainder keeps negative
                // ids in range: with 3 doors, id 7 takes door 1 and id -1 door 2.
                const glm::dvec2 d(doors[static_cast<std::size_t>(((van.id % n) + n) % n)]);
                door = c + ax * (d.x * sz.x) + f * (d.y * sz.y);
            }
        }
        const glm::dvec2 pc = LotModels::plot_centre(c, f, sz, index(b.zone[r]), index(b.density[r]));
        const double lot_h = CityBuildingMesh::base_under(city, pc, f, CityPlots::size()) + CityBuildingMesh::PATH_H;
        const glm::dvec2 edge = pc + f * (CityPlots::DEPTH / 2.0);
        // Straight out from the door to the plot's front edge; a door already past the edge is its
        // own gate.
        const glm::dvec2 gate = door + f * std::max(0.0, glm::dot(edge - door, f));
        // TAILGATE puts the movers 0.4 m behind the body's rear end at -2.9 m.
        const glm::dvec2 start =
            parked->pos - parked->dir * TAILGATE + knotwork::left_of(parked->dir) * (parked->side * TAILGATE_SIDE);
        const glm::dvec3 walk[3] = {{start, parked->h},
                                    {gate, std::max(lot_h, city.terrain.height_at(gate))},
                                    {door, lot_h}};

        const double leg = plan_length(walk) / WALK_SPEED;
        // A 12 m walk takes 8 s, so a round is 1 + 8 + 1.5 + 8 = 18.5 s.
        const double cycle = PICK_UP + leg + PUT_DOWN + leg;
        // One household brings two movers, two or more bring three.
        const int size = static_cast<int>(std::min<std::int64_t>(MAX_CREW, van.households + 1));
        const glm::dvec2 out_dir = place(walk, 0.0).dir;
        for (int m = 0; m < size; ++m) {
            const double own = since - GET_OUT * (m + 1);
            if (own < 0.0) continue;
            // Movers are spread over half a round so that they do not walk in step: of three, with
            // an 18.5 s round, the second is about 3.1 s ahead in phase.
            const double tc = std::fmod(own + cycle * m / size * 0.5, cycle);
            const auto share = [&](double into) { return leg > 0.0 ? std::clamp(into / leg, 0.0, 1.0) : 1.0; };
            if (tc < PICK_UP) {
                out.second.push_back(frame(start, -out_dir, walk[0].z));
            } else if (tc < PICK_UP + leg) {
                const Placed at = place(walk, share(tc - PICK_UP));
                out.second.push_back(frame(glm::dvec2(at.p), at.dir, at.p.z));
            } else if (tc < PICK_UP + leg + PUT_DOWN) {
                continue;  // inside
            } else {
                // The walk runs from van to door, so the way back counts the share down and turns
                // the direction round.
                const Placed at = place(walk, 1.0 - share(tc - PICK_UP - leg - PUT_DOWN));
                out.first.push_back(frame(glm::dvec2(at.p), -at.dir, at.p.z));
            }
        }
    }
    return out;
}

void CityVanMesh::fill_crew(engine::InstancedMesh& empty, engine::InstancedMesh& carrying, City& city,
                            double alpha) {
    const Crew c = crew(city, alpha);
    // Uploaded even when empty, so movers from the previous call disappear.
    upload(empty, c.first);
    upload(carrying, c.second);
}

}  // namespace quarrow
