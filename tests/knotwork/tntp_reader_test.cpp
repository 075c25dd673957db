/*
 * Writes small network, trip and flow texts into temporary folders, reads them with
 * TntpReader::read and compares the result with values worked out by hand. One test walks the
 * table from layouts(), where a row either loads or fails with a given error text. Another checks
 * metadata, factors and best flows, and a third hands the case to PathAssignment to see the
 * factors move an equilibrium. The last reads a larger network from the shared data folder and is
 * skipped without it. Nodes count from 1 in the texts and from 0 in the expected values.
 */
#include "tests/support/tntp/tntp_reader.hpp"

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/path_assignment.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

// Three nodes in a row, both ways, node 1 a zone.
constexpr const char* NET = R"(<NUMBER OF ZONES> 1
<NUMBER OF NODES> 3
<FIRST THRU NODE> 2
<NUMBER OF LINKS> 4
<END OF METADATA>

~ init term cap length fft b power speed toll type ;
1	2	100	2	1	0.15	4	0	0	1	;
2	1	100	2	1	0.15	4	0	0	1	;
2	3	100	5	2	0.15	4	0	3	1	;
3	2	100	5	2	0.15	4	0	0	1	;
)";

// One row of the table. An empty error means the folder must load and match links and rows;
// otherwise only the error is checked, and links and rows are ignored.
struct Layout {
    const char* what;
    fs::path folder;                                   // under the test's folder
    // File name and full text. An empty list also means the folder itself is not created.
    std::vector<std::pair<std::string, std::string>> files;
    // Expected: links, demand rows (origin, destination, rate), an error part.
    size_t links = 0;
    // Zero-based nodes: "Origin 1" with "2 : 10;" is expected as {0, 1, 10.0}.
    std::vector<std::tuple<int, int, double>> rows;
    // Matched as a substring, so a row can give just the telling part of the message.
    std::string error;
};

