#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_paths.hpp"
#include "tools/layer_check/layer_check.hpp"
#include "tools/layer_check/layer_table.hpp"

namespace layers {
namespace {

// A small tree of three layers (core < model < scene) plus a test folder,
// and the table the build would write for it.
constexpr const char* TABLE = R"(roots . tests
layers core model scene gl
system unistd.h
package glm headers glm/*
package zstd headers zstd.h
package sdl only gl headers SDL.h SDL2/*
library core dirs core deps
library model dirs model model/extra deps core zstd
library scene dirs scene deps core glm
library gl dirs gl deps scene sdl glm
tests test_scene dirs tests/scene deps scene
tests test_gl dirs tests/gl deps gl
program tool files tool/main.cpp deps model
)";

class LayerCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        const LayerTable::Parsed parsed = LayerTable::parse(TABLE);
        ASSERT_TRUE(parsed.table) << parsed.error;
        table_ = *parsed.table;
        write("core/hash.hpp", "#pragma once\n#include <cstdint>\n#include <unistd.h>\n");
        write("model/city.hpp", "#pragma once\n#include \"core/hash.hpp\"\n");
        write("model/extra/plan.hpp", "#pragma once\n#include \"model/city.hpp\"\n");
        write("scene/node.hpp", "#pragma once\n#include <glm/vec3.hpp>\n");
        write("gl/window.hpp", "#pragma once\n#include <SDL.h>\n#include \"scene/node.hpp\"\n");
        write("tests/scene/fixture.hpp", "#pragma once\n#include \"scene/node.hpp\"\n");
        write("tool/main.cpp", "#include \"model/city.hpp\"\nint main() {}\n");
        write("vendor/lib.hpp", "#pragma once\n");  // in no unit's folders
    }

    void write(const std::string& rel, const std::string& text) {
        const std::filesystem::path p = dir_.path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    std::vector<std::string> problems() const { return LayerCheck(table_, dir_.path()).run().problems; }

    quarrow::testing::TempDir dir_;
    LayerTable table_;
};

TEST_F(LayerCheckTest, ATreeThatIncludesDownwardsPasses) {
    const LayerCheck::Report report = LayerCheck(table_, dir_.path()).run();
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    EXPECT_EQ(report.files, 7);
}

// Each case adds one file to the good tree and expects exactly one message.
TEST_F(LayerCheckTest, EachWrongWayIncludeIsNamedWithFileLineHeaderAndLayers) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"model/city.cpp", "#include \"model/city.hpp\"\n\n#include \"scene/node.hpp\"\n",
         "model/city.cpp:3: model may not include scene/node.hpp (scene is above it)"},
        // A sibling layer that is not linked: lower in the order, still out of reach.
        {"gl/text.cpp", "#include \"model/city.hpp\"\n",
         "gl/text.cpp:1: gl may not include model/city.hpp (model is not among its dependencies)"},
        // Resolved relative to the including file as well.
        {"core/clock.cpp", "#include \"../model/city.hpp\"\n",
         "core/clock.cpp:1: core may not include model/city.hpp (model is above it)"},
        {"scene/window.cpp", "// opens the window\n#include <SDL2/SDL.h>\n",
         "scene/window.cpp:2: scene may not include <SDL2/SDL.h> (sdl is wrapped by gl)"},
        {"model/shape.cpp", "#include <glm/vec2.hpp>\n",
         "model/shape.cpp:1: model may not include <glm/vec2.hpp> (model does not link glm itself)"},
        {"model/extra/deep.cpp", "#include <zstd.h>\n#include <png.h>\n",
         "model/extra/deep.cpp:2: model includes <png.h>, which is neither ours, standard, nor in a "
         "package's header list"},
        {"model/vendored.cpp", "#include \"vendor/lib.hpp\"\n",
         "model/vendored.cpp:1: model includes vendor/lib.hpp, which belongs to no library"},
        {"tests/scene/draw_test.cpp", "#include <SDL.h>\n",
         "tests/scene/draw_test.cpp:1: test_scene may not include <SDL.h> (sdl is wrapped by gl)"},
        {"tests/scene/gl_test.cpp", "#include \"gl/window.hpp\"\n",
         "tests/scene/gl_test.cpp:1: test_scene may not include gl/window.hpp (gl is above it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path p = dir_.path() / c.file;
        write(c.file, c.text);
        EXPECT_EQ(problems(), std::vector<std::string>{c.message});
        std::filesystem::remove(p);
    }
}

TEST_F(LayerCheckTest, TestsSeeTheirLayersPackagesAndLowerTestHelpers) {
    // The GL tests include SDL (their layer wraps it), glm (their layer
    // links it) and the scene tests' fixture (scene is below gl).
    write("tests/gl/window_test.cpp",
          "#include <SDL.h>\n#include <glm/vec3.hpp>\n#include \"scene/fixture.hpp\"\n#include <gtest_like>\n");
    EXPECT_EQ(problems(), std::vector<std::string>{
                              "tests/gl/window_test.cpp:4: test_gl includes <gtest_like>, which is neither "
                              "ours, standard, nor in a package's header list"});
    // Upwards the other way: the scene tests may not use the GL tests' helpers.
    write("tests/gl/gl_fixture.hpp", "#pragma once\n");
    write("tests/scene/more_test.cpp", "#include \"gl/gl_fixture.hpp\"\n");
    const std::vector<std::string> found = problems();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "tests/scene/more_test.cpp:1: test_scene may not include tests/gl/gl_fixture.hpp "
                        "(test_gl is above it)");
}

TEST_F(LayerCheckTest, CommentedOutIncludesAndMacroIncludesAreHandled) {
    write("model/notes.cpp", "/* #include \"scene/node.hpp\"\n#include \"gl/window.hpp\" */\n"
                             "// #include <SDL.h>\n#include FT_FREETYPE_H\n");
    EXPECT_EQ(problems(), std::vector<std::string>{
                              "model/notes.cpp:4: model includes FT_FREETYPE_H, which is neither ours, "
                              "standard, nor in a package's header list"});
}

