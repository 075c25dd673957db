/*
 * Checks a JSON reader that is stricter than the library's own parser: it bounds nesting, refuses
 * a repeated key and reports failures as text instead of throwing. Accepted text is compared with
 * what Json::parse makes of it, so the extra rules must not change the value. Refused text must
 * give a message that starts with the name passed as the second argument. Several inputs are very
 * large, to show that the limits hold far beyond their edge and that keys seen in one object do
 * not leak into the next.
 */
#include "engine/core/json_reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace engine {
namespace {

using Json = JsonReader::Json;

// `depth` containers, each the only member of the one around it: arrays, or
// objects under the key "k" when `objects` is set.
std::string nested(std::size_t depth, bool objects) {
    // For example, nested(2, true) gives {"k":{"k":1}} and nested(2, false) gives [[1]]. There are
    // no spaces, so the text can be compared directly with dump().
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"k\":" : "[";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
    return text;
}

TEST(JsonReader, ReadsTheValueInTheOrderOfTheText) {
    const std::string text = R"({"z": [1, -2, 18446744073709551615, 2.5, "t\u00e9", true, null],
                                 "a": {"y": {}, "b": []}, "m": 0})";
    const auto read = JsonReader::read(text, "data.json");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.error.empty());
    EXPECT_EQ(*read.value, Json::parse(text));
    std::string keys;
    // Joining the keys in iteration order gives "zam" only if the order of the text is kept;
    // sorted keys would give "amz".
    for (const auto& [k, v] : read.value->items()) keys += k;
    EXPECT_EQ(keys, "zam");
    EXPECT_TRUE((*read.value)["z"][1].is_number_integer());
    // 18446744073709551615 is 2^64 - 1, which fits only in an unsigned 64-bit integer.
    EXPECT_TRUE((*read.value)["z"][2].is_number_unsigned());
    EXPECT_TRUE((*read.value)["z"][3].is_number_float());
    EXPECT_EQ((*read.value)["z"][4], "t\xc3\xa9");
    for (const char* scalar : {"7", "\"x\"", "null", " [ ] "}) {
        const auto s = JsonReader::read(scalar, "s");
        ASSERT_TRUE(s.ok()) << scalar;
        EXPECT_EQ(*s.value, Json::parse(scalar)) << scalar;
    }
}

TEST(JsonReader, NestingIsBoundedBeforeAnyValueIsBuilt) {
    for (const bool objects : {false, true}) {
        const auto deepest = JsonReader::read(nested(JsonReader::MAX_DEPTH, objects), "deep.json");
        ASSERT_TRUE(deepest.ok()) << deepest.error;
        // A value at the limit copies and writes out like any other.
        const Json copy = *deepest.value;
        EXPECT_EQ(copy.dump(), nested(JsonReader::MAX_DEPTH, objects));

        // One level past the limit pins the exact edge. 20000 levels show that the check acts
        // during reading, well before the text ends.
        for (const std::size_t depth : {JsonReader::MAX_DEPTH + 1, std::size_t{20000}}) {
            const auto too_deep = JsonReader::read(nested(depth, objects), "deep.json");
            EXPECT_FALSE(too_deep.ok()) << depth;
            EXPECT_EQ(too_deep.error, "deep.json: nested more than 512 levels deep") << depth;
        }
    }
    // Deep and never closed, or deep in the middle of a longer text.
    EXPECT_FALSE(JsonReader::read(std::string(20000, '['), "open").ok());
    const std::string inner = nested(20000, true);
    // The outer object and array already count as levels, and the limit must still be found after
    // a complete sibling has been read.
    const auto late = JsonReader::read(R"({"types": [{"id": "a"}, )" + inner + "]}", "late");
    EXPECT_EQ(late.error, "late: nested more than 512 levels deep");
}

TEST(JsonReader, AKeyTwiceInOneObjectIsRefused) {
    const std::pair<const char*, const char*> refused[] = {
        {R"({"a": 1, "a": 1})", "\"a\""},
        {R"({"a": 1, "b": 2, "a": {}})", "\"a\""},
        {R"([{"x": [{"k": 1, "k": 2}]}])", "\"k\""},
        {R"({"": 1, "": 2})", "\"\""},
        {R"({"\u0061": 1, "a": 2})", "\"a\""},  // the same key once unescaped
    };
    for (const auto& [text, key] : refused) {
        const auto read = JsonReader::read(text, "dup.json");
        EXPECT_FALSE(read.ok()) << text;
        // The message shows the key as it reads after unescaping, so an escaped and a plain
        // spelling are reported alike.
        EXPECT_EQ(read.error, std::string("dup.json: the key ") + key + " appears twice in one object") << text;
    }
    const std::string long_key(1000, 'q');
    const auto long_dup = JsonReader::read("{\"" + long_key + "\": 1, \"" + long_key + "\": 2}", "d");
    // A long key is cut to its first 64 characters and marked with "...", which keeps the message
    // short whatever the input.
    EXPECT_EQ(long_dup.error, "d: the key \"" + long_key.substr(0, 64) + "...\" appears twice in one object");

    // The same key in sibling objects, in nested objects, or differing in case, is fine.
    const char* accepted[] = {
        R"([{"a": 1}, {"a": 2}])",
        R"({"a": {"a": {"a": 1}}, "b": {"a": 2}})",
        R"({"a": 1, "A": 2})",
        R"({"o": {"k": 1}, "p": {"k": 1, "j": {"k": 2}}, "k": 3})",
    };
    for (const char* text : accepted) {
        const auto read = JsonReader::read(text, "ok.json");
        ASSERT_TRUE(read.ok()) << text << ": " << read.error;
        EXPECT_EQ(*read.value, Json::parse(text)) << text;
    }
}

