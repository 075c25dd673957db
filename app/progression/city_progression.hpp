#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <nlohmann/json.hpp>

#include "app/city/city_part.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

class City;
class CityTerrain;

// The city's population milestones: each names a population to reach, a
// money reward, the land tiles the city may then buy and the unlock keys that
// open tools, road types, facilities and whole city systems. The milestone
// list comes from data/milestones.json, read once by the game's start-up
// (load_data) and shared by every object; a city's own state is only the set
// of milestones it reached.
//
// The clock checks the milestones once a tick, after collecting money. The
// tools and the city systems ask is_unlocked for their keys; a key that no
// milestone names is always open. Land is bought through City::buy_tile,
// which asks tile_check first. Main thread only.
class CityProgression : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int LAYOUT = 1;
    static constexpr std::string_view PATH = "data/milestones.json";
    static constexpr std::string_view FORMAT = "tollmere.quarrow.milestones";
    static constexpr std::int64_t VERSION = 1;
    static constexpr std::string_view DAMAGED = "The save's progression is damaged.";
    static const std::array<std::pair<std::string_view, std::string_view>, 39> LABELS;

    struct Milestone {
        std::string id;
        std::string name;
        std::int64_t population = 0;
        std::int64_t reward = 0;
        std::int64_t tiles = 0;
        std::vector<std::string> unlocks;
    };

    // A land tile (tx, ty) on the 5 x 5 grid.
    using Tile = std::pair<int, int>;
    struct TileCheck {
        bool ok = false;
        std::string reason;
        std::int64_t price = 0;
    };

    std::vector<Milestone> milestones;
    std::vector<std::string> start_unlocks;
    std::int64_t tile_base = 0;
    std::int64_t tile_step = 0;

    // The data set, milestones reached (by check or mark_reached), cleared or loaded.
    engine::Signal<> changed;
    // One milestone was reached: after `changed`, once per milestone, in order.
    engine::Signal<std::int32_t> milestone_reached;

    // An empty map means the default data.
    explicit CityProgression(const Json& data = Json::object());
    CityProgression(const CityProgression&) = delete;
    CityProgression& operator=(const CityProgression&) = delete;

    // Reads the data file from the resource folder, the first time only, and
    // answers it: the empty fallback (everything open, no land, no milestones)
    // when the file is missing or damaged, which is logged with its reason.
    // The game's start-up calls it before the first city is made.
    static const Json& load_data();
    // The data load_data read (reading it now if nothing has yet).
    static const Json& default_data();
    // "" when the data is valid, else the reason: "unknown format" for a file
    // of another format or of a version other than the whole number VERSION;
    // a total of rewards or of tiles above 1e15 is a bad reward or bad tiles
    // in the milestone that passes it.
    static std::string check_data(const Json& d);
    // The data as it stands on its own: the file's text, or the fallback with
    // the reason logged.
    static Json parse_data(std::string_view text, std::string_view path);
    // Replaces milestones, start unlocks and land prices (not checked: callers
    // pass data check_data accepts); the reached set stays.
    void set_data(const Json& d);

    // ---- milestones
    // Marks the milestones the population has reached, pays their rewards and
    // answers their indexes; emits `changed` once, then milestone_reached for each.
    std::vector<std::int32_t> check(City& city);
    bool is_reached(std::string_view id) const;
    std::vector<std::string> reached_ids() const;
    std::size_t reached_count() const;
    bool mark_reached(std::string_view id);
    std::int32_t index_of(std::string_view id) const;
    // The first milestone not reached yet, or nothing.
    const Milestone* next_milestone() const;

    // ---- unlocks
    bool is_unlocked(std::string_view key) const;
    // Moves on with every change of the milestones or of what is reached; no
    // two states of any two instances share one.
    std::uint64_t revision() const { return revision_; }
    // One key's unlock kept with the revision it was looked up at: for the
    // checks asked for every building, many times a tick.
    struct Memo {
        std::uint64_t revision = 0;
        bool unlocked = false;
        bool get(const CityProgression& p, std::string_view key) {
            if (revision != p.revision()) {
                unlocked = p.is_unlocked(key);
                revision = p.revision();
            }
            return unlocked;
        }
    };
    // The milestone that unlocks the key; nothing for start unlocks and keys
    // no milestone names.
    const Milestone* unlocked_by(std::string_view key) const;
    static std::string label(std::string_view key);

    void clear();
    // A part of the city for emptying only: not undone.
    void clear(City&) override { clear(); }

    // ---- land
    std::int64_t tiles_allowed() const;
    static std::int64_t tiles_bought(const CityTerrain& t);
    std::int64_t tile_price(const CityTerrain& t) const;
    static std::vector<Tile> tiles_for_sale(const CityTerrain& t);
    bool tile_available(const CityTerrain& t) const;
    TileCheck tile_check(const CityTerrain& t, std::int64_t money, Tile tile) const;

    // ---- the save section "progression"
    Json to_dict() const;
    // Nothing when the section is damaged; ids that name no milestone are dropped.
    static std::unique_ptr<CityProgression> from_dict(const Json& d);
    void load_from(const CityProgression& other);

private:
    // Hashed: the utilities ask whether a key is unlocked for every building
    // they check, many times a tick.
    absl::flat_hash_set<std::string> reached_;
    // The hashed sets' own view type (the standard one where abseil uses it).
    static absl::string_view lookup_key(std::string_view s) { return {s.data(), s.size()}; }
    absl::flat_hash_map<std::string, std::int32_t> unlock_index_;
    // A revision never used before, by any instance.
    static std::uint64_t fresh_revision();
    std::uint64_t revision_ = fresh_revision();
};

}  // namespace quarrow
