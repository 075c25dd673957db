#pragma once
#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "app/utilities/facility_store.hpp"

namespace quarrow::testing {

// A facility store of plain boxes for the views' tests: each placed box is a
// footprint of `size` and `height` centred where asked, facing south; a
// removal takes the last one back. Its kinds are those `offered`, or the one
// kind "<prefix>.box" when none is.
struct FootprintStore : FacilityStore {
    explicit FootprintStore(std::string prefix, glm::dvec2 size = {10.0, 10.0}, double height = 6.0)
        : prefix(std::move(prefix)), size(size), height(height) {}

    std::string prefix;
    glm::dvec2 size;
    double height;
    std::vector<Footprint> standing;
    std::vector<FacilityKind> offered;

    std::vector<FacilityKind> kinds() const override {
        if (!offered.empty()) return offered;
        return {{.name = "Box", .id = prefix + ".box"}};
    }
    std::string can_place(const City&, std::string_view, glm::dvec2) const override { return {}; }
    Placed place(City&, std::string_view, glm::dvec2 p) override {
        standing.push_back({.centre = p, .front = {0.0, -1.0}, .size = size, .height = height});
        return {{true, "", 0, {}}, FacilityId(static_cast<std::int64_t>(standing.size()))};
    }
    Pick pick_at(const City&, glm::dvec2, double) const override { return {}; }
    EditResult remove_at(City&, glm::dvec2, double) override {
        if (standing.empty()) return {false, "", 0, {}};
        standing.pop_back();
        return {true, "", 0, {}};
    }
    std::vector<Footprint> footprints() const override { return standing; }
    std::any snapshot() const override { return standing; }
    void restore(const std::any& v) override {
        const auto* kept = std::any_cast<std::vector<Footprint>>(&v);
        standing = kept != nullptr ? *kept : std::vector<Footprint>{};
    }
};

}  // namespace quarrow::testing
