// Demo set-up and teardown in their order, and the frame's clock reading.
#include "demo/demo.h"

#include <cstdio>

#include "demo/asset_requests.h"
#include "demo/frame.h"
#include "demo/setup_steps.h"
#include "music/music_player.h"

Demo::Demo(HWND window, float startSeconds, bool silentMusic) {
    player_ = std::make_unique<MusicPlayer>(window);
    player_->silent = silentMusic;
    requestAssets(*player_, data_.textures, startSeconds);
    // At or past the music's end the seek fails and decoding would begin at the start: a run
    // begun there hears what a play from the start hears by then, nothing.
    if (startSeconds > 0 && player_->streamOpen && startSeconds >= ov_time_total(&player_->decoder, -1))
        player_->silent = true;
    buildKeyTracks(data_);
    data_.quadMesh = buildQuadMesh();
    setFixedDeviceState();
    data_.screenProjection = buildScreenProjection();
    catchUpDeviceState(data_, startSeconds);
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

void Demo::frame() {
    lastTime_ = player_->time();
    drawDemoFrame(data_, schedule_, lastTime_, stdout);
}

void Demo::restoreDeviceState() {
    setFixedDeviceState();
    catchUpDeviceState(data_, lastTime_);
}
