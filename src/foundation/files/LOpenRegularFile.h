#pragma once
// Opening the program's own files by name when anything may stand there: a
// FIFO would hold the open (or the first read) for good, a device would be
// read or written as if it were the file, a folder or a socket cannot be one.

#include <sys/types.h>

// Opens the path with `flags` (and `mode` when it creates), never waiting on
// what stands there, and keeps the descriptor only when it is a regular file;
// the descriptor is then blocking and close-on-exec. Otherwise -1 with errno:
// ENOENT when nothing is there (and O_CREAT was not given), EISDIR for a
// folder, ENODEV for anything else that is no regular file (a FIFO, a device,
// a socket), or the open's own error. `found` (may be null) gets the type bits
// (S_IFMT) of what stands at the path, links followed; 0 when nothing does or
// it could not be looked at.
int LOpenRegularFile(const char* path, int flags, mode_t mode = 0666, mode_t* found = nullptr);

// What a file of the type bits is, for a message: "a folder", "a FIFO (named
// pipe)", "a device", "a socket", "a link", "a regular file".
const char* LFileTypeName(mode_t type);
