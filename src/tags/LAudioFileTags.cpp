#include "tags/LAudioFileTags.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/mp3/LMp3SoundSource.h"
#include "foundation/files/LPath.h"
#include "tags/LId3v1Tag.h"
#include "tags/LId3v2Tag.h"
#include "tags/LTagFileReplace.h"
#include "tags/LWavTags.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

LTagFileKind LTagFileKindOfPath(const char* path)
{
    char extension[kLPathSize];
    if (!path || !LPathGetExtension(extension, path))
        return LTagFileKind::kNone;
    if (strcasecmp(extension, ".wav") == 0)
        return LTagFileKind::kWave;
    if (strcasecmp(extension, ".mp1") == 0 || strcasecmp(extension, ".mp2") == 0 ||
        strcasecmp(extension, ".mp3") == 0)
        return LTagFileKind::kMpeg;
    return LTagFileKind::kNone;
}

LTagFileKind LTagFileKindOfFile(const char* path, LTagFileError* refusal)
{
    if (refusal)
        *refusal = LTagFileError::kNone;
    const LTagFileKind named = LTagFileKindOfPath(path);
    if (named == LTagFileKind::kNone) {
        if (refusal)
            *refusal = LTagFileError::kUnsupportedExtension;
        return named;
    }
    uint8_t status = 0;
    int error = 0;
    const int fd = LOpenAudioFileForReading(path, status, error);
    if (fd < 0)
        return named; // the reader or writer says why it cannot open it
    uint8_t head[12] = {};
    const size_t got = LReadFully(fd, head, sizeof head);
    const int64_t size = LDescriptorSize(fd);
    close(fd);
    if (got == 0)
        return named;
    // What the file starts with decides how the program reads it, so its
    // tags must be of that kind: an ID3 tag in front of a RIFF header, or
    // chunks in an MPEG stream, would make the file unreadable (to us and to
    // other programs). Content that goes against the name counts only when
    // it is plainly of the other kind.
    const bool riffWave = got == sizeof head &&
                          (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0 ||
                           std::memcmp(head, "RF64", 4) == 0) &&
                          std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool id3 =
        got >= 5 && std::memcmp(head, "ID3", 3) == 0 && head[3] >= 2 && head[3] <= 4 && head[4] != 0xFF;
    const bool layer3Sync = got >= 2 && head[0] == 0xFF && (head[1] & 0xE6) == 0xE2;
    // A frame header of layer I, II or III: sync, a known version and layer,
    // a bit rate and a sampling rate that are not the reserved ones. (The
    // ADTS header of AAC audio has layer bits 00 and is not taken.)
    const bool mpegSync = got >= 3 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 &&
                          ((head[1] >> 3) & 3) != 1 && ((head[1] >> 1) & 3) != 0 && (head[2] >> 4) != 15 &&
                          ((head[2] >> 2) & 3) != 3;
    // What a tag write makes of a missing file when the record gives no
    // ID3v2 frame (a date alone, or nothing at all): the ID3v1 record and no
    // more. It is ours, and must read and take tags again.
    const bool id3v1Alone = size == 128 && got >= 3 && std::memcmp(head, "TAG", 3) == 0;
    auto readsAsMpeg = [path] {
        LSoundSourcePtr mp3;
        mp3 = LMp3SoundSource::Open(path);
        return mp3->GetStatus() == kSoundStatusOk;
    };
    if (named == LTagFileKind::kWave)
        return (id3 || layer3Sync) && !riffWave && readsAsMpeg() ? LTagFileKind::kMpeg : named;
    if (riffWave)
        return LTagFileKind::kWave;
    // Named as MPEG audio (layer I, II or III): a stream that starts at
    // once, tags alone, or a layer III stream behind leading bytes that the
    // reader finds (it keeps its place behind a tag). Anything else (a file
    // of another kind under this name) is not tagged.
    if (id3 || mpegSync || id3v1Alone || readsAsMpeg())
        return LTagFileKind::kMpeg;
    if (refusal)
        *refusal = LTagFileError::kNotMpeg;
    return LTagFileKind::kNone;
}

bool LTagFileStoresKey(LTagFileKind kind, const char* key)
{
    if (kind == LTagFileKind::kNone || !key || !*key)
        return false;
    // Both kinds carry a whole ID3v2 tag (a WAV file in its "id3 " chunk),
    // which takes the picture, the lyrics and any text frame under its own
    // id, also in the "ID3/xxxx" form a read gives it.
    if (std::strcmp(key, "IMAGE") == 0 || std::strcmp(key, "LYRICS") == 0 || IsId3WritableKey(key))
        return true;
    if (std::strncmp(key, "ID3/", 4) == 0 && IsId3WritableKey(key + 4))
        return true;
    return kind == LTagFileKind::kWave && IsWavChunkKey(key);
}

