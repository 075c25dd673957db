#include "knotwork/id_grid.hpp"

#include <gtest/gtest.h>

#include "knotwork/cell_key.hpp"

namespace knotwork {
namespace {

using Ids = std::vector<std::int64_t>;

// A 10 m grid: ids 1..3 in one cell, id 4 over a 2 x 2 box, id 5 far away.
class IdGridTest : public ::testing::Test {
protected:
    IdGridTest() {
        for (const std::int64_t id : {3, 1, 2}) grid.insert(id, grid.key_of({5, 5}));
        grid.insert(4, grid.cells_of({-5, 15}, {5, 25}));
        grid.insert(5, grid.key_of({-995, 995}));
    }

    // The ids of the range by asking each of its cells, x outer, y inner.
    Ids cell_by_cell(const IdGrid::Cells& c) const {
        Ids out;
        for (int x = c.x0; x <= c.x1; ++x) {
            for (int y = c.y0; y <= c.y1; ++y) {
                if (const Ids* ids = grid.ids_at(cell_key(x, y))) out.insert(out.end(), ids->begin(), ids->end());
            }
        }
        return out;
    }

    IdGrid grid{10.0};
};

TEST_F(IdGridTest, CellsOfABox) {
    const IdGrid::Cells c = grid.cells_of({-5, 15}, {5, 25});
    EXPECT_EQ(c.x0, -1);
    EXPECT_EQ(c.x1, 0);
    EXPECT_EQ(c.y0, 1);
    EXPECT_EQ(c.y1, 2);
    EXPECT_EQ(c.count(), 4);
    EXPECT_FALSE(c.empty());
    EXPECT_TRUE(grid.cells_of({5, 5}, {-15, 5}).empty());
    EXPECT_EQ(grid.filled_cells(), 6u);
}

TEST_F(IdGridTest, QueriesGoCellByCellInFilingOrder) {
    EXPECT_EQ(grid.ids_in(grid.cells_of({0, 0}, {9, 9})), (Ids{3, 1, 2}));
    // Id 4 comes once for each of its cells; x outer, y inner.
    EXPECT_EQ(grid.ids_in(grid.cells_of({-10, 0}, {9, 19})), (Ids{4, 3, 1, 2, 4}));
    EXPECT_TRUE(grid.ids_in(grid.cells_of({100, 100}, {120, 120})).empty());
    EXPECT_TRUE(grid.ids_in(IdGrid::Cells{}).empty());
    Ids out{99};
    grid.add_ids_in(grid.cells_of({0, 0}, {1, 1}), out);
    EXPECT_EQ(out, (Ids{99, 3, 1, 2}));
}

TEST_F(IdGridTest, AWideRangeAnswersAsTheCellsWould) {
    // Ranges of more cells than are filled walk the filled cells instead,
    // in the same order, whatever the map's own order.
    const IdGrid::Cells ranges[] = {
        grid.cells_of({-1000, -1000}, {1000, 1000}),
        grid.cells_of({-10, -10}, {30, 30}),
        grid.cells_of({-1e9, 0}, {1e9, 19}),
    };
    for (const IdGrid::Cells& c : ranges) {
        ASSERT_GT(c.count(), static_cast<std::int64_t>(grid.filled_cells()));
        EXPECT_EQ(grid.ids_in(c), cell_by_cell(c));
    }
    EXPECT_EQ(grid.ids_in(ranges[0]), (Ids{5, 4, 4, 3, 1, 2, 4, 4}));
}

TEST_F(IdGridTest, EraseKeepsTheOrderAndDropsEmptyCells) {
    const std::int64_t home = grid.key_of({5, 5});
    grid.erase(1, home);
    EXPECT_EQ(*grid.ids_at(home), (Ids{3, 2}));
    grid.erase(7, home);  // not filed there: nothing
    grid.erase(1, grid.key_of({500, 500}));
    EXPECT_EQ(*grid.ids_at(home), (Ids{3, 2}));
    grid.erase(4, grid.cells_of({-5, 15}, {5, 25}));
    EXPECT_EQ(grid.filled_cells(), 2u);
    grid.erase(3, home);
    grid.erase(2, home);
    EXPECT_EQ(grid.ids_at(home), nullptr);
    EXPECT_EQ(grid.filled_cells(), 1u);
    grid.clear();
    EXPECT_EQ(grid.filled_cells(), 0u);
    EXPECT_TRUE(grid.ids_in(grid.cells_of({-1000, -1000}, {1000, 1000})).empty());
}

TEST_F(IdGridTest, FarPointsFileInTheEdgeCells) {
    IdGrid far(64.0);
    far.insert(1, far.key_of({1e12, -1e12}));
    far.insert(2, far.key_of({std::nan(""), 0}));
    const int limit = static_cast<int>(CELL_LIMIT);
    EXPECT_EQ(*far.ids_at(cell_key(limit, -limit)), (Ids{1}));
    EXPECT_EQ(*far.ids_at(cell_key(-limit, 0)), (Ids{2}));
    EXPECT_EQ(far.ids_in(far.cells_of({-1e300, -1e300}, {1e300, 1e300})), (Ids{2, 1}));
}

TEST_F(IdGridTest, BoundedGridFilesBeyondItsBoundsInTheEdgeCells) {
    IdGrid bounded(10.0, -3, 2);
    bounded.insert(1, bounded.key_of({1e6, -1e6}));
    bounded.insert(2, bounded.cells_of({-1e9, 0}, {1e9, 5}));
    EXPECT_EQ(bounded.index_of(std::nan("")), -3);
    EXPECT_EQ(*bounded.ids_at(cell_key(2, -3)), (Ids{1}));
    EXPECT_EQ(bounded.filled_cells(), 7u);  // id 2 in the six cells of x -3..2
    EXPECT_EQ(bounded.ids_in(bounded.cells_of({500, -500}, {500, 0})), (Ids{1, 2}));
}

TEST_F(IdGridTest, VisitGoesAsTheQueries) {
    const IdGrid::Cells ranges[] = {
        grid.cells_of({-10, 0}, {9, 19}),
        grid.cells_of({-1000, -1000}, {1000, 1000}),
        IdGrid::Cells{},
    };
    for (const IdGrid::Cells& c : ranges) {
        Ids seen;
        grid.visit(c, [&](std::int64_t id) { seen.push_back(id); });
        EXPECT_EQ(seen, grid.ids_in(c));
    }
}

TEST_F(IdGridTest, EraseIfDropsWhatItIsToldInTheRangeOnly) {
    Ids asked;
    grid.erase_if(grid.cells_of({-10, 0}, {9, 19}), [&](std::int64_t id) {
        asked.push_back(id);
        return id == 1 || id == 4;
    });
    EXPECT_EQ(asked, (Ids{4, 3, 1, 2, 4}));
    EXPECT_EQ(*grid.ids_at(grid.key_of({5, 5})), (Ids{3, 2}));
    // Id 4 stays in the cells outside the range; the emptied ones are gone.
    EXPECT_EQ(grid.ids_in(grid.cells_of({-10, 0}, {9, 29})), (Ids{4, 3, 2, 4}));
    EXPECT_EQ(grid.filled_cells(), 4u);
}

}  // namespace
}  // namespace knotwork
