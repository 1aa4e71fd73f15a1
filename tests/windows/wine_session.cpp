#include "tests/windows/wine_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Wine's own noise off; no Mono or Gecko installers asked for (the program needs neither).
const std::vector<std::string> wineQuiet{"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};

// A helper process whose output goes to one file (the recorder) and that is stopped with SIGTERM.
pid_t spawnTo(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
              const std::string& outPath) {
    return spawnWithOutput(argv, extraEnvironment, outPath.c_str(), "/dev/null");
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

WineSession::WineSession(const std::string& prefixDir, int width, int height)
    : prefix_(fs::absolute(prefixDir).string()) {
    screen_ = std::make_unique<XSession>(width, height);
    if (!screen_->ready()) {
        problem_ = "Xvfb did not start";
        return;
    }
    if (!startSoundServer()) return;
    makePrefix();
}

WineSession::~WineSession() {
    stopRecording();
    // The prefix's Wine server and whatever still runs in it.
    if (fs::exists(prefix_)) {
        ChildProcess kill("wineserver", {"-k"}, "", environment());
        kill.wait(30);
    }
    if (soundServer_) soundServer_.reset();  // ChildProcess kills what still runs
    if (!soundDir_.empty()) fs::remove_all(soundDir_);
}

std::vector<std::string> WineSession::environment() const {
    std::vector<std::string> env = wineQuiet;
    env.push_back("WINEPREFIX=" + prefix_);
    env.push_back("DISPLAY=" + screen_->displayName());
    env.push_back("PULSE_SERVER=unix:" + soundDir_ + "/native");
    env.push_back("PULSE_RUNTIME_PATH=" + soundDir_);
    // A deeper buffer between Wine and the sound server than Wine asks for: on a loaded machine
    // Wine's mixer misses its 10 ms periods, the sink fills the gaps with silence, and Wine's play
    // position runs on as if nothing was missed. The deeper buffer makes that rare; it adds some
    // 20 ms to the sound's lag behind the play position.
    env.push_back("PULSE_LATENCY_MSEC=100");
    // Mesa's software renderer on one thread: fewer threads for Wine's mixer to wait behind.
    env.push_back("LP_NUM_THREADS=1");
    // No sound from the machine's own ALSA set-up, should Wine look there.
    env.push_back("ALSA_CONFIG_PATH=/dev/null");
    return env;
}

bool WineSession::startSoundServer() {
    char pattern[] = "/tmp/wine-sound-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem_ = "no folder for the sound server";
        return false;
    }
    soundDir_ = pattern;
    const std::string socket = soundDir_ + "/native";
    // Its own home, runtime and state folders, no configuration scripts, no session bus; runs
    // as root too (pulseaudio then only warns). The sink's format is the program's own, so Wine
    // converts nothing.
    soundServer_ = std::make_unique<ChildProcess>(
        "pulseaudio",
        std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm",
                                 "--log-target=stderr", "--log-level=error", "-L",
                                 "module-null-sink sink_name=demo_sink rate=44100 channels=2 format=s16le", "-L",
                                 "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
        soundDir_,
        std::vector<std::string>{"HOME=" + soundDir_, "XDG_RUNTIME_DIR=" + soundDir_, "PULSE_RUNTIME_PATH=" + soundDir_,
                                 "PULSE_STATE_PATH=" + soundDir_, "DISPLAY", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(socket)) {
            ChildProcess info("pactl", {"--server=unix:" + socket, "info"}, "", {});
            if (info.wait(10) == 0) return true;
        }
        if (!soundServer_->running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    problem_ = "pulseaudio did not start: " + soundServer_->standardError();
    return false;
}

int WineSession::runWine(const std::vector<std::string>& argv, double seconds) {
    std::vector<std::string> rest(argv.begin() + 1, argv.end());
    ChildProcess run(argv.front(), rest, "", environment());
    return run.wait(seconds);
}

bool WineSession::makePrefix() {
    const std::string stamp = prefix_ + "/.tests-ready";
    if (fs::exists(stamp)) return true;
    fs::create_directories(fs::path(prefix_).parent_path());
    // Two test programs may want the prefix at once: the first makes it, the other waits.
    const std::string lockPath = prefix_ + ".lock";
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    bool made = fs::exists(stamp);
    if (!made) {
        fs::remove_all(prefix_);
        // The audio driver is named so that Wine takes the sound server and nothing else; a crash
        // ends the program instead of waiting on a debugger dialog.
        made = runWine({"wineboot", "-i"}, 240) == 0 &&
               runWine({"wine", "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Audio", "/d", "pulse", "/f"},
                       60) == 0 &&
               runWine({"wine", "reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t",
                        "REG_DWORD", "/d", "0", "/f"},
                       60) == 0 &&
               runWine({"wineserver", "-w"}, 120) == 0;
        if (made) std::ofstream(stamp) << "made by the Windows tests\n";
    }
    if (lock >= 0) {
        flock(lock, LOCK_UN);
        close(lock);
    }
    if (!made) problem_ = "could not make the Wine prefix " + prefix_;
    return made;
}

std::unique_ptr<ChildProcess> WineSession::start(const std::string& program, const std::vector<std::string>& arguments,
                                                 const std::string& directory,
                                                 const std::vector<std::string>& environmentChanges) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = environment();
    env.insert(env.end(), environmentChanges.begin(), environmentChanges.end());
    return std::make_unique<ChildProcess>("wine", args, directory, env);
}

bool WineSession::startRecording(const std::string& path) {
    stopRecording();
    // Small fragments, so the file follows the sink closely.
    recorder_ = spawnTo({"parec", "--server=unix:" + soundDir_ + "/native", "--device=demo_sink.monitor",
                         "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=20", "--raw"},
                        {}, path);
    return recorder_ > 0;
}

void WineSession::stopRecording() {
    stop(recorder_);
    recorder_ = -1;
}

std::vector<std::int16_t> readRawSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}
