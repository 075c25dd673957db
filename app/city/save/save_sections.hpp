#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/city/save/save_late.hpp"

namespace quarrow {

class City;
class CitySim;
struct CitySnapshot;
struct SaveCamera;

// A section read from a save and checked, not yet in the city: a new model
// built from it, or the checked values it holds. The reader keeps one per
// read section until the commit and then hands it to the row's commit.
struct SaveStaged {
    virtual ~SaveStaged() = default;
};

// The usual staged object: one value of any type.
template <typename T>
struct SaveStagedValue final : SaveStaged {
    explicit SaveStagedValue(T v) : value(std::move(v)) {}
    T value;
};

// What a section's writer reads: the city as it stands, the clock's carry,
// the camera target and the time of saving.
struct SaveWriteContext {
    const City& city;
    double carry = 0.0;  // dollars in [0, 1) the clock has earned and not paid in
    const std::optional<SaveCamera>& camera;
    std::int64_t saved_unix = 0;
};

// What a section's reader may look at: the live city (never changed while
// reading) and the sections read before it, by row index (null where a row
// was absent or is not read yet).
struct SaveReadContext {
    const City& city;
    std::span<const std::unique_ptr<SaveStaged>> staged;
    // The section being read, for the log.
    std::string_view section;
    // Where a refusing reader may say why, for a sentence with "%s".
    std::string* cause = nullptr;
};

// What a commit changes: the city, the clock when one was given, the
// snapshot that City::restore takes (the restore rows fill it), and the
// camera the load hands back.
struct SaveCommitContext {
    City& city;
    CitySim* sim = nullptr;
    CitySnapshot& restore;
    std::optional<SaveCamera>& camera;
    // The income carry the clock restarts with, once every section is in.
    double carry = 0.0;
    // The section being taken in.
    std::string_view section;
};

// The sections of a save file, in one ordered table that the writer and the
// reader both walk. A model that joins the save adds its row here (and its
// migration step); nothing else names the sections one by one.
//
// The rows stand in the order the reader checks them: the required sections
// first, then the optional ones, then the camera (taken without a check) and
// the meta record (never read). The writer writes "network" first and the
// others in ascending order of their names.
struct SaveSections {
    using Json = nlohmann::ordered_json;

    // What an absent section means on loading.
    enum class Absent {
        REQUIRED,  // the load fails before any section is read
        CLEARED,   // the live model is emptied as for a new city
        NEW,       // the city takes a new, empty model
        NONE,      // nothing changes (no camera; the meta record)
    };

    // Where a section enters the live city.
    enum class Phase {
        NONE,     // never read back (the meta record)
        SWAP,     // before City::restore; undone when that refuses
        RESTORE,  // handed to City::restore in its snapshot
        AFTER,    // after City::restore, when nothing can fail any more
    };

    // A section as it leaves the writer's thread: its final JSON text, or
    // (late rows) its value, which the save worker turns into text.
    using Out = std::variant<std::string, Json, SaveLate>;

    struct Row {
        std::string_view name;
        bool required = false;
        // The player's sentence when the section is damaged; "" for a
        // section that never fails a load. "%s" stands for the cause.
        std::string_view damaged;
        Absent absent = Absent::CLEARED;
        // Place in the reader's checks (1 = first; two sections checked as
        // one step share it); 0 for a section taken without a check.
        int validate = 0;
        // Place in the commit order (1 = first); 0 for a section never read.
        int commit = 0;
        Phase phase = Phase::AFTER;
        // Turned into text by the save worker, piece by piece, straight
        // into the file (the large sections).
        bool late = false;

        // Whether the city writes the section now; null: always.
        bool (*written)(const SaveWriteContext&) = nullptr;
        // The section, copied out of the city (nothing in it is shared with
        // a live model).
        Out (*write)(const SaveWriteContext&) = nullptr;
        // Checks a present section and builds what the commit takes,
        // changing nothing; null answers damage (the row's text).
        std::unique_ptr<SaveStaged> (*read)(const Json& section, const SaveReadContext&) = nullptr;
        // Takes the staged section into the city (null staged: the section
        // was absent, see `absent`). A SWAP row answers what it replaced,
        // for `undo`; the other rows answer null.
        std::unique_ptr<SaveStaged> (*commit_fn)(SaveStaged* staged, SaveCommitContext&) = nullptr;
        // SWAP rows: puts back what commit_fn replaced (its answer).
        void (*undo)(SaveStaged& replaced, SaveCommitContext&) = nullptr;
        // Sections whose model is not built yet: the migration step that
        // brings the section into older files, which gives the empty
        // section a new city holds (held_empty). Such a section is held as
        // read and written back unchanged.
        Json (*held_step)(Json) = nullptr;
    };

    // Every row, in the reader's order.
    static std::span<const Row> rows();
    // The row of a name, or null.
    static const Row* find(std::string_view name);
    // The rows in the order the writer writes them.
    static std::span<const Row* const> write_order();
    // The empty section of a held row (null for the other rows).
    static Json held_empty(const Row& row);
};

}  // namespace quarrow
