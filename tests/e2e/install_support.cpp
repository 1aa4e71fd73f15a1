/*
 * Implements the helpers shared by the install and package tests. They are a fixed list of
 * installed relative paths with a program check over three of them, a wrapper that runs a
 * ChildProcess to its end and collects its status and output, a temporary folder made by mkdtemp
 * and removed recursively on destruction, and a recursive tree listing. showsTitleThenQuits needs
 * a set order of steps: load the title card, start the X session, wait for the window, wait for
 * the music clock to pass 2 s, then capture, compare and press Escape.
 */
#include "tests/e2e/install_support.h"

#include "tests/e2e/demo_watch.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace install {

namespace fs = std::filesystem;

const std::vector<std::string>& installedFiles() {
    // A static local, built on the first call; every later call returns the same vector.
    static const std::vector<std::string> files{
        "bin/tolvane",
        "bin/rarpack",
        "lib/tolvane/tolvane",
        "share/tolvane/data.dat",
        "share/applications/tolvane.desktop",
        "share/icons/hicolor/256x256/apps/tolvane.png",
        "share/man/man1/tolvane.1.gz",
        "share/man/man1/rarpack.1.gz",
    };
    return files;
}

bool isProgram(const std::string& relativePath) {
    return relativePath == "bin/tolvane" || relativePath == "bin/rarpack" || relativePath == "lib/tolvane/tolvane";
}

Run run(const std::string& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environmentChanges, const std::string& directory, double seconds) {
    ChildProcess child(program, arguments, directory, environmentChanges);
    Run result;
    // Standard output and error are read only after wait returns.
    result.status = child.wait(seconds);
    result.out = child.standardOutput();
    result.err = child.standardError();
    return result;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place. If it fails, path_ stays empty, path() returns "", and
    // the destructor removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload is used so that a failed removal cannot throw from a destructor.
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::set<std::string> treeEntries(const std::string& root) {
    std::set<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string relative = fs::path(it->path()).lexically_relative(root).string();
        // Links to folders get no '/'. Only real folders end in '/'.
        if (it->is_directory(error) && !it->is_symlink(error)) relative += '/';
        entries.insert(relative);
    }
    return entries;
}

std::string showsTitleThenQuits(const std::string& program, const std::string& directory,
                                const std::vector<std::string>& environmentChanges) {
    const Picture title = loadPng(DEMO_BUILD_DIR "/data/noe_kult.png");
    // A width of 0 is taken to mean the PNG could not be read.
    if (title.width == 0) return "cannot read the title card " DEMO_BUILD_DIR "/data/noe_kult.png";
    XSession x(640, 480);
    if (!x.ready()) return "Xvfb did not start";
    std::vector<std::string> env{"DISPLAY=" + x.displayName(), "SDL_AUDIODRIVER=dummy", "DEMO_MESSAGEBOX=stderr"};
    env.insert(env.end(), environmentChanges.begin(), environmentChanges.end());
    ChildProcess demo(program, {}, directory, env);
    if (!x.waitForWindow("test", 20)) return "no window; standard error: " + demo.standardError();
    if (waitForMusicTime(demo, 2.0) < 2.0) return "the music clock did not reach 2 s: " + demo.standardError();
    const Screenshot shot = x.capture();
    const double off = difference(shot, title);
    // A mean difference of 12 or more fails the check, and the screenshot is kept for inspection.
    if (off >= 12.0) {
        shot.savePpm("install-title.ppm");
        return "the screen is not the title card (mean difference " + std::to_string(off) +
               ", saved as install-title.ppm)";
    }
    if (!x.pressKey("Escape")) return "xdotool could not press Escape";
    const int status = demo.wait(20);
    if (status != 0) return "Escape ended the demo with " + std::to_string(status) + ": " + demo.standardError();
    return "";
}

}  // namespace install
