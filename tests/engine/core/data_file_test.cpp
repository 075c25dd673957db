/*
 * Tests how DataFile turns JSON text into a value its owner can use. Rules carry the format, an
 * optional check and the defaults; parse looks at the JSON, then the format, then the check, and
 * the first failure puts the defaults in the value and the reason in the message. load does the
 * same from a path and logs a damaged file once as an error. kinds_rules builds the set of rules
 * that most tests share.
 */
#include "engine/core/data_file.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/json_numbers.hpp"
#include "engine/core/log_capture.hpp"
#include "support/test_paths.hpp"

namespace engine {
namespace {

using Json = DataFile::Json;

// A file of the format "test.kinds", version 1, that must hold a list "kinds".
DataFile::Rules kinds_rules(int* checks = nullptr) {
    DataFile::Rules rules;
    rules.format = DataFile::Format{"test.kinds", 1};
    // The check answers with the reason for a refusal, and empty text means accepted. The lambda
    // holds a copy of the pointer, so the counter must outlive the rules.
    rules.check = [checks](const Json& d) -> std::string {
        if (checks != nullptr) ++*checks;
        const Json* kinds = find_member(d, "kinds");
        return kinds != nullptr && kinds->is_array() ? "" : "missing lists";
    };
    // The defaults meet the rules themselves, so a caller given them finds the list just as in a
    // good file.
    rules.defaults = Json{{"format", "test.kinds"}, {"version", 1}, {"kinds", Json::array()}};
    return rules;
}

TEST(DataFile, AUsableFileIsTakenAsItIs) {
    const char* usable[] = {
        R"({"format": "test.kinds", "version": 1, "kinds": [1, 2]})",
        R"({"format": "test.kinds", "version": 1.0, "kinds": []})",
        ("\xEF\xBB\xBF" R"({"kinds": [], "version": 1, "format": "test.kinds", "more": {}})"),  // after a byte-order mark
    };
    for (const char* text : usable) {
        const DataFile::Read read = DataFile::parse(text, "kinds.json", kinds_rules());
        EXPECT_FALSE(read.damaged()) << text << ": " << read.message();
        // The expected value is parsed from the text without the mark: a text that does not begin
        // with a brace skips its first 3 bytes, the length of the UTF-8 mark.
        EXPECT_EQ(read.value, Json::parse(std::string(text).substr(text[0] == '{' ? 0 : 3))) << text;
        EXPECT_EQ(read.message(), "");
        EXPECT_EQ(read.path, "kinds.json");
    }
    // Without a format or a check any object will do.
    const DataFile::Read plain = DataFile::parse(R"({"types": []})", "roads.json", {});
    EXPECT_FALSE(plain.damaged());
    EXPECT_EQ(plain.value, Json::parse(R"({"types": []})"));
}

TEST(DataFile, ADamagedFileGivesTheDefaultsAndSaysWhy) {
    // The brackets balance, so only the depth, 600 lists inside an object against a limit of 512,
    // gets this text refused.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "kinds.json is damaged: not JSON (the file is empty)"},
        {"{\"kinds\": [1, 2", "kinds.json is damaged: not JSON (parse error at line 1, column 16: syntax error "
                              "while parsing array - unexpected end of input; expected ']')"},
        {"[1, 2]", "kinds.json is damaged: not JSON (its top value is not an object)"},
        {"\"kinds\"", "kinds.json is damaged: not JSON (its top value is not an object)"},
        {R"({"format": "test.kinds", "format": "test.kinds", "version": 1, "kinds": []})",
         "kinds.json is damaged: not JSON (the key \"format\" appears twice in one object)"},
        {R"({"format": "test.kinds", "version": 1, "kinds": )" + deep + "}",
         "kinds.json is damaged: not JSON (nested more than 512 levels deep)"},
        {R"({"version": 1, "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": "test.other", "version": 1, "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": 7, "version": 1, "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": "test.kinds", "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": "test.kinds", "version": 2, "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": "test.kinds", "version": 1.9, "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": "test.kinds", "version": 0.5, "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": "test.kinds", "version": "1", "kinds": []})", "kinds.json is damaged: unknown format"},
        {R"({"format": "test.kinds", "version": 1, "kinds": {}})", "kinds.json is damaged: missing lists"},
    };
    for (const auto& c : cases) {
        const DataFile::Read read = DataFile::parse(c.text, "kinds.json", kinds_rules());
        EXPECT_TRUE(read.damaged()) << c.text.substr(0, 80);
        EXPECT_EQ(read.message(), c.message) << c.text.substr(0, 80);
        // The value equals the defaults even where parts of the text parsed well, so nothing of a
        // damaged file is mixed in.
        EXPECT_EQ(read.value, kinds_rules().defaults) << c.text.substr(0, 80);
    }
}

TEST(DataFile, TheOwnersCheckRunsOnlyOnAFileOfItsFormat) {
    int checks = 0;
    (void)DataFile::parse(R"({"format": "test.other", "version": 1})", "k.json", kinds_rules(&checks));
    (void)DataFile::parse("[]", "k.json", kinds_rules(&checks));
    // Neither text got as far as the check: the first fails on its format, the second on its top
    // value.
    EXPECT_EQ(checks, 0);
    (void)DataFile::parse(R"({"format": "test.kinds", "version": 1})", "k.json", kinds_rules(&checks));
    // This text lacks kinds and is refused as well, but by the check itself, which therefore ran
    // once.
    EXPECT_EQ(checks, 1);
}

TEST(DataFile, CheckFormatAsTheOwnersOwnCheck) {
    const DataFile::Format format{"test.kinds", 3};
    EXPECT_EQ(DataFile::check_format(Json{{"format", "test.kinds"}, {"version", 3}}, format), "");
    // 3.5 must not be cut to 3 and taken for the right version.
    EXPECT_EQ(DataFile::check_format(Json{{"format", "test.kinds"}, {"version", 3.5}}, format), "unknown format");
    EXPECT_EQ(DataFile::check_format(Json::array(), format), "unknown format");
    // An absent version counts as 0.
    EXPECT_EQ(DataFile::check_format(Json{{"format", "test.kinds"}}, DataFile::Format{"test.kinds", 0}), "");
}

TEST(DataFile, LoadReportsADamagedFileOnceAsAnError) {
    quarrow::testing::TempDir dir;
    const auto good = dir.path() / "good.json";
    // The unnamed stream closes at the end of the statement, so the text is written out before
    // load opens the file; a named one might still hold it in its buffer.
    std::ofstream(good) << R"({"format": "test.kinds", "version": 1, "kinds": ["a"]})";
    const auto bad = dir.path() / "bad.json";
    std::ofstream(bad) << R"({"format": "test.kinds", "version": 1.9, "kinds": ["a"]})";

    LogCapture log;
    const DataFile::Read read = DataFile::load(good, kinds_rules());
    EXPECT_FALSE(read.damaged());
    EXPECT_EQ(read.value["kinds"], Json::array({"a"}));
    EXPECT_EQ(log.entries().size(), 0u);

    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {bad, bad.string() + " is damaged: unknown format"},
        {dir.path() / "none.json", (dir.path() / "none.json").string() + " is damaged: not JSON (the file is missing)"},
    };
    for (const auto& c : cases) {
        // Clearing here makes the count below belong to this case alone.
        log.clear();
        const DataFile::Read damaged = DataFile::load(c.path, kinds_rules());
        EXPECT_EQ(damaged.message(), c.message);
        EXPECT_EQ(damaged.value, kinds_rules().defaults);
        // This one is an ASSERT because entries()[0] below needs an entry to exist.
        ASSERT_EQ(log.entries().size(), 1u) << c.message;
        EXPECT_EQ(log.entries()[0].level, Log::Level::ERROR);
        EXPECT_EQ(log.entries()[0].text, c.message);
    }
    // A folder where the file should be cannot be read: the reason names it.
    log.clear();
    const DataFile::Read folder = DataFile::load(dir.path(), kinds_rules());
    // Only the start is compared, so the rest of the reason may change without breaking the test.
    EXPECT_TRUE(folder.message().starts_with(dir.path().string() + " is damaged: not JSON (Can't read"))
        << folder.message();
    EXPECT_EQ(log.count(Log::Level::ERROR), 1u);
}

}  // namespace
}  // namespace engine
