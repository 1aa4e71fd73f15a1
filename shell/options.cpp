/*
 * Turns command-line arguments into DemoOptions or a help, version or failure result, and builds
 * the usage and help texts. parseOptions walks the arguments once, in order: each must start with
 * "--" and takes its value after '=' or from the next argument. The first bad argument, or --help
 * or --version, ends parsing at once, so later arguments are not looked at. The value parsers
 * accept only whole strings: a size is two decimal sides joined by x or X, and a start time is a
 * finite decimal from 0 to latestStart.
 */
#include "shell/options.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Upper bound for each side of a size; a side too large for an int fails in from_chars as well.
constexpr int largestSide = 16384;
// Far beyond the music; larger times would overflow the beat count.
constexpr float latestStart = 1000000.0f;

std::optional<int> parseSide(std::string_view text) {
    // A leading digit is required, so signs and blanks fail at once.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be read and in range: "12a" fails, as do "0" and "16385".
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > largestSide)
        return std::nullopt;
    return value;
}

// "WxH" (or "WXH"), each side 1 to largestSide.
std::optional<PixelSize> parsePixelSize(std::string_view text) {
    // Splits at the first x or X: "1280x960" gives 1280 and 960, while "1x2x3" fails because "2x3"
    // is no side.
    const auto cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return std::nullopt;
    const auto width = parseSide(text.substr(0, cross));
    const auto height = parseSide(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return PixelSize{*width, *height};
}

std::optional<float> parseSeconds(std::string_view text) {
    // A leading digit or dot admits ".5" and keeps out "-1", "inf" and "nan"; a value too large
    // for a float fails in from_chars.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return std::nullopt;
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 ||
        value > latestStart)
        return std::nullopt;
    return value;
}

ParsedOptions failure(std::string message) {
    ParsedOptions result;
    result.action = OptionAction::fail;
    result.error = std::move(message);
    return result;
}

std::string badValue(const std::string& option, const std::string& value, const char* expected) {
    return "bad value for " + option + ": '" + value + "' (" + expected + ")";
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments, bool sizeOption) {
    ParsedOptions result;
    DemoOptions& options = result.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0)
            return failure("unexpected argument: '" + argument + "'");
        // The name ends at the first '=': "--start=5" has the value "5", and "--start=" an empty
        // value.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string::npos) attached = argument.substr(equals + 1);
        // The option's value: after '=', else the next argument (which must not be an option).
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (attached) return attached;
            // Advancing i makes the outer loop skip the value taken here.
            if (i + 1 < arguments.size() && arguments[i + 1].compare(0, 2, "--") != 0) return arguments[++i];
            return std::nullopt;
        };
        const auto noValue = [&] { return failure(name + " takes no value: '" + argument + "'"); };

        if (name == "--help") {
            if (attached) return noValue();
            result.action = OptionAction::help;
            return result;
        }
        if (name == "--version") {
            if (attached) return noValue();
            result.action = OptionAction::version;
            return result;
        }
        if (name == "--mute") {
            if (attached) return noValue();
            options.mute = true;
        } else if (name == "--window") {
            options.windowed = true;
            // The size is optional: only a following argument that is no option is taken for it.
            const bool hasValue = attached || (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-"));
            // hasValue refuses any next argument starting with '-', stricter than takeValue's "--"
            // test, so the value read below is always present.
            if (hasValue) {
                const std::string value = *takeValue();
                const auto size = parsePixelSize(value);
                // A present but malformed size fails rather than falling back to the default:
                // "--window 800" is an error.
                if (!size) return failure(badValue(name, value, "WxH, for example 1280x960"));
                options.windowSize = *size;
            }
        } else if (name == "--size") {
            // Refused before its value is read, so the message is the same with or without one.
            if (!sizeOption)
                return failure("--size is not available in this build: it draws through the system's Direct3D");
            const auto value = takeValue();
            if (!value) return failure("--size needs a value: WxH or native");
            options.drawSizeChosen = true;
            if (*value == "native") {
                options.drawNative = true;
                // native clears drawSize to a value-initialized size, dropping any WxH from an
                // earlier --size.
                options.drawSize = {};
            } else {
                const auto size = parsePixelSize(*value);
                if (!size) return failure(badValue(name, *value, "WxH, for example 1920x1440, or native"));
                options.drawNative = false;
                options.drawSize = *size;
            }
        } else if (name == "--start") {
            const auto value = takeValue();
            if (!value) return failure("--start needs a value: seconds of music");
            const auto seconds = parseSeconds(*value);
            if (!seconds) return failure(badValue(name, *value, "seconds from 0 to 1000000"));
            options.startSeconds = *seconds;
        } else {
            // Names are matched exactly, so "--Mute" or "--win" end parsing here.
            return failure("unknown option: '" + name + "'");
        }
    }
    // Reached only when every argument parsed; later options overwrite earlier ones, so of two
    // --start values the second is kept.
    return result;
}

std::string usageLine(const std::string& program, bool sizeOption) {
    return "usage: " + program + " [--window [WxH]]" + (sizeOption ? " [--size WxH|native]" : "") +
           " [--start SECONDS] [--mute] [--help] [--version]";
}

std::string helpText(const std::string& program, bool sizeOption) {
    std::string text = usageLine(program, sizeOption) + "\n\n";
    text +=
        "A real-time demo: music and four scenes timed to it. Without options it runs full screen\n"
        "at 640 x 480 from the start of the music. Escape or closing the window quits; Alt+Enter\n"
        "or F11 switches between full screen and a window.\n\n"
        "  --window [WxH]     a normal, resizable window instead of full screen, its inside WxH\n"
        "                     pixels (default 1280x960); the picture keeps its 4:3 shape\n";
    // The --size lines appear only in builds that accept it, matching usageLine.
    if (sizeOption)
        text +=
            "  --size WxH|native  draw at WxH pixels, or at the window's or screen's own size\n"
            "                     (native), instead of 640 x 480 scaled up\n";
    text +=
        "  --start SECONDS    begin at this time of the music (a decimal number, 0 or more); the\n"
        "                     scenes are what they would be at that time from the start\n"
        "  --mute             no sound; the demo keeps time as it would with it\n"
        "  --help             show this text and exit\n"
        "  --version          show the program's name and version and exit\n";
    return text;
}
