// JPEG output. libjpeg's default error handler exits the process; ours jumps back and reports.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>  // needs size_t and FILE declared first

#include "tools/assetgen/image_writers.h"

namespace tools::assetgen {

namespace {

// The jpeg_error_mgr sits first, so the pointer libjpeg holds in cinfo->err can be cast back to
// the whole struct in onError.
struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Installed as error_exit: it formats libjpeg's message into the struct, then jumps back to the
// setjmp in writeJpeg instead of returning.
void onError(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

}  // namespace

bool writeJpeg(const std::string& path, const Image& image, int quality, std::string* error) {
    if (image.channels != 3) {
        *error = path + ": a JPEG needs an RGB image";
        return false;
    }
    std::vector<uint8_t> pixels = image.bytes();
    std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + temp;
        return false;
    }
    jpeg_compress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    // A nonzero return means onError jumped here; the half-written .part file is closed and
    // deleted.
    if (setjmp(err.jump)) {
        *error = path + ": " + err.message;
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
        std::remove(temp.c_str());
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Defaults depend on in_color_space, so they come after it; the quality setting then overrides
    // the defaults.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are width×3 bytes; for width 640, scanline 2 starts at byte 3840.
        JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * image.width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The rename only happens after a successful close.
    bool ok = std::fclose(f) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        *error = "cannot finish " + path;
        std::remove(temp.c_str());
    }
    return ok;
}

}  // namespace tools::assetgen
