/*
 * Each refill walks the city's rows, finds or opens an entry slot for each building to be drawn,
 * works the entry out again only if its Source differs, and lists the slots by key and in row
 * order. Those lists are then compared with the ones the last refill laid, and the meshes are
 * edited where they differ. The counter fills_ ties the steps together: entries are stamped with
 * it when seen, made or given new paths, and the sweep and the splices read the stamps. They must
 * therefore run after the row loop of the same fill.
 */
#include "app/city/view/city_building_records.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"

namespace quarrow {

namespace {

constexpr std::size_t ROW_FLOATS = engine::InstancedMesh::TRANSFORM_FLOATS;

std::array<float, ROW_FLOATS> rows_of(const engine::Transform3D& t) {
    std::array<float, ROW_FLOATS> out{};
    t.write_rows(std::span<float, ROW_FLOATS>(out.data(), ROW_FLOATS));
    return out;
}

// The same record written over the one at `at`.
void write_record(std::span<float> out, std::size_t at, const std::array<float, ROW_FLOATS>& rows,
                  const knotwork::Color* colour) {
    // A record is the transform floats, followed by four colour floats if the mesh uses colours.
    // Callers pass a null colour for a mesh without them, and then nothing is written after the
    // transform.
    std::memcpy(&out[at], rows.data(), sizeof(float) * ROW_FLOATS);
    if (colour) std::memcpy(&out[at + ROW_FLOATS], &(*colour)[0], sizeof(float) * 4);
}

// A list shorter than the number of keys is allowed: the keys past its end have no mesh.
engine::InstancedMesh* mesh_of(CityBuildingRecords::Meshes list, std::size_t k) {
    return k < list.size() ? list[k] : nullptr;
}

}  // namespace

bool CityBuildingRecords::Written::same(engine::InstancedMesh* m, bool usable_now) const {
    // A null mesh matches a kept null without being read. Otherwise the buffer version shows
    // whether anyone wrote to the mesh since keep(), and a visible count other than -1 also counts
    // as a foreign change.
    if (m != mesh) return false;
    return m == nullptr || (m->buffer_version() == version && usable_now == usable && m->use_colors() == colours &&
                            m->visible_instance_count() == -1);
}

void CityBuildingRecords::Written::keep(engine::InstancedMesh* m, bool usable_now) {
    mesh = m;
    usable = usable_now;
    version = m ? m->buffer_version() : 0;
    colours = m && m->use_colors();
}

std::uint8_t CityBuildingRecords::states_of(BuildingId id, const BuildingStatusHook& states) {
    // One bit per state, so states combine: a building both burning and abandoned gives 1 + 4 = 5,
    // and a site adds 16.
    return static_cast<std::uint8_t>(static_cast<int>(states.is_burning(id)) | static_cast<int>(states.is_ruin(id)) << 1 |
                                     static_cast<int>(states.is_abandoned(id)) << 2 |
                                     static_cast<int>(states.is_scorched(id)) << 3 |
                                     (states.is_site(id) ? SITE : 0));
}

void CityBuildingRecords::read_states(const City& city, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    // Every row starts at 0, so a building the hook does not list counts as having no state at
    // all.
    row_states_.assign(b.count(), 0);
    if (const std::optional<std::vector<BuildingId>> marked = states.marked()) {
        for (const BuildingId id : *marked) {
            const std::int32_t r = b.row(id);
            // A marked id without a row in this city gives a negative row and is passed over.
            if (r >= 0) row_states_[static_cast<std::size_t>(r)] = states_of(id, states);
        }
        return;
    }
    for (std::size_t r = 0; r < b.count(); ++r) row_states_[r] = states_of(b.ids[r], states);
}

// This is the whole test for reuse: a change in anything make() reads that is not held here goes
// unnoticed until forget() is called, as with the height of the ground.
CityBuildingRecords::Source CityBuildingRecords::source(const City& city, std::size_t r) const {
    const CityBuildings& b = city.buildings;
    Source s;
    s.centre = b.centre[r];
    s.front = b.front[r];
    s.size = b.size[r];
    s.height = b.height[r];
    s.zone = static_cast<std::uint8_t>(index(b.zone[r]));
    s.density = static_cast<std::uint8_t>(index(b.density[r]));
    s.style = b.style[r];
    // SITE - 1 is 15, which keeps the four low bits: 21 (site, abandoned, burning) becomes 5. Rows
    // with the site bit are skipped by fill() before they get here.
    s.states = static_cast<std::uint8_t>(row_states_[r] & (SITE - 1));
    return s;
}

void CityBuildingRecords::make(Entry& e, const City& city, std::size_t r, const BuildingStatusHook& states) {
    using M = CityBuildingMesh;
    const CityBuildings& b = city.buildings;
    const glm::dvec2 c(b.centre[r]), f(b.front[r]), sz(b.size[r]);
    const double h = b.height[r];
    const double base = M::base_under(city, c, f, sz);
    // The key is dereferenced unchecked, so the row must have one; fill() tests this before it
    // calls.
    e.key = *M::key(city, r);
    e.colour = M::tint(city, r, states);
    e.body = rows_of(M::transform(c, f, sz, h, base));
    // The cap stands on the body's top with a height of 1: with a base of 3 and a building 12 high
    // it is placed at 15.
    e.cap = rows_of(M::transform(c, f, sz, 1.0, base + h));
    const glm::dvec2 pc = LotModels::plot_centre(c, f, sz, index(b.zone[r]), index(b.density[r]));
    // The lot samples the ground at its own centre and size, so its base may differ from the
    // building's.
    const double lb = M::base_under(city, pc, f, CityPlots::size());
    e.lot = rows_of(M::transform(pc, f, CityPlots::size(), 1.0, lb));
    e.lot_colour = M::lot_tint(city, r, states);
    // The door paths, as fill_paths lays them.
    e.paths.clear();
    const glm::dvec2 ax = CityPlots::axis(f);
    const glm::dvec2 edge = pc + f * (CityPlots::DEPTH / 2.0);
    // A zone slot beyond the colour table takes the table's last colour.
    e.path_colour = M::PATH_COLOURS[std::min<std::size_t>(slot(b.zone[r]), M::PATH_COLOURS.size() - 1)];
    for (const glm::vec2 door : BuildingModels::doors(e.key)) {
        const glm::dvec2 a =
            c + ax * (static_cast<double>(door.x) * sz.x) + f * (static_cast<double>(door.y) * sz.y - M::DOOR_INSET);
        // The path's length is measured along the front direction only, from the inset door to the
        // plot's front edge. A door at or beyond the edge gets no path, and the negated test also
        // drops a NaN length.
        const double length = glm::dot(edge - a, f);
        if (!(length > 0.0)) continue;
        e.paths.push_back(rows_of(M::path_transform(a, f, length, lb + M::PATH_H)));
    }
}

// The row shortcuts and the laid orders hold slot numbers, so they have to go together with the
// entries. fills_ keeps counting; new entries start with made at 0 and are worked out whatever its
// value.
void CityBuildingRecords::forget() {
    entries_.clear();
    free_.clear();
    slots_.clear();
    live_ = 0;
    row_ids_.clear();
    row_slots_.clear();
    laid_ = {};
    paths_order_.clear();
    paths_ = {};
}

std::uint32_t CityBuildingRecords::slot_of(const City& city, std::size_t r) {
    const std::int64_t id = city.buildings.ids[r].value();
    // Rows seldom shift between refills, so the id kept for the row usually saves the map look-up.
    // The kept slot is still valid because a row that was not drawn had its id set to 0, and the
    // sweep frees only entries that were not drawn.
    if (r < row_ids_.size() && row_ids_[r] == id) return row_slots_[r];
    auto [it, fresh] = slots_.try_emplace(id, 0U);
    if (fresh) {
        if (free_.empty()) {
            it->second = static_cast<std::uint32_t>(entries_.size());
            entries_.emplace_back();
        } else {
            it->second = free_.back();
            free_.pop_back();
        }
        Entry& e = entries_[it->second];
        e.id = id;
        // With made at 0, fill() must work the entry out. A reused slot can stand at the same
        // place in the old and new order, and only the resulting stamp tells the splice that its
        // record now belongs to another building.
        e.made = 0;
        ++live_;
    }
    return it->second;
}

// A slot freed here can be handed out from the next fill on, never within the one that freed it.
// Resetting the entry also drops its paths and sets the id to 0, which marks it free.
void CityBuildingRecords::sweep() {
    for (std::uint32_t s = 0; s < entries_.size(); ++s) {
        Entry& e = entries_[s];
        if (e.id == 0 || e.seen == fills_) continue;
        slots_.erase(e.id);
        e = Entry{};
        free_.push_back(s);
        --live_;
    }
}

namespace {

// Where two orders of entries agree: the common head and tail, of entries
// that may stay where they are.
struct Common {
    std::size_t head = 0, tail = 0;
};
template <class Stays>
Common common(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& now, Stays stays) {
    Common c;
    const std::size_t n = std::min(before.size(), now.size());
    while (c.head < n && before[c.head] == now[c.head] && stays(now[c.head])) ++c.head;
    // The tail may only use what the head left. With 4, 9 both before and now, the head takes 2
    // and the tail 0; without the limit both would take 2 and the middle would fall below zero.
    // From 4, 7, 9 to 4, 9 the head and tail are 1 each and the middle is 0.
    while (c.tail < n - c.head && before[before.size() - 1 - c.tail] == now[now.size() - 1 - c.tail] &&
           stays(now[now.size() - 1 - c.tail]))
        ++c.tail;
    return c;
}

// Resizes the mesh from `total` records to head + middle + tail records,
// the tail's records moved behind the new middle; answers the records.
std::span<float> make_room(engine::InstancedMesh& m, std::size_t total, std::size_t head, std::size_t tail,
                           std::size_t middle) {
    const std::size_t stride = m.stride();
    const std::size_t now = head + middle + tail;
    // A longer mesh grows before the tail moves and a shorter one is cut after it, so the tail
    // always has room and is not cut off. With 10 records, a head of 2, a middle of 3 and a tail
    // of 6, the mesh grows to 11 and the tail moves from record 4 to 5.
    if (now > total) m.set_instance_count(static_cast<int>(now));
    std::span<float> out = m.edit_buffer();
    if (tail > 0) {
        // The old and new places of the tail can overlap, hence memmove.
        std::memmove(out.data() + (head + middle) * stride, out.data() + (total - tail) * stride,
                     tail * stride * sizeof(float));
    }
    if (now < total) {
        m.set_instance_count(static_cast<int>(now));
        out = m.edit_buffer();
    }
    m.set_visible_instance_count(-1);
    return out;
}

}  // namespace

void CityBuildingRecords::splice_layer(std::size_t j, engine::InstancedMesh& m, bool usable,
                                       const std::vector<std::uint32_t>& before,
                                       const std::vector<std::uint32_t>& now) {
    // A mesh the key lacks at this level (no cap, no lot at LOW) draws
    // nothing, but still gets its count emptied.
    static const std::vector<std::uint32_t> none;
    const std::vector<std::uint32_t>& want = usable ? now : none;
    const std::size_t total = static_cast<std::size_t>(m.instance_count());
    // The old order describes the mesh only if the counts agree; otherwise nothing is shared and
    // all records are written. Changed entries may stay in the head or tail, since each building
    // has exactly one record here and can be overwritten in place.
    const Common c = before.size() == total ? common(before, want, [](std::uint32_t) { return true; }) : Common{};
    const std::size_t middle = want.size() - c.head - c.tail;
    const bool colours = m.use_colors();
    const std::size_t stride = m.stride();
    const auto write = [&](std::span<float> out, std::size_t i) {
        const Entry& e = entries_[want[i]];
        const std::size_t at = i * stride;
        switch (j) {
            case 0: write_record(out, at, e.body, colours ? &e.colour : nullptr); break;
            case 1: write_record(out, at, e.body, colours ? &CityBuildingMesh::WHITE : nullptr); break;
            case 2: write_record(out, at, e.cap, colours ? &e.colour : nullptr); break;
            case 3: write_record(out, at, e.cap, colours ? &CityBuildingMesh::WHITE : nullptr); break;
            default: write_record(out, at, e.lot, colours ? &e.lot_colour : nullptr); break;
        }
    };
    m.set_visible_instance_count(-1);
    std::span<float> out;
    // The second test catches a pure removal, where the middle is empty but the tail must still
    // close the gap.
    if (middle > 0 || want.size() != total) {
        out = make_room(m, total, c.head, c.tail, middle);
        for (std::size_t i = c.head; i < c.head + middle; ++i) write(out, i);
        ++laid_count_;
    }
    // The head's and the tail's buildings worked out again are written where they stand.
    bool patched = false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Jumps over the middle, which was just written.
        if (i == c.head) i += middle;
        if (i >= want.size()) break;
        if (entries_[want[i]].made != fills_) continue;
        // The buffer is asked for only once there is something to write, so an unchanged mesh is
        // left alone.
        if (out.empty()) out = m.edit_buffer();
        write(out, i);
        patched = true;
    }
    if (patched && middle == 0 && want.size() == total) ++patched_count_;
}

