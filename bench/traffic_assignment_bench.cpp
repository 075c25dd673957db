// Traffic assignment on networks of the TNTP test format.
//
//   traffic_assignment_bench [--network=DIR ...] [--write-flows=FILE] [benchmark flags]
//
// Without --network (or the environment variable QUARROW_TNTP, folders
// separated by ':') it runs the Sioux Falls and Anaheim networks of the shared
// test data. --write-flows writes the link flows reached at the tightest gap
// of the first network in the `_flow.tntp` layout.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "knotwork/path_assignment.hpp"
#include "tests/support/tntp/tntp_reader.hpp"

namespace {

using knotwork::PathAssignment;
using quarrow::testing::TntpReader;

std::vector<TntpReader::Case>& cases() {
    static std::vector<TntpReader::Case> all;
    return all;
}

void cold_to_gap(benchmark::State& state, size_t which, double gap, int threads) {
    const TntpReader::Case& c = cases()[which];
    PathAssignment::Options o;
    o.target_gap = gap;
    o.threads = threads;
    PathAssignment::Report r;
    for (auto _ : state) {
        PathAssignment solver;
        r = solver.solve(c.network, o);
        benchmark::DoNotOptimize(r.gap);
    }
    state.counters["gap"] = r.gap;
    state.counters["iterations"] = r.iterations;
    state.counters["converged"] = r.converged ? 1 : 0;
}

void write_flows(const std::string& file, double gap) {
    const TntpReader::Case& c = cases().front();
    PathAssignment::Options o;
    o.target_gap = gap;
    PathAssignment solver;
    const auto r = solver.solve(c.network, o);
    std::ofstream out(file);
    TntpReader::write_flows(out, c.network, solver.link_volume(), solver.link_time());
    std::cerr << c.name << ": gap " << r.gap << " after " << r.iterations << " iterations, flows in " << file
              << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> folders;
    std::string flows_file;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--network=", 10) == 0) {
            folders.emplace_back(argv[i] + 10);
        } else if (std::strncmp(argv[i], "--write-flows=", 14) == 0) {
            flows_file = argv[i] + 14;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (folders.empty()) {
        if (const char* env = std::getenv("QUARROW_TNTP"); env && *env) {
            std::string list = env;
            for (size_t at = 0; at <= list.size();) {
                const size_t end = std::min(list.find(':', at), list.size());
                if (end > at) folders.push_back(list.substr(at, end - at));
                at = end + 1;
            }
        } else if (const auto dir = TntpReader::data_dir(); !dir.empty()) {
            folders = {(dir / "tntp" / "SiouxFalls").string(), (dir / "tntp" / "Anaheim").string()};
        }
    }
    for (const std::string& f : folders) {
        TntpReader::Case c = TntpReader::read(f);
        if (!c.error.empty()) {
            std::cerr << c.error << "\n";
            return 1;
        }
        cases().push_back(std::move(c));
    }
    if (!flows_file.empty() && !cases().empty()) write_flows(flows_file, 1e-6);
    for (size_t i = 0; i < cases().size(); ++i) {
        for (const double gap : {1e-4, 1e-6}) {
            for (const int threads : {1, 0}) {
                const std::string name = cases()[i].name + "/gap:" + (gap == 1e-4 ? "1e-4" : "1e-6") +
                                         "/threads:" + (threads == 1 ? "1" : "all");
                benchmark::RegisterBenchmark(name.c_str(), cold_to_gap, i, gap, threads)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