std::vector<Layout> layouts() {
    const std::string trips_meta = "<NUMBER OF ZONES> 3\n<TOTAL OD FLOW> 15\n<END OF METADATA>\n\n";
    // Shared by the layouts that write the same demand in different ways. The one with a pair a
    // line also has 7 trips from node 1 to itself and a zero rate to node 3; neither may add a row
    // or change the 5 trips already read.
    const std::vector<std::tuple<int, int, double>> both = {{0, 1, 10.0}, {0, 2, 5.0}};
    return {
        {"pairs written 'd : r ;' with spaces, several to a line", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", trips_meta + "Origin 1\n 2 : 10 ;  3 : 5 ; \n"}}, 4, both, ""},
        {"pairs glued to their separators", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", trips_meta + "Origin\t1\n2:10;3:5;\n"}}, 4, both, ""},
        {"one pair a line, tabs, a zero and the origin itself", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", trips_meta + "Origin 1\n\t1\t:\t7;\n\t2\t:\t10;\n\t3 :\t5.0;\n3 : 0;\n"}},
         4, both, ""},
        {"comments anywhere", "Row",
         {{"Row_net.tntp", NET},
          {"Row_trips.tntp", "~ made by hand\n" + trips_meta + "~ first zone\nOrigin 1 ~ here\n 2 : 10 ; ~ then\n 3 : 5 ;\n"}},
         4, both, ""},
        {"no metadata in the trip file, several origins", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", "Origin 1\n2 : 10;\nOrigin 3\n1 : 4;\n"}}, 4,
         {{0, 1, 10.0}, {2, 0, 4.0}}, ""},
        {"files whose prefix differs from the folder's name", "network-v2",
         {{"Other_net.tntp", NET}, {"Other_trips.tntp", "Origin 1\n2 : 10;\n"}}, 4, {{0, 1, 10.0}}, ""},
        {"no such folder", "missing", {}, 0, {}, "no network folder"},
        {"no trip file", "Row", {{"Row_net.tntp", NET}}, 0, {}, "_trips.tntp"},
        {"two network files, neither named after the folder", "Row",
         {{"A_net.tntp", NET}, {"B_net.tntp", NET}, {"A_trips.tntp", "Origin 1\n2 : 10;\n"}}, 0, {}, "_net.tntp"},
        {"fewer links than the metadata says", "Row",
         {{"Row_net.tntp", std::string(NET).replace(std::string(NET).find("<NUMBER OF LINKS> 4"), 19, "<NUMBER OF LINKS> 5")},
          {"Row_trips.tntp", "Origin 1\n2 : 10;\n"}},
         0, {}, "4 links read, <NUMBER OF LINKS> says 5"},
        {"a negative capacity, named by the link's nodes", "Row",
         {{"Row_net.tntp", "<END OF METADATA>\n1 2 -100 2 1 0.15 4 0 0 1 ;\n"}, {"Row_trips.tntp", "Origin 1\n2 : 10;\n"}},
         0, {}, "line 2: link 1-2 has a negative or non-finite capacity"},
        {"a node count that is no count", "Row",
         {{"Row_net.tntp", "<NUMBER OF NODES> 1e20\n<END OF METADATA>\n1 2 100 2 1 0.15 4 0 0 1 ;\n"},
          {"Row_trips.tntp", "Origin 1\n2 : 10;\n"}},
         0, {}, "<NUMBER OF NODES> is not a node count"},
        {"a word where a number goes", "Row",
         {{"Row_net.tntp", "<END OF METADATA>\n1 2 cap 2 1 0.15 4 0 0 1 ;\n"}, {"Row_trips.tntp", "Origin 1\n2 : 10;\n"}},
         0, {}, "\"cap\" is not a number"},
        {"a trip rate that is no number", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", "Origin 1\n2 : ten;\n"}}, 0, {}, "line 2: the trips to 2"},
        {"trips before any origin", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", "2 : 10;\n"}}, 0, {}, "before the first \"Origin\""},
        {"a destination that is no node", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", "Origin 1\n9 : 10;\n"}}, 0, {}, "destination 9 is not a node"},
        {"a pair without its colon", "Row",
         {{"Row_net.tntp", NET}, {"Row_trips.tntp", "Origin 1\n2 10;\n"}}, 0, {}, "no \":\" after destination 2"},
    };
}

TEST(TntpReaderTest, ReadsEveryLayoutOfTheCollectionAndSaysWhyNot) {
    for (const Layout& t : layouts()) {
        // A fresh directory for each row, so files of one layout can't be picked up by the next.
        TempDir dir;
        const fs::path folder = dir.path() / t.folder;
        if (!t.files.empty()) fs::create_directories(folder);
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before read() opens the file.
        for (const auto& [name, text] : t.files) std::ofstream(folder / name) << text;
        const TntpReader::Case c = TntpReader::read(folder);
        if (!t.error.empty()) {
            EXPECT_NE(c.error.find(t.error), std::string::npos) << t.what << ": " << c.error;
            continue;
        }
        // A failed ASSERT leaves the whole test, so the layouts after this one are not run; the
        // EXPECT checks let the loop go on.
        ASSERT_TRUE(c.error.empty()) << t.what << ": " << c.error;
        const knotwork::AssignmentNetwork& n = c.network;
        EXPECT_EQ(n.link_count(), t.links) << t.what;
        // Every layout that loads uses NET, hence the fixed count of 3.
        EXPECT_EQ(n.node_count, 3) << t.what;
        EXPECT_TRUE(n.check().empty()) << t.what << ": " << n.check();
        // Must hold before the loop below, which indexes the network's demand arrays by the
        // expected row count.
        ASSERT_EQ(n.od_origin.size(), t.rows.size()) << t.what;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            EXPECT_EQ(n.od_origin[r], std::get<0>(t.rows[r])) << t.what;
            EXPECT_EQ(n.od_destination[r], std::get<1>(t.rows[r])) << t.what;
            EXPECT_DOUBLE_EQ(n.od_rate[r], std::get<2>(t.rows[r])) << t.what;
        }
    }
}

TEST(TntpReaderTest, ReadsTheMetadataZonesFactorsAndBestFlows) {
    TempDir dir;
    const fs::path folder = dir.path() / "Row";
    fs::create_directories(folder);
    std::string net = NET;
    // Put in front of the end marker, so the two factors are part of the metadata. One is followed
    // by a space and the other by a tab, and both must parse.
    net.insert(net.find("<END OF METADATA>"), "<TOLL FACTOR> 0.5\n<DISTANCE FACTOR>\t0.25\n");
    std::ofstream(folder / "Row_net.tntp") << net;
    std::ofstream(folder / "Row_trips.tntp") << "<NUMBER OF ZONES> 3\n<TOTAL OD FLOW> 15.0\n<END OF METADATA>\nOrigin 1\n2 : 15;\n";
    // Only links 1-2 and 3-2 get a flow, under a heading row that must not be taken for data.
    std::ofstream(folder / "Row_flow.tntp") << "From \tTo \tVolume \tCost \n1 \t2 \t15 \t1.5 \n3 \t2 \t4 \t2.0 \n";
    const TntpReader::Case c = TntpReader::read(folder);
    ASSERT_TRUE(c.error.empty()) << c.error;
    EXPECT_EQ(c.name, "Row");
    // The two files keep separate metadata: the network file says 1 zone here while the trip file
    // says 3. Values stay as text, so "15.0" below keeps its decimal.
    EXPECT_EQ(c.net_meta.at("NUMBER OF ZONES"), "1");
    EXPECT_EQ(c.trip_meta.at("TOTAL OD FLOW"), "15.0");
    EXPECT_DOUBLE_EQ(c.total_demand, 15.0);
    EXPECT_DOUBLE_EQ(c.toll_factor, 0.5);
    EXPECT_DOUBLE_EQ(c.distance_factor, 0.25);
    // The fixed cost: toll factor x toll + distance factor x length.
    EXPECT_EQ(c.network.fixed_cost, (std::vector<double>{0.5, 0.5, 0.5 * 3 + 0.25 * 5, 0.25 * 5}));
    // NET has 2 as its first through node, so only node 1, at index 0, is closed to through
    // traffic.
    EXPECT_EQ(c.network.no_through, (std::vector<uint8_t>{1, 0, 0}));
    // Flows are in the network's link order 1-2, 2-1, 2-3, 3-2. The two links without a row in the
    // flow file get 0.
    EXPECT_EQ(c.best_flow, (std::vector<double>{15.0, 0.0, 0.0, 4.0}));
}

// Two parallel roads from 1 to 2 of power 1, one tolled: at equilibrium
// time + toll factor x toll + distance factor x length is the same on both,
// t1 (1 + v1 / 100) + 0.5 x 10 = t2 (1 + v2 / 100) + 0.1 x length2.
TEST(TntpReaderTest, TollAndDistanceFactorsMoveTheEquilibriumAsTheGeneralizedCostSays) {
    // Builds the two-road case with the given factors, solves it and returns link volumes and link
    // costs. Both roads have free-flow time 10, capacity 100, b 1 and power 1, so their time is 10
    // (1 + v / 100). The first has toll 10 and length 0, the second toll 0 and length 20.
    const auto solve = [](double toll_factor, double distance_factor) {
        TempDir dir;
        const fs::path folder = dir.path() / "Pair";
        fs::create_directories(folder);
        std::ofstream(folder / "Pair_net.tntp")
            << "<NUMBER OF NODES> 2\n<NUMBER OF LINKS> 2\n<TOLL FACTOR> " << toll_factor << "\n<DISTANCE FACTOR> "
            << distance_factor << "\n<END OF METADATA>\n"
            << "1 2 100 0 10 1 1 0 10 1 ;\n"
            << "1 2 100 20 10 1 1 0 0 1 ;\n";
        // The 100 trips split over the two roads, which is why the second volume is checked as 100
        // - v1.
        std::ofstream(folder / "Pair_trips.tntp") << "Origin 1\n2 : 100;\n";
        const TntpReader::Case c = TntpReader::read(folder);
        EXPECT_TRUE(c.error.empty()) << c.error;
        knotwork::PathAssignment solver;
        knotwork::PathAssignment::Options o;
        // Kept very small because the volumes are compared with the exact split to within 1e-6.
        o.target_gap = 1e-10;
        o.threads = 1;
        const auto r = solver.solve(c.network, o);
        EXPECT_TRUE(r.error.empty() && r.converged) << r.error;
        return std::pair{solver.link_volume(), solver.link_time()};
    };
    // 10 (1 + v1 / 100) + k1 = 10 (1 + (100 - v1) / 100) + k2: v1 = 50 + 5 (k2 - k1).
    for (const auto& [tf, df] : {std::pair{0.0, 0.0}, std::pair{0.5, 0.0}, std::pair{0.5, 0.1}, std::pair{0.0, 0.2}}) {
        const auto [volume, cost] = solve(tf, df);
        // k1 is 10 tf and k2 is 20 df. With tf 0.5 and df 0.1 they are 5 and 2, so v1 = 50 + 5 (2
        // - 5) = 35 and the second road carries 65.
        const double v1 = 50.0 + 5.0 * (df * 20.0 - tf * 10.0);
        EXPECT_NEAR(volume[0], v1, 1e-6) << tf << " " << df;
        EXPECT_NEAR(volume[1], 100.0 - v1, 1e-6) << tf << " " << df;
        // The costs handed back are the generalized ones, equal at equilibrium.
        EXPECT_NEAR(cost[0], cost[1], 1e-8) << tf << " " << df;
        // For the same factors the first road costs 10 x 1.35 + 5 = 18.5, and the second 10 x 1.65
        // + 2 = 18.5 as well.
        EXPECT_NEAR(cost[0], 10.0 * (1.0 + v1 / 100.0) + 10.0 * tf, 1e-6) << tf << " " << df;
    }
}

// The collection's Barcelona: constant-cost connectors and spaced pairs.
TEST(TntpReaderTest, ReadsBarcelonaOfTheSharedCollection) {
    const fs::path data = TntpReader::data_dir();
    // An empty path means the data is not there; the test is then skipped rather than failed.
    if (data.empty()) GTEST_SKIP() << "shared test data not found beside the repo";
    const TntpReader::Case c = TntpReader::read(data / "tntp" / "Barcelona");
    ASSERT_TRUE(c.error.empty()) << c.error;
    EXPECT_EQ(c.network.link_count(), 2522u);
    EXPECT_EQ(c.network.node_count, 1020);
    EXPECT_TRUE(c.network.check().empty()) << c.network.check();
    // Compares the demand the reader summed with the total the trip file itself declares, allowing
    // for rounding in the written rates.
    EXPECT_NEAR(c.total_demand, std::stod(c.trip_meta.at("TOTAL OD FLOW")), 0.01);
    // One best flow for each link, the same number as link_count() above.
    EXPECT_EQ(c.best_flow.size(), 2522u);
}

}  // namespace
}  // namespace quarrow::testing
