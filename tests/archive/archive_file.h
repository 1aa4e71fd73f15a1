// Packs entries into a temporary archive file and extracts from it.
#pragma once

#include "archive/archive.h"
#include "archive/writer/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Owns a file created by mkstemp under /tmp and deletes it on destruction; pack also keeps the
// packed bytes for bytes().
class TempArchive {
public:
    TempArchive() {
        char name[] = "/tmp/archive-test-XXXXXX";
        const int fd = mkstemp(name);
        // Only the unique name is needed, so the descriptor is closed and the file reopened by
        // fopen in write.
        if (fd >= 0) close(fd);
        path_ = name;
    }
    ~TempArchive() { std::remove(path_.c_str()); }

    void write(const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(path_.c_str(), "wb");
        // An ASSERT in a void member returns from write on failure, not from the calling test.
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            // An empty vector is left unwritten, so the file ends up with zero length.
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }

    void pack(const std::vector<PackEntry>& entries, const PackOptions& options) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(packArchive(entries, options, bytes, error)) << error;
        bytes_ = bytes;
        write(bytes);
    }

    // Extracts `name`; returns false when the reader fails (and checks its failure contract).
    bool extract(const char* name, const char* password, std::vector<uint8_t>& out) const {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        // On failure the reader must leave data null and size zero.
        if (!extractArchiveEntry(&data, &size, name, path_.c_str(), password)) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
            return false;
        }
        EXPECT_NE(data, nullptr);
        out.assign(data, data + size);
        // The reader's buffer is copied into out and then released with std::free.
        std::free(data);
        return true;
    }

    const std::string& path() const { return path_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
};
