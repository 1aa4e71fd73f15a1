// Fuzzes the archive reader with whole archive files. The reader opens archives by path, so
// each input is written to an in-memory file and read back through /proc/self/fd.
#include "archive/archive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int memoryFile() {
    static const int fd = memfd_create("fuzz-archive", 0);
    return fd;
}

void tryExtract(const char* path, const char* name, const char* password) {
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    uint32_t size = 1;
    if (extractArchiveEntry(&data, &size, name, path, password)) {
        if (!data) std::abort();
        if (size) data[size - 1] ^= 1;  // the whole block must be ours
        std::free(data);
    } else if (data || size) {
        std::abort();  // failure must leave null and 0
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
    const int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (n && pwrite(fd, bytes, n, 0) != static_cast<ssize_t>(n)) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // Entries of the seed archives are named a, b and c; some are enciphered with "pw".
    tryExtract(path, "b", "pw");
    tryExtract(path, "c", nullptr);
    return 0;
}
