// Writes the fuzz target's seed saves into the folder given.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/city/city.hpp"
#include "engine/core/log.hpp"
#include "fuzz/save_seeds.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The error goes to ec instead of an exception; a folder that can't be made shows up below,
    // when its first seed can't be written.
    std::filesystem::create_directories(dir, ec);
    quarrow::City::load_data_files();
    for (const auto& [name, text] : quarrow::SaveSeeds::make()) {
        // Binary mode keeps each newline as one byte on every platform.
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open also leaves the stream bad.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
