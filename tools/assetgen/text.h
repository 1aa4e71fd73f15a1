// Text through FreeType: lines of UTF-8 rendered as anti-aliased coverage into a Plane, with
// the font's kerning and optional extra spacing between letters.
#pragma once

#include <string>

#include "tools/assetgen/image.h"

namespace tools::assetgen {

class Typeface {
public:
    // Opens a TrueType file at a size in pixels (the em height). Check ok() before use.
    Typeface(const std::string& fontPath, int pixelSize);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    bool ok() const { return face_ != nullptr; }
    const std::string& error() const { return error_; }
    // Advance width of the line in pixels.
    int measure(const std::string& utf8, int tracking = 0);
    // Draws with the baseline at y and the pen starting at x; coverage is max-combined.
    void draw(Plane& target, int x, int baseline, const std::string& utf8, int tracking = 0);
    // Draws centred on cx.
    void drawCentred(Plane& target, int cx, int baseline, const std::string& utf8, int tracking = 0);

private:
    int run(Plane* target, int x, int baseline, const std::string& utf8, int tracking);
    void* library_ = nullptr;  // FT_Library and FT_Face, kept opaque to spare users FreeType's headers
    void* face_ = nullptr;
    std::string error_;
};

// The fonts shipped with the build machine's DejaVu package.
std::string fontPath(const char* fileName);

}  // namespace tools::assetgen
