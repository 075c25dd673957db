// Traffic assignment on networks of the TNTP test format.
//
//   traffic_assignment_bench [--network=DIR ...] [--gap=G ...] [--threads=N ...]
//                            [--write-flows=FILE] [--inner-sweeps=N] [benchmark flags]
//
// Without --network (or the environment variable QUARROW_TNTP, folders
// separated by ':') it runs the Sioux Falls, Anaheim and Barcelona networks of
// the shared test data. --gap and --threads (each repeatable, or a list
// separated by ',') choose the relative gaps to solve to (default 1e-4 and
// 1e-6) and the thread counts (default 1 and 0, every core). --write-flows
// writes the link flows reached at the tightest gap of the first network, on
// the first thread count, in the `_flow.tntp` layout.
//
// A folder that cannot be read, or a network that cannot be solved, ends the
// program with the reason and exit status 1. Each solve reports its own time
// (solve_ms, the mean of the benchmark's solves) beside the wall time of the
// benchmark's iteration, which also builds the solver and its threads.
//
// Each network is solved by the game's path-based gradient projection and,
// for comparison, by the conjugate Frank-Wolfe method; so is a street grid
// like the game's benchmark city (14 x 41 nodes, 150 m columns, 50 m rows,
// one lane each way, free turns, no U-turns, commutes of 70,000 workers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/frank_wolfe/conjugate_frank_wolfe.hpp"
#include "knotwork/path_assignment.hpp"
#include "tests/support/tntp/grid_network.hpp"
#include "tests/support/tntp/tntp_reader.hpp"

