#pragma once
// Why a tag write failed, for callers that word a message (the tag entry
// points themselves answer only success or failure).

enum class LTagFileError {
    kNone = 0,
    kUnsupportedExtension, // not a file type whose tags this layer writes
    kCannotOpen,           // missing, unreadable or not a regular file
    kBusy,                 // another program holds the file (a recording, another rewrite)
    kNotWave,              // the file holds no RIFF/WAVE form
    kNotMpeg,              // named as MPEG audio, but holding something else
    kTagTooLarge,          // the file's tag, or the new one, is larger than a tag reader takes in
    kTooLarge,             // 4 GiB or more: RIFF sizes cannot describe the result
    kCannotCreateCopy,     // no new file can be made beside it (a folder without write permission)
    kWriteFailed,          // the new file could not be written in full (an I/O error)
    kDiskFull,             // the new file could not be written in full: no room left on the disk
    kFileSizeLimit,        // the new file would pass the file-size limit the process runs under
    kReplaceFailed,        // the new file could not take the original's place
    kNothingToWrite,       // the record holds no keys at all
    kReadOnly,             // the file itself may not be written (its mode or the file system)
    kDamagedLayout,        // the chunk sizes do not add up: rewriting could move audio bytes
    kHardLinked,           // the file has other names the rewrite would have to keep
    kNotRegular,           // a FIFO, a device, a socket or a folder, never opened for its content
    kChangedMeanwhile,     // another rewrite replaced the file after its tags were read
    kPathTooLong,          // no work file's path beside it fits in what the system takes
    kTagUnreadable,   // the file's tag is there but its frames cannot be found: a rewrite would lose them
    kPictureTooLarge, // the new picture is larger than a tag is given: left out, the old one would go too
};

// The error of a new file beside the original that could not be made, with
// errno error.
LTagFileError LTagCopyFailure(int error);

// A short English description for messages and the developer tool.
const char* LTagFileErrorText(LTagFileError error);

// The error of a write of the new file that failed with errno error.
LTagFileError LTagWriteFailure(int error);
