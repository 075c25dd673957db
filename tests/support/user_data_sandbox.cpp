/*
 * Points the user data at a new temporary folder as each test starts and resets it when the test
 * ends.
 */
#include "tests/support/user_data_sandbox.hpp"

#include "engine/core/user_data.hpp"

namespace quarrow::testing {

void UserDataSandbox::OnTestStart(const ::testing::TestInfo& /*info*/) {
    dir_ = std::make_unique<TempDir>();
    engine::UserData::set_dir(dir_->path());
}

void UserDataSandbox::OnTestEnd(const ::testing::TestInfo& /*info*/) {
    engine::UserData::reset_dir();
    dir_.reset();
}

// googletest's listener list takes ownership of the object and deletes it.
bool UserDataSandbox::install() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new UserDataSandbox());
    return true;
}

}  // namespace quarrow::testing
