// Packing and unpacking a large save column: 1,000,000 "i32" values laid out
// like the building centres of a grown city (x, y pairs in fixed point along a
// grid of streets spreading out from the centre, plots every 16 m with a
// little jitter), so that compression sees realistic content.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"

namespace {

using quarrow::CitySave;
using quarrow::SaveChunks;

constexpr size_t COUNT = 1'000'000;

std::vector<int32_t> city_centres() {
    std::vector<int32_t> out;
    out.reserve(COUNT);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    // Blocks of 96 m, visited ring by ring from the centre; each block's
    // street fronts get plots 16 m apart on both sides.
    for (int ring = 0; out.size() < COUNT; ++ring) {
        for (int bx = -ring; bx <= ring && out.size() < COUNT; ++bx) {
            for (int by = -ring; by <= ring && out.size() < COUNT; ++by) {
                if (std::max(std::abs(bx), std::abs(by)) != ring) continue;
                for (int plot = 0; plot < 12 && out.size() + 2 <= COUNT; ++plot) {
                    const double along = 8.0 + 16.0 * (plot % 6);
                    const double side = plot < 6 ? 12.0 : 84.0;
                    const double jitter = (next() % 1000) / 1000.0 - 0.5;
                    const double x = bx * 96.0 + along + jitter;
                    const double y = by * 96.0 + side + jitter * 0.5;
                    out.push_back(static_cast<int32_t>(CitySave::fx(x)));
                    out.push_back(static_cast<int32_t>(CitySave::fx(y)));
                }
            }
        }
    }
    return out;
}

void BM_PackI32(benchmark::State& state) {
    const std::vector<int32_t> values = city_centres();
    size_t text = 0;
    for (auto _ : state) {
        SaveChunks::Json blob = SaveChunks::pack(values, "i32");
        text = 0;
        for (const auto& piece : blob["chunks"]) text += piece.get_ref<const std::string&>().size();
        benchmark::DoNotOptimize(blob);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * values.size() * 4));
    state.counters["base64_bytes"] = static_cast<double>(text);
    state.counters["ratio"] = static_cast<double>(values.size() * 4) / static_cast<double>(text);
}
BENCHMARK(BM_PackI32)->Unit(benchmark::kMillisecond);

void BM_UnpackI32(benchmark::State& state) {
    const std::vector<int32_t> values = city_centres();
    const SaveChunks::Json blob = SaveChunks::pack(values, "i32");
    for (auto _ : state) {
        auto column = SaveChunks::unpack_i32(blob);
        if (!column || column->size() != values.size()) state.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(column);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * values.size() * 4));
}
BENCHMARK(BM_UnpackI32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
