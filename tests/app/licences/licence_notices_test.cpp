#include "app/licences/licence_notices.hpp"

#include <gtest/gtest.h>

#include "app/licences/licences_screen.hpp"
#include "engine/core/files.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {

namespace {

using Part = LicenceNotices::Part;
using Licence = LicenceNotices::Licence;

// Makes the parent folders first, so a nested path needs no set-up. A failed ASSERT leaves only
// this function: the test is marked failed, but the caller runs on.
void write(const std::filesystem::path& p, std::string_view text) {
    ASSERT_TRUE(engine::Files::make_dirs(p.parent_path()).ok());
    ASSERT_TRUE(engine::Files::write_text_atomic(p, text).ok());
}

// One part names its licence and leaves the text to a paragraph of its own (Zlib), the other
// carries the text inline (Expat). The leading spaces matter: they mark continued lines, and a
// lone " ." stands for a blank line.
constexpr std::string_view MACHINE_READABLE = R"(Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Widget
Source: https://example.org/widget

Files: *
Copyright: 1999-2020 Ann Author <ann@example.org>
           2012 Bob Builder
License: Zlib

Files: src/extra/*
Copyright: Copyright (C) 2004 Carl Coder
License: Expat
 Permission is hereby granted, free of charge.
 .
 The software is provided "as is".

License: Zlib
 This software is provided 'as-is'.
 .
 Altered versions must be plainly marked.
)";

}  // namespace

TEST(LicenceNotices, ReadsACopyrightFile) {
    const auto widget = LicenceNotices::parse_copyright("libwidget1", MACHINE_READABLE);
    EXPECT_EQ(widget.name, "Widget (libwidget1)");
    ASSERT_EQ(widget.parts.size(), 2u);
    EXPECT_EQ(widget.parts[0].holders,
              (std::vector<std::string>{"1999-2020 Ann Author <ann@example.org>", "2012 Bob Builder"}));
    EXPECT_EQ(widget.parts[0].licence, "Zlib");
    EXPECT_EQ(widget.parts[1].holders, (std::vector<std::string>{"2004 Carl Coder"}));
    EXPECT_EQ(widget.parts[1].licence, "Expat");
    // The texts come sorted by licence name, not in the order the parts use them: Zlib is met
    // first, yet Expat leads.
    EXPECT_EQ(widget.licences,
              (std::vector<Licence>{
                  {"Expat", "Permission is hereby granted, free of charge.\n\nThe software is provided \"as is\"."},
                  {"Zlib", "This software is provided 'as-is'.\n\nAltered versions must be plainly marked."}}));

    // Free text is the package's own notice, whole.
    const auto plain = LicenceNotices::parse_copyright("libplain0", "\n  Plain is (c) Dora.\n\nUse it well.\n");
    EXPECT_EQ(plain.name, "libplain0");
    ASSERT_EQ(plain.parts.size(), 1u);
    EXPECT_TRUE(plain.parts[0].holders.empty());
    // With no licence field to read, the package name makes the title, so the text can still be
    // listed among the others.
    EXPECT_EQ(plain.parts[0].licence, "libplain0 notice");
    EXPECT_EQ(plain.licences, (std::vector<Licence>{{"libplain0 notice", "Plain is (c) Dora.\n\nUse it well."}}));
}

TEST(LicenceNotices, PutsTheTextTogetherInItsOrder) {
    testing::TempDir dir;
    const auto folder = dir.path() / "licences";
    // Written out of order on purpose: third_party.txt must come first, then the rest by name.
    // Lines starting with # are dropped, and notes.md and readme are passed over for their
    // endings.
    write(folder / "zeta.txt", "# a comment\nZeta font\n\nZeta licence\n");
    write(folder / "alpha.txt", "Alpha\n# dropped\nalpha text\n\n");
    write(folder / "third_party.txt", "\n\nThird parties\n");
    write(folder / "notes.md", "not a notice");
    write(folder / "engine" / "notice.txt", "\nOur platform layer.\n");
    write(folder / "packages" / "libwidget1.copyright", MACHINE_READABLE);
    write(folder / "packages" / "libplain0.copyright", "Plain text.");
    write(folder / "packages" / "readme", "not a package");

    const std::string app = LicenceNotices::app_notices(folder);
    // Two blank lines part the files, while a single one within a file stays.
    EXPECT_EQ(app, "Third parties\n\n\nAlpha\nalpha text\n\n\nZeta font\n\nZeta licence");
    const std::string engine = LicenceNotices::engine_notices(folder);
    // Packages follow their file names, so libplain0 precedes libwidget1 whatever their titles.
    // Licence texts sort with capitals before small letters, which puts "libplain0 notice" after
    // Zlib. A part without holders prints just its License line.
    EXPECT_EQ(engine,
              "QUARROW PLATFORM LAYER\n\n"
              "Our platform layer.\n\n"
              "SOFTWARE COMPONENTS INSIDE THE PLATFORM LAYER\n\n"
              "libplain0\nLicense: libplain0 notice\n\n"
              "Widget (libwidget1)\n"
              "Copyright (c) 1999-2020 Ann Author <ann@example.org>\nCopyright (c) 2012 Bob Builder\nLicense: Zlib\n"
              "Copyright (c) 2004 Carl Coder\nLicense: Expat\n\n"
              "LICENCE TEXTS OF THE COMPONENTS\n\n"
              "Expat\n\nPermission is hereby granted, free of charge.\n\nThe software is provided \"as is\".\n\n"
              "Zlib\n\nThis software is provided 'as-is'.\n\nAltered versions must be plainly marked.\n\n"
              "libplain0 notice\n\nPlain text.");
    EXPECT_EQ(LicenceNotices::notices(folder), app + "\n\n\n" + engine);
    // An empty folder still has the headings.
    testing::TempDir empty;
    // The app's own part has no heading, so without files it is empty.
    EXPECT_EQ(LicenceNotices::app_notices(empty.path()), "");
    EXPECT_NE(LicenceNotices::engine_notices(empty.path()).find("LICENCE TEXTS OF THE COMPONENTS"), std::string::npos);
}

TEST(LicenceNotices, TheGameShipsTheLicencesOfWhatItLinks) {
    // The staged resources, as the game reads them.
    const std::string text = LicencesScreen::notices();
    EXPECT_EQ(text, LicencesScreen::app_notices() + "\n\n\n" + LicencesScreen::engine_notices());
    // The font's licence, from the repository.
    EXPECT_NE(LicencesScreen::app_notices().find("SIL Open Font License"), std::string::npos);
    // The packages the game links, each from its installed copyright file.
    const char* linked[] = {"libsdl2", "libfreetype", "libharfbuzz", "librsvg2", "libcairo2", "libpng16",
                            "zlib1g", "libzstd", "nlohmann-json3", "libabsl", "libglm", "libxxhash",
                            "libpcg-cpp", "libepoxy", "libstdc++6 or libgcc-s1"};
    const auto listed = engine::Files::list_dir(LicenceNotices::folder() / "packages");
    // The entries are dereferenced in the loop below, so a failed listing has to end the test
    // here.
    ASSERT_TRUE(listed.ok()) << listed.error;
    for (std::string_view want : linked) {
        bool found = false;
        for (const auto& e : *listed.entries) {
            // Splits "libstdc++6 or libgcc-s1" at its first and last space into the two names,
            // either of which will do. Without a space both halves are the whole name: find gives
            // npos, and rfind's npos plus one wraps to 0.
            for (std::string_view alt : {want.substr(0, want.find(' ')), want.substr(want.rfind(' ') + 1)}) {
                // Matches the start of the file name only, so "libsdl2" also finds a package with
                // a version suffix after it.
                found = found || e.name.rfind(alt, 0) == 0;
            }
        }
        EXPECT_TRUE(found) << want;
    }
    EXPECT_NE(text.find("SOFTWARE COMPONENTS INSIDE THE PLATFORM LAYER"), std::string::npos);
    EXPECT_NE(text.find("Sam Lantinga"), std::string::npos);  // SDL's holder
}

TEST(LicencesScreen, ClosesOnceByBackOrTheBackGesture) {
    // Each way of closing gets a fresh tree, as a round ends with quit requested.
    for (const bool gesture : {false, true}) {
        engine::SceneTree tree;
        tree.change_scene(std::make_unique<engine::Node>("Scene"));
        auto* screen = tree.current_scene()->add_child(std::make_unique<LicencesScreen>());
        EXPECT_EQ(screen->name(), "Licences");
        EXPECT_EQ(screen->text()->text(), LicencesScreen::notices());
        EXPECT_EQ(screen->background()->name(), "Background");
        // While it shows, the back gesture does not quit.
        EXPECT_FALSE(tree.quit_on_go_back());
        int closed = 0;
        screen->closed.connect([&closed] { ++closed; });
        if (gesture) {
            tree.notify(engine::Notice::GoBackRequest);
            EXPECT_FALSE(tree.quit_requested());
        } else {
            screen->back()->pressed.emit();
        }
        // A second close must be harmless and emit nothing more. The screen therefore has to
        // outlive its first close, or this pointer would dangle.
        screen->close();
        EXPECT_EQ(closed, 1);
        // Quitting by gesture is restored on closing itself, before the next frame runs.
        EXPECT_TRUE(tree.quit_on_go_back());
        // The node is looked for only after a frame has run; from here on the screen pointer must
        // not be used.
        tree.frame(0.0);
        EXPECT_EQ(tree.current_scene()->find_child("Licences"), nullptr);
        // Back on the map, the gesture quits again.
        tree.notify(engine::Notice::GoBackRequest);
        EXPECT_TRUE(tree.quit_requested());
    }
}

}  // namespace quarrow
