// D3DXFilterTexture: each level below the source level made from the one above it.
//
// BOX (and D3DX_DEFAULT, and every kind but POINT and NONE) averages the block of texels each
// target texel covers: 2 × 2 when a side halves, 1 where a side is already 1, and the covering
// (possibly overlapping) 3-texel spans of an odd side. Sums are rounded to nearest. Formats of
// whole 8- or 16-bit channels are averaged channel by channel as stored; packed ones through
// the generic texel path. POINT takes the top-left texel of each block; NONE changes nothing.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/d3dx/decode_ahead.h"
#include "platform/d3dx/pixel_format.h"
#include "platform/d3dx9.h"

namespace {

// A mip level's description and lock together. Filters read sizes from desc and reach texels only
// through rect.pBits and rect.Pitch, so a Level can also wrap plain memory, as filterLevelTexels
// does.
struct Level {
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT rect;
};

// First and last source index (inclusive) covered by target index i of `target` over `source`.
void span(UINT i, UINT source, UINT target, UINT& first, UINT& last) {
    // Takes the floor of i·source/target and the ceiling of (i+1)·source/target, minus one, so
    // every source index is covered. Source 5 over target 2 gives 0..2 for i = 0 and 2..4 for i =
    // 1, which share index 2. Source 4 over 2 gives 0..1 and 2..3, and source 1 over 1 gives 0..0.
    // The 64-bit products keep i·source from wrapping.
    first = static_cast<UINT>(std::uint64_t{i} * source / target);
    last = static_cast<UINT>((std::uint64_t{i + 1} * source + target - 1) / target) - 1;
    // Keeps every span at least one index long, so the count a filter divides by is never zero.
    if (last < first) last = first;
}

// Returns the start of row y. The pitch is signed and may exceed the packed row width, so rows are
// always stepped by pitch, never by width × texel size.
std::uint8_t* rowOf(const D3DLOCKED_RECT& rect, UINT y) {
    return static_cast<std::uint8_t*>(rect.pBits) + static_cast<std::ptrdiff_t>(y) * rect.Pitch;
}

// The common case, both sides halving, with the channel count fixed so the loop unrolls.
template <typename Channel, unsigned Channels>
void halve(const Level& from, Level& to) {
    // This is called only when the source is exactly twice the target on both sides, so source
    // rows 2y and 2y + 1 and columns 2x and 2x + 1 all exist.
    UINT tw = to.desc.Width, th = to.desc.Height;
    for (UINT y = 0; y < th; ++y) {
        auto* a = reinterpret_cast<const Channel*>(rowOf(from.rect, 2 * y));
        auto* b = reinterpret_cast<const Channel*>(rowOf(from.rect, 2 * y + 1));
        auto* out = reinterpret_cast<Channel*>(rowOf(to.rect, y));
        // Each step moves two source texels and one target texel. Adding 2 before the shift by 2
        // rounds the four-texel mean to nearest: 1 + 2 + 2 + 2 = 7, and (7 + 2) >> 2 = 2.
        for (UINT x = 0; x < tw; ++x, a += 2 * Channels, b += 2 * Channels, out += Channels)
            for (unsigned c = 0; c < Channels; ++c)
                out[c] = static_cast<Channel>((a[c] + a[c + Channels] + b[c] + b[c + Channels] + 2u) >> 2);
    }
}

#if defined(__SSE2__)
// halve<std::uint8_t, 4>, four target texels at a time: the same sums in 16-bit lanes.
void halveFourByteTexels(const Level& from, Level& to) {
    // Produces the same bytes as halve<std::uint8_t, 4>. A four-byte sum plus 2 is at most 1022,
    // so 16-bit lanes hold it and the saturating pack never clips.
    const UINT tw = to.desc.Width, th = to.desc.Height;
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    // Eight source texels (two rows of them summed down) to the sums of four 2 × 2 blocks.
    auto blocks = [&](const std::uint8_t* a, const std::uint8_t* b) {
        // Each call reads four texels (16 bytes) from each row and yields the channel sums of two
        // target texels: lanes 0–3 for source texels 0 and 1, and lanes 4–7 for texels 2 and 3.
        const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(ra, zero), _mm_unpacklo_epi8(rb, zero));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(ra, zero), _mm_unpackhi_epi8(rb, zero));
        // Adding the upper 64 bits onto the lower puts each pair of neighbouring texels' sums in
        // lanes 0–3. unpacklo_epi64 keeps those halves from low and high and drops the leftover
        // upper halves.
        return _mm_unpacklo_epi64(_mm_add_epi16(low, _mm_srli_si128(low, 8)),
                                  _mm_add_epi16(high, _mm_srli_si128(high, 8)));
    };
    for (UINT y = 0; y < th; ++y) {
        const std::uint8_t* a = rowOf(from.rect, 2 * y);
        const std::uint8_t* b = rowOf(from.rect, 2 * y + 1);
        std::uint8_t* out = rowOf(to.rect, y);
        UINT x = 0;
        // Each pass makes four target texels from 32 source bytes of each row, using two calls of
        // blocks. Because x + 4 <= tw, the loads stay within the 2 × tw texels the source row
        // holds.
        for (; x + 4 <= tw; x += 4, a += 32, b += 32, out += 16) {
            const __m128i first = _mm_srli_epi16(_mm_add_epi16(blocks(a, b), two), 2);
            const __m128i second = _mm_srli_epi16(_mm_add_epi16(blocks(a + 16, b + 16), two), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
        }
        // Handles the remaining zero to three target texels with the scalar arithmetic of halve.
        for (; x < tw; ++x, a += 8, b += 8, out += 4)
            for (unsigned c = 0; c < 4; ++c)
                out[c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2u) >> 2);
    }
}
#endif