namespace {

constexpr int kMaxChunksWalked = 4096;

// Why the "id3 " chunk whose payload (size bytes) starts at offset cannot
// come through a rewrite: a tag larger than a reader takes in, or one whose
// frames cannot be found. kNone when it can.
LTagFileError Id3ChunkRefusal(int fd, int64_t offset, uint32_t size)
{
    if (size > 10 + uint64_t{kId3v2MaxReadTagSize})
        return LTagFileError::kTagTooLarge;
    std::vector<uint8_t> tag(size);
    tag.resize(LPreadFully(fd, tag.data(), size, offset));
    LAudioTagMap scratch;
    bool unreadable = false;
    ParseId3v2Tag(&scratch, tag.data(), tag.size(), nullptr, false, &unreadable);
    return unreadable ? LTagFileError::kTagUnreadable : LTagFileError::kNone;
}

// Why the WAV file's "id3 " chunks cannot come through a rewrite, which
// would have to drop what it could not read (kNone when they can).
LTagFileError Id3ChunksRefusal(const char* path)
{
    uint8_t status = 0;
    int error = 0;
    const int fd = LOpenAudioFileForReading(path, status, error);
    if (fd < 0)
        return LTagFileError::kNone;
    const int64_t size = LDescriptorSize(fd);
    LTagFileError refusal = LTagFileError::kNone;
    uint8_t header[8];
    // A walk over real chunks: it ends at the first id that is no chunk id
    // (the zeros of a damaged or sparse file) and after a bound of chunks.
    int chunks = 0;
    for (int64_t at = 12; refusal == LTagFileError::kNone && at + 8 <= size && ++chunks <= kMaxChunksWalked &&
                          LPreadFully(fd, header, 8, at) == 8;) {
        if (!std::all_of(header, header + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; }))
            break;
        const uint32_t chunk = LGetLe32(header + 4);
        if (std::memcmp(header, "id3 ", 4) == 0 || std::memcmp(header, "ID3 ", 4) == 0)
            refusal = Id3ChunkRefusal(fd, at + 8, chunk);
        at += 8 + int64_t{chunk} + (chunk & 1);
    }
    close(fd);
    return refusal;
}

} // namespace

int ReadAudioFileTags(LAudioTagMap* tags, const char* path, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    if (!tags)
        return 0;
    switch (LTagFileKindOfFile(path)) {
    case LTagFileKind::kWave:
        if (refusal) {
            const LTagFileError why = Id3ChunksRefusal(path);
            if (why != LTagFileError::kNone)
                *refusal =
                    why == LTagFileError::kTagTooLarge ? kId3v2TagTooLargeText : kId3v2TagUnreadableText;
        }
        ReadWavTags(tags, path);
        return 1;
    case LTagFileKind::kMpeg:
        return ReadId3Tags(tags, path, refusal);
    case LTagFileKind::kNone:
        break;
    }
    return 0;
}

int WriteAudioFileTags(const LAudioTagMap* tags, const char* path)
{
    return WriteAudioFileTags(tags, path, nullptr);
}

namespace {

int WriteTags(const LAudioTagMap* tags, const char* path, LTagFileError* error, std::string* detail,
              const LTagFileVersion* readFrom)
{
    LTagFileError scratch = LTagFileError::kNone;
    LTagFileError& result = error ? *error : scratch;
    result = LTagFileError::kNone;
    LTagFileError refusal = LTagFileError::kNone;
    switch (LTagFileKindOfFile(path, &refusal)) {
    case LTagFileKind::kWave:
        // The frames of a tag too large to read, or whose frames cannot be
        // found, could not be carried over.
        result = Id3ChunksRefusal(path);
        if (result != LTagFileError::kNone)
            return 0;
        return WriteWavTags(tags, path, &result, detail, readFrom) ? 1 : 0;
    case LTagFileKind::kMpeg:
        // One pass: the new ID3v2 tag, the audio, the new ID3v1 record.
        return LWriteMp3Tags(tags, path, true, true, &result, readFrom) ? 1 : 0;
    case LTagFileKind::kNone:
        break;
    }
    result = refusal;
    return 0;
}

} // namespace

int WriteAudioFileTags(const LAudioTagMap* tags, const char* path, LTagFileError* error, std::string* detail)
{
    return WriteTags(tags, path, error, detail, nullptr);
}

int WriteAudioFileTags(const LAudioTagMap* tags, const char* path, LTagFileError* error, std::string* detail,
                       const LTagFileVersion* readFrom)
{
    return WriteTags(tags, path, error, detail, readFrom);
}

int UpdateAudioFileTags(const char* path, const std::function<void(LAudioTagMap*)>& edit,
                        LTagFileError* error, std::string* detail)
{
    LTagFileError scratch = LTagFileError::kNone;
    LTagFileError& result = error ? *error : scratch;
    // Each round reads the version the name gives and writes only over that
    // version; another process's rewrite in between sends it round again.
    constexpr int kMaxRounds = 16;
    for (int round = 0; round < kMaxRounds; ++round) {
        LTagFileVersion readFrom;
        const bool known = LTagFileVersionOf(path, &readFrom);
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path);
        edit(&tags);
        // A file that cannot be opened is left to the writer to tell why.
        const int written = WriteTags(&tags, path, &result, detail, known ? &readFrom : nullptr);
        if (result != LTagFileError::kChangedMeanwhile)
            return written;
    }
    return 0;
}
