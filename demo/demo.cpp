// Demo set-up and teardown in their order, and the frame's clock reading.
#include "demo/demo.h"

#include <cstdio>

#include "demo/asset_requests.h"
#include "demo/frame.h"
#include "demo/setup_steps.h"
#include "music/music_player.h"

Demo::Demo(HWND window) {
    player_ = std::make_unique<MusicPlayer>(window);
    requestAssets(*player_, data_.textures);
    buildKeyTracks(data_);
    data_.quadMesh = buildQuadMesh();
    setFixedDeviceState();
    data_.screenProjection = buildScreenProjection();
    player_->start();  // last: from here on the music clock runs
}

Demo::~Demo() {
    // Tracks in the reverse order of their construction, then the player, which stops and waits
    // for the music thread. The quad mesh goes last, with data_.
    data_.cameraKick = {};
    data_.tunnelTwist = {};
    data_.tunnelDepth = {};
    data_.photoSpin = {};
    data_.photoZoom = {};
    player_.reset();
}

void Demo::frame() { drawDemoFrame(data_, schedule_, player_->time(), stdout); }
