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
// Re-entrant: each call allocates and owns all its state (the 1 MiB window and about 40 KiB
// more) for its duration, so calls may run on several threads at once, on the same archive too.
#pragma once

#include <cstdint>

int extractArchiveEntry(unsigned char** data, uint32_t* size, const char* name,
                        const char* archivePath, const char* password);
