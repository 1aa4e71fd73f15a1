// PNG output. libpng reports errors by longjmp to the point set here.
#include <png.h>

#include <cstdio>

#include "tools/assetgen/image_writers.h"

namespace tools::assetgen {

// Everything is written to path + ".part" and renamed onto path only after the last row and the
// close succeed, so path receives a whole PNG or is left as it was; every failure after the open
// removes the temporary file.
bool writePng(const std::string& path, const Image& image, std::string* error) {
    if (image.channels != 3 && image.channels != 4) {
        *error = path + ": a PNG needs an RGB or RGBA image";
        return false;
    }
    // Rows are then taken from this byte vector at y * width * channels; for example, row 2 of a
    // 640-wide RGB image starts at byte 3840.
    std::vector<uint8_t> pixels = image.bytes();
    std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + temp;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns zero when first called and nonzero when libpng jumps back after an error in
    // any later png_ call, so this branch also cleans up for every failure in the writing below.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        *error = path + ": libpng failed to write";
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(temp.c_str());
        return false;
    }
    png_init_io(png, f);
    // 9 is zlib's strongest compression.
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, &pixels[static_cast<size_t>(y) * image.width * image.channels]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose is checked because buffered bytes can still fail to reach the file there; the rename
    // is tried only if the close succeeded.
    bool ok = std::fclose(f) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        *error = "cannot finish " + path;
        std::remove(temp.c_str());
    }
    return ok;
}

}  // namespace tools::assetgen
