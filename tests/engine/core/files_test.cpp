/*
 * Exercises the file layer against real temporary folders, then the choice and creation of the
 * user data folder. Most file tests write through put, which goes through the atomic write, and
 * read back through get, so a wrong result on either side shows up as a content mismatch. The
 * failure tests provoke real operating system errors and check that the old target survives and no
 * temporary is left. The last two tests change state shared by the whole process, the environment
 * and the UserData folder, and put it back before they end.
 */
#include "engine/core/files.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/user_data.hpp"
#include "support/test_paths.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using quarrow::testing::TempDir;

// A fatal assertion leaves only the function it is in, so after a failed write the calling test is
// marked as failed but carries on.
void put(const fs::path& path, const std::string& text) { ASSERT_TRUE(Files::write_text_atomic(path, text).ok()); }

// The fallback text turns a failed read into an ordinary mismatch, which also keeps it distinct
// from a file that is really empty.
std::string get(const fs::path& path) { return Files::read_text(path).text.value_or("<unreadable>"); }

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
    TempDir tmp;
    const fs::path file = tmp.path() / "city.json";
    put(file, "first");
    EXPECT_EQ(get(file), "first");
    put(file, std::string(300000, 'x') + "end");  // longer than one write chunk
    EXPECT_EQ(get(file).size(), 300003u);
    put(file, "");
    EXPECT_EQ(get(file), "");
    EXPECT_EQ(Files::temp_path_for(file), tmp.path() / "city.json.tmp");
    EXPECT_FALSE(Files::exists(Files::temp_path_for(file)));

    // A stale temporary from an earlier crash is simply overwritten.
    put(Files::temp_path_for(file), "stale");
    put(file, "fresh");
    EXPECT_EQ(get(file), "fresh");
    EXPECT_FALSE(Files::exists(Files::temp_path_for(file)));
}

// Pieces of every size, around and above the sink's block, arrive whole and
// in order.
TEST(Files, StreamedWriteKeepsEveryPiece) {
    TempDir tmp;
    const fs::path file = tmp.path() / "city.json";
    std::string want;
    const FileStatus status = Files::write_atomic(file, [&](Files::Sink& sink) {
        // The running total first reaches exactly 65536 bytes (1 + 65535), then a small piece
        // follows, then one larger than 65536 and an empty one. The letter comes from the total so
        // far: the first piece is all 'a' (0), the second all 'b' (1), the third all 'q' (65536 %
        // 26 = 16), so swapped or lost pieces change the text.
        for (const size_t n : {size_t{1}, size_t{65535}, size_t{2}, size_t{70000}, size_t{0}, size_t{65536}, size_t{3}}) {
            const std::string piece(n, static_cast<char>('a' + want.size() % 26));
            sink.write(piece);
            want += piece;
        }
        EXPECT_FALSE(sink.failed());
    });
    ASSERT_TRUE(status.ok()) << status.error;
    EXPECT_EQ(get(file), want);
    EXPECT_FALSE(Files::exists(Files::temp_path_for(file)));
}

// Each failing write must report why, keep the old target as it was and
// leave no temporary behind.
void expect_failed_write(const fs::path& target, const std::string& text) {
    const FileStatus status = Files::write_text_atomic(target, text);
    EXPECT_FALSE(status.ok());
    // The message has to name the target the caller asked for, so a player or log reader can tell
    // which file was affected.
    EXPECT_NE(status.error.find(target.filename().string()), std::string::npos) << status.error;
    std::error_code ec;
    EXPECT_FALSE(fs::exists(Files::temp_path_for(target), ec)) << status.error;
}

TEST(Files, FailedWriteWhenTheFolderIsAFile) {
    TempDir tmp;
    put(tmp.path() / "plain", "not a folder");
    // A path below a plain file can't be opened, so this fails before any data is written.
    expect_failed_write(tmp.path() / "plain" / "city.json", "x");
    EXPECT_EQ(get(tmp.path() / "plain"), "not a folder");
    EXPECT_FALSE(Files::write_text_atomic("", "x").ok());
}

TEST(Files, FailedRenameRemovesTheTemporary) {
    // The temporary is written in full, then can't replace a non-empty folder.
    TempDir tmp;
    const fs::path target = tmp.path() / "city.json";
    fs::create_directory(target);
    // The file inside also serves as proof that the failed rename left the folder's contents
    // alone.
    put(target / "inside", "kept");
    expect_failed_write(target, "new");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(get(target / "inside"), "kept");
}

TEST(Files, FailedWriteKeepsTheOldFile) {
    // A file size limit makes the write itself fail, even for root.
    TempDir tmp;
    const fs::path target = tmp.path() / "city.json";
    put(target, "old save");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. While it is ignored, the
    // write call returns an error instead, which is the path under test.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process may
    // raise the soft one again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 10000 bytes can't fit under the 4096 byte limit, so the failure comes during writing, not on
    // opening.
    const FileStatus status = Files::write_text_atomic(target, std::string(10000, 'n'));
    // The limit and the handler apply to the whole process, so they are restored before the
    // checks, whose own output could otherwise hit the limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error.find("Can't write"), std::string::npos) << status.error;
    EXPECT_EQ(get(target), "old save");
    EXPECT_FALSE(Files::exists(Files::temp_path_for(target)));
}

TEST(Files, FailedWriteInAReadOnlyFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    TempDir tmp;
    const fs::path dir = tmp.path() / "locked";
    fs::create_directory(dir);
    put(dir / "city.json", "old save");
    // Read and execute still allow listing and lookup, but without write permission no temporary
    // can be created next to the target.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    expect_failed_write(dir / "city.json", "new");
    // Write permission must be back before anything inside the folder can be deleted again.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(get(dir / "city.json"), "old save");
}

