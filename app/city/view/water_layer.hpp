#pragma once
#include <vector>

#include "app/city/view/city_road_mesh.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

class City;

// The water information view: the roads coloured by whether their network
// has a pump, the pipes, a ring round every pump and outflow (red for one
// that reaches no road or pipe) and a disc over every building that lacks
// water or sewage. While the player lays pipes it shows the pipes alone.
//
// One mesh node named "WaterLayer", hidden unless one of its two modes is
// on, casting no shadow. It holds no game state; the only thing it changes
// is the water works' results, which it brings up to date before drawing
// the full view. Main thread only.
class WaterLayer : public engine::MeshInstance {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;

    // Seconds between two rebuilds while the full view is shown.
    static constexpr double REFRESH = 1.0;
    // The view's and the pipes' look, see-through over the map.
    static engine::Material material();
    // Height of the drawing above the ground.
    static constexpr double H = CityRoadMesh::H_PREVIEW + 0.05;
    static constexpr double ROAD_WIDTH = 2.0;
    static constexpr double PIPE_WIDTH = 1.6;
    static constexpr double RING_INNER = 7.0;
    static constexpr double RING_OUTER = 9.0;
    static constexpr int RING_SIDES = 24;
    static constexpr double DISC_RADIUS = 2.2;
    static constexpr int DISC_SIDES = 10;
    static constexpr double DISC_RISE = 1.0;  // above the building's roof
    static constexpr Color WET{0.247f, 0.561f, 0.824f, 0.8f};
    static constexpr Color DRY{0.45f, 0.5f, 0.55f, 0.55f};
    static constexpr Color PIPE{0.1f, 0.4f, 0.75f, 0.9f};
    static constexpr Color PUMP{0.247f, 0.561f, 0.824f, 0.95f};
    static constexpr Color OUTFLOW{0.54f, 0.416f, 0.235f, 0.95f};
    static constexpr Color ALONE{0.898f, 0.282f, 0.302f, 0.95f};
    static constexpr Color NO_WATER{0.898f, 0.282f, 0.302f, 0.9f};
    static constexpr Color NO_SEWAGE{0.54f, 0.416f, 0.235f, 0.9f};

    WaterLayer();

    // Keeps the city; its roads, buildings, terrain and facilities changing
    // put the drawing out of date.
    void bind(City& city);
    // The full view (the information view's water entry) and the pipes alone
    // (while the road tool places pipes). Either way the node is visible
    // while one of them is on, and a visible node rebuilds at once.
    void show_view(bool on);
    void show_pipes(bool on);
    bool view_on() const { return view_on_; }
    bool pipes_on() const { return pipes_on_; }
    bool out_of_date() const { return out_of_date_; }
    // While visible: rebuilds when out of date, or every REFRESH seconds of
    // the full view.
    void process(double delta) override;
    void rebuild();
    int rebuilds() const { return rebuilds_; }

    // The drawing of the city: everything with the full view, else the
    // pipes alone; draped on a hilly map. The full view recomputes a stale
    // water store first.
    static Buffer build(City& city, bool view);

private:
    void modes_changed();

    City* city_ = nullptr;
    bool view_on_ = false;
    bool pipes_on_ = false;
    bool out_of_date_ = true;
    double since_ = 0.0;
    int rebuilds_ = 0;
    std::vector<engine::ScopedConnection> links_;
};

}  // namespace quarrow
