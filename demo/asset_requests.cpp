// The asset requests in their order; see asset_requests.h.
#include "demo/asset_requests.h"

#include "assets/texture_cache.h"
#include "music/music_player.h"
#include "render/gdevice.h"

void requestAssets(MusicPlayer& player, SceneTextures& textures, float musicStart) {
    player.open("tolvane.ogg", musicStart);

    // The slideshow's order; the list repeats some photographs on purpose.
    const char* const photographs[8] = {"tolvane.jpg",  "tolvane2.jpg", "tolvane3.jpg", "tolvane.jpg",
                                        "tolvane4.jpg", "tolvane.jpg",  "tolvane.jpg",  "tolvane3.jpg"};
    for (int i = 0; i < 8; ++i) textures.photoTextures[i] = TextureCache::load(photographs[i], gDevice);
    textures.glowTexture = TextureCache::load("glowie.jpg", gDevice);
    TextureCache::load("crack.jpg", gDevice);  // loaded, not drawn: it stays in the cache
    textures.titleTexture = TextureCache::load("noe_kult.png", gDevice);
    TextureCache::load("tolvanelogo.png", gDevice);  // likewise
}
