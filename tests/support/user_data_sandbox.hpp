#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/test_paths.hpp"

namespace quarrow::testing {

// Gives every test of the program its own empty user-data folder, so the
// game's saves and settings never reach the player's folder and one test
// never loads what another wrote. Including this header installs it once
// for the whole program.
class UserDataSandbox : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;
    // Appends the listener to the program's listeners; answers true.
    static bool install();

private:
    std::unique_ptr<TempDir> dir_;
};

inline const bool user_data_sandboxed = UserDataSandbox::install();

}  // namespace quarrow::testing
