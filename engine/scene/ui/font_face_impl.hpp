#pragma once
// The library handles behind FontFace, for the shaper and the glyph cache only.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ui/font_face.hpp"

namespace engine::ui {

struct FontFace::Impl {
    std::shared_ptr<FT_LibraryRec_> library;  // shared by every face, freed after the last
    std::vector<std::uint8_t> bytes;          // the file; FreeType and HarfBuzz read it in place
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
    std::string name;
    std::uint64_t id = 0;
    int upem = 1000;
    ~Impl();
};

}  // namespace engine::ui
