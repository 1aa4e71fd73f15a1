/*
 * Turns the capture tool's command line into a CaptureOptions, checking each value's range as it
 * goes and stopping at the first bad option with a message for the user. Options not given keep
 * the struct's defaults. --help only sets a flag, so the options after it are still checked. main
 * prints the usage text with an error or for --help.
 */
#include "tools/capture/capture_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const captureUsage =
    "usage: demo-capture [--fps N] [--seconds S] [--size WxH] [--scale N] [--out PATH]\n"
    "\n"
    "Renders the demo offline, frame by frame, with its sound, from the build tree (data.dat or\n"
    "data/ in the current directory). No display or audio device is needed.\n"
    "\n"
    "  --fps N       frames per second (default 60)\n"
    "  --seconds S   length to capture (default: the music's length plus 3 seconds)\n"
    "  --size WxH    draw every frame at W x H pixels (even numbers from 16 to 8192; default\n"
    "                640x480); a size not 4:3 stretches the picture to fill it\n"
    "  --scale N     integer upscale of every frame after drawing, pixels repeated (default 1)\n"
    "  --out PATH    a video file ending in .mp4 (H.264 and AAC through ffmpeg; replaced if it\n"
    "                exists), or a new folder that receives frame_000000.png ... and audio.wav\n"
    "                (default demo.mp4); the folder it goes in must exist\n"
    "  --help        this text\n"
    "\n"
    "The output is checked before the first frame, written under a temporary name and renamed\n"
    "when complete.\n";

namespace {

// Accepts only a whole decimal number with nothing after it, from low to high inclusive; value is
// left unchanged on failure. errno catches overflow, end == text catches an empty or non-numeric
// text, and *end catches trailing characters, so "12x" fails. A leading minus is refused outright
// because strtoul would otherwise accept it and negate the value.
bool parseUnsigned(const char* text, unsigned low, unsigned high, unsigned& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    if (errno || end == text || *end || text[0] == '-' || parsed < low || parsed > high) return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

// "WxH" with both sides even (the video's colour planes are half size) from 16 to 8192.
bool parseSize(const char* text, int& width, int& height) {
    const std::string value = text;
    // Only the first 'x' splits, so "16x16x2" leaves "16x2" as the height text, which
    // parseUnsigned refuses for its trailing characters.
    const std::size_t x = value.find('x');
    if (x == std::string::npos) return false;
    unsigned w = 0, h = 0;
    if (!parseUnsigned(value.substr(0, x).c_str(), 16, 8192, w) || !parseUnsigned(value.substr(x + 1).c_str(), 16, 8192, h))
        return false;
    if (w % 2 || h % 2) return false;
    // Both outputs are written only when both sides pass, so a refused --size leaves the earlier
    // values.
    width = static_cast<int>(w), height = static_cast<int>(h);
    return true;
}

}  // namespace

// Each option that takes a value consumes the next argument whatever it looks like, so "--out
// --fps" sets out to "--fps". A repeated option overwrites the earlier value. "-h" is the only
// short form.
bool parseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg != "--fps" && arg != "--seconds" && arg != "--scale" && arg != "--size" && arg != "--out") {
            error = "unknown option '" + arg + "'";
            return false;
        }
        // The name is checked before the value, so an unknown last argument is reported as unknown
        // rather than as lacking a value.
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--fps") {
            if (!parseUnsigned(value, 1, 1000, options.fps)) {
                error = "--fps takes a whole number from 1 to 1000";
                return false;
            }
        } else if (arg == "--scale") {
            if (!parseUnsigned(value, 1, 8, options.scale)) {
                error = "--scale takes a whole number from 1 to 8";
                return false;
            }
        } else if (arg == "--size") {
            if (!parseSize(value, options.width, options.height)) {
                error = "--size takes WIDTHxHEIGHT, even numbers from 16 to 8192 (e.g. 1280x960)";
                return false;
            }
        } else if (arg == "--seconds") {
            char* end = nullptr;
            options.seconds = std::strtod(value, &end);
            // An explicit 0 is refused here, as are "nan" and "inf", so a 0 in options.seconds can
            // only mean it was never given. "1e5" parses but is over 86400.
            if (end == value || *end || !std::isfinite(options.seconds) || options.seconds <= 0 ||
                options.seconds > 86400) {
                error = "--seconds takes a number of seconds above 0 (at most a day)";
                return false;
            }
        } else {
            options.out = value;
            // A shell completes a folder with a trailing slash; "frames/" is the folder "frames"
            // and "x.mp4/" the file "x.mp4" (the root stays "/").
            while (options.out.size() > 1 && options.out.back() == '/') options.out.pop_back();
            // Only a value that was empty from the start reaches this, because the loop always
            // keeps at least one character: "/" stays "/" and "//" becomes "/".
            if (options.out.empty()) {
                error = "--out needs a path";
                return false;
            }
        }
    }
    return true;
}