TEST(JsonReader, AWideObjectLeavesNoKeysToItsSiblings) {
    // One object of 200,000 members, then 320,000 empty objects at its depth
    // (3 MB of text), then siblings that reuse its keys or repeat their own.
    constexpr int MEMBERS = 200000;
    constexpr int EMPTY = 320000;
    std::string text = "[{";
    // Adds "k0": 0, "k1": 1 and so on, with a comma before every member but the first.
    for (int i = 0; i < MEMBERS; ++i) text += (i > 0 ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    text += "}";
    for (int i = 0; i < EMPTY; ++i) text += ", {}";
    const std::string reused = R"(, {"k5": 1, "k7": 2})";
    const auto read = JsonReader::read(text + reused + "]", "wide.json");
    ASSERT_TRUE(read.ok()) << read.error;
    // One wide object, 320000 empty ones and the reused one make EMPTY + 2 elements. Index EMPTY
    // is therefore the last empty object and EMPTY + 1 the one with reused keys.
    ASSERT_EQ(read.value->size(), std::size_t{EMPTY + 2});
    EXPECT_EQ((*read.value)[0].size(), std::size_t{MEMBERS});
    EXPECT_EQ((*read.value)[0]["k199999"], 199999);
    EXPECT_TRUE((*read.value)[EMPTY].empty());
    EXPECT_EQ((*read.value)[EMPTY + 1], Json::parse(R"({"k5": 1, "k7": 2})"));
    // "k9" also occurs in the wide object, yet the error must come from its repetition within the
    // last sibling.
    const auto twice = JsonReader::read(text + reused + R"(, {"k9": 1, "k9": 2}])", "wide.json");
    EXPECT_EQ(twice.error, "wide.json: the key \"k9\" appears twice in one object");
}

TEST(JsonReader, OneByteOrderMarkAtTheStartIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const auto read = JsonReader::read(bom + R"({"a": 1})", "bom.json");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.value, Json::parse(R"({"a": 1})"));
    // A mark alone leaves no value to read. The others are a second mark, a mark after a space,
    // one inside an array and one cut short. The last literal is split so that the digit 1 is not
    // read as part of the hex escape.
    const std::string elsewhere[] = {bom, bom + bom + "1", " " + bom + "1", "[" + bom + "1]", "\xEF\xBB" "1"};
    for (const std::string& text : elsewhere)
        EXPECT_FALSE(JsonReader::read(text, "bom.json").ok()) << text.size();
}

TEST(JsonReader, DamagedTextGivesAMessageNamingIt) {
    // Besides broken syntax, these include comments, a raw control character, a byte that is not
    // valid UTF-8, a leading zero and a number too large for a double.
    const char* damaged[] = {
        "", "   ", "{", "[1, 2", "{\"a\" 1}", "[1,]", "{\"a\": 1,}", "tru", "1 2", "{} x",
        "// note\n{}", "/* c */ 1", "'a'", "[\"\x01\"]", "[\"\xff\"]", "NaN", "01", "[1e99999]",
    };
    for (const char* text : damaged) {
        const auto read = JsonReader::read(text, "bad.json");
        EXPECT_FALSE(read.ok()) << text;
        EXPECT_TRUE(read.error.starts_with("bad.json: ")) << read.error;
        // The prefix "bad.json: " is 10 characters long, so a longer message must say something
        // after it.
        EXPECT_GT(read.error.size(), 10u) << text;
        // The library's exception tag must be stripped before the message reaches the user.
        EXPECT_EQ(read.error.find("[json.exception"), std::string::npos) << read.error;
    }
    // "[1, 2" has five characters, so column 6 is the position just past the end, where the
    // closing bracket was expected.
    EXPECT_NE(JsonReader::read("[1, 2", "bad.json").error.find("line 1, column 6"), std::string::npos);
}

}  // namespace
}  // namespace engine
