// The one-time cost of a quality level's commercial and industrial meshes:
// the 36 bodies and caps and their 36 lots of one tier, drawn into mesh
// buffers, and drawn and committed into meshes as the catalogues do (less
// the residential models and the colour grade).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/city/buildings/commercial_lots.hpp"
#include "app/city/buildings/commercial_models.hpp"
#include "app/city/buildings/industrial_lots.hpp"
#include "app/city/buildings/industrial_models.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/scene/mesh.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace {

using quarrow::CommercialLots;
using quarrow::CommercialModels;
using quarrow::IndustrialLots;
using quarrow::IndustrialModels;
using Buffer = knotwork::TrafficMeshBuffer;

constexpr quarrow::LotSpan COMMERCIAL{0.429f, 0.445f, -0.278f};
constexpr quarrow::LotSpan INDUSTRIAL{0.447f, 0.445f, -0.417f};

// Keys 18 to 53 at tier q; the lots only from MEDIUM, as the lot catalogue
// draws none at LOW. Calls f with each key's three buffers; answers triangles.
template <class F>
std::size_t build_all(int q, F&& f) {
    std::size_t triangles = 0;
    for (int k = 18; k <= 53; ++k) {
        const int density = (k / 6) % 3, v = k % 6;
        Buffer body, cap, lot;
        if (k < 36) {
            CommercialModels::draw(density, v, q, body, cap);
            if (q > 0) CommercialLots::draw(density, v, q, COMMERCIAL, lot);
        } else {
            IndustrialModels::draw(density, v, q, body, cap);
            if (q > 0) IndustrialLots::draw(density, v, q, INDUSTRIAL, lot);
        }
        triangles += body.triangle_count() + cap.triangle_count() + lot.triangle_count();
        f(body, cap, lot);
    }
    return triangles;
}

void BM_DrawZoneModels(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    std::size_t triangles = 0;
    for (auto _ : state) {
        triangles = build_all(q, [](const Buffer& body, const Buffer& cap, const Buffer& lot) {
            benchmark::DoNotOptimize(body.vertices.data());
            benchmark::DoNotOptimize(cap.vertices.data());
            benchmark::DoNotOptimize(lot.vertices.data());
        });
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_DrawZoneModels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DrawAndCommitZoneModels(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    const engine::Material material = quarrow::CityLook::map_lit();
    for (auto _ : state) {
        build_all(q, [&](const Buffer& body, const Buffer& cap, const Buffer& lot) {
            for (const Buffer* b : {&body, &cap, &lot}) {
                if (b->is_empty()) continue;
                auto mesh = engine::Mesh::create();
                b->commit_to(*mesh, material);
                benchmark::DoNotOptimize(mesh.get());
            }
        });
    }
}
BENCHMARK(BM_DrawAndCommitZoneModels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
