#pragma once
#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/utilities/facility_store.hpp"

namespace quarrow::testing {

// A facility store that stands nowhere and only feeds the fields: whenever
// the field sources are rebuilt, each feed adds its amount to the named
// field at its point. A test may change the feeds without a word to see
// which fields were rebuilt.
struct SourceStore : FacilityStore {
    struct Feed {
        std::string field;
        glm::dvec2 at{0.0};
        std::int64_t amount = 0;
    };
    std::vector<Feed> feeds;

    std::vector<FacilityKind> kinds() const override { return {}; }
    std::string can_place(const City&, std::string_view, glm::dvec2) const override { return "unknown building"; }
    Placed place(City&, std::string_view, glm::dvec2) override { return Placed::refused("unknown building"); }
    Pick pick_at(const City&, glm::dvec2, double) const override { return {}; }
    EditResult remove_at(City&, glm::dvec2, double) override { return {}; }
    std::vector<Footprint> footprints() const override { return {}; }
    void field_sources(City& city) override {
        for (const Feed& f : feeds) city.fields.add_source(city.fields.index(f.field), f.at, f.amount);
    }
    std::any snapshot() const override { return {}; }
    void restore(const std::any&) override {}
};

}  // namespace quarrow::testing
