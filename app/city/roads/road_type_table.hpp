#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <nlohmann/json.hpp>

#include "app/city/roads/road_types.hpp"
#include "engine/core/data_file.hpp"

namespace quarrow {

// The road types read from one road data text, through the data-file reader.
// A table always holds at least one type and a default id that names one of
// them: a file that cannot be read, or lists no usable type, gives the
// fallback table of one two-way "road2" with code 1. A row that repeats the id
// or the code of an earlier row is left out, so each id and each code names
// one type. What the reader had to drop or replace is listed in problems().
class RoadTypeTable {
public:
    using RoadType = RoadTypes::RoadType;

    // More lanes each way than this make a row unusable.
    static constexpr int MAX_LANES_EACH_WAY = 8;

    // Reads a road data text; source names it in the messages (the file's path).
    static RoadTypeTable parse(std::string_view text, const std::string& source);
    // Reads the file at path (missing or unreadable: the fallback table, and
    // the file is reported as damaged).
    static RoadTypeTable load(const std::string& path);

    RoadTypeTable(RoadTypeTable&&) noexcept = default;
    RoadTypeTable& operator=(RoadTypeTable&&) noexcept = default;

    const std::vector<const RoadType*>& all() const { return list_; }
    const RoadType* get_type(std::string_view id) const;
    const RoadType* by_code(std::int64_t code) const;
    const std::string& default_id() const { return default_id_; }
    const RoadType& default_type() const { return *get_type(default_id_); }
    const RoadType& of(std::int64_t flags, int forward, int backward) const;
    double grade_cost(bool raised) const;
    double grade_upkeep(bool raised) const;
    double level_height(int level) const;
    double max_width() const;

    // True when the file's types were unusable and the fallback type stands in.
    bool fallback() const { return fallback_; }
    // True when the file could not be read at all (not there, or not a JSON object).
    bool damaged() const { return damaged_; }
    // True when the text was read as it is, with nothing dropped or replaced.
    bool clean() const { return problems_.empty(); }
    const std::vector<std::string>& problems() const { return problems_; }

private:
    RoadTypeTable() = default;
    static RoadTypeTable read(const engine::DataFile::Read& file);
    void add_rows(const nlohmann::ordered_json& rows, const std::string& source);
    void add(RoadType type);
    void use_fallback_types();
    double grade_number(const char* key, double fallback) const;

    std::vector<std::unique_ptr<RoadType>> owned_;
    std::vector<const RoadType*> list_;
    absl::flat_hash_map<std::string, const RoadType*> by_id_;
    absl::flat_hash_map<std::int64_t, const RoadType*> by_code_;
    std::string default_id_;
    nlohmann::ordered_json grade_ = nlohmann::ordered_json::object();
    std::vector<std::string> problems_;
    bool fallback_ = false;
    bool damaged_ = false;
};

}  // namespace quarrow
