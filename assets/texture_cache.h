// TextureCache: the one process-wide map from asset name to texture.
//
// TextureCache::load(name, device) gives the texture for an asset name, made on first request
// (openAssetFile, then D3DXCreateTextureFromFileInMemory) and returned as is afterwards, or null
// when the asset is missing or is no usable image. Failures are not remembered: a later request
// tries again. Names are exact byte strings: no case folding, no path or extension normalising.
// The pointer is borrowed (no AddRef for the caller) and stays valid until the process ends.
//
// The process-wide instance is emptied at exit, after main has returned and so after the device's
// owner has let go of the device; each texture holds its device, so releasing them then is safe.
// Main thread only, but for readAhead.
#pragma once

#include <map>
#include <string>

#include "assets/asset_file.h"
#include "platform/d3d9.h"
#include "platform/d3dx/decode_ahead.h"

class TextureCache {
public:
    // The process-wide cache.
    static IDirect3DTexture9* load(std::string name, IDirect3DDevice9* device);
    static TextureCache& process();

    // An asset read and decoded ahead of its request, on any thread (asset_file.h, decode_ahead.h).
    struct Ahead {
        AssetFileAhead asset;
        platform::d3dx::DecodedImage image;
    };
    static Ahead readAhead(const std::string& name);

    // A cache of one's own (tests); the process-wide one is an instance of this.
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    // Releases every texture the cache made, once, then frees its entries.
    ~TextureCache();

    IDirect3DTexture9* get(const std::string& name, IDirect3DDevice9* device);
    // The same as get(name, device) in every device call, result and line on standard error, with
    // the reading and decoding already done; `ahead` is used only when the name is not cached yet.
    IDirect3DTexture9* get(const std::string& name, IDirect3DDevice9* device, Ahead& ahead);
    bool contains(const std::string& name) const { return entries.count(name) != 0; }

private:
    IDirect3DTexture9* keep(const std::string& name, IDirect3DTexture9* texture);

    struct CacheEntry {
        IDirect3DTexture9* texture;  // the one reference the cache owns
        bool owned;                  // released and deleted at exit
    };
    // std::string compares as bytes (char_traits<char> orders by unsigned char), prefixes first.
    std::map<std::string, CacheEntry*> entries;
};
