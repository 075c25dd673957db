#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::ui {

// A glyph drawn into an alpha bitmap at one pixel size; left and top place
// its top-left corner from the pen position on the baseline (top is up).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<std::uint8_t> alpha;  // width * height coverage bytes, rows top down
};

// One font file (FreeType for drawing glyphs, HarfBuzz for shaping). Shaping
// works in font units, so one face serves every size.
class FontFace {
public:
    struct Impl;

    // Null with the reason in error when the file is missing, too large or
    // not a font.
    static std::shared_ptr<FontFace> load(const std::filesystem::path& path, std::string* error = nullptr);
    static std::shared_ptr<FontFace> from_bytes(std::vector<std::uint8_t> bytes, std::string name,
                                                std::string* error = nullptr);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& name() const;
    std::uint64_t id() const;
    int units_per_em() const;
    // Ascent and descent (both positive) at a pixel size.
    float ascent(float size) const;
    float descent(float size) const;
    bool has_char(char32_t c) const;
    // The glyph at that pixel size (whole pixels, 1..512), grown by an
    // outline of that radius in pixels when outline > 0. An empty bitmap for
    // blank glyphs; none when the glyph cannot be drawn. A glyph whose box
    // is many times its size (only a damaged font has one) is drawn empty, with
    // a warning in the log, before any bitmap is made for it.
    std::optional<GlyphBitmap> render(std::uint32_t glyph, int size, float outline = 0.0f) const;

    Impl& impl() const { return *impl_; }

private:
    explicit FontFace(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
