// JPEG by libjpeg: one component gives L8, three give X8R8G8B8, any other count E_FAIL.
//
// A photograph larger than its texture is decoded at a reduced scale (libjpeg's M/8 scaling,
// the smallest that still covers the texture in both directions), so a camera picture costs
// memory and time by the texture's size, not its own. The decoded picture is bounded by
// kMaxPicturePixels, and libjpeg's own working memory (the whole-image coefficient buffer of a
// progressive file) by kMaxWorkingBytes.
//
// libjpeg's default error handler exits the process and its message handler prints; here errors
// jump back to the decoder, which frees everything, and messages go nowhere. No object with a
// destructor lives in the frame that calls setjmp, so the jump skips no clean-up.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jpeglib.h>

#include "platform/d3dx/picture.h"

namespace platform::d3dx {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole picture; a few
// bytes per scan would make decoding take minutes. Real encoders write about ten.
constexpr int kMaxScans = 256;
// Rows handed to libjpeg per call: more than the 1 or 2 of one output group saves calls.
constexpr int kRowsPerRead = 16;
// A progressive 42-megapixel photograph keeps about 250 MB of coefficients; far more means a
// header claiming what its data cannot hold.
constexpr long kMaxWorkingBytes = 512L << 20;
constexpr unsigned kScaleDenominator = 8;

struct JpegTrap {
    jpeg_error_mgr errors;  // first: libjpeg hands back this address as cinfo->err
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
};

JpegTrap* trapOf(j_common_ptr info) { return reinterpret_cast<JpegTrap*>(info->err); }

[[noreturn]] void onError(j_common_ptr info) { std::longjmp(trapOf(info)->escape, 1); }
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        std::longjmp(trapOf(info)->escape, 1);
}

}  // namespace

HRESULT decodeJpeg(const std::uint8_t* data, size_t size, Picture& picture, const TextureSizeFor& target) {
    // Accepted as JPEG only when libjpeg reads a valid header.
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return S_FALSE;

    JpegTrap trap;
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);  // jpeg_destroy_decompress is safe on a zeroed struct
    info.err = jpeg_std_error(&trap.errors);
    trap.errors.error_exit = onError;
    trap.errors.emit_message = onMessage;
    trap.errors.output_message = onOutput;
    trap.progress.progress_monitor = onProgress;

    volatile HRESULT failure = S_FALSE;  // what a jump means: before the header, not a JPEG
    if (setjmp(trap.escape)) {
        jpeg_destroy_decompress(&info);
        return failure;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxWorkingBytes;
    info.progress = &trap.progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return S_FALSE;
    }
    failure = D3DXERR_INVALIDDATA;

    D3DFORMAT format;
    if (info.num_components == 1) {
        info.out_color_space = JCS_GRAYSCALE;
        format = D3DFMT_L8;
    } else if (info.num_components == 3) {
        info.out_color_space = JCS_EXT_BGRA;  // X8R8G8B8's byte order, fourth byte 0xFF
        format = D3DFMT_X8R8G8B8;
    } else {
        jpeg_destroy_decompress(&info);
        return E_FAIL;
    }
    if (target) {
        TextureSize texture = target(info.image_width, info.image_height);
        for (unsigned scale = 1; scale <= kScaleDenominator; ++scale) {
            info.scale_num = scale;
            info.scale_denom = kScaleDenominator;
            jpeg_calc_output_dimensions(&info);
            if (info.output_width >= texture.width && info.output_height >= texture.height) break;
        }
    } else {
        jpeg_calc_output_dimensions(&info);
    }
    if (!pictureSizeAllowed(info.output_width, info.output_height) ||
        !allocatePicture(picture, info.output_width, info.output_height, format)) {
        jpeg_destroy_decompress(&info);
        return E_OUTOFMEMORY;
    }
    picture.imageWidth = info.image_width;
    picture.imageHeight = info.image_height;

    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[kRowsPerRead];
        for (int i = 0; i < kRowsPerRead; ++i) {
            JDIMENSION y = std::min<JDIMENSION>(info.output_scanline + i, info.output_height - 1);
            rows[i] = picture.pixels.data() + y * picture.pitch;
        }
        jpeg_read_scanlines(&info, rows, kRowsPerRead);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return S_OK;
}

}  // namespace platform::d3dx
