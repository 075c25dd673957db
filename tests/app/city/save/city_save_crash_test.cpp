// A save killed at any moment: a child process saves a growing city over and
// over and is killed at random moments; the file it leaves always loads and
// is always the save before the kill or the one being written.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "engine/core/files.hpp"
#include "engine/core/rng.hpp"
#include "engine/core/stable_hash.hpp"
#include "tests/app/city/growing_city.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

constexpr std::int64_t CRASH_SEED = 20260301;
constexpr int KILLS = 100;

// What the child says before each save: the tick it saves and the hash of the
// text it is about to write.
struct Announced {
    std::int64_t tick = 0;
    std::uint64_t hash = 0;
};

// The save text with its moment of saving taken out, hashed.
std::uint64_t timeless_hash(std::string text) {
    static constexpr std::string_view KEY = "\"saved_unix\":";
    const std::size_t at = text.find(KEY);
    if (at != std::string::npos) {
        std::size_t end = at + KEY.size();
        while (end < text.size() && (text[end] == '-' || (text[end] >= '0' && text[end] <= '9'))) ++end;
        text.replace(at + KEY.size(), end - at - KEY.size(), "0");
    }
    return engine::StableHasher().add(text).digest();
}

// The child: a tick, then announce and save, for ever. Never returns.
[[noreturn]] void save_forever(GrowingCity& g, const std::filesystem::path& path, int announce) {
    for (;;) {
        g.run(1);
        const Announced a{g.city.tick_count, timeless_hash(CitySave::to_text(g.city, &g.sim))};
        if (write(announce, &a, sizeof a) != static_cast<ssize_t>(sizeof a)) _exit(3);
        if (!CitySave::save(path, g.city, &g.sim).ok()) _exit(4);
    }
}

std::vector<Announced> read_all(int fd) {
    std::vector<Announced> all;
    Announced a;
    while (read(fd, &a, sizeof a) == static_cast<ssize_t>(sizeof a)) all.push_back(a);
    return all;
}

TEST(CitySaveCrash, AKilledSaveLeavesTheSaveBeforeOrTheSaveBeingWritten) {
    const quarrow::testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "city.json";
    GrowingCity g(CRASH_SEED);
    g.grow_past(100, 20000);
    ASSERT_GT(g.city.buildings.count(), 0u);
    ASSERT_TRUE(CitySave::save(path, g.city, &g.sim).ok());
    std::optional<std::string> first = engine::Files::read_text(path).text;
    ASSERT_TRUE(first);
    std::uint64_t on_disk = timeless_hash(*first);

    // How long a save takes here: the kills fall within the first few.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CitySave::save(dir.path() / "timing.json", g.city, &g.sim).ok());
    const auto one = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) / 3;

    engine::Rng rng(CRASH_SEED);
    int before = 0;
    int after = 0;
    for (int kill_no = 0; kill_no < KILLS; ++kill_no) {
        SCOPED_TRACE(kill_no);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            save_forever(g, path, fds[1]);
        }
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(rng.range(0, 4 * one.count())));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped by itself, code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        const std::vector<Announced> announced = read_all(fds[0]);
        close(fds[0]);

        // The file loads...
        const engine::FileRead file = engine::Files::read_text(path);
        ASSERT_TRUE(file.ok()) << file.error;
        City loaded;
        CitySim sim(loaded);
        const CitySave::LoadResult r = CitySave::apply(*file.text, loaded, &sim);
        ASSERT_TRUE(r.ok) << r.error;
        // ...and is the last save that was finished or the one under way.
        const std::uint64_t h = timeless_hash(*file.text);
        if (!announced.empty() && h == announced.back().hash) {
            ++after;
            EXPECT_EQ(loaded.tick_count, announced.back().tick);
        } else {
            const std::uint64_t finished = announced.size() >= 2 ? announced[announced.size() - 2].hash : on_disk;
            ASSERT_EQ(h, finished) << announced.size() << " saves begun";
            ++before;
        }
        on_disk = h;
    }
    // Kills fell both inside a save and between two.
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

}  // namespace
}  // namespace quarrow
