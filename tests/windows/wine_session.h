// A private stage for running the Windows program under Wine: an Xvfb screen (the X session of
// tests/e2e), a PulseAudio server whose one sink is a null sink, a recording of that sink's
// monitor with parec, and a Wine prefix under the build tree. Everything is started here and
// stopped by the destructor; nothing of the machine's own X, sound or Wine set-up is used.
//
//   WineSession wine(buildDir + "/windows-wine");      // prefix made with wineboot on first use
//   ASSERT_TRUE(wine.ready()) << wine.problem();
//   wine.startRecording("heard.raw");                  // 44100 Hz, s16le, stereo
//   ChildProcess demo = wine.start(exe, {}, folder);   // its stdout/stderr as ChildProcess has them
//   ... wine.screen().capture(), wine.screen().pressKey("Escape") ...
//
// The null sink plays at the machine's clock, unlike an ALSA null device, so a Windows program's
// play cursor runs at its real rate. Full screen needs the X screen at the program's own size:
// Wine cannot switch an Xvfb screen's mode. One session per prefix at a time: Wine's server is
// per prefix, and the destructor stops it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

class WineSession {
public:
    // prefixDir: the Wine prefix (created when it holds no finished prefix yet). The screen is
    // width × height × 24 bits.
    explicit WineSession(const std::string& prefixDir, int width = 640, int height = 480);
    ~WineSession();
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    bool ready() const { return problem_.empty(); }
    // What failed while setting up; empty when ready.
    const std::string& problem() const { return problem_; }

    XSession& screen() { return *screen_; }
    // The environment changes (ChildProcess's form) that put a program in this session.
    std::vector<std::string> environment() const;

    // Starts `wine program arguments...` in directory; environmentChanges go on top of the
    // session's (e.g. a WINEDEBUG of its own).
    std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& directory,
                                        const std::vector<std::string>& environmentChanges = {});

    // Records the sink's monitor into path: raw 44100 Hz 16-bit little-endian stereo, from now on.
    bool startRecording(const std::string& path);
    // Stops the recording; the file is complete afterwards.
    void stopRecording();

private:
    bool startSoundServer();
    bool makePrefix();
    int runWine(const std::vector<std::string>& argv, double seconds);

    std::string prefix_;
    std::string soundDir_;  // the sound server's runtime folder and socket
    std::string problem_;
    std::unique_ptr<XSession> screen_;
    std::unique_ptr<ChildProcess> soundServer_;
    pid_t recorder_ = -1;  // parec, writing into its own file
};

// Raw 16-bit stereo samples from a recording, interleaved.
std::vector<std::int16_t> readRawSamples(const std::string& path);
