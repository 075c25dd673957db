// Checks that every include in the source tree points down the layers:
//   layer_check <table> <source root>
// The build writes the table; see tools/layer_check/layer_table.hpp.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/layer_check/layer_check.hpp"
#include "tools/layer_check/layer_table.hpp"

// Parses the table, runs the check over the source root and turns the outcome into an exit code: 0
// when the run reports no problems, 1 when it reports some, 2 when the arguments or the table
// cannot be used. Problems go to stderr, the success line to stdout.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: layer_check <table> <source root>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "layer_check: cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const layers::LayerTable::Parsed parsed = layers::LayerTable::parse(text.str());
    if (!parsed.table) {
        std::fprintf(stderr, "%s: %s\n", argv[1], parsed.error.c_str());
        return 2;
    }
    // The checker holds the table by reference, so `parsed` has to stay alive until run() returns.
    const layers::LayerCheck::Report report = layers::LayerCheck(*parsed.table, argv[2]).run();
    for (const std::string& p : report.problems) std::fprintf(stderr, "%s\n", p.c_str());
    if (!report.problems.empty()) {
        std::fprintf(stderr, "%zu wrong-way include(s) in %d files\n", report.problems.size(), report.files);
        return 1;
    }
    std::printf("Layers hold: %d files checked\n", report.files);
    return 0;
}
