/*
 * Builds a table of road types from a JSON document and answers lookups on it. Text and file input
 * both end in one reading step, which checks each row against the rows accepted before it and then
 * adds it. Bad input does not stop the reading: a message is kept, and the row is left out or a
 * default takes its place. When no row survives, a built-in type stands in. Grade factors stay as
 * JSON and are looked up on demand.
 */
#include "app/city/roads/road_type_table.hpp"

#include <cmath>
#include <optional>

#include "engine/core/data_file.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;

// A whole number cut from a JSON number (whole or real), or nothing when the
// value is not a finite number of a sensible size.
std::optional<std::int64_t> whole(const Json& v) {
    if (v.is_number_integer()) {
        // Checked before the conversion, since an unsigned value above the signed range would not
        // survive it.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > (std::uint64_t{1} << 53)) return std::nullopt;
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Casting a double outside the range of int64 is undefined, so size and finiteness are
        // tested first. The cut goes toward zero: 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    return std::nullopt;
}

std::optional<double> real(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// A value taken as text: texts as they are, numbers and flags written out.
std::string text_of(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    if (v.is_number_float()) {
        // A real with no fraction is written without one, so an id of 3.0 and an id of 3 are the
        // same text "3"; 2.5 goes on to dump.
        if (auto w = whole(v); w && static_cast<double>(*w) == v.get<double>()) return std::to_string(*w);
    }
    return v.dump();
}

std::optional<bool> flag(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (auto d = real(v)) return *d != 0.0;
    return std::nullopt;
}

// Reads one row of "types"; an unusable row answers nothing and says why.
class RowReader {
public:
    // `earlier` holds the rows read before this one.
    RowReader(const Json& row, std::vector<std::string>& problems, const std::string& where,
              const RoadTypeTable& earlier)
        : row_(row), problems_(problems), where_(where), earlier_(earlier) {}

    // The id comes first because later messages quote it. A refused row leaves at once with its
    // first problem, except that both lane counts are read before either is judged, so both can be
    // reported.
    std::optional<RoadTypes::RoadType> read() {
        if (!row_.is_object()) return refuse("is not an object");
        RoadTypes::RoadType t;
        const Json* id = find("id");
        if (id == nullptr || id->is_null()) return refuse("has no id");
        t.id = text_of(*id);
        if (t.id.empty()) return refuse("has an empty id");
        where_ += " (\"" + t.id + "\")";
        // A second row of an id or a code would take it over from the first:
        // a road saved as one type would read back as the other.
        if (earlier_.get_type(t.id) != nullptr) return refuse("repeats the id of an earlier type");
        const Json* code = find("code");
        if (code == nullptr) return refuse("has no code");
        const auto c = whole(*code);
        if (!c) return refuse("has a code that is not a number");
        // Zero is kept out because by_code takes it for an untyped segment.
        if (*c < 1 || *c > 255) return refuse("has code " + std::to_string(*c) + ", outside 1..255");
        t.code = static_cast<int>(*c);
        if (const RoadTypes::RoadType* other = earlier_.by_code(t.code))
            return refuse("has code " + std::to_string(t.code) + ", which \"" + other->id + "\" has already");
        // The order matters: the short name falls back to the name, which falls back to the id.
        t.name = text("name", t.id);
        t.short_name = text("short", t.name);
        const auto forward = lanes("forward");
        const auto backward = lanes("backward");
        if (!forward || !backward) return std::nullopt;
        t.forward = *forward;
        t.backward = *backward;
        if (t.lanes() == 0) return refuse("has no lanes");
        t.speed = number("speed", t.speed);
        t.lane_capacity = number("lane_capacity", t.lane_capacity);
        // Needs the lane counts set above: two lanes without a "width" give 7.
        t.width = number("width", 3.5 * t.lanes());
        t.cost = number("cost", t.cost);
        t.upkeep = number("upkeep", t.upkeep);
        t.kerb_parking = number("kerb_parking", t.kerb_parking);
        t.unlock = text("unlock", "");
        t.buildable = boolean("buildable", true);
        t.highway = boolean("highway", false);
        t.ramp = boolean("ramp", false);
        t.footpath = boolean("footpath", false);
        return t;
    }

private:
    const Json* find(const char* key) const {
        auto it = row_.find(key);
        return it == row_.end() ? nullptr : &*it;
    }

    std::nullopt_t refuse(const std::string& why) {
        problems_.push_back(where_ + " " + why + "; left out");
        return std::nullopt;
    }

    void defaulted(const char* key) { problems_.push_back(where_ + " has an unusable \"" + std::string(key) + "\"; the default is used"); }

    std::string text(const char* key, const std::string& fallback) {
        const Json* v = find(key);
        if (v == nullptr || v->is_null()) return fallback;
        return text_of(*v);
    }

    double number(const char* key, double fallback) {
        const Json* v = find(key);
        if (v == nullptr || v->is_null()) return fallback;
        if (auto d = real(*v)) return *d;
        defaulted(key);
        return fallback;
    }

    bool boolean(const char* key, bool fallback) {
        const Json* v = find(key);
        if (v == nullptr || v->is_null()) return fallback;
        if (auto b = flag(*v)) return *b;
        defaulted(key);
        return fallback;
    }

    // A missing or null count is 1, so a row without lane counts is a two-way road. An unusable
    // count is reported here and costs the whole row, so read adds no message of its own.
    std::optional<int> lanes(const char* key) {
        const Json* v = find(key);
        if (v == nullptr || v->is_null()) return 1;
        const auto n = whole(*v);
        if (!n || *n < 0 || *n > RoadTypeTable::MAX_LANES_EACH_WAY) {
            refuse("has \"" + std::string(key) + "\" outside 0.." + std::to_string(RoadTypeTable::MAX_LANES_EACH_WAY));
            return std::nullopt;
        }
        return static_cast<int>(*n);
    }

    const Json& row_;
    std::vector<std::string>& problems_;
    // A copy, not a reference, as read appends the id to it.
    std::string where_;
    const RoadTypeTable& earlier_;
};

// What stands in for a file that cannot be read: one two-way "road2", code 1.
Json fallback_data() {
    return Json{{"default", "road2"}, {"types", Json::array({Json{{"id", "road2"}, {"code", 1}}})}};
}

engine::DataFile::Rules data_rules() {
    engine::DataFile::Rules rules;
    rules.defaults = fallback_data();
    return rules;
}

}  // namespace

RoadTypeTable RoadTypeTable::parse(std::string_view text, const std::string& source) {
    return read(engine::DataFile::parse(text, source, data_rules()));
}

RoadTypeTable RoadTypeTable::load(const std::string& path) { return read(engine::DataFile::load(path, data_rules())); }

RoadTypeTable RoadTypeTable::read(const engine::DataFile::Read& file) {
    RoadTypeTable table;
    const std::string& source = file.path;
    if (file.damaged()) {
        table.problems_.push_back("RoadTypes: cannot read " + source + ": " + file.detail);
        table.damaged_ = true;
    }
    const Json& doc = file.value;
    if (auto types = doc.find("types"); types != doc.end()) {
        if (types->is_array()) {
            table.add_rows(*types, source);
        } else {
            table.problems_.push_back(source + ": \"types\" is not a list");
        }
    }
    if (table.list_.empty()) {
        table.problems_.push_back(source + ": no usable road type; a plain two-lane road stands in");
        table.use_fallback_types();
    } else {
        // The first accepted row is the default until the document names one that exists.
        table.default_id_ = table.list_.front()->id;
        if (auto d = doc.find("default"); d != doc.end() && !d->is_null()) {
            // text_of lets a default written as a number match a row whose id was written as the
            // same number.
            const std::string wanted = text_of(*d);
            if (table.get_type(wanted) != nullptr) {
                table.default_id_ = wanted;
            } else {
                table.problems_.push_back(source + ": the default road type \"" + wanted +
                                          "\" does not exist; \"" + table.default_id_ + "\" is used");
            }
        }
    }
    if (auto g = doc.find("grade"); g != doc.end()) {
        if (g->is_object()) {
            table.grade_ = *g;
        } else if (!g->is_null()) {
            table.problems_.push_back(source + ": \"grade\" is not an object");
        }
    }
    // use_fallback_types may have set this already; a damaged file sets it even when its value
    // yielded usable rows.
    table.fallback_ = table.fallback_ || file.damaged();
    return table;
}

void RoadTypeTable::add_rows(const Json& rows, const std::string& source) {
    std::size_t index = 0;
    for (const Json& row : rows) {
        RowReader reader(row, problems_, source + ": road type " + std::to_string(index), *this);
        if (auto t = reader.read()) add(std::move(*t));
        // Refused rows count too, so the number in a message is the row's place in the list, from
        // 0.
        ++index;
    }
}

void RoadTypeTable::add(RoadType type) {
    // Each type has its own allocation, so the pointers in the list and both maps stay valid while
    // owned_ grows. The id and code must be new, or the maps would move to the later type while
    // the list kept both.
    owned_.push_back(std::make_unique<RoadType>(std::move(type)));
    const RoadType* t = owned_.back().get();
    list_.push_back(t);
    by_id_[t->id] = t;
    by_code_[t->code] = t;
}

void RoadTypeTable::use_fallback_types() {
    // All four are emptied together, since the last three point into the first. Entries left in
    // the maps could also make the row reader refuse the fallback row as a repeat.
    owned_.clear();
    list_.clear();
    by_id_.clear();
    by_code_.clear();
    const Json fallback = fallback_data();
    add_rows(fallback["types"], "");
    default_id_ = fallback["default"].get<std::string>();
    fallback_ = true;
}

const RoadTypes::RoadType* RoadTypeTable::get_type(std::string_view id) const {
    auto it = by_id_.find(absl::string_view(id.data(), id.size()));
    return it == by_id_.end() ? nullptr : it->second;
}

const RoadTypes::RoadType* RoadTypeTable::by_code(std::int64_t code) const {
    if (code == 0) return nullptr;  // code 0 is an untyped segment, never a type
    auto it = by_code_.find(code);
    return it == by_code_.end() ? nullptr : it->second;
}

const RoadTypes::RoadType& RoadTypeTable::of(std::int64_t flags, int forward, int backward) const {
    // A known code decides alone. Code 0 or an unknown one falls to the lane counts, where the
    // first buildable match in list order wins, and then to the default type.
    if (const RoadType* t = by_code((flags & RoadTypes::MASK) >> RoadTypes::SHIFT)) return *t;
    for (const RoadType* t : list_) {
        if (t->buildable && t->forward == forward && t->backward == backward) return *t;
    }
    return default_type();
}

double RoadTypeTable::grade_number(const char* key, double fallback) const {
    // On a JSON value that is not an object find answers end, so such a grade_ gives the fallback
    // for every key.
    auto it = grade_.find(key);
    if (it == grade_.end()) return fallback;
    return real(*it).value_or(fallback);
}

// A factor of 1 counts a metre like one at grade; with 2.5, 100 raised metres would be priced as
// 250.
double RoadTypeTable::grade_cost(bool raised) const {
    return grade_number(raised ? "raised_cost" : "tunnel_cost", 1.0);
}

double RoadTypeTable::grade_upkeep(bool raised) const {
    return grade_number(raised ? "raised_upkeep" : "tunnel_upkeep", 1.0);
}

double RoadTypeTable::level_height(int level) const {
    if (level == 0) return 0.0;
    // 7 a level with its sign kept: level 2 gives 14 and level -1 gives -7. The keys under
    // "levels" are the same numbers as text, "2" or "-1".
    const double fallback = level * 7.0;
    auto levels = grade_.find("levels");
    if (levels == grade_.end() || !levels->is_object()) return fallback;
    auto it = levels->find(std::to_string(level));
    if (it == levels->end()) return fallback;
    return real(*it).value_or(fallback);
}

double RoadTypeTable::max_width() const {
    double widest = 0.0;
    for (const RoadType* t : list_) widest = std::max(widest, t->width);
    return widest;
}

}  // namespace quarrow
