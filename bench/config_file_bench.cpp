// Reading settings files as large as ConfigFile::load takes: many small
// sections, or one section of many keys.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/config_file.hpp"

namespace {

// `sections` sections of `keys` keys each, one digit per value.
std::string config_text(int sections, int keys) {
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "[s" + std::to_string(s) + "]\n";
        for (int k = 0; k < keys; ++k)
            text += "k" + (k > 0 ? std::to_string(k) : "") + '=' + std::to_string((s + k) % 10) + '\n';
    }
    return text;
}

void parse_text(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto config = engine::ConfigFile::parse(text);
        benchmark::DoNotOptimize(config);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Both just under 1 MiB, the most that load reads.
void BM_ParseManySections(benchmark::State& state) { parse_text(state, config_text(80000, 1)); }
void BM_ParseManyKeys(benchmark::State& state) { parse_text(state, config_text(1, 110000)); }

void BM_SetInto(benchmark::State& state) {
    const auto base = engine::ConfigFile::parse(config_text(80000, 1));
    for (auto _ : state) {
        engine::ConfigFile config = *base;
        for (int s = 0; s < 1000; ++s) config.set_int("s" + std::to_string(s * 79), "k", s);
        benchmark::DoNotOptimize(config);
    }
}

}  // namespace

BENCHMARK(BM_ParseManySections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseManyKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetInto)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