template <typename Channel>
void boxWhole(const Level& from, Level& to, unsigned texelBytes) {
    // Counts channels in Channel units: 4 for A8R8G8B8 in bytes, 4 for A16B16G16R16 in words, 2
    // for A8L8 in bytes.
    unsigned channels = texelBytes / sizeof(Channel);
    UINT sw = from.desc.Width, sh = from.desc.Height, tw = to.desc.Width, th = to.desc.Height;
    // The fast paths need exactly 2:1 on both sides. Any other shape, or a channel count outside
    // 1–4, falls through to the span loop below.
    if (sw == 2 * tw && sh == 2 * th) {
        switch (channels) {
            case 1: return halve<Channel, 1>(from, to);
            case 2: return halve<Channel, 2>(from, to);
            case 3: return halve<Channel, 3>(from, to);
            case 4:
#if defined(__SSE2__)
                // The SSE2 path covers only byte channels; four 16-bit channels take the template.
                if constexpr (sizeof(Channel) == 1) return halveFourByteTexels(from, to);
#endif
                return halve<Channel, 4>(from, to);
        }
    }
    auto row = rowOf;
    // In the general case each target texel averages its span rectangle. A side of 1 stays 1 (span
    // 0..0), and an odd side uses overlapping three-texel spans: a 5 × 1 source to 2 × 1 averages
    // texels 0–2 and 2–4, with count 3.
    for (UINT y = 0; y < th; ++y) {
        UINT y0, y1;
        span(y, sh, th, y0, y1);
        auto* out = reinterpret_cast<Channel*>(row(to.rect, y));
        for (UINT x = 0; x < tw; ++x) {
            UINT x0, x1;
            span(x, sw, tw, x0, x1);
            unsigned count = (y1 - y0 + 1) * (x1 - x0 + 1);
            for (unsigned c = 0; c < channels; ++c) {
                // The sum is 64-bit. Adding count / 2 before dividing rounds to nearest: a sum of
                // 7 over count 3 gives (7 + 1) / 3 = 2.
                std::uint64_t sum = 0;
                for (UINT sy = y0; sy <= y1; ++sy) {
                    auto* in = reinterpret_cast<const Channel*>(row(from.rect, sy));
                    for (UINT sx = x0; sx <= x1; ++sx) sum += in[size_t{sx} * channels + c];
                }
                out[size_t{x} * channels + c] = static_cast<Channel>((sum + count / 2) / count);
            }
        }
    }
}