// A folder rule inside one library: model/extra holds what the model's root
// builds on, so it may include its own folder (and lower layers and
// packages) but not model/ above it, apart from the one listed pair.
TEST_F(LayerCheckTest, AFolderRuleRefusesIncludesUpTheLibrary) {
    const LayerTable::Parsed parsed = LayerTable::parse(
        std::string(TABLE) + "folder model/extra may model/extra except model/extra/plan.hpp:model/city.hpp\n");
    ASSERT_TRUE(parsed.table) << parsed.error;
    table_ = *parsed.table;
    // The good tree's model/extra/plan.hpp includes model/city.hpp: the exception.
    EXPECT_EQ(problems(), std::vector<std::string>{});
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"model/extra/deep.cpp", "#include \"model/extra/plan.hpp\"\n#include \"model/city.hpp\"\n",
         {"model/extra/deep.cpp:2: model may not include model/city.hpp (model/extra may include only model/extra)"}},
        // The exception names one file; its neighbour's header may not cross.
        {"model/extra/plan_view.hpp", "#pragma once\n#include \"../city.hpp\"\n",
         {"model/extra/plan_view.hpp:2: model may not include model/city.hpp (model/extra may include only "
          "model/extra)"}},
        // Lower layers, packages and the standard library stay as the layers allow.
        {"model/extra/hash.cpp", "#include \"core/hash.hpp\"\n#include <zstd.h>\n#include <vector>\n", {}},
        // Downwards into the folder is fine, and a folder without a rule is unchanged.
        {"model/grow.cpp", "#include \"model/extra/plan.hpp\"\n", {}},
        {"scene/plan_node.cpp", "#include \"model/extra/plan.hpp\"\n",
         {"scene/plan_node.cpp:1: scene may not include model/extra/plan.hpp (model is not among its "
          "dependencies)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.text);
        EXPECT_EQ(problems(), c.messages);
        std::filesystem::remove(dir_.path() / c.file);
    }
}

