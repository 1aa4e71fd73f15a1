// Texels of a texture level made ahead, and the software device's way to take them whole.
//
// D3DX makes a texture's levels ahead on another thread (d3dx/decode_ahead.h). Copying them into
// the texture touches as much new memory again, and new memory costs more to touch than the
// levels cost to make; so the software device registers an adopter that takes a level's block as
// that level's storage, and D3DX copies only where none is registered (the system's Direct3D) or
// the adopter declines. Header only: the stand-in's libraries share it without linking each other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/d3d9.h"

namespace platform {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

// Texels in whole 32-bit words, from malloc or calloc.
using TexelWords = std::unique_ptr<std::uint32_t[], FreeDeleter>;

// Null when the memory is not there. Zeroed by calloc, which leaves pages fresh from the system
// as they are.
inline TexelWords allocateTexelWords(std::size_t bytes, bool zeroed) {
    const std::size_t words = bytes > 4 ? (bytes + 3) / 4 : 1;  // never zero: null means failure
    return TexelWords(static_cast<std::uint32_t*>(zeroed ? std::calloc(words, 4) : std::malloc(words * 4)));
}

// Takes `texels` (rows `pitch` bytes apart, covering the whole level) as the storage of `level`,
// which the caller has locked whole, and leaves `texels` empty; false, leaving it as it was, when
// the texture is not one the adopter knows or its level is laid out otherwise.
using LevelAdopter = bool (*)(IDirect3DTexture9* texture, UINT level, TexelWords& texels, std::size_t pitch);
inline std::atomic<LevelAdopter> registeredLevelAdopter{nullptr};

}  // namespace platform