// Packed layouts such as R5G6B5, A1R5G5B5 and A4R4G4B4 are unpacked to floats in 0..1. They are
// averaged over the same spans as boxWhole and repacked with threshold 0.5, which rounds to
// nearest.
void boxPacked(const Level& from, Level& to, const platform::d3dx::FormatLayout& layout) {
    UINT sw = from.desc.Width, sh = from.desc.Height, tw = to.desc.Width, th = to.desc.Height;
    for (UINT y = 0; y < th; ++y) {
        UINT y0, y1;
        span(y, sh, th, y0, y1);
        auto* out = static_cast<std::uint8_t*>(to.rect.pBits) + static_cast<std::ptrdiff_t>(y) * to.rect.Pitch;
        for (UINT x = 0; x < tw; ++x) {
            UINT x0, x1;
            span(x, sw, tw, x0, x1);
            platform::d3dx::Texel sum{0, 0, 0, 0};
            for (UINT sy = y0; sy <= y1; ++sy)
                for (UINT sx = x0; sx <= x1; ++sx) {
                    platform::d3dx::Texel t =
                        platform::d3dx::readTexel(layout, static_cast<const std::uint8_t*>(from.rect.pBits) +
                                                              static_cast<std::ptrdiff_t>(sy) * from.rect.Pitch +
                                                              size_t{sx} * layout.bytesPerPixel);
                    sum.r += t.r, sum.g += t.g, sum.b += t.b, sum.a += t.a;
                }
            // This is the texel count of the span; each of the four float sums is divided by it.
            float n = static_cast<float>((y1 - y0 + 1) * (x1 - x0 + 1));
            platform::d3dx::writeTexel(layout, out + size_t{x} * layout.bytesPerPixel,
                                       {sum.r / n, sum.g / n, sum.b / n, sum.a / n}, 0.5f);
        }
    }
}

// Copies, byte by byte, the first texel of each span (column x0, row y0), so no values are mixed.
// A 4 × 4 source to 2 × 2 takes the texels at (0,0), (2,0), (0,2) and (2,2).
void point(const Level& from, Level& to, unsigned texelBytes) {
    UINT sw = from.desc.Width, sh = from.desc.Height, tw = to.desc.Width, th = to.desc.Height;
    for (UINT y = 0; y < th; ++y) {
        UINT y0, y1;
        span(y, sh, th, y0, y1);
        const auto* in =
            static_cast<const std::uint8_t*>(from.rect.pBits) + static_cast<std::ptrdiff_t>(y0) * from.rect.Pitch;
        auto* out = static_cast<std::uint8_t*>(to.rect.pBits) + static_cast<std::ptrdiff_t>(y) * to.rect.Pitch;
        for (UINT x = 0; x < tw; ++x) {
            UINT x0, x1;
            span(x, sw, tw, x0, x1);
            for (unsigned i = 0; i < texelBytes; ++i) out[size_t{x} * texelBytes + i] = in[size_t{x0} * texelBytes + i];
        }
    }
}

// POINT is chosen by kind. Every other kind is a box filter whose path depends on the layout:
// bytes or words when every channel is whole, the float path for the rest.
void filterLevel(const Level& from, Level& to, const platform::d3dx::FormatLayout& layout, DWORD kind) {
    if (kind == D3DX_FILTER_POINT)
        point(from, to, layout.bytesPerPixel);
    else if (platform::d3dx::wholeChannelBytes(layout) == 1)
        boxWhole<std::uint8_t>(from, to, layout.bytesPerPixel);
    else if (platform::d3dx::wholeChannelBytes(layout) == 2)
        boxWhole<std::uint16_t>(from, to, layout.bytesPerPixel);
    else
        boxPacked(from, to, layout);
}

