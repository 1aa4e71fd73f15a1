// Archive reader: takes one entry, by name, out of a version-2 archive file.
//
// extractArchiveEntry(&data, &size, name, archivePath, password)
//   name      entry name, compared case-insensitively with '/' and '\' both read as '_'
//   password  null or "" reads without decryption
// Returns 1 on success: *data is a malloc'ed block of exactly *size bytes (the entry's
// unpacked size), owned by the caller, released with free(). A zero-length entry gives a
// valid (non-null) block and size 0. Returns 0 on any failure: *data is null, *size is 0,
// nothing stays allocated. Never prints.
//
// extractArchiveEntryWithReason does the same and also says why it failed (ArchiveFailure::none
// on success) through `why` when that is not null: the caller may tell the user, the reader
// itself stays silent. The reason never carries the password.
//
// Re-entrant: each call allocates and owns all its state (the 1 MiB window and about 70 KiB
// more) for its duration, so calls may run on several threads at once, on the same archive too.
#pragma once

#include <cstdint>

enum class ArchiveFailure {
    none,
    noArchiveFile,               // nothing at the archive path
    unreadableFile,              // there is something, but it cannot be opened or read as a file
    notAnArchive,                // no archive signature or main header
    noSuchEntry,                 // the walk reached the end without finding the name
    unsupportedVersion,          // the entry needs an unpacker version this reader lacks
    wrongPasswordOrDamagedData,  // an encrypted entry failed its CRC-32 check
    damagedData,                 // an entry failed its check, or its headers or sizes do not fit the file
    outOfMemory,
    invalidRequest,  // null pointers, or a name or password of 256 bytes or more
};

// "no such entry", "wrong password or damaged data", ...: for a message to the user.
const char* describeArchiveFailure(ArchiveFailure why);

int extractArchiveEntry(unsigned char** data, uint32_t* size, const char* name, const char* archivePath,
                        const char* password);
int extractArchiveEntryWithReason(unsigned char** data, uint32_t* size, const char* name, const char* archivePath,
                                  const char* password, ArchiveFailure* why);
