/*
 * Checks a type that holds either a value or an error text, built through success or failure. The
 * tests read it both in place and by moving the content out, which matters for types that can't be
 * copied.
 */
#include "engine/core/result.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return Result<int>::failure(std::string("not a digit: ") + c);
    return Result<int>::success(c - '0');
}

TEST(Result, HoldsAValueOrAnError) {
    struct Case {
        char c;
        bool ok;
        // Equals the value on success and the fallback -1 on failure, so one column serves both
        // checks.
        int value_or;
        std::string error;
    };
    const Case cases[] = {
        {'7', true, 7, ""},
        {'0', true, 0, ""},
        {'x', false, -1, "not a digit: x"},
    };
    for (const Case& c : cases) {
        const Result<int> r = parse_digit(c.c);
        EXPECT_EQ(r.ok(), c.ok) << c.c;
        EXPECT_EQ(static_cast<bool>(r), c.ok) << c.c;
        EXPECT_EQ(r.value_or(-1), c.value_or) << c.c;
        EXPECT_EQ(r.error(), c.error) << c.c;
        // value() is read only on success, since a failure holds none.
        if (c.ok) {
            EXPECT_EQ(r.value(), c.value_or);
        }
    }
}

TEST(Result, AFailureAlwaysSaysSomething) {
    // An empty message is replaced by some text, so an error can't be mistaken for "no error".
    const auto r = Result<std::string>::failure("");
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    // A text value is not taken for an error.
    const auto s = Result<std::string>::success("");
    // With std::string as the value type, value and error have the same type, so the state can't
    // be told from the type alone.
    EXPECT_TRUE(s.ok());
    EXPECT_TRUE(s.error().empty());
    EXPECT_EQ(s.value(), "");
}

TEST(Result, MovesItsValueOut) {
    auto r = Result<std::unique_ptr<std::vector<int>>>::success(std::make_unique<std::vector<int>>(3, 1));
    EXPECT_EQ(r.value()->size(), 3u);
    // A unique_ptr can't be copied, so this line compiles only if value() on an expiring result
    // gives up its content.
    std::unique_ptr<std::vector<int>> taken = std::move(r).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->size(), 3u);

    auto f = Result<std::unique_ptr<int>>::failure("gone");
    // On a failure, take gives an empty optional instead of a value.
    EXPECT_EQ(std::move(f).take(), std::nullopt);
    auto v = Result<std::vector<int>>::success({1, 2});
    EXPECT_EQ(v->size(), 2u);
    EXPECT_EQ(std::move(v).value_or({}), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace engine
