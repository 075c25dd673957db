#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/ui/font.hpp"

namespace engine::ui {

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Center, Bottom };
enum class TextWrap : std::uint8_t {
    Off,        // one line per paragraph
    Word,       // break at spaces; a word longer than the width overflows
    Arbitrary,  // break at spaces, and inside a word when it must
};
enum class TextOverrun : std::uint8_t {
    None,      // lines longer than the width are left whole (the owner may clip)
    Ellipsis,  // cut and ended with "…"
};

struct TextStyle {
    int size = 13;
    float width = 0.0f;  // room for a line; 0 or less: no limit
    TextWrap wrap = TextWrap::Off;
    TextOverrun overrun = TextOverrun::None;
    HAlign align = HAlign::Left;
    int max_lines = 0;  // 0: all
    float line_spacing = 0.0f;
    bool operator==(const TextStyle&) const = default;
};

struct LaidGlyph {
    glm::vec2 pen{0.0f};  // pen position on the baseline, from the layout's top left
    std::uint32_t glyph = 0;
    std::uint16_t face = 0;
};

struct TextLine {
    std::size_t first = 0;  // glyph range
    std::size_t count = 0;
    float x = 0.0f;      // left edge after alignment
    float width = 0.0f;  // without trailing blanks
    float top = 0.0f;
    float baseline = 0.0f;
};

// Text shaped, broken into lines and aligned. Line breaks ("\n") start a
// new paragraph; wrapping and the ellipsis follow the style's width.
class TextLayout {
public:
    TextLayout() = default;
    TextLayout(std::shared_ptr<const Font> font, std::string_view text, const TextStyle& style);

    const std::shared_ptr<const Font>& font() const { return font_; }
    const TextStyle& style() const { return style_; }
    const std::vector<LaidGlyph>& glyphs() const { return glyphs_; }
    const std::vector<TextLine>& lines() const { return lines_; }
    // Widest line by the lines' total height.
    glm::vec2 size() const { return size_; }
    float line_height() const { return line_height_; }
    // Some text did not fit (lines beyond max_lines, or an ellipsis).
    bool truncated() const { return truncated_; }
    bool empty() const { return glyphs_.empty(); }

private:
    std::size_t line_end(std::string_view para, const ShapedText& shaped, std::size_t from) const;
    void add_line(std::string_view para, const ShapedText& shaped, std::size_t from, std::size_t to, float top);
    void add_ellipsis(std::string_view para, const ShapedText& shaped, const ShapedText& dots, std::size_t from,
                      std::size_t to, float top);

    std::shared_ptr<const Font> font_;
    TextStyle style_;
    std::vector<LaidGlyph> glyphs_;
    std::vector<TextLine> lines_;
    glm::vec2 size_{0.0f};
    float line_height_ = 0.0f;
    bool truncated_ = false;
};

}  // namespace engine::ui
