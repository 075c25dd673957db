/*
 * Builds a rectangular street grid as assignment arrays, walking the nodes row by row and adding
 * both directions of a street from its west or south end.
 */
#include "tests/support/tntp/grid_network.hpp"

namespace quarrow::testing {

knotwork::AssignmentNetwork GridNetwork::two_way(int columns, int rows, double row_time, double column_time,
                                                 double capacity) {
    knotwork::AssignmentNetwork n;
    n.node_count = columns * rows;
    n.pce = {1.0};
    const auto node = [columns](int i, int j) { return j * columns + i; };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            // The last column has no east neighbour and the last row no north one, so a 3 x 2 grid
            // gets 2 * (2 * 2 + 3 * 1) = 14 links.
            if (i + 1 < columns) {
                n.add_link(node(i, j), node(i + 1, j), row_time, capacity);
                n.add_link(node(i + 1, j), node(i, j), row_time, capacity);
            }
            if (j + 1 < rows) {
                n.add_link(node(i, j), node(i, j + 1), column_time, capacity);
                n.add_link(node(i, j + 1), node(i, j), column_time, capacity);
            }
        }
    }
    return n;
}

}  // namespace quarrow::testing
