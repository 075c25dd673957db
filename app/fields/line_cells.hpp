#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

namespace quarrow {

// Where the points of line sources fall on the field grid, worked out once
// for lines that stay where they are (the roads between two edits), so that
// painting them again at another strength costs no geometry. Each line is
// cut into pieces as CityFields::add_line_source cuts it; a piece keeps its
// length, its number of points and the cells its points fall in, as runs of
// points in a row in one cell, in point order. Points off the grid, and
// pieces whose length is not a number, are left out, as the painting leaves
// them out. Each line carries a tag of the caller's (the roads keep the
// segment id and whether it is a footpath).
class LineCells {
public:
    struct Piece {
        double length = 0.0;
        std::int64_t points = 0;
        std::uint32_t runs_begin = 0;
        std::uint32_t runs_end = 0;
    };
    struct Run {
        std::int32_t at = 0;     // storage index of the cell
        std::int32_t chunk = 0;  // chunk of the cell
        std::int32_t count = 0;  // points in a row in it
    };
    struct Tag {
        std::int64_t id = 0;
        bool quiet = false;
    };

    // Appends a polyline; answers its index.
    std::size_t add(std::span<const glm::dvec2> line, Tag tag);
    std::size_t add(std::span<const glm::dvec2> line) { return add(line, Tag{0, false}); }
    std::size_t count() const { return lines_.size(); }
    void clear();

    const Tag& tag(std::size_t k) const { return lines_[k].tag; }
    std::span<const Piece> pieces(std::size_t k) const;
    std::span<const Run> runs(const Piece& p) const {
        return std::span<const Run>(runs_).subspan(p.runs_begin, p.runs_end - p.runs_begin);
    }

    // What the cells were worked out for (the roads' hash); kept by the caller.
    std::uint64_t key = 0;
    bool built = false;

private:
    struct Line {
        Tag tag;
        std::uint32_t pieces_begin = 0;
        std::uint32_t pieces_end = 0;
    };
    std::vector<Line> lines_;
    std::vector<Piece> pieces_;
    std::vector<Run> runs_;
};

}  // namespace quarrow