// The table this build wrote; an unreadable file parses as no table.
LayerTable::Parsed build_table() {
    std::ifstream in(QUARROW_LAYER_TABLE);
    if (!in) return LayerTable::Parsed{std::nullopt, std::string("cannot read ") + QUARROW_LAYER_TABLE};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LayerTable::parse(text);
}

TEST(LayerTableTest, ALibraryLinkingUpwardsIsReported) {
    const LayerTable::Parsed parsed = LayerTable::parse(
        "layers core model scene\nlibrary core dirs core\nlibrary scene dirs scene deps core\n"
        "library model dirs model deps scene\n");
    ASSERT_TRUE(parsed.table) << parsed.error;
    EXPECT_EQ(parsed.table->rank("model"), 1);
    EXPECT_EQ(parsed.table->below("model"), (std::set<std::string>{"scene", "core"}));
    quarrow::testing::TempDir dir;
    EXPECT_EQ(LayerCheck(*parsed.table, dir.path()).run().problems,
              std::vector<std::string>{"model links scene, which is above it"});
}

// The build's own table: the junction editor stands beside the views, on the
// package's render helpers, and only the app (the main scene) sees both.
TEST(LayerTableTest, TheJunctionEditorSitsBesideTheViewsUnderTheApp) {
    const LayerTable::Parsed parsed = build_table();
    ASSERT_TRUE(parsed.table) << parsed.error;
    const LayerTable& t = *parsed.table;
    if (t.unit("quarrow_app") == nullptr) GTEST_SKIP() << "a model-only build has no views";
    ASSERT_NE(t.unit("knotwork_editor"), nullptr);
    EXPECT_GT(t.rank("knotwork_editor"), t.rank("knotwork_render"));
    EXPECT_LT(t.rank("knotwork_editor"), t.rank("quarrow_app"));
    struct Case {
        const char* from;
        const char* to;
        bool may;
    };
    const Case cases[] = {
        {"knotwork_editor", "knotwork_render", true}, {"knotwork_editor", "engine_scene", true},
        {"knotwork_editor", "quarrow_model", false},  {"knotwork_editor", "quarrow_view", false},
        {"quarrow_view", "knotwork_editor", false},   {"quarrow_app", "knotwork_editor", true},
    };
    for (const Case& c : cases) {
        const LayerTable::Unit* from = t.unit(c.from);
        const LayerTable::Unit* to = t.unit(c.to);
        ASSERT_TRUE(from && to) << c.from << " " << c.to;
        EXPECT_EQ(t.may_use(*from, *to), c.may) << c.from << " -> " << c.to;
    }
}

// The build's own table keeps the model's kinds and hooks from including
// the models above them.
TEST(LayerTableTest, TheModelsKindsAndHooksIncludeOnlyEachOther) {
    const LayerTable::Parsed parsed = build_table();
    ASSERT_TRUE(parsed.table) << parsed.error;
    const LayerTable::FolderRule* kinds = parsed.table->folder_rule("app/city/kinds");
    const LayerTable::FolderRule* hooks = parsed.table->folder_rule("app/city/hooks");
    ASSERT_TRUE(kinds && hooks);
    EXPECT_EQ(kinds->may, std::vector<std::string>{"app/city/kinds"});
    EXPECT_EQ(kinds->except, std::vector<std::string>{});
    EXPECT_EQ(hooks->may, (std::vector<std::string>{"app/city/kinds", "app/city/hooks"}));
}

TEST(LayerTableTest, MalformedTablesSayWhichLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"library core dirs core\nshelf books\n", "line 2: unknown record \"shelf\""},
        {"library core core\n", "line 1: \"core\" comes before any of dirs, files, deps, only, headers"},
        {"library a dirs a\nlibrary a dirs b\n", "line 2: a is listed twice"},
        {"package glm\n", "line 1: package glm names no headers"},
        {"tests\n", "line 1: \"tests\" needs a name"},
        {"folder a\n", "line 1: folder a names no folders it may include"},
        {"folder a b may a\n", "line 1: \"b\" comes before may or except"},
    };
    for (const Case& c : cases) {
        const LayerTable::Parsed parsed = LayerTable::parse(c.text);
        EXPECT_FALSE(parsed.table) << c.text;
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
}  // namespace layers
