/*
 * Runs child processes through posix_spawnp with their output sent to files and an edited copy of
 * this process's environment, and builds a private Xvfb session on top of that. XSession picks a
 * display number that has no lock file or socket, starts the server and opens a connection. It
 * then looks up viewable top-level windows by exact title to read their size and place, resize
 * them, ask them to close and read the screen, while key presses go through xdotool. ChildProcess
 * names its output files after this process's pid and a counter, polls for the exit status, and
 * kills the child and removes the files when destroyed. Only waitForWindow and capture check for a
 * connection; the other title calls expect ready() to be true.
 */
#include "tests/e2e/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since start on the steady clock, so the timeouts built on it do not move when the wall
// clock changes.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A file that cannot be opened reads as nothing, so the result is then empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts from a copy of this process's environment and applies each change in turn: every entry of
// that name is removed, and a change with '=' is then appended. For example {"DISPLAY=:71"}
// replaces any DISPLAY, while {"DISPLAY"} only removes it; with no '=', find gives npos and substr
// takes the whole string as the name.
std::vector<std::string> changedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) result.emplace_back(*e);
    for (const std::string& change : changes) {
        const size_t equals = change.find('=');
        const std::string name = change.substr(0, equals);
        // Matching "NAME=" rather than just NAME keeps removing DISPLAY from also removing an
        // entry such as DISPLAYX; erase returns the next entry, so the iterator stays valid.
        for (auto it = result.begin(); it != result.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? result.erase(it) : it + 1;
        if (equals != std::string::npos) result.push_back(change);
    }
    return result;
}

