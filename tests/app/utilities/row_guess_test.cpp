/*
 * Runs lists of ids through a fresh RowGuess over one small unsorted column and counts how often
 * it falls back on the lookup passed to find. Each answer must equal a plain scan, and the count
 * must match the case.
 */
#include "app/utilities/row_guess.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

TEST(RowGuess, AnswersEveryRowAndLooksUpOnlyWhenTheOrderBreaks) {
    const std::vector<std::int64_t> column{10, 11, 20, 12, 30, 31};
    const auto row_of = [&column](std::int64_t id) {
        for (std::size_t r = 0; r < column.size(); ++r) {
            if (column[r] == id) return static_cast<std::int32_t>(r);
        }
        return -1;
    };
    struct Case {
        const char* what;
        std::vector<std::int64_t> asked;
        int lookups;
    };
    // The counts follow from trying the last found row and the next one. Backwards, 31 is not at
    // row 0 and each later id lies before the last row found, so all four are looked up.
    const Case cases[] = {
        {"row order, from the first row", {10, 11, 20, 12, 30, 31}, 0},
        {"the same id twice in a row", {10, 10, 11, 11}, 0},
        {"a skipped row, then on from there", {10, 20, 12, 30}, 1},
        {"backwards", {31, 30, 12, 20}, 4},
        {"ids the column does not hold, between held ones", {10, 99, 11, 98, 20}, 2},
        {"nothing held", {7, 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowGuess guess;
        int lookups = 0;
        for (const std::int64_t id : c.asked) {
            const std::int32_t r = guess.find(column, id, [&](std::int64_t v) {
                ++lookups;
                return row_of(v);
            });
            EXPECT_EQ(r, row_of(id)) << id;
        }
        EXPECT_EQ(lookups, c.lookups);
    }
}

}  // namespace
}  // namespace quarrow
