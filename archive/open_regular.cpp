#include "archive/open_regular.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace {

const char* kindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return "a directory";
#ifdef S_ISFIFO
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
#endif
#ifdef S_ISSOCK
    if (S_ISSOCK(st.st_mode)) return "a socket";
#endif
    if (S_ISCHR(st.st_mode)) return "a device";
#ifdef S_ISBLK
    if (S_ISBLK(st.st_mode)) return "a device";
#endif
    return "a special file";
}

}  // namespace

const char* nonRegularKind(const char* path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0) return nullptr;
    return kindOf(st);
}

std::FILE* openRegularFile(const char* path, const char** refusedKind) {
    if (refusedKind) *refusedKind = nullptr;
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
#ifdef _WIN32
    // No FIFOs here, and opening a device does not block; the test after opening suffices.
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    struct stat st {};
    const int fd = _fileno(file);
    if (fstat(fd, &st) != 0) {
        const int saved = errno;
        std::fclose(file);
        errno = saved;
        return nullptr;
    }
    if (const char* kind = kindOf(st)) {
        std::fclose(file);
        if (refusedKind) *refusedKind = kind;
        errno = EINVAL;
        return nullptr;
    }
    return file;
#else
    // O_NONBLOCK makes the open of a FIFO return at once; what was opened is then judged by its
    // descriptor, so a file swapped in between cannot slip through.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    if (const char* kind = kindOf(st)) {
        close(fd);
        if (refusedKind) *refusedKind = kind;
        errno = EINVAL;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
#endif
}
