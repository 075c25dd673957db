#include "engine/core/check.hpp"

#include <string>

#include <gtest/gtest.h>

#include "engine/core/result.hpp"

namespace engine {
namespace {

// The project's own checks hold in the builds that developers and CI run
// (every preset but release defines QUARROW_CHECKS), though those builds are
// optimised with NDEBUG: a broken one stops the program and says which.
TEST(CheckDeathTest, AFailedCheckSaysWhichAndStops) {
#ifndef QUARROW_CHECKS
    GTEST_SKIP() << "a build without QUARROW_CHECKS";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int evaluated = 0;
    QUARROW_CHECK(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
    const int two = 2;
    EXPECT_DEATH(QUARROW_CHECK(two + two == 5), "check_test.cpp:[0-9]+: check failed: two \\+ two == 5");
    // A result's value asked for on a failure.
    const Result<std::string> none = Result<std::string>::failure("gone");
    EXPECT_DEATH((void)none.value(), "check failed: value_.has_value\\(\\)");
#endif
}

}  // namespace
}  // namespace engine
