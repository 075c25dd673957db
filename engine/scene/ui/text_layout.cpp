/*
 * Lays out a string as positioned glyphs grouped into lines, all of it in the constructor. Each
 * paragraph is shaped once as a whole, then cut into glyph ranges by line_end, and each range is
 * stored by add_line or add_ellipsis. Lines refer to glyphs by index into one shared array, so
 * glyphs must be appended in line order. Alignment comes last because it may need the widest line.
 * Advances and offsets in shaped text are scaled by the font size wherever they are used.
 */
#include "engine/scene/ui/text_layout.hpp"

#include <algorithm>
#include <utility>

namespace engine::ui {

namespace {

constexpr std::string_view ELLIPSIS = "\xe2\x80\xa6";  // …

// The cluster is a byte offset into the paragraph, so it must be paired with the same text that
// was shaped.
bool blank_at(std::string_view text, std::uint32_t cluster) {
    return cluster < text.size() && (text[cluster] == ' ' || text[cluster] == '\t');
}

}  // namespace

TextLayout::TextLayout(std::shared_ptr<const Font> font, std::string_view text, const TextStyle& style)
    : font_(std::move(font)), style_(style) {
    // Without a font the layout stays empty, with zero size and line height.
    if (!font_) return;
    const float size = static_cast<float>(style_.size);
    line_height_ = font_->height(size);
    const float step = line_height_ + style_.line_spacing;
    const float limit = style_.width;
    const bool wraps = style_.wrap != TextWrap::Off && limit > 0.0f;

    std::size_t line_no = 0;
    auto room_for_more = [&] { return style_.max_lines <= 0 || line_no < static_cast<std::size_t>(style_.max_lines); };
    bool stopped = false;
    // The dots are copied out of the font's shape cache before any
    // paragraph is shaped: shaping them later may clear the cache under the
    // paragraph being laid out.
    const ShapedText dots = style_.overrun == TextOverrun::Ellipsis ? font_->shape(ELLIPSIS) : ShapedText{};

    std::size_t start = 0;
    // The bound is inclusive so that text ending in a newline gets a final empty line, and empty
    // text gets one line.
    while (start <= text.size() && !stopped) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view para = text.substr(start, nl - start);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        const ShapedText& shaped = font_->shape(para);
        const auto& g = shaped.glyphs;

        // Greedy filling: [from, to) is one line.
        std::size_t from = 0;
        // The body runs before the test, so an empty paragraph still takes up a line.
        do {
            if (!room_for_more()) {
                stopped = true;
                truncated_ = true;
                break;
            }
            const std::size_t to = wraps ? line_end(para, shaped, from) : g.size();
            // True on the last permitted line when more text follows, in this paragraph or after
            // it. Such a line gets the dots even if it fits the width itself.
            const bool last_allowed = style_.max_lines > 0 &&
                                      line_no + 1 == static_cast<std::size_t>(style_.max_lines) &&
                                      (to < g.size() || nl < text.size());
            const float top = static_cast<float>(line_no) * step;
            float natural = 0.0f;
            for (std::size_t i = from; i < to; ++i) natural += g[i].advance * size;
            if (style_.overrun == TextOverrun::Ellipsis && limit > 0.0f && (natural > limit + 0.01f || last_allowed)) {
                add_ellipsis(para, shaped, dots, from, to, top);
                truncated_ = true;
                ++line_no;
                // With wrapping off, an overlong paragraph is cut here and the next one still gets
                // its line; only the last permitted line ends the whole layout.
                stopped = last_allowed;
                break;
            }
            add_line(para, shaped, from, to, top);
            ++line_no;
            // Blanks at the start of a wrapped line are dropped.
            from = to;
            while (from < g.size() && blank_at(para, g[from].cluster)) ++from;
        } while (from < g.size());
        if (nl >= text.size()) break;
        start = nl + 1;
    }
    if (stopped && style_.max_lines > 0 && lines_.size() > static_cast<std::size_t>(style_.max_lines)) {
        lines_.resize(static_cast<std::size_t>(style_.max_lines));
    }

