// The demo's command line: a table of argument lists and what each must give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/options.h"

using ::testing::HasSubstr;

namespace {

// The defaults are what parseOptions must give with no arguments, because the "none" case compares
// against Expected{}: full screen, a 1280x960 window, no draw size, a start of 0 and sound on.
struct Expected {
    bool windowed = false;
    int windowWidth = 1280, windowHeight = 960;
    bool drawSizeChosen = false;
    int drawWidth = 0, drawHeight = 0;
    bool drawNative = false;
    float start = 0;
    bool mute = false;
};

// A name for the test, the argument list, the action it must produce, and the options expected
// when that action is run.
struct GoodCase {
    const char* name;
    std::vector<std::string> arguments;
    OptionAction action;
    Expected expected;
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.name; }

class GoodOptions : public ::testing::TestWithParam<GoodCase> {};

// Asserts the action first and streams the parser's error, so a wrong action shows the reason.
// Help and version carry no options, so only run cases check the fields.
TEST_P(GoodOptions, Parse) {
    const GoodCase& c = GetParam();
    const ParsedOptions parsed = parseOptions(c.arguments);
    ASSERT_EQ(parsed.action, c.action) << parsed.error;
    EXPECT_EQ(parsed.error, "");
    if (c.action != OptionAction::run) return;
    const DemoOptions& o = parsed.options;
    const Expected& e = c.expected;
    EXPECT_EQ(o.windowed, e.windowed);
    EXPECT_EQ(o.windowSize.width, e.windowWidth);
    EXPECT_EQ(o.windowSize.height, e.windowHeight);
    EXPECT_EQ(o.drawSizeChosen, e.drawSizeChosen);
    EXPECT_EQ(o.drawSize.width, e.drawWidth);
    EXPECT_EQ(o.drawSize.height, e.drawHeight);
    EXPECT_EQ(o.drawNative, e.drawNative);
    // An exact float comparison: the parsed value must be the same float as the literal, e.g.
    // "14.767" must parse to 14.767f.
    EXPECT_EQ(o.startSeconds, e.start);
    EXPECT_EQ(o.mute, e.mute);
}

// Changes only the window fields, so every other field keeps its no-argument default.
Expected windowed(int w = 1280, int h = 960) {
    Expected e;
    e.windowed = true;
    e.windowWidth = w;
    e.windowHeight = h;
    return e;
}
// A native draw size is given as 0x0 with drawNative set, as in the size_native case.
Expected drawing(int w, int h, bool native = false) {
    Expected e;
    e.drawSizeChosen = true;
    e.drawWidth = w;
    e.drawHeight = h;
    e.drawNative = native;
    return e;
}
Expected starting(float t) {
    Expected e;
    e.start = t;
    return e;
}
Expected muted() {
    Expected e;
    e.mute = true;
    return e;
}
// The draw size stays 0x0 because all_together asks for a native size.
Expected everything() {
    Expected e = windowed(800, 600);
    e.drawSizeChosen = true;
    e.drawNative = true;
    e.start = 50;
    e.mute = true;
    return e;
}

// Each test is named after its case's name, so names must be unique and usable as test names. The
// help and version cases check that those actions win: --help stops before a bad option, and
// --version wins after other options.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodOptions,
    ::testing::Values(
        GoodCase{"none", {}, OptionAction::run, Expected{}},
        GoodCase{"window_default_size", {"--window"}, OptionAction::run, windowed()},
        GoodCase{"window_with_size", {"--window", "800x600"}, OptionAction::run, windowed(800, 600)},
        GoodCase{"window_size_attached", {"--window=1024X768"}, OptionAction::run, windowed(1024, 768)},
        GoodCase{"window_then_option",
                 {"--window", "--mute"},
                 OptionAction::run,
                 [] {
                     // --window followed by another option takes the default size and does not
                     // treat the option as its value.
                     Expected e = windowed();
                     e.mute = true;
                     return e;
                 }()},
        GoodCase{"size", {"--size", "1920x1440"}, OptionAction::run, drawing(1920, 1440)},
        GoodCase{"size_attached", {"--size=320x240"}, OptionAction::run, drawing(320, 240)},
        GoodCase{"size_native", {"--size", "native"}, OptionAction::run, drawing(0, 0, true)},
        GoodCase{"size_last_wins", {"--size", "native", "--size", "800x600"}, OptionAction::run, drawing(800, 600)},
        GoodCase{"start_whole", {"--start", "50"}, OptionAction::run, starting(50)},
        GoodCase{"start_decimal", {"--start=14.767"}, OptionAction::run, starting(14.767f)},
        GoodCase{"start_leading_point", {"--start", ".5"}, OptionAction::run, starting(0.5f)},
        GoodCase{"start_zero", {"--start", "0"}, OptionAction::run, starting(0)},
        GoodCase{"start_last_wins", {"--start", "3", "--start", "4"}, OptionAction::run, starting(4)},
        GoodCase{"mute", {"--mute"}, OptionAction::run, muted()},
        GoodCase{"all_together",
                 {"--mute", "--start", "50", "--size", "native", "--window", "800x600"},
                 OptionAction::run,
                 everything()},
        GoodCase{"help", {"--help"}, OptionAction::help, {}},
        GoodCase{"help_before_a_bad_one", {"--help", "--bogus"}, OptionAction::help, {}},
        GoodCase{"version", {"--version"}, OptionAction::version, {}},
        GoodCase{"version_after_options", {"--window", "--version"}, OptionAction::version, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    // Matched as a substring, so a case can check just the part that names the bad value.
    const char* message;  // what the one-line error must say
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadOptions : public ::testing::TestWithParam<BadCase> {};

// Beyond the action, requires that the message contains the case's text and has no newline.
TEST_P(BadOptions, FailWithAMessageNamingTheValue) {
    const BadCase& c = GetParam();
    const ParsedOptions parsed = parseOptions(c.arguments);
    EXPECT_EQ(parsed.action, OptionAction::fail);
    EXPECT_THAT(parsed.error, HasSubstr(c.message));
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    ::testing::Values(BadCase{"unknown_option", {"--fullscreen"}, "unknown option: '--fullscreen'"},
                      BadCase{"single_dash", {"-w"}, "unexpected argument: '-w'"},
                      BadCase{"stray_word", {"50"}, "unexpected argument: '50'"},
                      BadCase{"window_word", {"--window", "big"}, "bad value for --window: 'big'"},
                      BadCase{"window_zero", {"--window", "0x480"}, "bad value for --window: '0x480'"},
                      BadCase{"window_one_side", {"--window=640"}, "bad value for --window: '640'"},
                      BadCase{"window_huge", {"--window", "99999x480"}, "bad value for --window: '99999x480'"},
                      BadCase{"size_missing", {"--size"}, "--size needs a value"},
                      BadCase{"size_followed_by_option", {"--size", "--mute"}, "--size needs a value"},
                      BadCase{"size_word", {"--size", "huge"}, "bad value for --size: 'huge'"},
                      BadCase{"size_signed", {"--size", "+640x480"}, "bad value for --size: '+640x480'"},
                      BadCase{"size_trailing", {"--size", "640x480p"}, "bad value for --size: '640x480p'"},
                      BadCase{"size_empty", {"--size="}, "bad value for --size: ''"},
                      BadCase{"start_missing", {"--start"}, "--start needs a value"},
                      BadCase{"start_word", {"--start", "soon"}, "bad value for --start: 'soon'"},
                      BadCase{"start_negative", {"--start=-5"}, "bad value for --start: '-5'"},
                      BadCase{"start_trailing", {"--start", "5s"}, "bad value for --start: '5s'"},
                      BadCase{"start_nan", {"--start", "nan"}, "bad value for --start: 'nan'"},
                      BadCase{"start_infinite", {"--start", "inf"}, "bad value for --start: 'inf'"},
                      BadCase{"start_too_late", {"--start", "1e7"}, "bad value for --start: '1e7'"},
                      BadCase{"mute_with_value", {"--mute=yes"}, "--mute takes no value"},
                      BadCase{"help_with_value", {"--help=all"}, "--help takes no value"},
                      BadCase{"first_bad_one_named", {"--start", "x", "--size", "y"}, "'x'"}),
    [](const auto& info) { return std::string(info.param.name); });

// With false as the second argument, the parser refuses --size, and the usage and help texts leave
// it out.
TEST(OptionsWithoutSize, SizeIsRefusedAndLeftOutOfTheUsage) {
    const ParsedOptions parsed = parseOptions({"--size", "native"}, false);
    EXPECT_EQ(parsed.action, OptionAction::fail);
    EXPECT_THAT(parsed.error, HasSubstr("--size is not available"));
    EXPECT_EQ(usageLine("tolvane.exe", false).find("--size"), std::string::npos);
    EXPECT_EQ(helpText("tolvane.exe", false).find("--size"), std::string::npos);
}

// The usage line must match exactly, and the help text must start with that line and a newline:
// rfind with position 0 only matches a prefix. The help must also mention each option and both key
// combinations.
TEST(OptionsHelp, UsageAndHelpNameEveryOption) {
    const std::string usage = usageLine("demo");
    EXPECT_EQ(usage,
              "usage: demo [--window [WxH]] [--size WxH|native] [--start SECONDS] [--mute] [--help] [--version]");
    const std::string help = helpText("demo");
    EXPECT_EQ(help.rfind(usage + "\n", 0), 0u) << "the help begins with the usage line";
    for (const char* option : {"--window", "--size", "--start", "--mute", "--help", "--version", "Alt+Enter", "F11"})
        EXPECT_THAT(help, HasSubstr(option));
}

}  // namespace
