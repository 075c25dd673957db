// Reading outside JSON: a data file's usual shape (a list of small rows),
// one object of many members, where a search for an equal key per member
// would make reading quadratic, and one object of many members followed by
// many empty objects at its depth, where emptying the key set kept for that
// depth must not cost the size the set once had.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/json_reader.hpp"

namespace {

std::string rows_text(int rows) {
    std::string text = "{\"types\": [";
    for (int i = 0; i < rows; ++i) {
        if (i > 0) text += ", ";
        text += "{\"id\": \"road" + std::to_string(i) + "\", \"code\": " + std::to_string(i % 255 + 1) +
                ", \"forward\": 2, \"backward\": 2, \"speed\": 13.9, \"name\": \"Avenue\"}";
    }
    return text + "]}";
}

std::string members_text(int members) {
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += (i > 0 ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    return text + "}";
}

// A list holding one object of `members` members, then `empty` empty objects.
std::string wide_then_empty_text(int members, int empty) {
    std::string text = "[" + members_text(members);
    text.reserve(text.size() + 3 * static_cast<std::size_t>(empty) + 1);
    for (int i = 0; i < empty; ++i) text += ", {}";
    return text + "]";
}

void read_text(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto read = engine::JsonReader::read(text, "bench.json");
        if (!read.ok()) state.SkipWithError(read.error.c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ReadRows(benchmark::State& state) { read_text(state, rows_text(10000)); }
void BM_ReadManyMembers(benchmark::State& state) { read_text(state, members_text(100000)); }
void BM_ReadManyMembersThenEmptyObjects(benchmark::State& state) {
    read_text(state, wide_then_empty_text(200000, 320000));
}

}  // namespace

BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManyMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManyMembersThenEmptyObjects)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
