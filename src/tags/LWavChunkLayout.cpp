#include "tags/LWavChunkLayout.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/riff/LRiffChunkReader.h"
#include "audio/formats/riff/LRiffWriter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool IsChunkId(const uint8_t* id)
{
    return LRiffLooksLikeId(id);
}

std::string IdText(const uint8_t* id)
{
    return std::string(reinterpret_cast<const char*>(id), 4);
}

bool Fail(std::string* damage, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fail(std::string* damage, const char* format, ...)
{
    if (damage) {
        char text[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        *damage = text;
    }
    return false;
}

// A header at `at` that could begin a chunk: a printable id and a payload that
// ends within the file.
bool LooksLikeChunk(int fd, int64_t at, int64_t fileSize)
{
    uint8_t h[8];
    return at + 8 <= fileSize && LPreadFully(fd, h, 8, at) == 8 && IsChunkId(h) &&
           at + 8 + int64_t{LGetLe32(h + 4)} <= fileSize;
}

} // namespace

bool LCheckWavChunkLayout(int fd, int64_t fileSize, std::string* damage)
{
    uint8_t riff[12];
    if (LPreadFully(fd, riff, 12, 0) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Fail(damage, "there is no RIFF/WAVE header");
    // A RIFF size that is plainly wrong (0, or short of the chunks the file
    // holds) is read past as the readers read past it; the rewrite then
    // writes the true one.
    const uint32_t riffSize = LGetLe32(riff + 4);
    const int64_t end = LRiffFormEnd(fd, 0, riffSize, fileSize);
    bool sawData = false;
    std::string previousId;
    int64_t previousAt = -1;
    uint32_t previousSize = 0;
    int64_t at = 12;
    while (at + 8 <= end) {
        uint8_t h[8];
        if (LPreadFully(fd, h, 8, at) != 8)
            return Fail(damage, "the chunk header at byte %lld cannot be read", static_cast<long long>(at));
        if (!IsChunkId(h)) {
            if (previousAt < 0)
                return Fail(damage, "the first chunk at byte %lld has no valid id",
                            static_cast<long long>(at));
            // An odd size whose pad byte is missing puts the next header one byte early.
            if ((previousSize & 1) && LooksLikeChunk(fd, at - 1, fileSize))
                return Fail(damage, "the \"%s\" chunk at byte %lld has an odd size (%lld) and no pad byte",
                            previousId.c_str(), static_cast<long long>(previousAt),
                            static_cast<long long>(previousSize));
            return Fail(
                damage, "the \"%s\" chunk at byte %lld claims %lld bytes, which run into the next chunk",
                previousId.c_str(), static_cast<long long>(previousAt), static_cast<long long>(previousSize));
        }
        const std::string id = IdText(h);
        const uint32_t size = LGetLe32(h + 4);
        const int64_t payloadEnd = at + 8 + int64_t{size};
        if (id == "data")
            sawData = true;
        LRiffChunkHeader header;
        std::memcpy(header.id, h, 4);
        header.size = size;
        // A stream's sound, its size never written: the rewrite writes it.
        if (const int64_t sound = LRiffUnsizedDataBytes(fd, at, header, fileSize); sound > 0) {
            previousId = id;
            previousAt = at;
            previousSize = static_cast<uint32_t>(std::min<int64_t>(sound, 0xFFFFFFFFLL));
            at += 8 + sound + (sound & 1);
            continue;
        }
        if (payloadEnd > fileSize) {
            if ((previousSize & 1) && LooksLikeChunk(fd, at - 1, fileSize))
                return Fail(damage, "the \"%s\" chunk at byte %lld has an odd size (%lld) and no pad byte",
                            previousId.c_str(), static_cast<long long>(previousAt),
                            static_cast<long long>(previousSize));
            if (id == "data")
                break; // a recording cut short: the audio is all that follows
            return Fail(damage, "the \"%s\" chunk at byte %lld claims %lld bytes, past the end of the file",
                        id.c_str(), static_cast<long long>(at), static_cast<long long>(size));
        }
        if (payloadEnd > end)
            return Fail(damage,
                        "the \"%s\" chunk at byte %lld claims %lld bytes, past the end of the RIFF form",
                        id.c_str(), static_cast<long long>(at), static_cast<long long>(size));
        previousId = id;
        previousAt = at;
        previousSize = size;
        at += 8 + LRiffEvenSize(size);
    }
    if (!sawData) {
        // A form cut short by its size, with its audio after it.
        for (int64_t after = at; after + 8 <= fileSize && LooksLikeChunk(fd, after, fileSize);) {
            uint8_t h[8];
            LPreadFully(fd, h, 8, after);
            if (std::memcmp(h, "data", 4) == 0)
                return Fail(damage,
                            "the RIFF size (%lld) ends the form at byte %lld, before the \"data\" chunk at "
                            "byte %lld",
                            static_cast<long long>(riffSize), static_cast<long long>(end),
                            static_cast<long long>(after));
            after += 8 + LRiffEvenSize(LGetLe32(h + 4));
        }
        return Fail(damage, "there is no \"data\" chunk");
    }
    // A rewrite moves what follows the form behind the chunks it appends.
    if (fileSize - end > kRiffMaxBytesAfterForm)
        return Fail(damage, "the %lld bytes after the RIFF form, from byte %lld on, are no chunks of it",
                    static_cast<long long>(fileSize - end), static_cast<long long>(end));
    return true;
}
