#pragma once
#include <filesystem>
#include <string>

namespace quarrow::testing {

// A fresh, empty folder for one test, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Where tests keep their output files (rendered PNGs): <build>/test-output.
std::filesystem::path test_output_dir();

}  // namespace quarrow::testing
