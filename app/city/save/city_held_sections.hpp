#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/city/city_part.hpp"

namespace quarrow {

// The save sections of the models this game does not have yet (the table's
// held rows). Each is kept as the last load took it, or in the empty shape
// of a new city, and written back unchanged, so a city saved by a game that
// has those models keeps them through this one.
class CityHeldSections : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    // Every held section in its empty shape.
    CityHeldSections();

    // The section held under a name; null for a name that is not held.
    const Json& get(std::string_view name) const;
    // Keeps a section as read; false, with nothing kept, for a name that is
    // not held.
    bool set(std::string_view name, Json section);
    // Every held section back to its empty shape.
    void clear();
    void clear(City&) override { clear(); }

private:
    std::map<std::string, Json, std::less<>> sections_;
};

}  // namespace quarrow