void CityBuildingRecords::splice_paths(engine::InstancedMesh& m, const std::vector<std::uint32_t>& before) {
    // Buildings have differing numbers of paths, so a run of buildings is turned into a run of
    // records by adding up their path counts.
    const auto count = [this](const std::vector<std::uint32_t>& order, std::size_t from, std::size_t to) {
        std::size_t n = 0;
        for (std::size_t i = from; i < to; ++i) n += entries_[order[i]].paths.size();
        return n;
    };
    const std::size_t total = static_cast<std::size_t>(m.instance_count());
    // A building whose paths moved is written anew with the middle.
    Common c = common(before, drawn_, [this](std::uint32_t s) { return entries_[s].paths_made != fills_; });
    // The present path counts also hold for the old mesh, because buildings whose paths changed in
    // this fill are kept out of the head and tail.
    std::size_t h = count(drawn_, 0, c.head);
    std::size_t t = count(drawn_, drawn_.size() - c.tail, drawn_.size());
    if (h + t > total) {  // the mesh holds something else: laid out whole
        c = {};
        h = t = 0;
    }
    const std::size_t middle = count(drawn_, c.head, drawn_.size() - c.tail);
    m.set_visible_instance_count(-1);
    // A building without paths can come or go and still end here, with no record written.
    if (middle == 0 && h + t == total) return;
    const bool colours = m.use_colors();
    const std::size_t stride = m.stride();
    std::span<float> out = make_room(m, total, h, t, middle);
    std::size_t at = h * stride;
    for (std::size_t i = c.head; i < drawn_.size() - c.tail; ++i) {
        const Entry& e = entries_[drawn_[i]];
        for (const auto& p : e.paths) {
            write_record(out, at, p, colours ? &e.path_colour : nullptr);
            at += stride;
        }
    }
    ++laid_count_;
}