namespace {

using knotwork::PathAssignment;
using quarrow::testing::TntpReader;

std::vector<TntpReader::Case>& cases() {
    static std::vector<TntpReader::Case> all;
    return all;
}

// --inner-sweeps=N: the sweeps over kept routes after each search pass
// (default the solver's own).
int& inner_sweeps() {
    static int n = PathAssignment::Options{}.inner_sweeps;
    return n;
}

// Set when a solve failed: the program then exits with status 1.
bool& failed() {
    static bool any = false;
    return any;
}

// Against the best-known flows: the flow-weighted deviation (flow_dev) and
// the links whose cost rises with flow that are more than 1 % off
// (off_1pct; the flows of the others need not be unique).
void add_deviation(benchmark::State& state, const TntpReader::Case& c, const std::vector<double>& flow) {
    const knotwork::AssignmentNetwork& n = c.network;
    double off = 0.0;
    double total = 0.0;
    int far = 0;
    for (size_t l = 0; l < n.link_count(); ++l) {
        const double d = std::abs(flow[l] - c.best_flow[l]);
        off += d;
        total += c.best_flow[l];
        const bool rises = n.alpha[l] > 0.0 && n.beta[l] > 0.0 && n.free_time[l] > 0.0;
        if (rises && d > 0.01 * c.best_flow[l]) ++far;
    }
    state.counters["flow_dev"] = total > 0.0 ? off / total : 0.0;
    state.counters["off_1pct"] = far;
}

void cold_to_gap(benchmark::State& state, size_t which, double gap, int threads) {
    const TntpReader::Case& c = cases()[which];
    PathAssignment::Options o;
    o.target_gap = gap;
    o.threads = threads;
    o.inner_sweeps = inner_sweeps();
    PathAssignment::Report r;
    double solve_ms = 0.0;
    std::unique_ptr<PathAssignment> solver;
    for (auto _ : state) {
        solver = std::make_unique<PathAssignment>();
        r = solver->solve(c.network, o);
        solve_ms += r.milliseconds;
        if (!r.error.empty()) break;
    }
    if (!r.error.empty()) {
        failed() = true;
        state.SkipWithError((c.name + ": " + r.error).c_str());
        return;
    }
    state.counters["solve_ms"] = solve_ms / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["gap"] = r.gap;
    state.counters["iterations"] = r.iterations;
    state.counters["converged"] = r.converged ? 1 : 0;
    if (!c.best_flow.empty() && solver) add_deviation(state, c, solver->link_volume());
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
    c.network = quarrow::testing::GridNetwork::two_way(COLUMNS, ROWS, DX / SPEED, DY / SPEED, LANE);
    knotwork::AssignmentNetwork& n = c.network;
    const auto node = [](int i, int j) { return j * COLUMNS + i; };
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

// Solves the first network and writes its flows; false (with the reason
// said) when it cannot.
bool write_flows(const std::string& file, double gap, int threads) {
    const TntpReader::Case& c = cases().front();
    PathAssignment::Options o;
    o.target_gap = gap;
    o.threads = threads;
    o.inner_sweeps = inner_sweeps();
    PathAssignment solver;
    const auto r = solver.solve(c.network, o);
    if (!r.error.empty()) {
        std::cerr << c.name << ": " << r.error << "\n";
        return false;
    }
    std::ofstream out(file);
    TntpReader::write_flows(out, c.network, solver.link_volume(), solver.link_time());
    if (!out) {
        std::cerr << "could not write " << file << "\n";
        return false;
    }
    std::cerr << c.name << ": gap " << r.gap << " after " << r.iterations << " iterations in " << r.milliseconds
              << " ms, flows in " << file << "\n";
    return true;
}

// Appends the numbers of a list "a,b,c" to `into`; false on anything else.
bool add_numbers(const char* list, std::vector<double>& into) {
    for (const char* at = list;;) {
        char* end = nullptr;
        const double v = std::strtod(at, &end);
        if (end == at || !std::isfinite(v) || (*end != ',' && *end != '\0')) return false;
        into.push_back(v);
        if (*end == '\0') return true;
        at = end + 1;
    }
}

std::string gap_name(double gap) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", gap);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> folders;
    std::string flows_file;
    std::vector<double> gaps, thread_list;
    std::vector<char*> rest{argv[0]};
    const auto usage = [&](const char* arg) {
        std::cerr << argv[0] << ": " << arg << ": --gap needs relative gaps above 0 and --threads counts of at least 0"
                  << " (lists separated by ',')\n";
        return 1;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--network=", 10) == 0) {
            folders.emplace_back(argv[i] + 10);
        } else if (std::strncmp(argv[i], "--write-flows=", 14) == 0) {
            flows_file = argv[i] + 14;
        } else if (std::strncmp(argv[i], "--gap=", 6) == 0) {
            if (!add_numbers(argv[i] + 6, gaps)) return usage(argv[i]);
        } else if (std::strncmp(argv[i], "--inner-sweeps=", 15) == 0) {
            inner_sweeps() = std::atoi(argv[i] + 15);
        } else if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            if (!add_numbers(argv[i] + 10, thread_list)) return usage(argv[i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    for (const double g : gaps) {
        if (!(g > 0.0)) return usage("--gap");
    }
    std::vector<int> threads;
    for (const double t : thread_list) {
        if (t < 0.0 || t != std::floor(t) || t > 1024.0) return usage("--threads");
        threads.push_back(static_cast<int>(t));
    }
    if (threads.empty()) threads = {1, 0};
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
            for (const char* name : {"SiouxFalls", "Anaheim", "Barcelona"}) folders.push_back((dir / "tntp" / name).string());
        }
    }
    for (const std::string& f : folders) {
        TntpReader::Case c = TntpReader::read(f);
        if (c.error.empty()) c.error = c.network.check();
        if (!c.error.empty()) {
            std::cerr << argv[0] << ": " << f << ": " << c.error << "\n";
            return 1;
        }
        cases().push_back(std::move(c));
    }
    if (!flows_file.empty()) {
        if (cases().empty()) {
            std::cerr << argv[0] << ": --write-flows needs a network (--network=DIR)\n";
            return 1;
        }
        const double tightest = gaps.empty() ? 1e-6 : *std::min_element(gaps.begin(), gaps.end());
        if (!write_flows(flows_file, tightest, threads.front())) return 1;
    }
    if (!chosen || std::getenv("QUARROW_STREET_GRID")) cases().push_back(street_grid());
    for (size_t i = 0; i < cases().size(); ++i) {
        const bool grid = cases()[i].best_flow.empty();
        std::vector<double> to = gaps;
        if (to.empty()) to = grid ? std::vector<double>{1e-3} : std::vector<double>{1e-4, 1e-6};
        for (const double gap : to) {
            for (const int t : threads) {
                const std::string name = cases()[i].name + "/gap:" + gap_name(gap) + "/threads:" +
                                         (t == 0 ? std::string("all") : std::to_string(t));
                benchmark::RegisterBenchmark(name.c_str(), cold_to_gap, i, gap, t)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("FrankWolfe/" + name).c_str(), frank_wolfe_to_gap, i, gap, t)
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
    if (failed()) {
        std::cerr << argv[0] << ": a solve failed (see above)\n";
        return 1;
    }
    return 0;
}
