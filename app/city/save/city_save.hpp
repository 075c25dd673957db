#pragma once
#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/save/save_sections.hpp"
#include "engine/core/files.hpp"
#include "engine/core/worker_pool.hpp"

namespace quarrow {

class City;
class CitySim;

// The camera target a save keeps and a load hands back, in world units
// (metres and radians): the point looked at (x, z), the turn, the tilt and
// the distance from the point.
struct SaveCamera {
    double x = 0.0;
    double z = 0.0;
    double yaw = 0.0;
    double pitch = 0.0;
    double dist = 0.0;
    bool operator==(const SaveCamera&) const = default;
};

// The city's save file: one compact JSON text ended by a line feed,
//   {"format":"tollmere.quarrow.save","version":16,"fixed_bits":16,"sections":{"network":...}}
// with "network" first and the other sections (SaveSections) in ascending
// order of their names. Objects keep their keys in insertion order, whole
// numbers are written without a fraction and reals with 17 significant
// digits.
//
// Its number functions: every real of the city is stored as a whole number
// in 16.16 fixed point, and whole numbers that come back from JSON as reals
// are turned into integers again.
struct CitySave {
    using Json = nlohmann::ordered_json;

    // ---- writing
    static constexpr std::string_view FORMAT = "tollmere.quarrow.save";
    static constexpr int VERSION = 16;
    // The sections the save worker turns into text, piece by piece, straight
    // into the file (the table's late rows). The worker also packs the
    // buildings' and zones' columns: prepare only copies them, which keeps a
    // large city's prepare within a frame's simulation budget.
    static constexpr std::array<std::string_view, 3> LATE_TEXT{"households", "buildings", "zones"};

    // A save made ready on the caller's thread. It owns all it holds:
    // nothing in it is shared with a live model, so it may be written on a
    // worker thread while the city runs on.
    struct Prepared {
        // The sections in the order they are written, "network" (the road
        // network's own JSON text) first: the final text, or (the late
        // sections) the value still to be turned into text.
        std::vector<std::pair<std::string, SaveSections::Out>> sections;
        // Not empty when the save is refused (a number that is not finite):
        // then nothing is written.
        std::string error;
    };

    // Every section of the city, on the caller's thread (the main thread in
    // the game). With a simulation it first finishes the tick under way and
    // saves its income carry (else 0). A negative saved_unix means now.
    static Prepared prepare(const City& city, CitySim* sim = nullptr, std::optional<SaveCamera> camera = {},
                            int64_t saved_unix = -1);
    // The whole save text; empty when the record is refused.
    static std::string join(const Prepared& prepared);
    // join of prepare.
    static std::string to_text(const City& city, CitySim* sim = nullptr, std::optional<SaveCamera> camera = {},
                               int64_t saved_unix = -1);
    // A value as compact text by the save's rules. A number that is not
    // finite has no JSON form: it is written as null (prepare refuses such
    // a section before that).
    static std::string stringify(const Json& value);
    // Write through "<path>.tmp", which is flushed to disk and renamed over
    // the path, then the folder is flushed: an error leaves the old save as
    // it was (and, but for a failed rename, no temporary file).
    static engine::FileStatus write_file(const std::filesystem::path& path, std::string_view text);
    static engine::FileStatus write_prepared(const std::filesystem::path& path, const Prepared& prepared);
    // write_file of to_text, all on the caller's thread.
    static engine::FileStatus save(const std::filesystem::path& path, const City& city, CitySim* sim = nullptr,
                                   std::optional<SaveCamera> camera = {});

    // A save written by one task ("City save") on a worker pool, which must
    // outlive the job. Main thread only: the owner finishes every job (done
    // answered true, or finish) before it forgets it or saves the same path
    // again; the destructor finishes an unfinished job.
    class SaveJob {
    public:
        SaveJob(std::filesystem::path path, Prepared prepared, engine::WorkerPool& pool);
        ~SaveJob();
        SaveJob(const SaveJob&) = delete;
        SaveJob& operator=(const SaveJob&) = delete;