// Down the chain with two levels locked at a time: each level, once made, stays locked to be
// the source of the next, so every level is locked once. Levels made ahead are copied while they
// match; after the first that does not, the rest are filtered here too.
HRESULT filterChain(IDirect3DTexture9* texture, UINT srcLevel, UINT levels, DWORD kind,
                    platform::d3dx::ReadyLevels* ready) {
    Level from{};
    if (FAILED(texture->GetLevelDesc(srcLevel, &from.desc))) return D3DERR_INVALIDCALL;
    // The source level's format fixes the layout for the whole chain; a format with no layout
    // cannot be filtered.
    const platform::d3dx::FormatLayout* layout = platform::d3dx::findLayout(from.desc.Format);
    if (!layout) return D3DERR_NOTAVAILABLE;
    // Levels made ahead are used only if they were made from the same format with the same kind of
    // filter.
    if (ready && (ready->format != from.desc.Format || ready->mipKind != kind)) ready = nullptr;
    // The source is locked read-only. It stays locked until the level below it has been written.
    if (FAILED(texture->LockRect(srcLevel, &from.rect, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    HRESULT result = D3D_OK;
    UINT level = srcLevel + 1;
    for (; level < levels; ++level) {
        Level to{};
        // A level that cannot be described or locked, or whose format differs from the level
        // above, stops the chain with D3DERR_INVALIDCALL. Levels already made keep their new
        // texels.
        if (FAILED(texture->GetLevelDesc(level, &to.desc)) || to.desc.Format != from.desc.Format ||
            FAILED(texture->LockRect(level, &to.rect, nullptr, 0))) {
            result = D3DERR_INVALIDCALL;
            break;
        }
        // Once a made-ahead level is missing or has another size, ready is dropped for good. This
        // level and every level below it are then filtered from their own locked parents.
        if (ready && (level >= ready->levels.size() || ready->levels[level].width != to.desc.Width ||
                      ready->levels[level].height != to.desc.Height))
            ready = nullptr;
        if (ready)
            platform::d3dx::placeReadyLevel(texture, level, ready->levels[level], to.rect, layout->bytesPerPixel);
        else
            filterLevel(from, to, *layout, kind);
        // The level above is unlocked only now, after serving as source. from = to then passes
        // this still-locked level on as the next source.
        texture->UnlockRect(level - 1);
        from = to;
    }
    // Unlocks the one level still locked. That is the last level made, or the source itself when
    // the loop never ran, or on failure the parent of the level that failed.
    texture->UnlockRect(level - 1);
    return result;
}

}  // namespace

// Runs the same level filter on two buffers in memory by dressing each as a Level. Nothing happens
// for a format with no layout. The buffers must hold the widths, heights and pitches given.
void platform::d3dx::filterLevelTexels(const ReadyLevel& from, ReadyLevel& to, D3DFORMAT format, DWORD kind) {
    const FormatLayout* layout = findLayout(format);
    if (!layout) return;
    Level source{}, target{};
    source.desc.Width = from.width;
    source.desc.Height = from.height;
    source.desc.Format = format;
    source.rect.Pitch = static_cast<INT>(from.pitch);
    source.rect.pBits = from.bytes();
    target.desc.Width = to.width;
    target.desc.Height = to.height;
    target.desc.Format = format;
    target.rect.Pitch = static_cast<INT>(to.pitch);
    target.rect.pBits = to.bytes();
    filterLevel(source, target, *layout, kind);
}

// The palette is ignored and no made-ahead levels are passed, so every level below srcLevel is
// filtered.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* baseTexture, const PALETTEENTRY*, UINT srcLevel, DWORD filter) {
    return platform::d3dx::filterTexture(baseTexture, srcLevel, filter, nullptr);
}

HRESULT platform::d3dx::filterTexture(IDirect3DBaseTexture9* baseTexture, UINT srcLevel, DWORD filter,
                                      ReadyLevels* ready) {
    // Only 2D textures are accepted; cube and volume textures are refused.
    if (!baseTexture || baseTexture->GetType() != D3DRTYPE_TEXTURE) return D3DERR_INVALIDCALL;
    auto* texture = static_cast<IDirect3DTexture9*>(baseTexture);
    if (srcLevel == D3DX_DEFAULT) srcLevel = 0;
    // D3DX_DEFAULT means a box filter. Otherwise only the low byte names the kind, and any flag
    // bits above it are dropped.
    DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : (filter & 0xFF);
    // Valid kinds run from NONE through BOX, with POINT, LINEAR and TRIANGLE between; anything
    // else is refused.
    if (kind < D3DX_FILTER_NONE || kind > D3DX_FILTER_BOX) return D3DERR_INVALIDCALL;
    DWORD levels = texture->GetLevelCount();
    if (srcLevel >= levels) return D3DERR_INVALIDCALL;
    // NONE still checks the texture and source level, then leaves every level as it is.
    if (kind == D3DX_FILTER_NONE) return D3D_OK;
    return filterChain(texture, srcLevel, levels, kind, ready);
}
