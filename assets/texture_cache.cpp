// The cache's lookup, its one load path, and its release at exit.
#include "assets/texture_cache.h"

#include "assets/asset_file.h"
#include "platform/d3dx9.h"

IDirect3DTexture9* TextureCache::load(std::string name, IDirect3DDevice9* device) {
    // Made on first use, so it is destroyed at exit after anything main created and released.
    static TextureCache processCache;
    return processCache.get(name, device);
}

IDirect3DTexture9* TextureCache::get(const std::string& name, IDirect3DDevice9* device) {
    if (auto found = entries.find(name); found != entries.end()) return found->second->texture;

    MemoryFile* file = openAssetFile(name.c_str());
    if (!file) return nullptr;
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = D3DXCreateTextureFromFileInMemory(device, file->data, file->size, &texture);
    closeAssetFile(file);
    if (FAILED(result) || !texture) return nullptr;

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
