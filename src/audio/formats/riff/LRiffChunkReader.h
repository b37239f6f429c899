#pragma once
// Walking the chunks of a RIFF file on an open descriptor. Sizes that claim
// more than the file holds are cut to what is there, so a truncated file
// still yields its last chunk.

#include <cstdint>

// 8 bytes on disk: id, then the payload size (little-endian, without the pad byte).
struct LRiffChunkHeader
{
    char id[4];
    uint32_t size;
};

// A list chunk's header with the form type that starts its payload.
struct LRiffListHeader
{
    char id[4];
    uint32_t size;
    char formType[4];
};

// Payload size rounded up to even (what a skip moves over).
inline int64_t LRiffEvenSize(uint32_t size)
{
    return static_cast<int64_t>(size) + (size & 1);
}

// size rounded up to even; when that is below 5 size becomes 0 and the result
// is false, otherwise size becomes the even size less the 4-byte form type.
bool LRiffPayloadSize(uint32_t& size);

inline bool LRiffIdIs(const char* id, const char* expected)
{
    return id[0] == expected[0] && id[1] == expected[1] && id[2] == expected[2] && id[3] == expected[3];
}

// A list of four-character chunk ids.
struct LRiffIdList
{
    const char (*ids)[5] = nullptr;
    int count = 0;
    bool Contains(const char* id) const;
};

// Four letters, digits, blanks or underscores: what chunk ids are made of,
// and what audio or text bytes a wrong size lands in seldom are.
bool LRiffLooksLikeId(const void* id);

// Where the walk of the chunks of the form whose header is at start ends.
// Its size field decides unless it is plainly wrong: too small to hold even
// the form type (0 is what a writer that never went back to fill it in
// leaves), past the end of the file, ending inside one of the form's chunks,
// followed by chunks that run on to exactly the end of the file, or holding
// a stream's "data" chunk of size 0 (LRiffUnsizedDataBytes). The walk
// then goes to the end of the file, as other programs read such files. A file
// of 2^32 + 8 bytes or more cannot state its size at all. Bytes after the
// form that are no chain of chunks (an ID3v1 record, another form) are not
// the form's.
int64_t LRiffFormEnd(int fd, int64_t start, uint32_t sizeField, int64_t fileSize);

// The sound of a "data" chunk whose header at `at` states a size of 0, in
// bytes: what a writer that could not go back to write its sizes (a stream,
// a recorder that was killed) left after it. 0 for any other chunk, and for
// a data chunk that is really empty: one followed by chunks that run exactly
// to the end of the file (or to an ID3v1 record ending it). Otherwise the
// sound runs to the end of the file, or up to a "LIST" or "id3 " chunk that
// starts chunks running exactly to the very end of the file (the tags such a
// writer adds when it is done). The count is even where tags follow, so that
// they start where the chunk's padded size ends: a pad byte before them
// cannot be told from sound.
int64_t LRiffUnsizedDataBytes(int fd, int64_t at, const LRiffChunkHeader& header, int64_t fileSize);

class LRiffChunkReader
{
public:
    // The descriptor is shared with the owner and never closed here.
    explicit LRiffChunkReader(int fd = -1, const char* containerId = "RIFF", const char* formType = "WAVE");

    // Records the descriptor's offset as current and reads 8 bytes; false on
    // a short read or without a descriptor.
    bool ReadHeader(LRiffChunkHeader& header);
    // A chunk claiming more than remains in the file gets its size cut to what
    // remains and is accepted; otherwise one smaller than minimum is skipped and refused.
    bool CheckSize(LRiffChunkHeader& header, uint32_t minimum);
    // True when the id is wanted; otherwise skips the chunk.
    bool IsWanted(const LRiffChunkHeader& header, const LRiffIdList& ids);
    // Reads a header; a chunk other than the container is skipped (false). For
    // the container its form type is read; on a match start, end and
    // declaredEnd are recorded and the cursor is inside the container.
    bool FindForm(LRiffListHeader& header);
    // Reads the 4 bytes after a list chunk's header into header.formType; true
    // when they equal expected; otherwise skips the rest of the chunk.
    bool ReadFormType(LRiffListHeader& header, const char* expected);
    // Moves the descriptor over the payload of the chunk whose header was just read.
    bool Skip(const LRiffChunkHeader& header);
    // Moves over what is left of a payload after consumed bytes of it were read.
    bool SkipRest(const LRiffChunkHeader& header, int64_t consumed);

    int fd = -1;
    int64_t start = 0;       // offset of the matched container's header
    int64_t end = 0;         // where its chunks end (LRiffFormEnd)
    int64_t declaredEnd = 0; // start + 8 + the even size its size field states
    int64_t current = 0;     // offset of the header read last
    char containerId[4];
    char formType[4];
};
