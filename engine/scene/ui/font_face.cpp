/*
 * Turns the bytes of a font file into a face that FreeType draws and HarfBuzz shapes, and renders
 * single glyphs to coverage bitmaps. load() checks and reads the file, then hands the bytes to
 * from_bytes(), which opens both libraries' handles on the one buffer held in Impl. Live faces
 * share one FreeType library. render() is const but changes the size and glyph slot of the face's
 * FT_Face, so calls on one face must not overlap.
 */
#include "engine/scene/ui/font_face.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/log.hpp"
#include "engine/scene/object_id.hpp"
#include "engine/scene/ui/font_face_impl.hpp"

#include FT_STROKER_H
#include FT_GLYPH_H

namespace engine::ui {

namespace {

// Font files larger than this are refused rather than read.
constexpr std::uintmax_t MAX_FONT_BYTES = 64u * 1024u * 1024u;

// Only a weak pointer is kept here, so the library closes when the last face lets go of it and
// starts anew for the next one. A failed start caches nothing, so a later call tries again.
std::shared_ptr<FT_LibraryRec_> shared_library() {
    static std::weak_ptr<FT_LibraryRec_> cached;
    if (auto lib = cached.lock()) return lib;
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0 || raw == nullptr) return nullptr;
    std::shared_ptr<FT_LibraryRec_> lib(raw, [](FT_Library l) { FT_Done_FreeType(l); });
    cached = lib;
    return lib;
}

// The widest or tallest box, in em, that a glyph may fill. Real glyphs, even
// long ligatures, stay well inside; a larger box comes from a damaged font and
// would only ask for a huge bitmap.
constexpr int MAX_GLYPH_EMS = 8;

void set_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

// The handles go before the members do: both read bytes in place, and FT_Done_Face needs the
// library that the library member still keeps open.
FontFace::Impl::~Impl() {
    if (hb != nullptr) hb_font_destroy(hb);
    if (face != nullptr) FT_Done_Face(face);
}

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::load(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    // The error_code overload reports a missing file through ec instead of throwing, and the size
    // is checked before any memory is taken for it.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        set_error(error, "cannot read " + path.string());
        return nullptr;
    }
    if (size == 0 || size > MAX_FONT_BYTES) {
        set_error(error, path.string() + " has an unusable size");
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        set_error(error, "cannot read " + path.string());
        return nullptr;
    }
    return from_bytes(std::move(bytes), path.filename().string(), error);
}

std::shared_ptr<FontFace> FontFace::from_bytes(std::vector<std::uint8_t> bytes, std::string name,
                                               std::string* error) {
    if (bytes.empty() || bytes.size() > MAX_FONT_BYTES) {
        set_error(error, name + " has an unusable size");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->library = shared_library();
    if (!impl->library) {
        set_error(error, "the font library did not start");
        return nullptr;
    }
    // The bytes move into Impl before a handle is opened on them. FreeType does not copy the
    // buffer, so it must stay unchanged until ~Impl().
    impl->bytes = std::move(bytes);
    // Fonts with fixed bitmaps only are refused as well. On this early return ~Impl() frees
    // whatever was opened.
    if (FT_New_Memory_Face(impl->library.get(), impl->bytes.data(),
                           static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face) != 0 ||
        impl->face == nullptr || !FT_IS_SCALABLE(impl->face)) {
        set_error(error, name + " is not a usable font");
        return nullptr;
    }
    // At least 1, because ascent() and descent() divide by it.
    impl->upem = std::max<int>(1, impl->face->units_per_EM);
    // Each HarfBuzz object holds its own reference to the one it was made from, so blob and hface
    // can be released at once and live on through impl->hb.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(impl->bytes.data()),
                                     static_cast<unsigned>(impl->bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hface = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    impl->hb = hb_font_create(hface);
    hb_face_destroy(hface);
    // A scale equal to the em makes HarfBuzz answer in font units: with 1000 units per em, an
    // advance of 500 is half the font size.
    hb_font_set_scale(impl->hb, impl->upem, impl->upem);
    impl->name = std::move(name);
    impl->id = next_object_id();
    return std::shared_ptr<FontFace>(new FontFace(std::move(impl)));
}

const std::string& FontFace::name() const { return impl_->name; }
std::uint64_t FontFace::id() const { return impl_->id; }
int FontFace::units_per_em() const { return impl_->upem; }

float FontFace::ascent(float size) const {
    return static_cast<float>(impl_->face->ascender) * size / static_cast<float>(impl_->upem);
}

float FontFace::descent(float size) const {
    // FreeType's descender is negative below the baseline, hence the sign: -200 of 1000 units at
    // size 20 gives 4.
    return -static_cast<float>(impl_->face->descender) * size / static_cast<float>(impl_->upem);
}

bool FontFace::has_char(char32_t c) const {
    return FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(c)) != 0;
}

std::optional<GlyphBitmap> FontFace::render(std::uint32_t glyph, int size, float outline) const {
    // Written as !(outline >= 0) so that NaN is turned away too.
    if (size < 1 || size > 512 || !(outline >= 0.0f) || outline > 64.0f) return std::nullopt;
    FT_Face face = impl_->face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) return std::nullopt;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) {
        return std::nullopt;
    }
    FT_Glyph g = nullptr;
    if (FT_Get_Glyph(face->glyph, &g) != 0) return std::nullopt;
    if (outline > 0.0f && g->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Stroker stroker = nullptr;
        if (FT_Stroker_New(impl_->library.get(), &stroker) == 0) {
            // The stroker takes its radius in 1/64 pixel, like the outline's coordinates: 1.5 px
            // becomes 96.
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(outline * 64.0f)),
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            // The 0 picks the outer border, so the glyph grows; the 1 frees the old glyph once the
            // stroked one replaces it.
            FT_Glyph_StrokeBorder(&g, stroker, 0, 1);
            FT_Stroker_Done(stroker);
        }
    }
    if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box{};
        FT_Glyph_Get_CBox(g, FT_GLYPH_BBOX_PIXELS, &box);
        // At size 32 with an outline of 1.5 the limit is 256 + 4 + 2 = 262 pixels.
        const long most = long{MAX_GLYPH_EMS} * size + 2 * static_cast<long>(std::ceil(outline)) + 2;
        if (box.xMax - box.xMin > most || box.yMax - box.yMin > most) {
            Log::warning("FontFace: glyph %u of %s at %d px would be %ld x %ld pixels; drawn empty", glyph,
                         impl_->name.c_str(), size, static_cast<long>(box.xMax - box.xMin),
                         static_cast<long>(box.yMax - box.yMin));
            FT_Done_Glyph(g);
            return GlyphBitmap{};
        }
    }
    // On success g becomes the bitmap glyph and the outline is freed; on failure g is still the
    // outline, so it is released here.
    if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(g);
        return std::nullopt;
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
    const FT_Bitmap& bm = bg->bitmap;
    GlyphBitmap out;
    out.left = bg->left;
    out.top = bg->top;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
        out.width = static_cast<int>(bm.width);
        out.height = static_cast<int>(bm.rows);
        out.alpha.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
        for (int y = 0; y < out.height; ++y) {
            // Rows in FreeType's buffer lie pitch bytes apart, which can be more than the width,
            // so each is copied on its own into the tightly packed alpha.
            const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
            std::copy(row, row + out.width, out.alpha.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
        }
    }
    FT_Done_Glyph(g);
    return out;
}

}  // namespace engine::ui
