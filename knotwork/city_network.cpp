#include "knotwork/city_network.hpp"

namespace knotwork {

struct CityNetwork::Router {};

CityNetwork::CityNetwork() = default;
CityNetwork::CityNetwork(const CityNetwork& other)
    : nodes_(other.nodes_), segments_(other.segments_), next_node_(other.next_node_),
      next_segment_(other.next_segment_), snap_distance_(other.snap_distance_), changes_(other.changes_),
      changed_segment_set_(other.changed_segment_set_), changed_node_set_(other.changed_node_set_),
      last_error_(other.last_error_) {}
CityNetwork::CityNetwork(CityNetwork&& other) noexcept = default;
CityNetwork& CityNetwork::operator=(const CityNetwork& other) {
    if (this != &other) {
        CityNetwork copy(other);
        *this = std::move(copy);
    }
    return *this;
}
CityNetwork& CityNetwork::operator=(CityNetwork&& other) noexcept = default;
CityNetwork::~CityNetwork() = default;

CityNetwork::EditResult CityNetwork::add_road(std::span<const glm::dvec3>, int, int, int64_t, uint32_t) {
    return {false, "not ready", {}, {}};
}
CityNetwork::EditResult CityNetwork::add_footpath(std::span<const glm::dvec3>, int64_t, uint32_t) {
    return {false, "not ready", {}, {}};
}
CityNetwork::EditResult CityNetwork::add_curve(const glm::dvec3&, const glm::dvec3&, const glm::dvec3&,
                                               const glm::dvec3&, int, int, int, int64_t, uint32_t) {
    return {false, "not ready", {}, {}};
}
CityNetwork::EditResult CityNetwork::remove_segment(int64_t) { return {false, "no such road", {}, {}}; }
bool CityNetwork::set_node_control(int64_t, int, int64_t) { return false; }
std::optional<CityNetwork::NodeInfo> CityNetwork::get_node(int64_t) const { return std::nullopt; }
std::optional<CityNetwork::SegmentInfo> CityNetwork::get_segment(int64_t) const { return std::nullopt; }
std::vector<int64_t> CityNetwork::get_node_ids() const { return {}; }
std::vector<int64_t> CityNetwork::get_segment_ids() const { return {}; }
bool CityNetwork::has_node(int64_t id) const { return nodes_.count(id) != 0; }
bool CityNetwork::has_segment(int64_t id) const { return segments_.count(id) != 0; }
size_t CityNetwork::node_count() const { return nodes_.size(); }
size_t CityNetwork::segment_count() const { return segments_.size(); }
std::vector<CityNetwork::ControlArm> CityNetwork::get_control_arms(int64_t) const { return {}; }
CityNetwork::StopCheck CityNetwork::check_stop(int64_t, uint32_t) const { return {false, "node"}; }
CityNetwork::Route CityNetwork::find_route(const RouteQuery&) const { return {}; }
CityNetwork::Changes CityNetwork::take_changes() { return {}; }
nlohmann::ordered_json CityNetwork::to_dict() const { return nlohmann::ordered_json::object(); }
bool CityNetwork::load_dict(const nlohmann::ordered_json&) {
    last_error_ = "not ready";
    return false;
}
const std::string& CityNetwork::get_last_error() const { return last_error_; }
std::string CityNetwork::to_json() const { return to_dict().dump(); }
void CityNetwork::clear() {}
double CityNetwork::snap_distance() const { return snap_distance_; }
void CityNetwork::set_snap_distance(double metres) { snap_distance_ = metres; }

}  // namespace knotwork
