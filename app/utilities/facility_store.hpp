#pragma once
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/kinds/edit_result.hpp"
#include "app/city/kinds/facility_kind.hpp"

namespace quarrow {

class City;

// What every facility store answers (the water and sewage works, the garbage
// sites, the power plants and lines, the city services). The city's utility
// registry (CityUtilities) stands in front of the stores and picks one by the
// prefix of a kind id: "water.pump" belongs to the store registered as
// "water". Each store has its own rules for siting, picking and ids; this is
// only the shape of the answers. A store never spends money: the road tool
// checks the price and pays after a successful edit.
//
// Plan metres with +y north; money in whole dollars. Main thread only.
class FacilityStore {
public:
    // One standing facility as the views, the plot occupancy and the siting
    // rule see it: a box of `size` (frontage, depth) centred on `centre`,
    // facing `front` (a unit vector towards its road).
    struct Footprint {
        glm::dvec2 centre{0.0};
        glm::dvec2 front{0.0, -1.0};
        glm::dvec2 size{0.0};
        double height = 0.0;
        std::uint32_t color = 0;  // 0xRRGGBB
        // Where the views plant trees (parks).
        std::vector<glm::dvec2> trees{};
        // Height above the ground (power cables): the plots under it stay free.
        std::optional<double> lift{};
        // A power pylon: the plots under it stay free.
        bool pylon = false;
    };

    // The facility under a point: a building's four plan corners, or the two
    // ends of a line. Both empty: nothing there.
    struct Pick {
        std::vector<glm::dvec2> quad{};
        std::vector<glm::dvec2> line{};
        bool empty() const { return quad.empty() && line.empty(); }
    };

    // A placement's answer: ok with the new facility's id, or the refusal.
    struct [[nodiscard]] Placed : EditResult {
        FacilityId id{};
        static Placed refused(std::string why) { return {{false, std::move(why), 0, {}}, {}}; }
    };

    virtual ~FacilityStore() = default;

    // Every kind the store offers, in its order; each id starts with the
    // store's prefix and a dot.
    virtual std::vector<FacilityKind> kinds() const = 0;
    // "" when the kind may stand at p, else why not; "unknown building" for
    // an id the store does not have.
    virtual std::string can_place(const City& city, std::string_view id, glm::dvec2 p) const = 0;
    virtual Placed place(City& city, std::string_view id, glm::dvec2 p) = 0;
    // Only stores with line kinds answer more than "unknown line".
    virtual Placed place_line(City& /*city*/, std::string_view /*id*/, glm::dvec2 /*a*/, glm::dvec2 /*b*/) {
        return Placed::refused("unknown line");
    }
    // The facility found within radius of p, by the store's own rule; empty
    // for none.
    virtual Pick pick_at(const City& city, glm::dvec2 p, double radius) const = 0;
    // ok when it removed something; ok false with an empty error when nothing
    // is there; ok false with an error when it refuses.
    virtual EditResult remove_at(City& city, glm::dvec2 p, double radius) = 0;
    virtual std::vector<Footprint> footprints() const = 0;
    // Adds the store's own field sources to the city's fields (a store
    // without any keeps this default).
    virtual void field_sources(City& /*city*/) {}
    // Any value restore takes back (undo keeps it).
    virtual std::any snapshot() const = 0;
    // Replaces every facility with those of a snapshot; an empty value, or
    // one that is not the store's own snapshot, empties the store.
    virtual void restore(const std::any& snapshot) = 0;
};

}  // namespace quarrow
