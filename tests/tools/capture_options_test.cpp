// demo-capture's command line: values, their limits, and the output path as a shell gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/capture/capture_options.h"

namespace {

// One parse result: whether parseCaptureOptions accepted the arguments, the options it filled in
// and its reason when it refused them.
struct Parsed {
    bool ok;
    CaptureOptions options;
    std::string error;
};

// The arguments are taken by value so their strings stay alive, and writable through data(), for
// as long as argv points into them.
Parsed parse(std::vector<std::string> arguments) {
    // The program name is added as argv[0], so each case lists only the options.
    arguments.insert(arguments.begin(), "demo-capture");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    Parsed parsed;
    parsed.ok = parseCaptureOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

// Trailing slashes (a shell's completion of a folder) name the path without them; the root
// stays itself.
TEST(CaptureOptions, OutputPathLosesTrailingSlashes) {
    // Each given path is paired with the path it should become. A path made only of slashes
    // becomes a single "/", and "./" keeps its dot.
    const struct {
        const char* given;
        const char* out;
    } cases[] = {
        {"/tmp/capx/", "/tmp/capx"},
        {"/tmp/capx///", "/tmp/capx"},
        {"x.mp4/", "x.mp4"},
        {"frames", "frames"},
        {"a/b.mp4", "a/b.mp4"},
        {"/", "/"},
        {"//", "/"},
        {"./", "."},
    };
    for (const auto& c : cases) {
        const Parsed p = parse({"--out", c.given});
        ASSERT_TRUE(p.ok) << c.given << ": " << p.error;
        EXPECT_EQ(p.options.out, c.out) << c.given;
    }
}

// Bad values are refused whichever option carries them. "--frames" is refused as an unknown
// option, and a missing or empty --out value each has its own reason.
TEST(CaptureOptions, ValuesAndTheirLimits) {
    const struct {
        std::vector<std::string> arguments;
        bool ok;
        // An empty fragment is found in any string, so cases that should be accepted are checked
        // by ok alone.
        const char* error;  // part of the reason, when refused
    } cases[] = {
        {{"--fps", "30", "--scale", "2", "--seconds", "1.5"}, true, ""},
        {{"--fps", "0"}, false, "--fps takes"},
        {{"--fps", "1001"}, false, "--fps takes"},
        {{"--scale", "9"}, false, "--scale takes"},
        {{"--seconds", "0"}, false, "--seconds takes"},
        {{"--seconds", "nan"}, false, "--seconds takes"},
        {{"--out", ""}, false, "--out needs a path"},
        {{"--out"}, false, "--out needs a value"},
        {{"--frames", "3"}, false, "unknown option"},
        {{"--size", "2880x2160"}, true, ""},
        {{"--size", "16x8192"}, true, ""},
        {{"--size", "1280"}, false, "--size takes"},
        {{"--size", "1281x960"}, false, "--size takes"},
        {{"--size", "14x480"}, false, "--size takes"},
        {{"--size", "8194x480"}, false, "--size takes"},
        {{"--size", "1280x-960"}, false, "--size takes"},
        {{"--size", "1280x960x2"}, false, "--size takes"},
        {{"--size", "x960"}, false, "--size takes"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        EXPECT_EQ(p.ok, c.ok) << c.arguments[0];
        // The check passes when the expected fragment appears anywhere in the error, so a reason
        // may say more than the fragment.
        EXPECT_NE(p.error.find(c.error), std::string::npos) << c.arguments[0] << ": " << p.error;
    }
    // Without --out, the output path defaults to demo.mp4.
    const Parsed p = parse({"--fps", "30", "--scale", "2", "--seconds", "1.5"});
    EXPECT_EQ(p.options.fps, 30u);
    EXPECT_EQ(p.options.scale, 2u);
    EXPECT_EQ(p.options.seconds, 1.5);
    EXPECT_EQ(p.options.out, "demo.mp4");
    EXPECT_EQ(p.options.width, 0);  // no --size: drawn at the back buffer's own size

    // --size and --scale together are accepted and both kept.
    const Parsed sized = parse({"--size", "1440x1080", "--scale", "2"});
    ASSERT_TRUE(sized.ok) << sized.error;
    EXPECT_EQ(sized.options.width, 1440);
    EXPECT_EQ(sized.options.height, 1080);
    EXPECT_EQ(sized.options.scale, 2u);
}

}  // namespace