void CityBuildingRecords::fill(Meshes bodies, Meshes caps, const City& city, Meshes lots, Meshes shadows,
                               Meshes cap_shadows, engine::InstancedMesh& paths, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    // Counted up before anything is stamped, so the first fill is 1 and a stamp of 0 means never.
    ++fills_;
    made_ = 0;
    kept_ = 0;
    laid_count_ = 0;
    patched_count_ = 0;
    for (auto& o : order_) o.clear();
    drawn_.clear();
    read_states(city, states);
    row_ids_.resize(b.count(), 0);
    row_slots_.resize(b.count(), 0U);
    for (std::size_t r = 0; r < b.count(); ++r) {
        if ((row_states_[r] & SITE) != 0 || !CityBuildingMesh::key(city, r)) {
            // Clearing the id stops the shortcut in slot_of() from using this row's slot after the
            // sweep has freed it.
            row_ids_[r] = 0;
            continue;
        }
        const std::uint32_t s = slot_of(city, r);
        row_ids_[r] = b.ids[r].value();
        row_slots_[r] = s;
        Entry& e = entries_[s];
        const Source now = source(city, r);
        if (e.made == 0 || !(e.source == now)) {
            const bool fresh = e.made == 0;
            // Taken out before make() clears the list, to be compared with the new paths below.
            const std::vector<Rows> paths_before = std::move(e.paths);
            const Color path_colour_before = e.path_colour;
            make(e, city, r, states);
            // A building whose body alone changed keeps its paths' records. A fresh entry is
            // stamped regardless, since a reused slot without paths would look unchanged while the
            // mesh still holds the former building's paths.
            if (fresh || e.paths != paths_before || e.path_colour != path_colour_before) e.paths_made = fills_;
            e.source = now;
            e.made = fills_;
            ++made_;
        } else {
            ++kept_;
        }
        e.seen = fills_;
        order_[static_cast<std::size_t>(e.key)].push_back(s);
        drawn_.push_back(s);
    }
    // Buildings gone (or no longer drawn) leave no record behind.
    if (live_ != drawn_.size()) sweep();

    static const std::vector<std::uint32_t> none;
    for (std::size_t k = 0; k < order_.size(); ++k) {
        const auto usable = [](engine::InstancedMesh* mm) { return mm != nullptr && mm->mesh() != nullptr; };
        const std::array<engine::InstancedMesh*, LAYERS> meshes{mesh_of(bodies, k), mesh_of(shadows, k),
                                                                mesh_of(caps, k), mesh_of(cap_shadows, k),
                                                                mesh_of(lots, k)};
        // Bodies and shadows are filled whenever the mesh exists; caps, cap shadows and lots also
        // need a model in it.
        const std::array<bool, LAYERS> use{meshes[0] != nullptr, meshes[1] != nullptr, usable(meshes[2]),
                                           usable(meshes[3]), usable(meshes[4])};
        Laid& l = laid_[k];
        for (std::size_t j = 0; j < LAYERS; ++j) {
            if (!meshes[j]) continue;
            const bool same = l.meshes[j].same(meshes[j], use[j]);
            splice_layer(j, *meshes[j], use[j], same && use[j] ? l.slots : none, order_[k]);
            // Noted after the splice, so that the version kept includes this fill's own writes.
            // Noted earlier, the next fill would take them for someone else's and lay the mesh out
            // again.
            l.meshes[j].keep(meshes[j], use[j]);
        }
        l.slots = order_[k];
    }
    splice_paths(paths, paths_.same(&paths, true) ? paths_order_ : none);
    paths_order_ = drawn_;
    paths_.keep(&paths, true);
}

}  // namespace quarrow
