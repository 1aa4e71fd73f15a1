// FreeType glyph loading, kerning and blitting.
#include "tools/assetgen/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tools::assetgen {

namespace {

// Decodes one UTF-8 sequence; malformed bytes come back as U+FFFD and are skipped past.
char32_t nextCodePoint(const std::string& s, size_t& i) {
    // The lead byte is consumed before anything is checked, so even a malformed byte moves i
    // forward and the caller's loop cannot stall.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    // The high bits of the lead byte give the number of continuation bytes: 110xxxxx gives 1,
    // 1110xxxx gives 2 and 11110xxx gives 3, while a stray 10xxxxxx or a byte from 0xF8 up gives
    // -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    // Strips the length marker, e.g. for extra = 2 the mask 0x3F >> 2 = 0x0F keeps the low four
    // bits of 1110xxxx.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // A continuation byte must look like 10xxxxxx; a bad one is not consumed, so the next call
        // starts decoding at it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) >> 6) != 2) return 0xFFFD;
        // For "\xC2\xB7": 0xC2 >> 5 is 6, so extra is 1 and cp = 0xC2 & 0x1F = 2; then (2 << 6) |
        // (0xB7 & 0x3F) = 0xB7.
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

std::string fontPath(const char* fileName) { return std::string(ASSETGEN_FONT_DIR "/") + fileName; }

// On each failure error_ is set and face_ stays null, so ok() is false; library_ is stored before
// the face is opened, so the destructor still releases the library.
Typeface::Typeface(const std::string& path, int pixelSize) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error_ = "FreeType failed to start";
        return;
    }
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        error_ = "cannot open font " + path;
        return;
    }
    // The face is freed here because face_ has not been assigned yet and the destructor would not
    // free it.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        FT_Done_Face(face);
        error_ = "font " + path + " has no size " + std::to_string(pixelSize);
        return;
    }
    face_ = face;
}

Typeface::~Typeface() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int Typeface::measure(const std::string& utf8, int tracking) { return run(nullptr, 0, 0, utf8, tracking); }

void Typeface::draw(Plane& target, int x, int baseline, const std::string& utf8, int tracking) {
    run(&target, x, baseline, utf8, tracking);
}

void Typeface::drawCentred(Plane& target, int cx, int baseline, const std::string& utf8, int tracking) {
    // The line is measured with the same kerning and tracking that drawing uses, then shifted left
    // by half its width; integer division rounds toward zero, so a width of 301 shifts it by 150.
    run(&target, cx - measure(utf8, tracking) / 2, baseline, utf8, tracking);
}

int Typeface::run(Plane* target, int x, int baseline, const std::string& utf8, int tracking) {
    auto face = static_cast<FT_Face>(face_);
    if (!face) return 0;
    // The pen is kept in 1/64-pixel units, so fractional advances and kerning add up without
    // rounding at every glyph.
    long pen = static_cast<long>(x) * 64;  // 26.6 fixed point, as FreeType measures
    FT_UInt previous = 0;
    bool first = true;
    for (size_t i = 0; i < utf8.size();) {
        FT_UInt glyph = FT_Get_Char_Index(face, nextCodePoint(utf8, i));
        // Kerning is looked up only when both glyph indices are nonzero; index 0 is the font's
        // missing glyph.
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector k;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
        }
        // Tracking goes only between letters, never before the first one.
        if (!first) pen += static_cast<long>(tracking) * 64;
        first = false;
        // A glyph that fails to load draws nothing, adds no advance and does not become the
        // previous glyph for kerning.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        if (target) {
            const FT_Bitmap& bm = slot->bitmap;
            // (pen + 32) >> 6 rounds the pen to the nearest pixel, e.g. 100.5 px is 6432, and
            // (6432 + 32) >> 6 = 101.
            int left = static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
            int top = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row) {
                for (unsigned col = 0; col < bm.width; ++col) {
                    int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
                    // Pixels that fall outside the plane are clipped.
                    if (px < 0 || py < 0 || px >= target->width || py >= target->height) continue;
                    float c = bm.buffer[row * bm.pitch + col] / 255.0f;
                    // Taking the maximum keeps coverage at or below 1 where glyphs overlap or
                    // where lines are drawn into the same Plane.
                    target->at(px, py) = std::max(target->at(px, py), c);
                }
            }
        }
        pen += slot->advance.x;
        previous = glyph;
    }
    // The advance width is the rounded end position of the pen minus x; a Typeface with no face
    // returns 0 earlier.
    return static_cast<int>((pen + 32) >> 6) - x;
}

}  // namespace tools::assetgen
