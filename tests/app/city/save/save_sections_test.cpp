/*
 * Holds the table of save sections against lists written out by hand, one for each order its rows
 * carry: the reader's checks, the writer's order and the commit. The tests filter and sort
 * pointers to the rows and compare the names, so the table itself is never changed. A section that
 * is added, renamed or moved has to be entered in these lists as well.
 */
#include "app/city/save/save_sections.hpp"

#include "app/city/save/city_save.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarrow {
namespace {

using Row = SaveSections::Row;
using ::testing::ElementsAreArray;

// Turns rows into plain strings, so that a failed comparison prints section names and not
// addresses.
std::vector<std::string> names(std::span<const Row* const> rows) {
    std::vector<std::string> out;
    for (const Row* r : rows) out.emplace_back(r->name);
    return out;
}

// Pointers, not copies, so that sorting and erasing leave the table alone. They stay valid because
// rows() gives a view of lasting storage; a container made anew for each call would leave them
// dangling.
std::vector<const Row*> all_rows() {
    std::vector<const Row*> out;
    for (const Row& r : SaveSections::rows()) out.push_back(&r);
    return out;
}

// The reader checks the sections in this order, each with its own sentence;
// the camera and the meta record come last, never failing.
TEST(SaveSections, RowsFollowTheReadersChecksWithTheirSentences) {
    struct Expect {
        const char* name;
        int validate;
        const char* damaged;
    };
    // The check numbers rise by one from row to row, with two exceptions: economy and sim share
    // check 4 and its sentence, and camera and meta have 0, for no check. So 26 rows end at number
    // 23.
    const std::vector<Expect> want{
        {"network", 1, "The save's road network is damaged: %s"},
        {"zones", 2, "The save's zones are damaged."},
        {"buildings", 3, "The save's buildings are damaged."},
        {"economy", 4, "The save's economy or sim time is damaged."},
        {"sim", 4, "The save's economy or sim time is damaged."},
        {"terrain", 5, "The save's terrain is damaged."},
        {"junctions", 6, ""},
        {"junction_controls", 7, "The save's junction controls are damaged."},
        {"fields", 8, "The save's fields are damaged."},
        {"outside", 9, "The save's outside connection is damaged."},
        {"progression", 10, "The save's progression is damaged."},
        {"budget", 11, "The save's budget is damaged."},
        {"water", 12, "The save's water and sewage are damaged."},
        {"stats", 13, "The save's statistics are damaged."},
        {"garbage", 14, "The save's garbage is damaged."},
        {"decline", 15, "The save's decline is damaged."},
        {"power", 16, "The save's power plants are damaged."},
        {"services", 17, "The save's city services are damaged."},
        {"fire", 18, "The save's fires are damaged."},
        {"health", 19, "The save's health care is damaged."},
        {"transit", 20, "The save's bus lines are damaged."},
        {"construction", 21, "The save's building sites are damaged."},
        {"move_ins", 22, "The save's moving vans are damaged."},
        {"households", 23, "The save's households are damaged."},
        {"camera", 0, ""},
        {"meta", 0, ""},
    };
    const auto rows = SaveSections::rows();
    // ASSERT, because the loop indexes rows by the length of want.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].validate, want[i].validate);
        EXPECT_EQ(rows[i].damaged, want[i].damaged);
        // Compares addresses: find must answer the row of the table itself, not an equal copy.
        EXPECT_EQ(SaveSections::find(want[i].name), &rows[i]);
        // The first five rows, network to sim, are the ones a save cannot do without. The flag and
        // the absent rule both say so and must agree in each row.
        EXPECT_EQ(rows[i].required, i < 5);
        EXPECT_EQ(rows[i].absent == SaveSections::Absent::REQUIRED, i < 5);
    }
    EXPECT_EQ(SaveSections::find("nothing"), nullptr);
}

TEST(SaveSections, WriterOrderIsNetworkThenByName) {
    // After network the order is by character code, which puts junction_controls before junctions,
    // since an underscore sorts below the letter s.
    EXPECT_THAT(names(SaveSections::write_order()),
                ElementsAreArray({"network", "budget", "buildings", "camera", "construction", "decline", "economy",
                                  "fields", "fire", "garbage", "health", "households", "junction_controls",
                                  "junctions", "meta", "move_ins", "outside", "power", "progression", "services",
                                  "sim", "stats", "terrain", "transit", "water", "zones"}));
}

// The commit: first the swaps that a refused road network undoes, then what
// City::restore takes, then the models loaded in place, the camera last.
TEST(SaveSections, CommitOrderSwapsThenRestoresThenLoadsInPlace) {
    std::vector<const Row*> rows = all_rows();
    // A commit number of 0 means the row takes no part in the commit. Only meta drops out here,
    // which leaves 25 rows.
    std::erase_if(rows, [](const Row* r) { return r->commit == 0; });
    std::sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->commit < b->commit; });
    EXPECT_THAT(names(rows), ElementsAreArray({"terrain", "buildings", "garbage", "services", "budget", "network",
                                               "zones", "economy", "junctions", "junction_controls", "sim",
                                               "fields", "power", "outside", "stats", "progression", "decline",
                                               "fire", "health", "transit", "construction", "households",
                                               "move_ins", "water", "camera"}));
    // The numbers must run from 1 to 25 without a gap or a duplicate. With two equal numbers the
    // order after the sort would be left open.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->commit, static_cast<int>(i) + 1) << rows[i]->name;
    // Filters the rows already sorted by commit number, so each phase is listed in the order it is
    // carried out.
    auto phase_of = [&](SaveSections::Phase p) {
        std::vector<const Row*> out;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), [&](const Row* r) { return r->phase == p; });
        return names(out);
    };
    // These are commit numbers 1 to 5 and the RESTORE rows are 6 to 10, so the two phases do not
    // mix.
    EXPECT_THAT(phase_of(SaveSections::Phase::SWAP),
                ElementsAreArray({"terrain", "buildings", "garbage", "services", "budget"}));
    EXPECT_THAT(phase_of(SaveSections::Phase::RESTORE),
                ElementsAreArray({"network", "zones", "economy", "junctions", "junction_controls"}));
    // Looked up through find because meta was erased from rows above.
    EXPECT_EQ(SaveSections::find("meta")->phase, SaveSections::Phase::NONE);
}

TEST(SaveSections, LateAndHeldRows) {
    std::vector<const Row*> late = all_rows();
    std::erase_if(late, [](const Row* r) { return !r->late; });
    EXPECT_THAT(names(late), ElementsAreArray({"zones", "buildings", "households"}));
    // CitySave keeps its own list of the late sections. The order there is free, but both must
    // name the same ones.
    EXPECT_THAT(names(late), ::testing::UnorderedElementsAreArray(CitySave::LATE_TEXT));

    // Every section's model is built: none is held as read any longer.
    std::vector<const Row*> held = all_rows();
    std::erase_if(held, [](const Row* r) { return !r->held_step; });
    EXPECT_TRUE(held.empty());
    // A row without a held step has no empty form to offer, and the answer is a JSON null.
    EXPECT_TRUE(SaveSections::held_empty(*SaveSections::find("stats")).is_null());
}

}  // namespace
}  // namespace quarrow