    // Alignment inside the style's width (or the widest line).
    float widest = 0.0f;
    for (const TextLine& l : lines_) widest = std::max(widest, l.width);
    const float box = limit > 0.0f ? limit : widest;
    for (TextLine& l : lines_) {
        float x = 0.0f;
        if (style_.align == HAlign::Center) x = (box - l.width) * 0.5f;
        if (style_.align == HAlign::Right) x = box - l.width;
        if (x != 0.0f) {
            for (std::size_t i = l.first; i < l.first + l.count; ++i) glyphs_[i].pen.x += x;
        }
        l.x = x;
    }
    const auto n = static_cast<float>(lines_.size());
    // Spacing lies only between lines: three lines of height 16 with spacing 4 give 3 * 16 + 2 * 4
    // = 56.
    size_ = glm::vec2(widest, n > 0.0f ? n * line_height_ + (n - 1.0f) * style_.line_spacing : 0.0f);
}

// Returns the end of the line that starts at from, always past from while glyphs remain, so the
// caller's loop moves on. With 10-pixel glyphs and a width of 50, "aaa bbb" overflows at its sixth
// glyph and breaks at 4, after the blank.
std::size_t TextLayout::line_end(std::string_view para, const ShapedText& shaped, std::size_t from) const {
    const auto& g = shaped.glyphs;
    const float size = static_cast<float>(style_.size);
    float w = 0.0f;
    std::size_t last_break = from;  // the glyph after the last blank, from when none
    for (std::size_t i = from; i < g.size(); ++i) {
        w += g[i].advance * size;
        if (blank_at(para, g[i].cluster)) {
            last_break = i + 1;
            continue;
        }
        // The tolerance absorbs rounding in the running sum. A first glyph wider than the line is
        // accepted, or the line would be empty and the loop would not advance.
        if (w <= style_.width + 0.01f || i == from) continue;
        if (last_break > from) return last_break;
        // No blank to break at: "abcdefg" at 10 pixels a glyph and width 50 returns 5, and the
        // rest starts the next line.
        if (style_.wrap == TextWrap::Arbitrary) return i;
        // A word longer than the line runs on to the next blank.
        for (std::size_t k = i + 1; k < g.size(); ++k) {
            if (blank_at(para, g[k].cluster)) return k + 1;
        }
        return g.size();
    }
    return g.size();
}

void TextLayout::add_line(std::string_view para, const ShapedText& shaped, std::size_t from, std::size_t to,
                          float top) {
    const float size = static_cast<float>(style_.size);
    TextLine line;
    line.first = glyphs_.size();
    line.top = top;
    line.baseline = top + font_->ascent(size);
    float x = 0.0f;
    for (std::size_t i = from; i < to; ++i) {
        const ShapedGlyph& sg = shaped.glyphs[i];
        glyphs_.push_back({glm::vec2(x + sg.offset.x * size, line.baseline + sg.offset.y * size), sg.glyph, sg.face});
        x += sg.advance * size;
        // Blanks at the end of a line do not count to its width.
        if (!blank_at(para, sg.cluster)) line.width = x;
    }
    line.count = glyphs_.size() - line.first;
    lines_.push_back(line);
}

// Keeps the longest run of glyphs that leaves room for the dots, and just the dots if nothing
// fits. At width 100 with 10-pixel glyphs and dots of 12, eight glyphs stay, since nine would need
// 102.
void TextLayout::add_ellipsis(std::string_view para, const ShapedText& shaped, const ShapedText& dots,
                              std::size_t from, std::size_t to, float top) {
    const float size = static_cast<float>(style_.size);
    const float dots_w = dots.advance * size;
    float w = 0.0f;
    std::size_t end = from;
    for (std::size_t i = from; i < to; ++i) {
        const float next = w + shaped.glyphs[i].advance * size;
        if (next + dots_w > style_.width + 0.01f) break;
        w = next;
        end = i + 1;
    }
    while (end > from && blank_at(para, shaped.glyphs[end - 1].cluster)) --end;
    add_line(para, shaped, from, end, top);
    // The reference stays valid because only the glyph array grows from here on.
    TextLine& line = lines_.back();
    float x = line.width;
    for (const ShapedGlyph& sg : dots.glyphs) {
        glyphs_.push_back({glm::vec2(x + sg.offset.x * size, line.baseline + sg.offset.y * size), sg.glyph, sg.face});
        x += sg.advance * size;
    }
    // Counted again so that the dots belong to the line and move with it during alignment.
    line.count = glyphs_.size() - line.first;
    line.width = x;
}

}  // namespace engine::ui
