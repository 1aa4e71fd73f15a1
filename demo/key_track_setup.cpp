// The five key tracks, with the keys the scenes are timed by.
#include "demo/setup_steps.h"

void buildKeyTracks(SceneData& data) {
    // Photo fly-in, seconds of scene time: from depth term 10 and 20 radians to rest in 4 s. The
    // last key only sets the period (50 s), beyond anything the photo scenes reach.
    for (ScalarKey key : {ScalarKey{0, 10.0f}, ScalarKey{4, 0.0f}, ScalarKey{50, 0.0f}}) data.photoZoom.addKey(key);
    for (ScalarKey key : {ScalarKey{0, 20.0f}, ScalarKey{4, 0.0f}, ScalarKey{50, 0.0f}}) data.photoSpin.addKey(key);

    // Tunnel flight, seconds of scene time: one pass every 14 s.
    for (ScalarKey key : {ScalarKey{0, 11.5f}, ScalarKey{14, 0.0f}}) data.tunnelDepth.addKey(key);
    for (ScalarKey key : {ScalarKey{0, 20.0f}, ScalarKey{14, 0.0f}}) data.tunnelTwist.addKey(key);

    // The kick, in beats: a jolt of 1.5 units at every beat, down, right, up, left, settling
    // within a tenth of a beat. The last key repeats the first, so the 4-beat wrap is seamless.
    const VectorKey kick[] = {
        {0.0f, 0, -1.5f, 0}, {0.1f, 0, 0, 0},    {0.9f, 0, 0, 0},     {1.0f, 1.5f, 0, 0}, {1.1f, 0, 0, 0},
        {1.9f, 0, 0, 0},     {2.0f, 0, 1.5f, 0}, {2.1f, 0, 0, 0},     {2.9f, 0, 0, 0},    {3.0f, -1.5f, 0, 0},
        {3.1f, 0, 0, 0},     {3.9f, 0, 0, 0},    {4.0f, 0, -1.5f, 0},
    };
    for (VectorKey key : kick) data.cameraKick.addKey(key);
}
