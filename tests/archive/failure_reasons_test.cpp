// Why an extraction failed: one reason per kind of failure, the same result and outputs as the
// plain call, and none on success.
#include "archive/archive.h"
#include "tests/test_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A copy of rar202-comment-nopsw.rar with one byte of the stored "file2\r\n" changed: every header
// intact, the entry's CRC-32 no longer matching.
std::string damagedCopy() {
    std::ifstream in(testdata::path("rar/rar202-comment-nopsw.rar"), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string stored = "file2\r\n";
    auto at = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
    EXPECT_NE(at, bytes.end());
    // Turning one 'f' into 'F' changes the stored contents but no header, so only the CRC check
    // can catch it.
    if (at != bytes.end()) *at = 'F';
    const std::string path =
        (std::filesystem::temp_directory_path() / ("damaged-" + std::to_string(getpid()) + ".rar")).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(ArchiveFailureReason, EachFailureSaysWhy) {
    const std::string damaged = damagedCopy();
    // The directory that holds README.md serves as a path that exists but is no regular file.
    const std::string dataDir = std::filesystem::path(testdata::path("rar/README.md")).parent_path().string();
    struct Case {
        std::string archive;
        const char* entry;
        const char* password;
        ArchiveFailure why;
        const char* text;
    } cases[] = {
        {"/nonexistent/data.dat", "file.txt", nullptr, ArchiveFailure::noArchiveFile, "no such file"},
        {dataDir, "file.txt", nullptr, ArchiveFailure::unreadableFile, "unreadable file"},  // a directory
        {dataDir + "/README.md", "file.txt", nullptr, ArchiveFailure::notAnArchive, "not an archive"},
        {testdata::path("rar/rar202-comment-psw.rar"), "FILE1.TXT", "wrong", ArchiveFailure::wrongPasswordOrDamagedData,
         "wrong password or damaged data"},
        {damaged, "FILE2.TXT", nullptr, ArchiveFailure::damagedData, "damaged data"},
        {testdata::path("rar/rar2-unix-owner.rar"), "missing.txt", nullptr, ArchiveFailure::noSuchEntry,
         "no such entry"},
        {testdata::path("rar/seektest.rar"), "stest1.txt", nullptr, ArchiveFailure::unsupportedVersion,
         "unsupported version"},
        {testdata::path("rar/rar202-comment-psw.rar"), "FILE1.TXT", "password", ArchiveFailure::none, "no failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive + " " + c.entry);
        // data, size and why start with values no call would return, so the checks below prove
        // that every call writes all three, on failure too.
        unsigned char* data = reinterpret_cast<unsigned char*>(1);
        uint32_t size = 12345;
        ArchiveFailure why = ArchiveFailure::invalidRequest;
        const int ok = extractArchiveEntryWithReason(&data, &size, c.entry, c.archive.c_str(), c.password, &why);
        EXPECT_EQ(why, c.why);
        EXPECT_STREQ(describeArchiveFailure(why), c.text);
        EXPECT_EQ(ok, c.why == ArchiveFailure::none ? 1 : 0);
        // data is null exactly when the call fails, so a failure never hands back memory to free.
        EXPECT_EQ(data == nullptr, ok == 0);
        std::free(data);

        // The plain call agrees, and a null reason is allowed.
        unsigned char* plainData = nullptr;
        uint32_t plainSize = 0;
        // The plain call must give the same result and the same size as the call with a reason.
        EXPECT_EQ(extractArchiveEntry(&plainData, &plainSize, c.entry, c.archive.c_str(), c.password), ok);
        EXPECT_EQ(plainSize, size);
        std::free(plainData);
        // A null reason pointer is accepted and changes nothing about the result.
        EXPECT_EQ(
            extractArchiveEntryWithReason(&plainData, &plainSize, c.entry, c.archive.c_str(), c.password, nullptr), ok);
        std::free(plainData);
    }
    // The damaged copy lives in the temporary directory and is removed only after all cases have
    // run.
    std::filesystem::remove(damaged);
}

}  // namespace
