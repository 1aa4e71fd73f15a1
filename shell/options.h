// The demo's command line:
//   demo [--window [WxH]] [--size WxH|native] [--start SECONDS] [--mute] [--help] [--version]
// With no options it runs as it always has: full screen, from the start of the music, with sound.
// A value may follow its option as the next argument or after '=' (--start=50). Given twice, the
// last one counts. --help and --version answer at once, whatever follows them.
#pragma once

#include <string>
#include <vector>

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct DemoOptions {
    bool windowed = false;            // --window: a normal, resizable window
    PixelSize windowSize{1280, 960};  // its client area
    bool drawSizeChosen = false;      // --size given
    PixelSize drawSize;               // --size WxH
    bool drawNative = false;          // --size native
    float startSeconds = 0;           // --start: music time to begin at
    bool mute = false;                // --mute: no sound device, the silent clock
};

enum class OptionAction { run, help, version, fail };

struct ParsedOptions {
    OptionAction action = OptionAction::run;
    DemoOptions options;
    std::string error;  // for fail: one line naming the bad argument
};

// arguments: the command line without the program name. sizeOption: whether --size is offered
// (the Windows build draws through the system's Direct3D and has no such control).
ParsedOptions parseOptions(const std::vector<std::string>& arguments, bool sizeOption = true);

// "usage: <program> [--window [WxH]] ..." (no line feed); the help text, each option explained.
std::string usageLine(const std::string& program, bool sizeOption = true);
std::string helpText(const std::string& program, bool sizeOption = true);
