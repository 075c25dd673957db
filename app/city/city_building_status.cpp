/*
 * Passes questions about a building's condition on to the construction, fire and decline parts of
 * the city. Nothing is stored here but the reference to the city, so an answer is the state at the
 * moment of the call. Only marked() gathers anything, by walking the containers of those parts
 * into one list.
 */
#include "app/city/city_building_status.hpp"

#include "app/city/city.hpp"

namespace quarrow {

bool CityBuildingStatus::is_site(BuildingId id) const { return city_.construction.is_site(id); }

double CityBuildingStatus::progress(BuildingId id) const { return city_.construction.progress(id); }

bool CityBuildingStatus::is_burning(BuildingId id) const { return city_.fire.is_burning(id); }

bool CityBuildingStatus::is_ruin(BuildingId id) const { return city_.fire.is_ruin(id); }

bool CityBuildingStatus::is_scorched(BuildingId id) const { return city_.fire.is_scorched(id); }

std::vector<BuildingId> CityBuildingStatus::burning() const { return city_.fire.burning_ids(); }

bool CityBuildingStatus::is_abandoned(BuildingId id) const { return city_.decline.is_abandoned(id); }

std::int64_t CityBuildingStatus::shell_ticks(BuildingId id) const { return city_.decline.shell_ticks(id); }

std::int64_t CityBuildingStatus::missing_for(BuildingId id) const { return city_.decline.missing_for(id); }

// The ids come grouped by source, not sorted, and an id held by two containers is listed twice.
// Nothing marked gives an empty list.
std::optional<std::vector<BuildingId>> CityBuildingStatus::marked() const {
    std::vector<BuildingId> out;
    for (const auto& [id, site] : city_.construction.sites) out.push_back(id);
    for (const auto& [id, since] : city_.fire.burning) out.push_back(id);
    for (const auto& [id, ruin] : city_.fire.ruins) out.push_back(id);
    for (const auto& [id, since] : city_.fire.scorched) out.push_back(id);
    for (const auto& [id, shell] : city_.decline.abandoned) out.push_back(id);
    return out;
}

}  // namespace quarrow
