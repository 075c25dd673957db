#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "app/city/kinds/plan_rect.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;

// The building plots of a road layout: rectangles of 14 m frontage and 18 m
// depth along both sides of every ordinary road, chosen greedily in ascending
// segment id so that where two roads' plots collide the lower id keeps its
// own. A set is built once (from scratch, or incrementally from the previous
// set after a road change) and is immutable afterwards, except for its grid of
// 32 m cells, which moves on to the next set and is rebuilt on demand should
// this set be asked again.
//
// Plots are identified by their index, which is renewed at every rebuild:
// plots are ordered by segment id, then by slot along the line from its first
// point, the left candidate of a slot before the right one.
//
// The plots are kept in blocks of consecutive segments, each immutable and
// shared: a rebuild after a local change makes new blocks only where plots
// may differ and takes the others over as they are, so that its cost follows
// the change rather than the city. An index finds its block by the blocks'
// first indexes.
//
// The class also holds the geometry of oriented boxes (a centre, a unit front
// vector pointing towards the road, a size (frontage, depth)) that buildings,
// facilities and tools share.
class CityPlots {
    struct Block;

public:
    static constexpr double FRONTAGE = 14.0;
    static constexpr double DEPTH = 18.0;
    static constexpr double PAVE = 2.0;
    static constexpr double SETBACK = 1.0;
    static constexpr double CELL = 32.0;
    static constexpr double EPS = 0.05;
    static constexpr double MARK_CELL = 32.0;
    // Half the plot diagonal, sqrt(14^2 + 18^2) / 2.
    static constexpr double HALF_DIAGONAL = 11.401754250991379;
    // Clearance at a road end that meets no junction.
    static constexpr double END_CLEARANCE = 0.5;

    using Corners = std::array<glm::dvec2, 4>;

    struct Cell {
        int x = 0;
        int y = 0;
        bool operator==(const Cell&) const = default;
    };

    CityPlots();
    ~CityPlots();
    CityPlots(const CityPlots&) = delete;
    CityPlots& operator=(const CityPlots&) = delete;

    // ---- building a set (the city calls these from its road re-index)
    static std::unique_ptr<CityPlots> build(const City& city);
    // A set built from the previous one after a road change. Without the two
    // id lists every segment and node is compared with the previous set. The
    // old set hands its grid on and rebuilds it if it is asked again; it also
    // hands on its node signatures, so that another rebuild from it is a full
    // build. Its plots stay as they were: the blocks it shares are immutable.
    static std::unique_ptr<CityPlots> rebuild(const City& city, CityPlots* old,
                                              const std::vector<knotwork::SegmentId>* changed_segments,
                                              const std::vector<knotwork::NodeId>* changed_nodes);

    // One figure of every plot, read by index or in index order.
    template <typename T>
    class Column {
    public:
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = T;
            using difference_type = std::ptrdiff_t;
            using pointer = const T*;
            using reference = const T&;

            Iterator() = default;
            const T& operator*() const { return values()[offset_]; }
            const T* operator->() const { return &values()[offset_]; }
            Iterator& operator++() {
                ++offset_;
                settle();
                return *this;
            }
            Iterator operator++(int) {
                Iterator was = *this;
                ++*this;
                return was;
            }
            bool operator==(const Iterator& o) const { return block_ == o.block_ && offset_ == o.offset_; }

        private:
            friend class Column;
            Iterator(const Column* column, std::size_t block) : column_(column), block_(block) { settle(); }
            const std::vector<T>& values() const { return column_->values(block_); }
            // Past the end of a block (or on an empty one): on to the next plot.
            void settle() {
                while (block_ < column_->blocks() && offset_ >= values().size()) {
                    ++block_;
                    offset_ = 0;
                }
            }
            const Column* column_ = nullptr;
            std::size_t block_ = 0;
            std::size_t offset_ = 0;
        };

        std::size_t size() const { return set_->count(); }
        bool empty() const { return size() == 0; }
        const T& operator[](std::size_t i) const {
            const std::size_t b = set_->block_of(i);
            return values(b)[i - static_cast<std::size_t>(set_->starts_[b])];
        }
        Iterator begin() const { return Iterator(this, 0); }
        Iterator end() const { return Iterator(this, blocks()); }

    private:
        friend class CityPlots;
        Column(const CityPlots& set, std::vector<T> Block::*field) : set_(&set), field_(field) {}
        std::size_t blocks() const { return set_->blocks_.size(); }
        const std::vector<T>& values(std::size_t b) const { return (*set_->blocks_[b]).*field_; }

