// Extractions on several threads at once: each call owns all its state, so threads asking for
// different entries, for the same entry, of the same archive or of different ones, all get
// exactly the contents (or the clean failure) they would get alone. Run under ThreadSanitizer
// as well (label threads).
#include "archive_file.h"
#include "test_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

PackOptions options(int level, bool solid, const char* password) {
    PackOptions o;
    o.level = level;
    o.solid = solid;
    o.password = password;
    return o;
}

struct Job {
    const TempArchive* archive;
    std::string name;
    const char* password;
    const std::vector<uint8_t>* expected;  // null: the extraction must fail
    std::string what;
};

// One archive of each kind the reader handles differently: solid and enciphered (every entry
// before the wanted one is decoded, through the cipher), plain compressed (entries skipped
// unread), stored and enciphered (no unpacker, whole cipher blocks).
class ConcurrentExtraction : public testing::Test {
protected:
    static void SetUpTestSuite() {
        contents_ = new std::vector<std::vector<uint8_t>>{
            testcontent::text(40000, 1),      testcontent::pcm16(8000, 2), testcontent::randomBytes(9000, 2),
            testcontent::runs(30000),         testcontent::text(30000, 3), testcontent::pcm8(15000, 3),
            testcontent::randomBytes(777, 4), testcontent::text(4099, 5)};
        const auto& c = *contents_;
        solid_ = new TempArchive;
        solid_->pack({{"text", c[0]}, {"audio", c[1]}, {"random", c[2]}, {"runs", c[3]}}, options(3, true, "pw"));
        plain_ = new TempArchive;
        plain_->pack({{"text", c[4]}, {"audio", c[5]}}, options(3, false, ""));
        stored_ = new TempArchive;
        stored_->pack({{"odd", c[6]}, {"text", c[7]}}, options(0, false, "pw"));
    }
    static void TearDownTestSuite() {
        delete solid_;
        delete plain_;
        delete stored_;
        delete contents_;
    }

    static std::vector<Job> allJobs() {
        const auto& c = *contents_;
        return {{solid_, "text", "pw", &c[0], "solid text"},
                {solid_, "audio", "pw", &c[1], "solid audio"},
                {solid_, "random", "pw", &c[2], "solid random"},
                {solid_, "RUNS", "pw", &c[3], "solid runs (last)"},
                {solid_, "runs", "wrong", nullptr, "solid, wrong password"},
                {plain_, "text", nullptr, &c[4], "plain text"},
                {plain_, "audio", nullptr, &c[5], "plain audio"},
                {plain_, "missing", nullptr, nullptr, "plain, no such entry"},
                {stored_, "odd", "pw", &c[6], "stored, partial last block"},
                {stored_, "text", "pw", &c[7], "stored text"}};
    }

    // Each thread runs every job `rounds` times, thread t starting at job t * stride, all
    // released at once. Returns per job the number of wrong results.
    static std::vector<int> run(const std::vector<Job>& jobs, int threads, int rounds, size_t stride) {
        std::vector<std::atomic<int>> wrong(jobs.size());
        std::latch start(threads);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int round = 0; round < rounds; ++round)
                    for (size_t k = 0; k < jobs.size(); ++k) {
                        const size_t j = (k + size_t(t) * stride) % jobs.size();
                        if (!extractsAsExpected(jobs[j])) wrong[j]++;
                    }
            });
        for (auto& thread : pool) thread.join();
        std::vector<int> result;
        for (auto& w : wrong) result.push_back(w.load());
        return result;
    }

    static bool extractsAsExpected(const Job& job) {
        unsigned char* data = reinterpret_cast<unsigned char*>(1);
        uint32_t size = 1;
        const int ok = extractArchiveEntry(&data, &size, job.name.c_str(), job.archive->path().c_str(), job.password);
        if (!job.expected) return ok == 0 && data == nullptr && size == 0;
        const bool same = ok == 1 && data && size == job.expected->size() &&
                          std::equal(job.expected->begin(), job.expected->end(), data);
        if (ok) std::free(data);
        return same;
    }

    static std::vector<std::vector<uint8_t>>* contents_;
    static TempArchive *solid_, *plain_, *stored_;
};

std::vector<std::vector<uint8_t>>* ConcurrentExtraction::contents_;
TempArchive* ConcurrentExtraction::solid_;
TempArchive* ConcurrentExtraction::plain_;
TempArchive* ConcurrentExtraction::stored_;

TEST_F(ConcurrentExtraction, EveryJobAloneFirst) {
    // The cases themselves are right on one thread: a failure below is the threads' doing.
    const std::vector<Job> jobs = allJobs();
    const std::vector<int> wrong = run(jobs, 1, 1, 0);
    for (size_t j = 0; j < jobs.size(); ++j) EXPECT_EQ(wrong[j], 0) << jobs[j].what;
}

TEST_F(ConcurrentExtraction, DifferentEntriesAndArchivesAtOnce) {
    // Threads start at different jobs, so at any moment they mostly work on different entries
    // of the same or of different archives.
    const std::vector<Job> jobs = allJobs();
    const std::vector<int> wrong = run(jobs, 4, 4, 3);
    for (size_t j = 0; j < jobs.size(); ++j) EXPECT_EQ(wrong[j], 0) << jobs[j].what;
}

TEST_F(ConcurrentExtraction, SameEntryAtOnce) {
    // All threads on one job at a time: the same entry of the same archive, concurrently.
    for (const Job& job : allJobs()) {
        const std::vector<int> wrong = run({job}, 4, 2, 0);
        EXPECT_EQ(wrong[0], 0) << job.what;
    }
}

}  // namespace
