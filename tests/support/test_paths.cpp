/*
 * Makes uniquely named temporary folders that delete themselves, and finds or creates the folder
 * where tests leave their output files.
 */
#include "tests/support/test_paths.hpp"

#include <cstdlib>
#include <random>
#include <system_error>

namespace quarrow::testing {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("quarrow-test-" + std::to_string(rd()));
        std::error_code ec;
        // A name already taken answers false and another number is drawn, so the folder kept is
        // one this object made itself.
        if (std::filesystem::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights come back first, since remove_all cannot empty a folder that a test has made
    // read-only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path test_output_dir() {
    const char* env = std::getenv("QUARROW_TEST_OUTPUT");
    std::filesystem::path dir;
    if (env != nullptr && *env != '\0') {
        dir = env;
    } else {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        dir = ec ? std::filesystem::path("test-output") : exe.parent_path().parent_path() / "test-output";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace quarrow::testing
