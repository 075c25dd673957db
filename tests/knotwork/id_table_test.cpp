#include "knotwork/id_table.hpp"

#include <string>

#include <gtest/gtest.h>

#include "knotwork/id.hpp"

namespace knotwork {
namespace {

// The row of an id the caller knows is there: a missing one is the caller's
// fault, caught by the project's checks in the dev and sanitizer builds.
TEST(IdTableDeathTest, TheRowOfAMissingIdIsACheckedFault) {
    IdTable<std::string, NodeId> table;
    table[NodeId(3)] = "three";
    EXPECT_EQ(table.at(NodeId(3)), "three");
#ifndef QUARROW_CHECKS
    GTEST_SKIP() << "a build without QUARROW_CHECKS";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)table.at(NodeId(4)), "check failed: it != rows_.end\\(\\)");
#endif
}

}  // namespace
}  // namespace knotwork