// Runs a command to the end with its output thrown away; the exit code, or -1 when it could not be
// started or ended by a signal.
int runQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& changes) {
    pid_t pid = spawnWithOutput(argv, changes, "/dev/null", "/dev/null", nullptr);
    if (pid < 0) return -1;
    int status = 0;
    // Blocks with no timeout, so the command must end by itself.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

pid_t spawnWithOutput(const std::vector<std::string>& argv, const std::vector<std::string>& environmentChanges,
                      const char* outPath, const char* errPath, const char* directory) {
    // The char pointers below point into these strings and into argv, which must stay alive until
    // posix_spawnp returns.
    const std::vector<std::string> environment = changedEnvironment(environmentChanges);
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null so the child can never wait on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so relative output paths are opened against
    // the parent's directory before this chdir.
    if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t pid = -1;
    // posix_spawnp looks the program up in PATH, as "Xvfb" and "xdotool" rely on; it returns an
    // error number instead of setting errno, and any error gives -1.
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return error ? -1 : pid;
}

// Binary PPM: the header "P6\nW H\n255\n", then three bytes a pixel taken from bits 16-23, 8-15
// and 0-7, so 0x00FF8000 writes FF 80 00. False when the file cannot be opened or closed.
bool Screenshot::savePpm(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (std::uint32_t p : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

namespace {
// A window listed a moment ago may be gone when asked about (the program under test may replace
// its window while it starts): the asking call then fails, rather than Xlib ending this process.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

XSession::XSession(int width, int height) {
    // Installed for the whole process before any connection, so that a window vanishing mid-query
    // makes the Xlib call fail instead of ending the test run.
    XSetErrorHandler(ignoreXErrors);
    // A display number nobody holds: no lock file and no socket.
    for (int number = 70 + getpid() % 100; number < 400; ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
        name_ = ":" + std::to_string(number);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // -nolisten tcp leaves only the local socket; -noreset keeps the server from resetting
        // when its last client disconnects.
        server_ = spawnWithOutput({"Xvfb", name_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
                                  "/dev/null", "/dev/null", nullptr);
        // When Xvfb cannot be started, display_ stays null and ready() reports false.
        if (server_ < 0) return;
        const auto start = Clock::now();
        // Polls every 50 ms for up to 10 s, first for the socket to appear and then for a
        // connection to open.
        while (secondsSince(start) < 10) {
            if (access(socket.c_str(), F_OK) == 0) {
                display_ = XOpenDisplay(name_.c_str());
                if (display_) return;
            }
            int status;
            // The server exited on its own, taken to mean another process holds this number:
            // forget it and try the next one.
            if (waitpid(server_, &status, WNOHANG) == server_) {  // lost the race for this number
                server_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A server still running after 10 s without a connection ends the search; ready() is false
        // and the destructor stops that server.
        if (server_ > 0) return;
    }
}

XSession::~XSession() {
    // The connection is closed before the server is stopped; the server is then reaped so it
    // leaves no zombie.
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

// Only direct children of the root are searched, and only viewable ones whose WM_NAME equals the
// title exactly; the first match is returned, 0 when none. XQueryTree writes the root back into
// `root`.
unsigned long XSession::findWindow(const std::string& title) {
    auto* display = static_cast<Display*>(display_);
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A child that is unmapped or already gone is skipped; the error handler turns the
        // vanished case into a failed call.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

bool XSession::waitForWindow(const std::string& title, double seconds) {
    // Without a connection this fails at once instead of waiting the full time.
    if (!display_) return false;
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        if (findWindow(title)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool XSession::windowSize(const std::string& title, int& width, int& height) {
    const Window window = findWindow(title);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(static_cast<Display*>(display_), window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool XSession::windowGeometry(const std::string& title, int& x, int& y, int& width, int& height) {
    auto* display = static_cast<Display*>(display_);
    const Window window = findWindow(title);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes)) return false;
    Window child;
    // Maps the window's own origin into root coordinates, giving its top-left corner on the
    // screen.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool XSession::resizeWindow(const std::string& title, int width, int height) {
    auto* display = static_cast<Display*>(display_);
    const Window window = findWindow(title);
    if (!window) return false;
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Flushed at once because nothing else here sends queued requests; true means the request was
    // sent, not that the size has changed yet.
    XFlush(display);
    return true;
}

bool XSession::requestClose(const std::string& title) {
    auto* display = static_cast<Display*>(display_);
    const Window window = findWindow(title);
    if (!window) return false;
    // Filled in as a window manager fills a WM_DELETE_WINDOW client message: type WM_PROTOCOLS,
    // 32-bit data, the protocol atom first and a timestamp second.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the message straight to the window's owner.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool XSession::pressKey(const std::string& keyName) {
    // xdotool is pointed at this session's display; true only when it exits with 0.
    return runQuietly({"xdotool", "key", keyName}, {"DISPLAY=" + name_}) == 0;
}

// Reads the whole root window, that is the whole screen; without a connection or when XGetImage
// fails the result is empty, with width and height 0.
Screenshot XSession::capture() {
    Screenshot shot;
    auto* display = static_cast<Display*>(display_);
    if (!display) return shot;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels[static_cast<size_t>(y) * shot.width + x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return shot;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory, const std::vector<std::string>& environmentChanges) {
    static int counter = 0;
    // The static counter gives each ChildProcess its own files within this process and the pid
    // separates processes, as in /tmp/e2e-4242-0.out.
    const std::string stem = "/tmp/e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An empty directory means the child starts in the current one; a failed spawn leaves pid_ at
    // -1, so running() is false and wait returns -1 as on a timeout.
    pid_ = spawnWithOutput(argv, environmentChanges, outPath_.c_str(), errPath_.c_str(),
                           directory.empty() ? nullptr : directory.c_str());
}

// The child is killed only if still running; both files are removed in either case.
ChildProcess::~ChildProcess() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

bool ChildProcess::running() {
    // status_ stays -1 until the child is reaped, so once an exit is seen later calls return false
    // without calling waitpid again.
    if (pid_ < 0 || status_ != -1) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A normal exit gives its code; death by a signal gives 128 plus the signal, so SIGKILL
        // (9) gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int ChildProcess::wait(double seconds) {
    const auto start = Clock::now();
    while (running()) {
        // On timeout the child is killed and reaped, and -2 marks that, so later calls to wait
        // also return -1.
        if (secondsSince(start) > seconds) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            status_ = -2;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_ == -2 ? -1 : status_;
}

// The files are read at the time of the call, so they can be read while the child runs and give
// what has reached them so far.
std::string ChildProcess::standardOutput() const { return readFile(outPath_); }
std::string ChildProcess::standardError() const { return readFile(errPath_); }
