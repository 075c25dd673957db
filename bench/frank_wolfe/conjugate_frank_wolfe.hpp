#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "knotwork/assignment_network.hpp"

namespace quarrow::bench {

// The conjugate Frank-Wolfe method (Mitradjieva and Lindberg), a link-based
// yardstick for the path-based solver of the game: each iteration loads the
// demand all-or-nothing onto the cheapest routes, mixes that target with the
// previous one so that the directions are conjugate in the diagonal of the
// cost slopes, and moves the volumes by a bisection line search. Separable
// costs only: every turn is free and every class may use every link.
class ConjugateFrankWolfe {
public:
    struct Report {
        bool converged = false;
        double gap = 1.0;
        int iterations = 0;
        double milliseconds = 0.0;
    };

    explicit ConjugateFrankWolfe(int threads);
    ~ConjugateFrankWolfe();

    Report solve(const knotwork::AssignmentNetwork& network, double target_gap, double budget_ms);
    const std::vector<double>& volume() const { return volume_; }

private:
    struct Work;
    std::unique_ptr<Work> work_;
    std::vector<double> volume_;
};

}  // namespace quarrow::bench