        // The write's result: OK until the job finished with an error.
        engine::FileStatus error;
        // True once the job is finished; a job whose task has completed is
        // finished here. Never waits.
        bool done();
        // Waits for the task, drops the record and answers `error`; at once
        // when finished before.
        engine::FileStatus finish();

    private:
        engine::WorkerPool& pool_;
        engine::WorkerPool::TaskId task_ = 0;
        bool finished_ = false;
        std::filesystem::path path_;
        Prepared prepared_;
        engine::FileStatus result_;  // the task's, read after it completed
    };
    // prepare on the caller's thread, and a job that writes the record.
    static std::unique_ptr<SaveJob> save_in_background(const std::filesystem::path& path, const City& city,
                                                       CitySim* sim, std::optional<SaveCamera> camera,
                                                       engine::WorkerPool& pool);

    // "app_version" of the saves' meta record: the app sets its build's
    // version once at start-up (empty until then).
    static void set_app_version(std::string version);
    static const std::string& app_version();

    static constexpr int FIXED_BITS = 16;
    static constexpr int64_t ONE = int64_t{1} << FIXED_BITS;  // 65536

    // v x 65536 rounded to the nearest whole number, halves away from zero.
    // Defined for every input: NaN gives 0, and values beyond the int64
    // range (infinities among them) give the nearest end of that range.
    static int64_t fx(double v);

    // A stored fixed-point number as a real: s / 65536. Checks nothing:
    // readers test first that the value is a whole number. Anything but a
    // number reads as 0.0.
    static double unfx(const Json& s);
    static double unfx(double s) { return s / static_cast<double>(ONE); }
    template <std::integral T>
    static double unfx(T s) {
        return static_cast<double>(s) / static_cast<double>(ONE);
    }

    // True for any number, whole or real; false for everything else.
    static bool _num(const Json& v);

    // A copy of `v` in which every real that is whole and below 9e15 in
    // magnitude has become an integer, through lists and objects at any depth
    // (object keys stay as they are). Other values are copied unchanged.
    static Json _ints(const Json& v);

    // Magnitude below which _ints turns a whole real into an integer.
    static constexpr double INTS_LIMIT = 9'000'000'000'000'000.0;

    // ---- reading (city_save_read.cpp)
    //
    // A load is all or nothing: the text is parsed, an older format is
    // migrated, and every section is built into new objects that nothing
    // else sees; only when every section has passed are the live models
    // swapped or loaded in place. A load that fails leaves the city exactly
    // as it was and answers one sentence for the player. Main thread only;
    // a background save of the same file has finished first.

    // The sections every save must have, checked in this order.
    static constexpr std::array<std::string_view, 5> REQUIRED{"network", "zones", "buildings", "economy", "sim"};

    struct LoadResult {
        bool ok = false;       // the city now holds the save
        std::string error;     // the player's sentence; empty when ok or when there was no save
        std::optional<SaveCamera> camera;  // the saved view, when the save has a sound one
        bool missing = false;  // load_file only: there is no save file
    };
    struct ParseResult {
        bool ok = false;
        std::string error;
        Json data;  // when ok: the container as read, migrated to VERSION
    };

    // Reads the file and applies it. No file: missing, with no error. A file
    // that cannot be read: "The save could not be opened (error <code>)."
    static LoadResult load_file(const std::filesystem::path& path, City& city, CitySim* sim = nullptr);
    // Parses, checks and loads a save text into the city; the simulation,
    // when given, restarts with the saved income carry.
    static LoadResult apply(std::string_view text, City& city, CitySim* sim = nullptr);
    // Checks the container in order (JSON, format, version, migration,
    // fixed-point units, sections, the required sections), the first
    // failure giving its sentence.
    static ParseResult parse(std::string_view text);
};

}  // namespace quarrow
