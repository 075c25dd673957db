#pragma once
#include "app/city/hooks/building_status_hook.hpp"

namespace quarrow {

class City;

// The city's answer to what a building is going through: its construction
// sites answer site and progress, the fire service the burning buildings,
// the ruins and the scorch marks, decline the shells and the lacking ticks.
class CityBuildingStatus : public BuildingStatusHook {
public:
    explicit CityBuildingStatus(const City& city) : city_(city) {}

    bool is_site(BuildingId id) const override;
    double progress(BuildingId id) const override;
    bool is_burning(BuildingId id) const override;
    bool is_ruin(BuildingId id) const override;
    bool is_scorched(BuildingId id) const override;
    std::vector<BuildingId> burning() const override;
    bool is_abandoned(BuildingId id) const override;
    std::int64_t shell_ticks(BuildingId id) const override;
    std::int64_t missing_for(BuildingId id) const override;
    std::optional<std::vector<BuildingId>> marked() const override;

private:
    const City& city_;
};

}  // namespace quarrow
