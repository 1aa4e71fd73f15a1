// Opening a file for reading only when it is a regular file (a symbolic link to one is
// followed). A FIFO with no writer or a terminal would block a plain fopen or the first read
// for ever, and a directory gives no bytes; such a path is refused without waiting.
#pragma once

#include <cstdio>

// The file opened for binary reading ("rb"), or null. Null with *refusedKind set (when given)
// means the path exists but is not a regular file, and names what it is ("a FIFO", "a
// directory", ...); null with *refusedKind null means the open failed, errno says why.
// Never prints.
std::FILE* openRegularFile(const char* path, const char** refusedKind = nullptr);

// What the path names when that exists and is not a regular file ("a FIFO", ...); null for a
// regular file, a link to one, or nothing at all. Does not open the path.
const char* nonRegularKind(const char* path);
