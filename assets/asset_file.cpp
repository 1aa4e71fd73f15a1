// openAssetFile and the four stream operations over a MemoryFile.
//
// Every failure of the loose-file path gives null and leaves nothing allocated: a path that does
// not fit the path buffer, a path that is not a regular file (a directory; a FIFO or a device,
// which would block), a length that cannot be taken (or does not fit 32 bits), a block that
// cannot be allocated, a read that comes back short (a file cut while being read).
#include "assets/asset_file.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "archive/archive.h"
#include "archive/open_regular.h"
#include "assets/data_password.h"

namespace {

constexpr const char* kArchivePath = "data.dat";
constexpr const char* kLooseFormat = "data/%s";
constexpr size_t kPathBufferBytes = 256;

ArchiveEntryReader archiveEntryReader = extractArchiveEntryWithReason;

MemoryFile* asFile(void* file) { return static_cast<MemoryFile*>(file); }

// A path that exists but is not read is worth a line: the missing asset that follows would
// otherwise be a puzzle.
void reportSkipped(std::string& lines, const char* path, const char* kind) {
    if (kind) lines.append("'").append(path).append("' is ").append(kind).append(", not a regular file: not read\n");
}

void reportArchiveFailure(std::string& lines, const char* name, const char* reason) {
    lines.append(kArchivePath).append(": '").append(name).append("' not read: ").append(reason).append("\n");
}

// Reads the loose file whole into `file`; false (with nothing allocated) when it cannot.
bool readLooseFile(const char* name, MemoryFile* file, std::string& lines) {
    char path[kPathBufferBytes];
    int length = std::snprintf(path, sizeof path, kLooseFormat, name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) return false;

    const char* kind = nullptr;
    std::FILE* stream = openRegularFile(path, &kind);
    if (!stream) {
        reportSkipped(lines, path, kind);
        return false;
    }
    bool ok = false;
    long end = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0) end = std::ftell(stream);
    if (end >= 0 && static_cast<unsigned long>(end) <= UINT32_MAX) {
        std::rewind(stream);
        size_t bytes = static_cast<size_t>(end);
        // One byte at least, so an empty asset still owns a block like an empty archive entry.
        auto* data = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
        if (data && std::fread(data, 1, bytes, stream) == bytes) {
            file->data = data;
            file->size = static_cast<uint32_t>(bytes);
            ok = true;
        } else {
            std::free(data);
        }
    }
    std::fclose(stream);
    return ok;
}

}  // namespace

void setArchiveEntryReader(ArchiveEntryReader reader) {
    archiveEntryReader = reader ? reader : extractArchiveEntryWithReason;
}

AssetFileAhead::AssetFileAhead(AssetFileAhead&& other) noexcept
    : file(std::exchange(other.file, nullptr)), archiveKind(other.archiveKind), lines(std::move(other.lines)) {}

AssetFileAhead& AssetFileAhead::operator=(AssetFileAhead&& other) noexcept {
    if (this != &other) {
        closeAssetFile(file);
        file = std::exchange(other.file, nullptr);
        archiveKind = other.archiveKind;
        lines = std::move(other.lines);
    }
    return *this;
}

AssetFileAhead::~AssetFileAhead() { closeAssetFile(file); }

AssetFileAhead readAssetFileAhead(const char* name) {
    AssetFileAhead ahead;
    if (!name) return ahead;
    auto* file = static_cast<MemoryFile*>(std::malloc(sizeof(MemoryFile)));
    if (!file) return ahead;
    file->size = 0;
    file->data = nullptr;
    file->position = 0;
    ArchiveFailure why = ArchiveFailure::none;
    if (archiveEntryReader(&file->data, &file->size, name, kArchivePath, dataPassword(), &why)) {
        ahead.file = file;
        return ahead;
    }
    // A damaged archive or a wrong password would otherwise only show as a missing asset. An
    // archive path that is no regular file is said once: the archive is asked for every asset.
    try {
        ahead.archiveKind = why == ArchiveFailure::unreadableFile ? nonRegularKind(kArchivePath) : nullptr;
        if (!ahead.archiveKind && why != ArchiveFailure::none && why != ArchiveFailure::noArchiveFile &&
            why != ArchiveFailure::noSuchEntry)
            reportArchiveFailure(ahead.lines, name, describeArchiveFailure(why));
        if (readLooseFile(name, file, ahead.lines)) {
            ahead.file = file;
            return ahead;
        }
        if (why == ArchiveFailure::noSuchEntry)
            reportArchiveFailure(ahead.lines, name, "no such entry, and no loose file either");
    } catch (...) {
        std::free(file);
        throw;
    }
    std::free(file);
    return ahead;
}

void reportAssetFileAhead(const AssetFileAhead& ahead) {
    static std::atomic<bool> archiveReported{false};
    if (ahead.archiveKind && !archiveReported.exchange(true)) {
        std::string line;
        reportSkipped(line, kArchivePath, ahead.archiveKind);
        std::fputs(line.c_str(), stderr);
    }
    std::fputs(ahead.lines.c_str(), stderr);
}

MemoryFile* openAssetFile(const char* name) {
    AssetFileAhead ahead = readAssetFileAhead(name);
    reportAssetFileAhead(ahead);
    return std::exchange(ahead.file, nullptr);
}

size_t readAssetFile(void* destination, size_t elementSize, size_t count, void* file) {
    MemoryFile* f = asFile(file);
    if (!f || !destination || count == 0 || elementSize == 0) return 0;
    if (f->position >= f->size) return 0;
    // Whole elements only: the same as copying one element at a time until one would not fit.
    size_t available = (f->size - f->position) / elementSize;
    size_t copied = count < available ? count : available;
    std::memcpy(destination, f->data + f->position, copied * elementSize);
    f->position += static_cast<uint32_t>(copied * elementSize);
    return copied;
}

int seekAssetFile(void* file, int64_t offset, int origin) {
    MemoryFile* f = asFile(file);
    if (!f) return 0;
    // Unsigned arithmetic: the position keeps the low 32 bits of the sum, whatever its sign.
    uint64_t base;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = f->position; break;
        case SEEK_END: base = f->size; break;
        default: return 0;
    }
    f->position = static_cast<uint32_t>(base + static_cast<uint64_t>(offset));
    return 0;
}

int closeAssetFile(void* file) {
    MemoryFile* f = asFile(file);
    if (!f) return 0;
    std::free(f->data);
    f->data = nullptr;
    f->size = 0;
    f->position = 0;
    std::free(f);
    return 0;
}

long tellAssetFile(void* file) {
    MemoryFile* f = asFile(file);
    return f ? static_cast<long>(f->position) : 0;
}