        const CityPlots* set_;
        std::vector<T> Block::*field_;
    };

    // ---- the plots, by index
    const Column<glm::dvec2> centre;
    const Column<glm::dvec2> front;
    const Column<std::int64_t> segment;
    // Built from scratch.
    bool full = true;
    // Areas where plots may differ from the previous set, already grown by
    // the margin; empty after a full build.
    std::vector<PlanRect> changed;
    // Runs copied unchanged from the previous set, as triples (new start, old
    // start, length) in ascending new start.
    std::vector<std::int32_t> copied;
    // Per block: the index of the previous set's block it takes over whole,
    // or -1 for a block made anew.
    std::vector<std::int32_t> taken_over;

    // ---- queries
    std::size_t count() const { return count_; }
    // The plots are held in blocks of consecutive indexes; a block may hold none.
    std::size_t block_count() const { return blocks_.size(); }
    // Each block's first plot index, ascending.
    const std::vector<std::int32_t>& block_starts() const { return starts_; }
    // Of blocks with these first plot indexes, the one holding plot i: the
    // last starting at or before it (blocks without plots start where the
    // next one does and are passed over).
    static std::size_t block_at(const std::vector<std::int32_t>& starts, std::size_t i);
    // Ascending indexes of the plots whose centres lie in the grid cells under
    // p +- (radius + half the plot diagonal): a superset for callers to filter.
    std::vector<std::int32_t> near(glm::dvec2 p, double radius) const;
    // The first plot (lowest index) that holds p, edges included, or -1.
    std::int32_t at(glm::dvec2 p) const;
    // Ascending indexes of the plots whose centre is at most radius from p.
    std::vector<std::int32_t> within(glm::dvec2 p, double radius) const;
    std::vector<std::int32_t> of_segment(std::int64_t id) const;
    Corners plot_corners(std::int32_t i) const;
    // The cells of the given size whose centres lie inside plot i.
    std::vector<Cell> cells(std::int32_t i, double cell_size) const;

    // ---- box geometry
    static glm::dvec2 size() { return {FRONTAGE, DEPTH}; }
    static glm::dvec2 axis(glm::dvec2 f) { return {f.y, -f.x}; }
    // Back edge first (c - a - b, c + a - b), then the edge facing the road.
    static Corners corners(glm::dvec2 c, glm::dvec2 f, glm::dvec2 s);
    static glm::dvec2 local(glm::dvec2 c, glm::dvec2 f, glm::dvec2 p);
    static bool contains(glm::dvec2 c, glm::dvec2 f, glm::dvec2 s, glm::dvec2 p);
    // True when the boxes overlap by more than EPS along every separating axis.
    static bool overlap(glm::dvec2 c1, glm::dvec2 f1, glm::dvec2 s1, glm::dvec2 c2, glm::dvec2 f2, glm::dvec2 s2);
    // Shortest distance between a polyline and a box, 0 when they touch or cross.
    static double line_distance(std::span<const glm::dvec2> line, glm::dvec2 c, glm::dvec2 f, glm::dvec2 s);
    // The box keeps clear of every carriageway, pavement and junction.
    static bool road_clear(const City& city, glm::dvec2 c, glm::dvec2 f, glm::dvec2 s);

    // Margin around a change within which plots may differ, and how far from
    // its line a road's plots reach (both from the widest road type).
    static double margin();
    static double reach();

private:
    struct Entry {
        std::int64_t segment = 0;
        std::int32_t position = 0;
        bool operator==(const Entry&) const = default;
    };
    struct Grid;
    struct Candidates;
    struct Record {
        std::int64_t id = 0;
        std::uint64_t signature = 0;
        PlanRect bounds;  // the line's bounds
        PlanRect box;     // the bounds grown by half the width
        std::int32_t first = 0;  // the first plot's place in its block
        std::int32_t count = 0;
        std::shared_ptr<const Candidates> candidates;
    };
    // The records of consecutive segments and their plots.
    struct Block {
        std::vector<Record> records;  // ascending by id, never empty
        std::vector<glm::dvec2> centre;
        std::vector<glm::dvec2> front;
        std::vector<std::int64_t> segment;
    };
    // A segment's record and the block that holds it.
    struct Place {
        std::size_t block = 0;
        const Record* record = nullptr;
    };
    struct Builder;
    struct Reach;

    Place locate(std::int64_t id) const;
    const Record* record(std::int64_t id) const { return locate(id).record; }
    std::int32_t resolve(const Entry& e) const;
    // The block holding plot i (< count()).
    std::size_t block_of(std::size_t i) const;
    Grid& grid() const;
    void fill_grid() const;
    template <typename Fn>
    void visit_near(glm::dvec2 p, double radius, Fn&& fn) const;

    // Ascending by first id; together one record per current segment (also
    // those without plots).
    std::vector<std::shared_ptr<const Block>> blocks_;
    std::vector<std::int64_t> first_ids_;  // each block's first segment id
    std::vector<std::int32_t> starts_;     // each block's first plot index
    std::size_t count_ = 0;
    // Node id -> signature, for the nodes with segments.
    absl::flat_hash_map<knotwork::NodeId, std::uint64_t> node_signatures_;
    std::uint64_t terrain_stamp_ = 0;
    double map_half_ = 0.0;
    // Handed its node signatures, reach index and grid on to a newer set: a
    // rebuild from it builds afresh.
    bool spent_ = false;
    std::unique_ptr<Reach> reach_;
    mutable std::unique_ptr<Grid> grid_;
};

}  // namespace quarrow
