#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/city/save/city_save.hpp"
#include "engine/core/files.hpp"

namespace engine {
class WorkerPool;
}

namespace quarrow {

class City;
class CitySim;

// The game's one save, "city.json" in the player's user-data folder. The
// main scene binds it to its city, loads the latest save once at start-up,
// steps it every frame with the real frame time (the count goes on while the
// game stands at speed 0) and tells it when the app is paused or asked to
// close; it then writes in the background every INTERVAL seconds and at once
// on those notices and whenever the scene asks (before a new city, before a
// scene change).
//
// At most one background job runs: every save and load first waits for it.
// All members run on the main thread; only the writing of a background job
// runs on the worker pool. A failed save is logged as a warning ("City
// autosave failed: ..."), never shown; the next save tries again.
//
// An unreadable save is never written over. load_latest moves it aside in
// the same folder ("city-unread-<unix seconds>.json"; a later failure within
// the same second takes "-2", "-3", ... so the first kept file stays), and
// the player is told its name. When it cannot be moved (the folder refuses),
// the file stays where it is, the player is told so, and every save refuses
// to write over it for as long as it is there: the player's old city is worth
// more than the new one's autosave. Once the file is gone (the player moved
// or removed it), saving goes on.
class CityAutosave {
public:
    // Real seconds between background saves.
    static constexpr double INTERVAL = 60.0;
    // The save's name in the user-data folder.
    static constexpr const char* FILE_NAME = "city.json";
    // What the player reads when the save was set aside (the load's error,
    // the kept file's name).
    static constexpr const char* KEPT_MESSAGE = "%s Your old save is kept as %s. A new city was started.";
    // ... and when it could not be moved (the load's error, the save's name).
    static constexpr const char* UNMOVED_MESSAGE =
        "%s Your old save could not be moved aside, so it stays as %s and nothing is saved over it. "
        "A new city was started.";
    // What save_now answers without a city.
    static constexpr const char* UNBOUND_ERROR = "the autosave has no city";

    // The camera target a save keeps and a load restores, through the view
    // that owns it: `target` answers it, `restore` sets it and snaps the
    // view there without easing. Either may be empty.
    struct Camera {
        std::function<SaveCamera()> target;
        std::function<void(const SaveCamera&)> restore;
    };

    // Background saves run on this pool, which must outlive the autosave.
    explicit CityAutosave(engine::WorkerPool& pool);
    // Waits for a running background save.
    ~CityAutosave();
    CityAutosave(const CityAutosave&) = delete;
    CityAutosave& operator=(const CityAutosave&) = delete;

    // The save file: "city.json" in the user-data folder as it is now.
    static std::filesystem::path path();

    void bind(City& city, CitySim* sim = nullptr, Camera camera = {});

    // Waits for a running background save, then saves on this thread. Without
    // a city: UNBOUND_ERROR, nothing written, nothing logged.
    engine::FileStatus save_now();
    // Waits for a running background save, then starts a new one.
    void save_in_background();
    // A background save exists and has not finished.
    bool saving() const;
    // Loads the save into the bound city: empty when it was loaded or there
    // is none, else the player's message (the city is then untouched).
    std::string load_latest();

    // One frame: reports a finished background save, counts the real time
    // and starts a background save once INTERVAL seconds have passed.
    void step(double real_seconds);
    // The system paused the app (sent to the background); the window was
    // asked to close. Both save at once.
    void app_paused();
    void close_requested();
    // Waits for a running background save and reports it.
    void finish();

    // Real seconds since the last save or load began.
    double since_save() const { return since_save_; }
    // The unreadable save could not be moved aside, and no save writes over
    // it; each save looks again whether it is still there.
    bool guarding_unread() const { return guarding_; }

    // Moves the unreadable save aside (from, to; load_latest has made sure
    // nothing is at `to`): the file system's rename unless a test puts a
    // failing one in.
    std::function<engine::FileStatus(const std::filesystem::path&, const std::filesystem::path&)> move_file;

private:
    // Waits for the job, reports it and forgets it; the count starts again.
    void begin();
    // Empty when a save may write the file now, else why not; the guard
    // ends once the unreadable file is gone.
    std::string refusal();
    std::optional<SaveCamera> camera_target() const;
    static void report(const engine::FileStatus& status);

    engine::WorkerPool& pool_;
    City* city_ = nullptr;
    CitySim* sim_ = nullptr;
    Camera camera_;
    double since_save_ = 0.0;
    std::unique_ptr<CitySave::SaveJob> job_;
    bool guarding_ = false;
};

}  // namespace quarrow
