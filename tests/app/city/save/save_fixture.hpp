#pragma once
// Saves for the reader's tests: a city's save as the game writes it, opened
// up as a container to damage.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"

namespace quarrow::save_test {

using Json = CitySave::Json;

// The city's save container, written at a fixed time.
inline Json container(const City& city, const std::optional<SaveCamera>& camera = std::nullopt) {
    return Json::parse(CitySave::to_text(city, nullptr, camera, 0));
}

// The city as a text, to tell whether a failed load changed anything.
inline std::string state(const City& city) { return CitySave::to_text(city, nullptr, {}, 0); }

// The save of an empty city.
inline Json empty_container() {
    City city;
    return container(city);
}

}  // namespace quarrow::save_test
