/*
 * Checks that a road network loads from JSON text exactly as it does from an already parsed JSON
 * value, and that bad text is refused without touching the network. The text reader is first tried
 * alone on short strings. After that, a small network is built and written with to_json, its text
 * is damaged or extended, and the result goes through load_json on one network and load_dict on
 * another. The two are compared by success flag, by the text they write back and by their last
 * error, so a difference in any of these fails the test.
 */
#include "knotwork/network_record.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcg_random.hpp>

#include "engine/core/json_reader.hpp"
#include "knotwork/city_network.hpp"

namespace knotwork {
namespace {

using json = nlohmann::ordered_json;

// Keeps only whether the text was read. A document such as "0" or "[]" passes here though it is no
// network, because the format and the nodes are not looked at.
bool scans(const std::string& text) { return NetworkRecord::from_text(text).ok(); }

TEST(NetworkRecord, TextReaderAcceptsExactlyJson) {
    // Edge cases that must be read: integers at both ends of the 64-bit ranges and one far beyond
    // them, 1e-400, which underflows a double, and a surrogate pair written as two escapes.
    const std::vector<std::string> good = {
        "{}", "[]", " \t\r\n{ } ", "0", "-0", "-0.0e-0", "1E+2", "123456789012345678901234567890",
        "-9223372036854775808", "18446744073709551615", "1e-400", "\"\"", "\"\\u00e9\\ud83d\\ude00\\n\\/\"",
        "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "[true,false,null]", "{\"a\":{\"b\":[1,{\"c\":[]}]}}",
        "[1.5,-2,3e5]",
    };
    // Near misses of the grammar, plus strings that break UTF-8: an overlong form (c0 af), an
    // encoded surrogate (ed a0 80), a code point above U+10FFFF (f4 90 80 80) and a sequence cut
    // short. 1e400 is refused because it overflows a double, while 1e-400 above is accepted.
    const std::vector<std::string> bad = {
        "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "01", "1.", ".5", "-", "1e", "+1",
        "tru", "nulll", "[1 2]", "\"abc", "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"\t\"", "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"", "{} {}", "1e400", "NaN", "[1]x",
        std::string(600, '['),
    };
    for (const std::string& t : good) {
        // The library must accept these as well, which checks the list itself and not just the
        // reader.
        EXPECT_TRUE(json::accept(t)) << t;
        EXPECT_TRUE(scans(t)) << t;
    }
    for (const std::string& t : bad) {
        EXPECT_FALSE(scans(t)) << t;
    }
}

// Damaged copies of a real graph text: the record's reader agrees with the project's
// JSON reader on which it reads, and a graph loaded from text answers as one
// loaded from the value read (the same graph, or the same refusal).
TEST(NetworkRecord, TextAndParsedValueLoadAlike) {
    CityNetwork net;
    (void)net.add_road(std::vector<glm::dvec3>{{0, 0, 0}, {100, 0, 0}}, 2, 1, 0x104);
    (void)net.add_road(std::vector<glm::dvec3>{{50, -50, 1}, {50, 30, 2}, {60, 90, 0.5}}, 1, 0);
    (void)net.add_footpath(std::vector<glm::dvec3>{{100, 0, 0}, {140, 20, 0}});
    net.set_node_control(knotwork::NodeId(1), CityNetwork::CONTROL_SIGNALS, 5);
    const std::string text = json::parse(net.to_json()).dump(1);  // with spaces and new lines
    // The fixed seed repeats the same edits on every run, so a failing trial can be reproduced.
    pcg32 rng(99u);
    // Maps a 32-bit draw to 0..n-1 by taking the high half of the product, without a division.
    // With n = 3, a draw of 2^31 gives 1.5 x 2^32, which shifts down to 1.
    const auto below = [&](uint32_t n) { return uint32_t((uint64_t(rng()) * n) >> 32); };
    // JSON punctuation, digits, and the letters of true, false and null, so that an edit has a
    // fair chance of leaving valid JSON. The x belongs to no JSON literal.
    const std::string alphabet = "{}[],:\"\\0123456789.-+eEtrunlfasx \n";
    int json_cases = 0;
    int loaded = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        std::string t = text;
        const int edits = 1 + int(below(3));
        for (int e = 0; e < edits; ++e) {
            // Always a valid index: at most three edits of up to four characters each cannot empty
            // the text, and the size is read again after each edit.
            const size_t at = below(uint32_t(t.size()));
            switch (below(3)) {
                case 0: t[at] = alphabet[below(uint32_t(alphabet.size()))]; break;
                // Removes one to four characters; erase stops at the end of the string if fewer
                // are left.
                case 1: t.erase(at, 1 + below(4)); break;
                default: t.insert(at, 1, alphabet[below(uint32_t(alphabet.size()))]); break;
            }
        }
        const engine::JsonReader::Result read = engine::JsonReader::read(t, "text");
        const bool is_json = read.ok();
        // Stops at the first disagreement, since the rest of the trial relies on this verdict:
        // read.value is dereferenced only for text that was read.
        ASSERT_EQ(scans(t), is_json) << t;
        CityNetwork from_text;
        const bool ok_text = from_text.load_json(t);
        if (!is_json) {
            EXPECT_FALSE(ok_text);
            continue;
        }
        ++json_cases;
        CityNetwork from_value;
        const bool ok_value = from_value.load_dict(*read.value);
        // Only agreement is required, not success: an edit can leave valid JSON that is no valid
        // network, and then both loaders must refuse it with the same error.
        ASSERT_EQ(ok_text, ok_value) << t << "\n" << from_text.get_last_error() << " / " << from_value.get_last_error();
        if (ok_text) {
            ++loaded;
            EXPECT_EQ(from_text.to_json(), from_value.to_json());
        } else {
            EXPECT_EQ(from_text.get_last_error(), from_value.get_last_error());
        }
    }
    // Guards against a hollow pass: if nearly every edit broke the JSON, the comparisons above
    // would hardly run. Of 3000 trials, more than 300 must parse and more than 100 must load.
    EXPECT_GT(json_cases, 300);
    EXPECT_GT(loaded, 100);
}

// Text that the JSON reader reads one way: a byte-order mark, nesting up to
// the limit. Both loaders take the same from it, and both refuse nesting
// beyond the limit, however deep.
TEST(NetworkRecord, BothLoadersReadTextAsAJsonParserDoes) {
    CityNetwork net;
    (void)net.add_road(std::vector<glm::dvec3>{{0, 0, 0}, {50, 10, 0}, {100, 0, 0}}, 2, 1, 6);
    const std::string text = net.to_json();
    ASSERT_EQ(text.front(), '{');
    // The unknown key comes last: an ordered JSON value copies its members
    // (recursively) when a key after a deep one makes it grow.
    const auto with_extra = [&text](const std::string& value) {
        // Replaces the closing brace with one more member: {"a":1} with the value [] becomes
        // {"a":1,"extra":[]}.
        return text.substr(0, text.size() - 1) + R"(,"extra":)" + value + "}";
    };
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The cases subtract the levels already open around the nested value. A lane's "w" sits inside
    // the graph, the segment list, the segment, the lane list and the lane, five levels, so
    // MAX_DEPTH - 5 = room - 4 still fits and room - 3 does not. Inside "via" four levels are
    // open, so room - 2 is one too many.
    const size_t room = NetworkRecord::MAX_DEPTH - 1;  // inside the graph's own object
    const std::string nodes = R"([{"id":1,"x":0,"y":0,"z":0},{"id":2,"x":100,"y":0,"z":0}])";
    const std::string head = R"({"format":"knotwork.network","version":1,)";
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"as written", text, true},
        {"byte-order mark", "\xEF\xBB\xBF" + text, true},
        {"half a byte-order mark", "\xEF\xBB" + text, false},
        {"unknown key at the limit", with_extra(nested(room)), true},
        {"unknown key past the limit", with_extra(nested(room + 1)), false},
        {"deep in a lane", head + R"("nodes":)" + nodes +
             R"(,"segments":[{"id":1,"a":1,"b":2,"via":[],"lanes":[{"dir":"forward","w":)" + nested(room - 4) + "}]}]}",
         true},
        {"deeper in a lane", head + R"("nodes":)" + nodes +
             R"(,"segments":[{"id":1,"a":1,"b":2,"via":[],"lanes":[{"dir":"forward","w":)" + nested(room - 3) + "}]}]}",
         false},
        {"deep point", head + R"("nodes":)" + nodes + R"(,"segments":[{"id":1,"a":1,"b":2,"via":[)" +
             nested(room - 2) + R"(],"lanes":[]}]})", false},
        {"20000 deep inside", with_extra(nested(20000)), false},
        {"20000 deep", nested(20000), false},
    };
    for (const auto& c : cases) {
        // A case expected to load must be JSON to the library too; a case expected to fail may be
        // either.
        ASSERT_TRUE(json::accept(c.text) || !c.ok) << c.name;
        CityNetwork from_text;
        const bool ok_text = from_text.load_json(c.text);
        EXPECT_EQ(ok_text, c.ok) << c.name << ": " << from_text.get_last_error();
        // Text that is no JSON, such as half a byte-order mark, has no value to hand to load_dict,
        // and parse would throw on it.
        if (!json::accept(c.text)) continue;
        CityNetwork from_value;
        // Parsed by the library directly, which sets no depth limit, so a value nested too deep is
        // really built and load_dict has to refuse it by itself.
        const bool ok_value = from_value.load_dict(json::parse(c.text));
        EXPECT_EQ(ok_value, c.ok) << c.name << ": " << from_value.get_last_error();
        // Also compared after a refusal: both networks started empty, so one that kept part of the
        // input would show here.
        EXPECT_EQ(from_text.to_json(), from_value.to_json()) << c.name;
        EXPECT_EQ(from_text.get_last_error(), from_value.get_last_error()) << c.name;
    }
}

