// The cache's lookup, its one load path, and its release at exit.
#include "assets/texture_cache.h"

#include <utility>

#include "assets/asset_file.h"
#include "platform/d3dx9.h"

IDirect3DTexture9* TextureCache::load(std::string name, IDirect3DDevice9* device) {
    return process().get(name, device);
}

TextureCache& TextureCache::process() {
    // Made on first use, so it is destroyed at exit after anything main created and released.
    static TextureCache processCache;
    return processCache;
}

// Touches neither a device nor any cache, so it can run on any thread; the image is decoded only
// when a file was found, and the messages wait in ahead.asset until get prints them.
TextureCache::Ahead TextureCache::readAhead(const std::string& name) {
    Ahead ahead;
    ahead.asset = readAssetFileAhead(name.c_str());
    if (ahead.asset.file) ahead.image = platform::d3dx::decodeAhead(ahead.asset.file->data, ahead.asset.file->size);
    return ahead;
}

IDirect3DTexture9* TextureCache::get(const std::string& name, IDirect3DDevice9* device) {
    // A cached name returns the same pointer, with no new read and no message.
    if (auto found = entries.find(name); found != entries.end()) return found->second->texture;

    MemoryFile* file = openAssetFile(name.c_str());
    if (!file) return nullptr;
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = D3DXCreateTextureFromFileInMemory(device, file->data, file->size, &texture);
    // The bytes are freed whether or not creation worked, and a failure stores nothing, so the
    // next request reads the asset again.
    closeAssetFile(file);
    if (FAILED(result) || !texture) return nullptr;
    return keep(name, texture);
}

// On a hit, ahead is left as it is, and its destructor closes the file it read.
IDirect3DTexture9* TextureCache::get(const std::string& name, IDirect3DDevice9* device, Ahead& ahead) {
    if (auto found = entries.find(name); found != entries.end()) return found->second->texture;

    // Messages come first, in the order openAssetFile would give them; the exchange leaves ahead
    // nothing for its destructor to close again.
    reportAssetFileAhead(ahead.asset);
    MemoryFile* file = std::exchange(ahead.asset.file, nullptr);
    if (!file) return nullptr;
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = platform::d3dx::createTextureFromDecoded(device, file->data, file->size, ahead.image, &texture);
    closeAssetFile(file);
    if (FAILED(result) || !texture) return nullptr;
    return keep(name, texture);
}

// keep marks every entry owned, so the destructor releases each texture it stores exactly once.
IDirect3DTexture9* TextureCache::keep(const std::string& name, IDirect3DTexture9* texture) {
    try {
        entries.emplace(name, new CacheEntry{texture, true});
    } catch (...) {
        texture->Release();  // not stored, so nobody else would
        throw;
    }
    return texture;
}

TextureCache::~TextureCache() {
    for (auto& [name, entry] : entries) {
        if (entry->owned && entry->texture) {
            entry->texture->Release();
            entry->texture = nullptr;
        }
    }
    for (auto& [name, entry] : entries) {
        if (entry->owned) delete entry;
    }
}
