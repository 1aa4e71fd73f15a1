// Every asset the demo asks for, at one point of its set-up: the music first, then twelve
// textures in a fixed order. Names asked for twice come back from the texture cache, so the eight
// photo entries share four textures.
//
// A music failure throws (the player's message: "Couldn't load audiofile", "File not a OGG
// bitstream") before any texture is asked for. A texture that fails leaves its handle null and
// the set-up goes on; the scene using it then draws untextured.
#pragma once

#include "demo/scene_data.h"

class MusicPlayer;

// musicStart: where in the music to begin (seconds), 0 for its beginning.
void requestAssets(MusicPlayer& player, SceneTextures& textures, float musicStart = 0.0f);
