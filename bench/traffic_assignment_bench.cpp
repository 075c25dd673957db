// Traffic assignment on networks of the TNTP test format.
//
//   traffic_assignment_bench [--network=DIR ...] [--write-flows=FILE] [benchmark flags]
//
// Without --network (or the environment variable QUARROW_TNTP, folders
// separated by ':') it runs the Sioux Falls and Anaheim networks of the shared
// test data. --write-flows writes the link flows reached at the tightest gap
// of the first network in the `_flow.tntp` layout.
//
// Each network is solved by the game's path-based gradient projection and,
// for comparison, by the conjugate Frank-Wolfe method; so is a street grid
// like the game's benchmark city (14 x 41 nodes, 150 m columns, 50 m rows,
// one lane each way, free turns, no U-turns, commutes of 70,000 workers).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <cmath>
#include <random>

#include "bench/frank_wolfe/conjugate_frank_wolfe.hpp"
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
    }
    state.counters["gap"] = r.gap;
    state.counters["iterations"] = r.iterations;
    state.counters["converged"] = r.converged ? 1 : 0;
}

void frank_wolfe_to_gap(benchmark::State& state, size_t which, double gap, int threads) {
    const TntpReader::Case& c = cases()[which];
    quarrow::bench::ConjugateFrankWolfe::Report r;
    for (auto _ : state) {
        quarrow::bench::ConjugateFrankWolfe solver(threads);
        r = solver.solve(c.network, gap, 10000.0);
    }
    state.counters["gap"] = r.gap;
    state.counters["iterations"] = r.iterations;
    state.counters["converged"] = r.converged ? 1 : 0;
}

// The street grid of the benchmark city as plain arrays.
TntpReader::Case street_grid() {
    constexpr int COLUMNS = 14, ROWS = 41;
    constexpr double DX = 150.0, DY = 50.0, SPEED = 13.9, LANE = 900.0;
    TntpReader::Case c;
    c.name = "StreetGrid14x41";
    knotwork::AssignmentNetwork& n = c.network;
    n.node_count = COLUMNS * ROWS;
    n.pce = {1.0};
    const auto node = [](int i, int j) { return j * COLUMNS + i; };
    for (int j = 0; j < ROWS; ++j) {
        for (int i = 0; i < COLUMNS; ++i) {
            if (i + 1 < COLUMNS) {
                n.add_link(node(i, j), node(i + 1, j), DX / SPEED, LANE);
                n.add_link(node(i + 1, j), node(i, j), DX / SPEED, LANE);
            }
            if (j + 1 < ROWS) {
                n.add_link(node(i, j), node(i, j + 1), DY / SPEED, LANE);
                n.add_link(node(i, j + 1), node(i, j), DY / SPEED, LANE);
            }
        }
    }
    for (size_t a = 0; a < n.link_count(); ++a) {
        for (size_t b = 0; b < n.link_count(); ++b) {
            if (n.head[a] == n.tail[b] && n.tail[a] != n.head[b]) {
                n.add_turn(static_cast<int32_t>(a), static_cast<int32_t>(b), true);
            }
        }
    }
    std::vector<int> homes, jobs;
    for (int j = 0; j < ROWS; ++j) {
        for (int i = 0; i < COLUMNS; ++i) {
            (i >= COLUMNS - 2 || j % 6 == 0 ? jobs : homes).push_back(node(i, j));
        }
    }
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double per_home = 70000.0 / static_cast<double>(homes.size());
    for (const int h : homes) {
        for (int k = 0; k < 12; ++k) {
            const int a = jobs[rng() % jobs.size()];
            const int b = jobs[rng() % jobs.size()];
            const auto d = [&](int x) { return std::hypot((x % COLUMNS - h % COLUMNS) * DX, (x / COLUMNS - h / COLUMNS) * DY); };
            const int job = d(a) <= d(b) ? a : b;
            const double per = 3.0 * std::round(per_home / 12.0 * (0.5 + unit(rng)));
            n.add_demand(h, job, 0, per);
            n.add_demand(job, h, 0, 0.5 * per);
        }
    }
    return c;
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
    const bool chosen = !folders.empty() || (std::getenv("QUARROW_TNTP") && *std::getenv("QUARROW_TNTP"));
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
    if (!chosen || std::getenv("QUARROW_STREET_GRID")) cases().push_back(street_grid());
    for (size_t i = 0; i < cases().size(); ++i) {
        const bool grid = cases()[i].best_flow.empty();
        for (const double gap : grid ? std::vector<double>{1e-3} : std::vector<double>{1e-4, 1e-6}) {
            for (const int threads : {1, 0}) {
                const std::string name = cases()[i].name + "/gap:" + (gap == 1e-3 ? "1e-3" : gap == 1e-4 ? "1e-4" : "1e-6") +
                                         "/threads:" + (threads == 1 ? "1" : "all");
                benchmark::RegisterBenchmark(name.c_str(), cold_to_gap, i, gap, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("FrankWolfe/" + name).c_str(), frank_wolfe_to_gap, i, gap, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
            }
        }
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
