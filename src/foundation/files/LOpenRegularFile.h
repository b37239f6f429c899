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

// Whether a file written beside `path` and renamed over it may take its
// place: nothing is there, or a regular file (links followed). A rename would
// put a file where a device, a FIFO or a socket was, and the write meant for
// it would be reported done. Otherwise false with errno EISDIR for a folder,
// ENODEV for anything else; `found` (may be null) gets the type bits of what
// stands there, 0 when nothing does.
bool LIsReplaceableFile(const char* path, mode_t* found = nullptr);

// What a file of the type bits is, for a message: "a folder", "a FIFO (named
// pipe)", "a device", "a socket", "a link", "a regular file".
const char* LFileTypeName(mode_t type);
