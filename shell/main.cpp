// The demo's entry: its options (shell/options.h), then the run.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/entry.h"
#include "shell/options.h"

namespace {

#ifdef _WIN32
constexpr bool sizeOption = false;  // the system's Direct3D draws at the size it is given
#else
constexpr bool sizeOption = true;
#endif

std::string programName(const char* argv0) {
    // A null or empty argv[0] becomes "demo"; then everything up to the last slash or backslash
    // goes, so "bin/demo" gives "demo".
    std::string name = argv0 && *argv0 ? argv0 : "demo";
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = programName(argc > 0 ? argv[0] : nullptr);
    // Skips argv[0] when present; with argc 0 the range is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedOptions parsed = parseOptions(arguments, sizeOption);
    switch (parsed.action) {
        case OptionAction::help: std::fputs(helpText(program, sizeOption).c_str(), stdout); return 0;
        case OptionAction::version: std::printf("tolvane %s\n", DEMO_VERSION); return 0;
        case OptionAction::fail:
            std::fprintf(stderr, "%s: %s\n%s\n", program.c_str(), parsed.error.c_str(),
                         usageLine(program, sizeOption).c_str());
            // Usage errors exit with 2, apart from runDemo's 1 for a fatal error.
            return 2;
        case OptionAction::run: break;
    }
    // Chooses the platform's draw size and sound backend before runDemo makes any device.
    applyPlatformOptions(parsed.options);
    return runDemo(parsed.options);
}
