/*
 * Lets the program lock the back buffer at its own size while the device draws into a target that
 * may be another size. When the sizes match, LockRect hands out the target's own pixels. Otherwise
 * it builds copy_, where each back-buffer pixel is the rounded average of the target pixels its
 * span covers. UnlockRect then writes back only the pixels that differ from that snapshot, filling
 * each one's whole span. Each lock must be followed by one UnlockRect before the next lock, and
 * the copy lives only between them.
 */
#include "platform/soft/back_buffer.h"

#include <algorithm>

#include "platform/soft/device.h"

namespace platform::soft {

namespace {

// The target's pixels [first, last) that make up back-buffer pixel i on one axis; a target
// smaller than the back buffer gives some pixels none, and they take the nearest one.
void span(int i, int backBufferSide, int targetSide, int& first, int& last) {
    first = targetEdge(i, backBufferSide, targetSide);
    last = targetEdge(i + 1, backBufferSide, targetSide);
    // The fallback picks the target pixel under this pixel's centre, using 64-bit arithmetic to
    // avoid overflow: with a back buffer 8 wide and a target 3 wide, pixel 3 gives 21 / 16 = 1.
    if (first >= last) {
        first = std::min(static_cast<int>((2LL * i + 1) * targetSide / (2LL * backBufferSide)), targetSide - 1);
        last = first + 1;
    }
}

}  // namespace

HRESULT SoftBackBuffer::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    const SoftDevice& d = *owner();
    *desc = D3DSURFACE_DESC{D3DFMT_X8R8G8B8,
                            D3DRTYPE_SURFACE,
                            D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,
                            D3DMULTISAMPLE_NONE,
                            0,
                            static_cast<UINT>(d.backBufferWidth()),
                            static_cast<UINT>(d.backBufferHeight())};
    return D3D_OK;
}

HRESULT SoftBackBuffer::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    owner()->trace().add("BackBuffer.LockRect", {id(), rect ? 1u : 0u, flags});
    // Fails while a lock is open, so copy_ and original_ are never rebuilt under the program.
    if (!lockedRect || locked_ || !owner()->backBufferLockable()) return D3DERR_INVALIDCALL;
    // Comes before the target is read or handed out.
    owner()->finishDrawing();
    RenderTarget& t = owner()->target();
    const int width = owner()->backBufferWidth(), height = owner()->backBufferHeight();
    const RECT whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    const RECT r = rect ? *rect : whole;
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    std::uint32_t* pixels = t.color.data();
    if (t.width != width || t.height != height) {
        copy_.assign(static_cast<std::size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            int y0, y1;
            span(y, height, t.height, y0, y1);
            for (int x = 0; x < width; ++x) {
                int x0, x1;
                span(x, width, t.width, x0, x1);
                std::uint32_t sum[3] = {0, 0, 0};
                for (int ty = y0; ty < y1; ++ty)
                    for (int tx = x0; tx < x1; ++tx) {
                        const std::uint32_t p = t.color[static_cast<std::size_t>(ty) * t.width + tx];
                        sum[0] += (p >> 16) & 0xFF, sum[1] += (p >> 8) & 0xFF, sum[2] += p & 0xFF;
                    }
                const auto n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
                // Each channel is a rounded mean and alpha is forced opaque: four pixels whose red
                // sums to 10 give (10 + 2) / 4 = 3.
                copy_[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | (sum[0] + n / 2) / n << 16 |
                                                                 (sum[1] + n / 2) / n << 8 | (sum[2] + n / 2) / n;
            }
        }
        readOnly_ = (flags & D3DLOCK_READONLY) != 0;
        // Read-only locks skip the snapshot, and UnlockRect then writes nothing back.
        if (!readOnly_) original_ = copy_;
        pixels = copy_.data();
    }
    // The pitch is the back buffer's width in both cases, which equals the target's width when its
    // pixels are handed out directly.
    lockedRect->Pitch = width * 4;
    lockedRect->pBits = pixels + static_cast<std::size_t>(r.top) * width + r.left;
    locked_ = true;
    return D3D_OK;
}

HRESULT SoftBackBuffer::UnlockRect() {
    owner()->trace().add("BackBuffer.UnlockRect", {id()});
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // Direct locks wrote straight into the target, so there is nothing to copy.
    if (copy_.empty()) return D3D_OK;
    if (!readOnly_) {
        RenderTarget& t = owner()->target();
        const int width = owner()->backBufferWidth(), height = owner()->backBufferHeight();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                // Unchanged pixels are skipped, so the finer target detail they averaged is not
                // flattened into one colour.
                if (copy_[i] == original_[i]) continue;
                int x0, x1, y0, y1;
                span(x, width, t.width, x0, x1);
                span(y, height, t.height, y0, y1);
                for (int ty = y0; ty < y1; ++ty)
                    std::fill_n(&t.color[static_cast<std::size_t>(ty) * t.width + x0], x1 - x0, copy_[i] | 0xFF000000u);
            }
        }
    }
    // Cleared so that a later direct lock's UnlockRect, which tests copy_.empty(), does not write
    // a stale copy back.
    copy_.clear();
    original_.clear();
    return D3D_OK;
}

}  // namespace platform::soft
