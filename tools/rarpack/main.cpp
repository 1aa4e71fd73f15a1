// rarpack: packs files into a version-20 archive.
//
//   rarpack [-s] [-p PASSWORD] [-m0..-m5] ARCHIVE FILE...
//
// Entries are named by the FILE arguments exactly as given. The archive is written to a
// temporary file beside ARCHIVE and renamed over it only when complete, so a failure never
// leaves a half-written archive under the target name.
#include "archive/open_regular.h"
#include "archive/writer/archive_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: rarpack [-s] [-p PASSWORD] [-m0..-m5] ARCHIVE FILE...\n"
    "Packs FILEs into ARCHIVE (version-20 format), each entry named as its FILE argument.\n"
    "  -s           solid: one compressed stream across all entries\n"
    "  -p PASSWORD  encrypt every entry with PASSWORD (at most 255 bytes)\n"
    "  -m0          store without compression\n"
    "  -m1 .. -m5   compress, fastest to best (default -m3)\n"
    "  --help       show this help\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "rarpack: %s\n", message.c_str());
    return 1;
}

// The file an archive path names now, if any: the check that no input is the archive
// compares files, not spellings ("out.rar", "./out.rar", a link, a hard link).
struct FileIdentity {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

bool sameFile(const FileIdentity& a, const struct stat& b) {
    return a.exists && a.device == b.st_dev && a.inode == b.st_ino;
}

// Opens one input, refusing anything but a regular file (or a link to one) without
// blocking: a FIFO would wait for a writer for ever.
FILE* openInput(const std::string& path, const FileIdentity& archive, struct stat& st, std::string& error) {
    const char* kind = nullptr;
    FILE* f = openRegularFile(path.c_str(), &kind);
    if (!f) {
        error = kind ? "'" + path + "' is not a regular file (it is " + kind + ")"
                     : "cannot open '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    if (fstat(fileno(f), &st) != 0) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        std::fclose(f);
        return nullptr;
    }
    if (sameFile(archive, st)) {
        std::fclose(f);
        error = "cannot pack the archive '" + archive.path + "' into itself (given as '" + path + "')";
        return nullptr;
    }
    return f;
}

// Reads an input in pieces while it is packed. The input must still be the file that was
// looked at before packing began, with the same size.
class FileReader : public PackReader {
public:
    FileReader(FILE* f, std::string path) : f_(f), path_(std::move(path)) {}
    ~FileReader() override { std::fclose(f_); }

    bool read(uint8_t* bytes, size_t n, std::string& error) override {
        const size_t got = std::fread(bytes, 1, n, f_);
        if (got == n) return true;
        error = std::ferror(f_) ? "cannot read '" + path_ + "'"
                                : "'" + path_ + "' became shorter while it was being packed";
        return false;
    }

    bool finish(std::string& error) override {
        if (std::fgetc(f_) == EOF && !std::ferror(f_)) return true;
        error =
            std::ferror(f_) ? "cannot read '" + path_ + "'" : "'" + path_ + "' became longer while it was being packed";
        return false;
    }

private:
    FILE* f_;
    std::string path_;
};

// Looks at one input: it must be a regular file that is not the archive. The entry opens it
// again when its bytes are needed, and fails if it is no longer the same file.
bool addInput(const std::string& path, const FileIdentity& archive, PackSource& source, std::string& error) {
    struct stat st {};
    FILE* f = openInput(path, archive, st, error);
    if (!f) return false;
    std::fclose(f);
    if (uint64_t(st.st_size) > 0xFFFFFFF0u) {
        error = "entry too large for the format: '" + path + "'";
        return false;
    }
    source.name = path;
    source.size = static_cast<uint64_t>(st.st_size);
    source.fileTime = dosTime(st.st_mtime);
    source.attributes = static_cast<uint32_t>(st.st_mode & 0xFFFF);
    const dev_t device = st.st_dev;
    const ino_t inode = st.st_ino;
    const uint64_t size = source.size;
    source.open = [path, archive, device, inode, size](std::string& error) -> std::unique_ptr<PackReader> {
        struct stat now {};
        FILE* f = openInput(path, archive, now, error);
        if (!f) return nullptr;
        if (now.st_dev != device || now.st_ino != inode || uint64_t(now.st_size) != size) {
            std::fclose(f);
            error = "'" + path + "' changed while the archive was being packed";
            return nullptr;
        }
        return std::make_unique<FileReader>(f, path);
    };
    return true;
}

// The archive as it is written: a temporary file beside the target, renamed over it only
// when complete.
class FileSink : public PackSink {
public:
    FileSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    bool write(const uint8_t* bytes, size_t n, std::string& error) override {
        if (!writeAt(size_, bytes, n, error)) return false;
        size_ += n;
        return true;
    }
    bool patch(uint64_t offset, const uint8_t* bytes, size_t n, std::string& error) override {
        return writeAt(offset, bytes, n, error);
    }
    bool truncate(uint64_t offset, std::string& error) override {
        if (ftruncate(fd_, static_cast<off_t>(offset)) != 0) {
            error = "cannot write '" + path_ + "': " + std::strerror(errno);
            return false;
        }
        size_ = offset;
        return true;
    }
    uint64_t size() const override { return size_; }

private:
    bool writeAt(uint64_t offset, const uint8_t* bytes, size_t n, std::string& error) {
        size_t done = 0;
        while (done < n) {
            const ssize_t w = pwrite(fd_, bytes + done, n - done, static_cast<off_t>(offset + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = "cannot write '" + path_ + "': " + std::strerror(w < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<size_t>(w);
        }
        return true;
    }

    int fd_;
    std::string path_;
    uint64_t size_ = 0;
};

bool packToFile(const std::string& path, const std::vector<PackSource>& sources, const PackOptions& options,
                std::string& error) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a temporary file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    FileSink sink(fd, temp);
    bool ok = packArchive(sources, options, sink, error);
    if (ok && (fsync(fd) != 0 || fchmod(fd, 0644) != 0)) {
        error = "cannot write '" + temp + "': " + std::strerror(errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = "cannot write '" + temp + "': " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename '" + temp + "' to '" + path + "': " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    PackOptions options;
    std::vector<std::string> paths;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
            paths.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-s") {
            options.solid = true;
        } else if (a == "-p") {
            if (i + 1 >= argc) return fail("-p needs a password\n" + std::string(kUsage));
            options.password = argv[++i];
            if (options.password.empty()) return fail("the password must not be empty");
        } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            options.level = a[2] - '0';
        } else {
            return fail("unknown option '" + a + "'\n" + kUsage);
        }
    }
    if (paths.size() < 2) return fail("need an archive and at least one file\n" + std::string(kUsage));
    if (options.password.size() > 255) return fail("the password is longer than 255 bytes");

    const std::string archivePath = paths[0];
    // Taken before any input is looked at. An archive that does not exist yet cannot be an
    // input; the temporary file is made after every input has been looked at, and an input is
    // refused when it is no longer the file it was then, so it cannot be one either.
    FileIdentity archive{archivePath};
    struct stat archiveStat {};
    if (stat(archivePath.c_str(), &archiveStat) == 0)
        archive = {archivePath, true, archiveStat.st_dev, archiveStat.st_ino};
    std::vector<PackSource> sources(paths.size() - 1);
    std::string error;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (!addInput(paths[i], archive, sources[i - 1], error)) return fail(error);
    }
    if (!packToFile(archivePath, sources, options, error)) return fail(error);
    return 0;
}
