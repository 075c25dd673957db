/*
 * Cuts polylines into sample points and stores the grid cells they hit in three flat arrays: a
 * line holds a range of pieces, a piece a range of runs. The ranges are indices, not pointers, so
 * they stay right while the arrays grow.
 */
#include "app/fields/line_cells.hpp"

#include <algorithm>
#include <cmath>

#include "app/fields/city_fields.hpp"

namespace quarrow {

std::size_t LineCells::add(std::span<const glm::dvec2> line, Tag tag) {
    Line out{tag, static_cast<std::uint32_t>(pieces_.size()), 0};
    for (std::size_t k = 1; k < line.size(); ++k) {
        const glm::dvec2 a = line[k - 1];
        const glm::dvec2 b = line[k];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!std::isfinite(length)) continue;
        // One point per 4 units of length, rounded up: length 10 gives ceil(2.5) = 3 points, at
        // 1/6, 1/2 and 5/6 of the piece. A zero length still gets one point.
        const std::int64_t n =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(length / 4.0)), 1, CityFields::MAX_LINE_POINTS);
        Piece piece{length, n, static_cast<std::uint32_t>(runs_.size()), 0};
        for (std::int64_t j = 0; j < n; ++j) {
            const CityFields::Cell c =
                CityFields::cell_of(a + (b - a) * ((static_cast<double>(j) + 0.5) / static_cast<double>(n)));
            if (!CityFields::in_grid(c)) continue;
            const std::int32_t at = CityFields::at(c);
            // The test against runs_begin stops a run from growing across pieces, even when the
            // last piece ended in this same cell.
            if (runs_.size() > piece.runs_begin && runs_.back().at == at) {
                ++runs_.back().count;
            } else {
                runs_.push_back({at, CityFields::chunk_of(c), 1});
            }
        }
        piece.runs_end = static_cast<std::uint32_t>(runs_.size());
        pieces_.push_back(piece);
    }
    out.pieces_end = static_cast<std::uint32_t>(pieces_.size());
    lines_.push_back(out);
    return lines_.size() - 1;
}

void LineCells::clear() {
    lines_.clear();
    pieces_.clear();
    runs_.clear();
    key = 0;
    built = false;
}

std::span<const LineCells::Piece> LineCells::pieces(std::size_t k) const {
    const Line& l = lines_[k];
    return std::span<const Piece>(pieces_).subspan(l.pieces_begin, l.pieces_end - l.pieces_begin);
}

}  // namespace quarrow