TEST(Files, ReadTextErrors) {
    TempDir tmp;
    const FileRead missing = Files::read_text(tmp.path() / "nothing.cfg");
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.missing);
    // The code is a plain errno value, and `missing` separates an absent file from one that exists
    // but can't be read, as with the folder below.
    EXPECT_EQ(missing.code, ENOENT);
    EXPECT_NE(missing.error.find("nothing.cfg"), std::string::npos);

    const FileRead folder = Files::read_text(tmp.path());
    EXPECT_FALSE(folder.ok());
    EXPECT_FALSE(folder.missing);
    EXPECT_EQ(folder.code, EISDIR);

    put(tmp.path() / "big", std::string(100, 'b'));
    // The size limit is inclusive: 100 bytes are refused at a limit of 99 and accepted at 100.
    EXPECT_EQ(Files::read_text(tmp.path() / "big", 99).code, EFBIG);
    EXPECT_EQ(Files::read_text(tmp.path() / "big", 100).text->size(), 100u);

    // Binary content comes back byte for byte.
    const std::string bytes("a\0b\xff", 4);
    // The explicit length of 4 keeps the zero byte and what follows it; built from a bare C
    // string, `bytes` would stop after "a".
    put(tmp.path() / "bin", bytes);
    EXPECT_EQ(get(tmp.path() / "bin"), bytes);
}

TEST(Files, RenameRemoveAndList) {
    TempDir tmp;
    put(tmp.path() / "b.json", "B");
    put(tmp.path() / "a.json", "A");
    ASSERT_TRUE(Files::make_dirs(tmp.path() / "sub" / "deeper").ok());

    // "b.json" was written first, so finding "a.json" at index 0 shows that entries are sorted by
    // name. "deeper" is not among the three, so the listing does not descend into folders.
    const DirList list = Files::list_dir(tmp.path());
    ASSERT_TRUE(list.ok()) << list.error;
    ASSERT_EQ(list.entries->size(), 3u);
    EXPECT_EQ((*list.entries)[0].name, "a.json");
    EXPECT_EQ((*list.entries)[1].name, "b.json");
    EXPECT_EQ((*list.entries)[2].name, "sub");
    EXPECT_FALSE((*list.entries)[0].is_dir);
    EXPECT_TRUE((*list.entries)[2].is_dir);
    EXPECT_FALSE(Files::list_dir(tmp.path() / "none").ok());

    // Rename replaces an existing file.
    ASSERT_TRUE(Files::rename(tmp.path() / "a.json", tmp.path() / "b.json").ok());
    EXPECT_EQ(get(tmp.path() / "b.json"), "A");
    EXPECT_FALSE(Files::exists(tmp.path() / "a.json"));
    // The earlier rename moved the source away, so there is nothing left to rename.
    EXPECT_FALSE(Files::rename(tmp.path() / "a.json", tmp.path() / "c.json").ok());

    EXPECT_TRUE(Files::remove(tmp.path() / "b.json").ok());
    EXPECT_TRUE(Files::remove(tmp.path() / "b.json").ok());  // already gone
    EXPECT_FALSE(Files::remove(tmp.path() / "sub").ok());    // not empty
    EXPECT_TRUE(Files::exists(tmp.path() / "sub" / "deeper"));

    put(tmp.path() / "file", "x");
    EXPECT_FALSE(Files::make_dirs(tmp.path() / "file").ok());
}

// Sets or clears environment variables for one test.
class EnvGuard {
public:
    // The old value is copied, since a later setenv or unsetenv may invalidate the pointer that
    // getenv returned.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    // Runs on every exit from the test, early returns included. A variable that did not exist
    // before is removed, not set to an empty text.
    ~EnvGuard() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void set(const char* value) const { setenv(name_, value, 1); }
    void unset() const { unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* name_;
    // Empty when the variable was not set at construction, which differs from holding "".
    std::optional<std::string> old_;
};

TEST(UserData, DefaultFolderFromTheEnvironment) {
    // All three are guarded because the result depends on each of them, in the order
    // QUARROW_USER_DATA, XDG_DATA_HOME, HOME.
    const EnvGuard own("QUARROW_USER_DATA"), xdg("XDG_DATA_HOME"), home("HOME");
    own.unset();
    home.set("/home/player");
    xdg.set("/data/xdg");
    EXPECT_EQ(UserData::default_dir(), fs::path("/data/xdg/quarrow"));
    // A relative XDG_DATA_HOME counts as if it were unset, so the result falls back to HOME.
    xdg.set("relative/ignored");
    EXPECT_EQ(UserData::default_dir(), fs::path("/home/player/.local/share/quarrow"));
    xdg.unset();
    EXPECT_EQ(UserData::default_dir(), fs::path("/home/player/.local/share/quarrow"));
    // This variable wins over the other two and is taken as the folder itself, with no "quarrow"
    // appended.
    own.set("/elsewhere/saves");
    EXPECT_EQ(UserData::default_dir(), fs::path("/elsewhere/saves"));
}

TEST(UserData, FolderIsCreatedOnDemand) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "data" / "quarrow";
    // Setting the folder and asking for it touch nothing on disk; it is the call to path that
    // creates it, missing parents included.
    UserData::set_dir(dir);
    EXPECT_EQ(UserData::dir(), dir);
    EXPECT_FALSE(Files::exists(dir));
    const fs::path cfg = UserData::path("game.cfg");
    EXPECT_EQ(cfg, dir / "game.cfg");
    EXPECT_TRUE(fs::is_directory(dir));
    put(cfg, "[graphics]\n");
    // The override is shared by the process and would otherwise point later tests at a deleted
    // folder.
    UserData::reset_dir();
    EXPECT_EQ(UserData::dir(), UserData::default_dir());
}

}  // namespace
}  // namespace engine
