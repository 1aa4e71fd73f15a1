// The capture front end's command line.
#pragma once

#include <string>

struct CaptureOptions {
    unsigned fps = 60;
    double seconds = 0;  // 0: the music's length plus a few seconds
    std::string out = "demo.mp4";
    unsigned scale = 1;
    int width = 0, height = 0;  // --size: the size the device draws at (0: the back buffer's, 640 x 480)
    bool help = false;
};

// Parses argv; on a bad option returns false with the reason in `error`.
bool parseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error);

extern const char* const captureUsage;
