// Every asset the demo asks for, at one point of its set-up: the music first, then twelve
// textures in a fixed order. Names asked for twice come back from the texture cache, so the eight
// photo entries share four textures.
//
// A music failure throws (the player's message: "Couldn't load audiofile", "File not a OGG
// bitstream") before any texture is asked for. A texture that fails leaves its handle null and
// the set-up goes on; the scene using it then draws untextured.
//
// Assets are read and decoded ahead on other threads (asset_requests.cpp), while the textures are
// still made here, one after the other in the order above, and every line on standard error
// comes where the request it belongs to is made. The archive may thus be asked for an asset
// before the one requested ahead of it is used, and for textures the music failure then drops.
#pragma once

#include "demo/scene_data.h"

class MusicPlayer;
class TextureCache;

// musicStart: where in the music to begin (seconds), 0 for its beginning.
void requestAssets(MusicPlayer& player, SceneTextures& textures, float musicStart = 0.0f);
// The same into a texture cache of one's own (tests); the above uses the process-wide one.
void requestAssets(MusicPlayer& player, SceneTextures& textures, TextureCache& cache, float musicStart = 0.0f);
