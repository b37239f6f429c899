#pragma once
// Copies of single files.

#include <cstdint>

// What a source that is a symbolic link gives. A tree copied whole keeps its
// links as links; a user's file copied on its own (a recording, a picture)
// is the file the link leads to, since a copy of a relative link leads
// nowhere from another folder.
enum class LSourceLink { kCopyTheLink, kCopyWhatItLeadsTo };

// Copies the file with its data, permissions, times and extended attributes;
// a symbolic link is copied as a link, or (kCopyWhatItLeadsTo) as the file
// it leads to, failing with the error of the look-up when it leads nowhere.
// An existing destination is replaced as a whole (the copy is made beside it
// and renamed over it), so a failed copy leaves it as it was and never
// leaves a partial file. Only regular files and symbolic links are copied:
// anything else fails with errno EISDIR (a folder) or EINVAL (a FIFO, a
// device, a socket).
bool LFileCopy(const char* source, const char* destination, LSourceLink link = LSourceLink::kCopyTheLink);

// The same, but the copy only takes the destination's name when no file has
// it: false with errno EEXIST when one does (even one made meanwhile), and
// the file there is left as it was.
bool LFileCopyWithoutReplacing(const char* source, const char* destination,
                               LSourceLink link = LSourceLink::kCopyTheLink);

// Whether two files hold the same bytes: how a copy made by a run that was
// cut short is told from a file that only shares its name. False when either
// cannot be read.
bool LFilesHaveSameBytes(const char* a, const char* b);

// Copies all data from one descriptor to another from their current offsets,
// in the kernel when it can (copy_file_range) and by reading and writing when
// it cannot. At most `limit` bytes; the number copied goes to *copied. False
// on a read or write error.
bool LCopyFileData(int in, int out, uint64_t limit, uint64_t* copied);