// Text that breaks a rule of the JSON reader is refused whole, in the same
// words wherever the fault lies: a key given twice in any object (the graph's
// own keys, its rows', a lane's, or one it does not know), nesting past the
// limit, text that is no JSON. The graph keeps what it had.
TEST(NetworkRecord, TextThatBreaksTheJsonRulesIsRefusedWithItsFault) {
    CityNetwork before;
    (void)before.add_road(std::vector<glm::dvec3>{{0, 0, 0}, {50, 10, 0}, {100, 0, 0}}, 2, 1, 6);
    const std::string text = before.to_json();
    // The graph without its opening brace, so that a case can put its own first member before the
    // graph's real ones.
    const std::string rest = text.substr(1);
    const std::string row = R"({"id":1,"a":1,"b":2,"via":[50,10,0],"lanes":[{"dir":"forward"}]})";
    const std::string nodes = R"([{"id":1,"x":0,"y":0,"z":0},{"id":2,"x":100,"y":0,"z":0}])";
    const std::string head = R"({"format":"knotwork.network","version":1,)";
    const std::string twice = "the road network is not valid JSON: the key ";
    const std::string deep = "the road network is nested more than 512 levels deep";
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Each repeated key is refused whether the bad value comes first or last, so neither may
    // quietly win. Columns count from 1: in {"format" 1} the number stands at column 11, and in
    // the last case a space follows the graph, which puts the extra 1 at text.size() + 2. The 600
    // open brackets report the depth, not the missing end, as the limit is passed first.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"version twice, last bad", R"({"version":1,)" + rest.substr(0, rest.size() - 1) + R"(,"version":7})",
         twice + "\"version\" appears twice in one object"},
        {"version twice, last good", R"({"version":7,)" + rest, twice + "\"version\" appears twice in one object"},
        {"format twice", R"({"format":"other",)" + rest, twice + "\"format\" appears twice in one object"},
        {"node list twice", head + R"("nodes":[{"id":9,"x":5,"y":5,"z":0}],"nodes":)" + nodes + R"(,"segments":[]})",
         twice + "\"nodes\" appears twice in one object"},
        {"node list, then none", head + R"("nodes":)" + nodes + R"(,"segments":[],"nodes":3})",
         twice + "\"nodes\" appears twice in one object"},
        {"segment list twice", head + R"("nodes":)" + nodes + R"(,"segments":[)" + row + R"(],"segments":[]})",
         twice + "\"segments\" appears twice in one object"},
        {"points twice", head + R"("nodes":)" + nodes +
             R"(,"segments":[{"id":1,"a":1,"b":2,"via":[1,2],"via":[50,10,0],"lanes":[]}]})",
         twice + "\"via\" appears twice in one object"},
        {"points, then none", head + R"("nodes":)" + nodes +
             R"(,"segments":[{"id":1,"a":1,"b":2,"via":[],"via":{},"lanes":[]}]})",
         twice + "\"via\" appears twice in one object"},
        {"lanes twice", head + R"("nodes":)" + nodes +
             R"(,"segments":[{"id":1,"a":1,"b":2,"via":[],"lanes":[{"dir":"x"}],"lanes":[{"dir":"backward"}]}]})",
         twice + "\"lanes\" appears twice in one object"},
        {"direction twice", head + R"("nodes":)" + nodes +
             R"(,"segments":[{"id":1,"a":1,"b":2,"via":[],"lanes":[{"dir":"forward","dir":5}]}]})",
         twice + "\"dir\" appears twice in one object"},
        {"id twice", head + R"("nodes":[{"id":"x","id":1,"x":0,"y":0,"z":0}],"segments":[]})",
         twice + "\"id\" appears twice in one object"},
        {"an unknown key twice, deep inside", text.substr(0, text.size() - 1) + R"(,"extra":[{"k":1,"k":2}]})",
         twice + "\"k\" appears twice in one object"},
        {"a key twice once unescaped", R"({"\u0066ormat":"x",)" + rest, twice + "\"format\" appears twice in one object"},
        {"past the limit", nested(513), deep},
        {"past the limit, never closed", std::string(600, '['), deep},
        {"no JSON", "{\"format\" 1}",
         "the road network is not valid JSON: parse error at line 1, column 11: syntax error while parsing object "
         "separator - unexpected number literal; expected ':'"},
        {"nothing", "",
         "the road network is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"more after the graph", text + " 1",
         "the road network is not valid JSON: parse error at line 1, column " + std::to_string(text.size() + 2) +
             ": syntax error while parsing value - unexpected number literal; expected end of input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case. Its pending changes are taken before the load, so whatever
        // is taken afterwards can only come from the load.
        CityNetwork net = before;
        (void)net.take_changes();
        EXPECT_FALSE(net.load_json(c.text));
        EXPECT_EQ(net.get_last_error(), c.error);
        EXPECT_EQ(net.to_json(), text);
        // A refused load must report no change either, or users of the change list would rebuild
        // for nothing.
        const CityNetwork::Changes changes = net.take_changes();
        EXPECT_FALSE(changes.all);
        EXPECT_TRUE(changes.segments.empty());
        // The one JSON reader refuses it too.
        EXPECT_FALSE(engine::JsonReader::read(c.text, "t").ok());
    }
}

}  // namespace
}  // namespace knotwork
