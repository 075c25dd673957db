#include <cstdio>
#include <string_view>

#include "app/build_info.hpp"

int main(int argc, char** argv) {
    const auto& info = quarrow::BuildInfo::get();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--version") {
            std::printf("%s\n", info.title().c_str());
            return 0;
        }
    }
    // Until the main scene exists the game only tells its version.
    std::printf("%s\n", info.title().c_str());
    return 0;
}
