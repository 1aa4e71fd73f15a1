// Whole-program test harness: a private Xvfb server, the real demo binary started in it, real
// key presses through xdotool, close requests as a window manager sends them, and screen reads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Starts argv[0] (looked up in PATH) with standard input from /dev/null and its output into the
// given files, in `directory` when not null, with the environment changed as given ("NAME=value"
// sets, "NAME" alone removes). The pid, or -1.
pid_t spawnWithOutput(const std::vector<std::string>& argv, const std::vector<std::string>& environmentChanges,
                      const char* outPath, const char* errPath, const char* directory = nullptr);

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row

    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool savePpm(const std::string& path) const;
};

class XSession {
public:
    // Starts Xvfb with one screen of the given size on a free display number.
    XSession(int width, int height);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ready() const { return display_ != nullptr; }
    const std::string& displayName() const { return name_; }

    // Waits for a mapped top-level window with this title; false on timeout.
    bool waitForWindow(const std::string& title, double seconds);
    // The window's size on screen; false when there is no such window.
    bool windowSize(const std::string& title, int& width, int& height);
    // Its place on the screen too.
    bool windowGeometry(const std::string& title, int& x, int& y, int& width, int& height);
    // Resizes it as a user dragging its frame would (no window manager runs here to do it).
    bool resizeWindow(const std::string& title, int width, int height);
    // Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
    bool requestClose(const std::string& title);
    // A key press and release through xdotool (XTEST): a real key as the server sees it.
    bool pressKey(const std::string& keyName);
    Screenshot capture();

private:
    unsigned long findWindow(const std::string& title);

    pid_t server_ = -1;
    std::string name_;
    void* display_ = nullptr;  // Display*
};

// A child process with its output collected into files.
class ChildProcess {
public:
    // Runs program with arguments in directory, with the environment changed as given
    // ("NAME=value" sets, "NAME" alone removes).
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                 const std::vector<std::string>& environmentChanges);
    ~ChildProcess();

    // Waits for the exit; -1 on timeout (the child is then killed). Signals give 128 + signal.
    int wait(double seconds);
    bool running();
    std::string standardOutput() const;
    std::string standardError() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string outPath_, errPath_;
};
