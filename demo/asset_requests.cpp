// The asset requests in their order; see asset_requests.h.
//
// Reading an asset (extracting it from the archive) and decoding it take most of the set-up and
// need no device, so a worker (two on more than two cores) does that ahead, in the order of the
// requests, while this thread makes each texture as soon as its asset is ready and, while it
// waits, reads ahead too. Workers are std::threads, which the capture clock does not govern
// (docs/architecture.md, capture mode), and are joined before the music thread exists.
#include "demo/asset_requests.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/texture_cache.h"
#include "music/music_player.h"
#include "render/gdevice.h"

namespace {

constexpr const char* kMusic = "tolvane.ogg";
// The slideshow's order; the list repeats some photographs on purpose.
const char* const kPhotographs[8] = {"tolvane.jpg",  "tolvane2.jpg", "tolvane3.jpg", "tolvane.jpg",
                                     "tolvane4.jpg", "tolvane.jpg",  "tolvane.jpg",  "tolvane3.jpg"};

// The music (job 0), then each texture not yet cached, once, in the order of first request.
// Jobs are taken in order, by the workers and by the requests while they wait for theirs. Jobs
// not begun when the requests end (a music failure) are dropped; the destructor waits for those
// under way.
class ReadAhead {
public:
    ReadAhead(MusicPlayer& player, TextureCache& cache, std::vector<std::string> textureNames)
        : player(player),
          cache(cache),
          names(std::move(textureNames)),
          textures(names.size()),
          done(names.size() + 1, false) {
        // This thread takes jobs too while it waits, so one worker fewer than cores keeps every
        // core busy without a third thread competing with the one that makes the textures.
        const unsigned cores = std::thread::hardware_concurrency();
        const size_t count = std::min<size_t>(cores > 2 ? 2 : cores > 1 ? 1 : 0, done.size());
        try {
            for (size_t i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads, or none: then the jobs are done here, when the first is waited for.
        } catch (...) {
            stop();
            throw;
        }
    }
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // MusicPlayer::open, its first half done ahead.
    void openMusic(float startOffset) {
        wait(0);
        if (musicError) std::rethrow_exception(musicError);
        player.finishOpen(startOffset);
    }

    // TextureCache::load with the texture's asset read ahead, the first time it is asked for.
    IDirect3DTexture9* loadTexture(const std::string& name) {
        auto found = std::find(names.begin(), names.end(), name);
        const size_t index = static_cast<size_t>(found - names.begin());
        if (found == names.end() || taken(index)) return cache.get(name, gDevice);
        wait(index + 1);
        Slot& slot = textures[index];
        slot.taken = true;
        if (slot.failed) return cache.get(name, gDevice);  // read again here, as it always was
        return cache.get(name, gDevice, slot.ahead);
    }

private:
    struct Slot {
        TextureCache::Ahead ahead;
        bool failed = false;  // reading ahead threw
        bool taken = false;   // asked for: later requests go to the cache as usual
    };

    bool taken(size_t index) const { return textures[index].taken; }

    void work() {
        for (;;) {
            size_t job;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping || next == done.size()) return;
                job = next++;
            }
            run(job);
        }
    }

    void run(size_t job) {
        if (job == 0) {
            try {
                player.openAhead(kMusic);
            } catch (...) {
                musicError = std::current_exception();
            }
        } else {
            Slot& slot = textures[job - 1];
            try {
                slot.ahead = TextureCache::readAhead(names[job - 1]);
            } catch (...) {
                slot.failed = true;
            }
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            done[job] = true;
        }
        finished.notify_all();
    }

    // Until `job` is done, does the next job no one has begun here (the one waited for, or one
    // that is needed later anyway) rather than sleep while a core may be idle.
    void wait(size_t job) {
        std::unique_lock<std::mutex> hold(lock);
        while (!done[job]) {
            if (next < done.size()) {
                const size_t mine = next++;
                hold.unlock();
                run(mine);
                hold.lock();
                continue;
            }
            finished.wait(hold);
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        for (std::thread& worker : workers) worker.join();
        workers.clear();
    }

    MusicPlayer& player;
    TextureCache& cache;
    std::exception_ptr musicError;
    const std::vector<std::string> names;
    std::vector<Slot> textures;
    std::mutex lock;
    std::condition_variable finished;
    std::vector<bool> done;  // per job, under the lock
    size_t next = 0;         // the next job to take, under the lock
    bool stopping = false;
    std::vector<std::thread> workers;
};

}  // namespace

void requestAssets(MusicPlayer& player, SceneTextures& textures, float musicStart) {
    requestAssets(player, textures, TextureCache::process(), musicStart);
}

void requestAssets(MusicPlayer& player, SceneTextures& textures, TextureCache& cache, float musicStart) {
    // Every texture request in order: the photographs, the glow, the crack, the title, the logo.
    std::vector<std::string> requests(std::begin(kPhotographs), std::end(kPhotographs));
    requests.insert(requests.end(), {"glowie.jpg", "crack.jpg", "noe_kult.png", "tolvanelogo.png"});
    std::vector<std::string> ahead;
    for (const std::string& name : requests)
        if (!cache.contains(name) && std::find(ahead.begin(), ahead.end(), name) == ahead.end()) ahead.push_back(name);

    ReadAhead reading(player, cache, std::move(ahead));
    reading.openMusic(musicStart);
    for (int i = 0; i < 8; ++i) textures.photoTextures[i] = reading.loadTexture(requests[i]);
    textures.glowTexture = reading.loadTexture(requests[8]);
    reading.loadTexture(requests[9]);  // loaded, not drawn: it stays in the cache
    textures.titleTexture = reading.loadTexture(requests[10]);
    reading.loadTexture(requests[11]);  // likewise
}
