#pragma once
#include "knotwork/assignment_network.hpp"

namespace quarrow::testing {

// Street grids on plain assignment arrays, for tests and benchmarks.
class GridNetwork {
public:
    // columns x rows nodes (node j * columns + i at column i, row j), one
    // class of pce 1, and a link each way between neighbours, row by row:
    // east and back, then north and back, each of the given time along a
    // row or a column and the given capacity. No turns, no demand.
    static knotwork::AssignmentNetwork two_way(int columns, int rows, double row_time, double column_time,
                                               double capacity);
};

}  // namespace quarrow::testing
