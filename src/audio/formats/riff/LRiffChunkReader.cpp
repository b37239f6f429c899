#include "audio/formats/riff/LRiffChunkReader.h"

#include "audio/formats/LAudioFileIo.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

bool LRiffPayloadSize(uint32_t& size)
{
    int64_t even = LRiffEvenSize(size);
    if (even < 5) {
        size = 0;
        return false;
    }
    size = static_cast<uint32_t>(even - 4);
    return true;
}

namespace {

// The longest file a RIFF size field can describe: 8 bytes of header and
// the largest 32-bit size.
constexpr int64_t kLargestRiffFile = (int64_t{1} << 32) + 8 - 1;

constexpr int64_t kId3v1Bytes = 128;
constexpr int64_t kTrailingTagSearchBytes = int64_t{16} << 20;

bool IsContainerId(const uint8_t* id)
{
    const char* text = reinterpret_cast<const char*>(id);
    return LRiffIdIs(text, "RIFF") || LRiffIdIs(text, "RF64") || LRiffIdIs(text, "BW64");
}

// Chunks from `at` on, each where the one before ends, ending exactly at the
// end of the file (the last one's pad byte may be missing).
bool ChunksRunToEnd(int fd, int64_t at, int64_t fileSize)
{
    while (at + 8 <= fileSize) {
        uint8_t h[8];
        if (LPreadFully(fd, h, 8, at) != 8 || !LRiffLooksLikeId(h) || IsContainerId(h))
            return false;
        const uint32_t size = LGetLe32(h + 4);
        at += 8 + int64_t{size};
        if (at == fileSize)
            return true;
        at += size & 1;
    }
    return at == fileSize;
}

// Chunks from `at` on that end exactly at the end of the file, or just
// before an ID3v1 record that ends it (some taggers add one to any file).
bool ChunksRunToTheEnd(int fd, int64_t at, int64_t fileSize)
{
    if (ChunksRunToEnd(fd, at, fileSize))
        return true;
    uint8_t tag[3];
    return fileSize - kId3v1Bytes >= at && LPreadFully(fd, tag, 3, fileSize - kId3v1Bytes) == 3 &&
           std::memcmp(tag, "TAG", 3) == 0 && ChunksRunToEnd(fd, at, fileSize - kId3v1Bytes);
}

bool IsTrailingTagId(const uint8_t* id)
{
    const char* text = reinterpret_cast<const char*>(id);
    return LRiffIdIs(text, "LIST") || LRiffIdIs(text, "id3 ") || LRiffIdIs(text, "ID3 ");
}

// The first offset at or after `from` where a "LIST" or "id3 " chunk starts a
// chain of chunks ending exactly at the end of the file; -1 when there is none.
// Tags after a stream's sound are seldom large: the search looks into the
// last kTrailingTagSearchBytes of the file only. Whether a chain from an
// offset reaches the end is settled once per offset, from the end back
// (the chunks from an offset on are the chunk there and the chain after
// it), so that bytes which look like chunks everywhere cost one pass.
int64_t TrailingTagChainStart(int fd, int64_t from, int64_t fileSize)
{
    const int64_t first = std::max(from, fileSize - kTrailingTagSearchBytes);
    std::vector<uint8_t> tail(static_cast<size_t>(fileSize - first));
    if (tail.size() < 8 || LPreadFully(fd, tail.data(), tail.size(), first) != tail.size())
        return -1;
    const int64_t n = static_cast<int64_t>(tail.size());
    // reaches[i]: the chunks from tail offset i on end exactly at the end of
    // the file, as ChunksRunToEnd walks them (the last pad byte may be missing).
    std::vector<uint8_t> reaches(tail.size() + 1, 0);
    reaches[tail.size()] = 1;
    for (int64_t i = n - 8; i >= 0; --i) {
        const uint8_t* h = tail.data() + i;
        if (!LRiffLooksLikeId(h) || IsContainerId(h))
            continue;
        const int64_t size = LGetLe32(h + 4);
        const int64_t end = i + 8 + size;
        const int64_t next = end + (size & 1);
        reaches[static_cast<size_t>(i)] =
            end == n || next == n || (next + 8 <= n && reaches[static_cast<size_t>(next)]);
    }
    for (int64_t i = 0; i + 8 <= n; ++i)
        if (IsTrailingTagId(tail.data() + i) && reaches[static_cast<size_t>(i)])
            return first + i;
    return -1;
}

} // namespace

int64_t LRiffUnsizedDataBytes(int fd, int64_t at, const LRiffChunkHeader& header, int64_t fileSize)
{
    const int64_t payload = at + 8;
    if (header.size != 0 || !LRiffIdIs(header.id, "data") || payload >= fileSize ||
        ChunksRunToTheEnd(fd, payload, fileSize))
        return 0;
    const int64_t tags = TrailingTagChainStart(fd, payload, fileSize);
    if (tags < 0)
        return fileSize - payload;
    // The tags start where the chunk's padded size ends.
    const int64_t bytes = tags - payload;
    return bytes - (bytes & 1);
}

bool LRiffLooksLikeId(const void* id)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(id);
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = bytes[i];
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum && c != ' ' && c != '_')
            return false;
    }
    return true;
}

int64_t LRiffFormEnd(int fd, int64_t start, uint32_t sizeField, int64_t fileSize)
{
    const int64_t declared = start + 8 + LRiffEvenSize(sizeField);
    if (fileSize > kLargestRiffFile || sizeField < 4 || declared >= fileSize)
        return fileSize;
    int64_t at = start + 12;
    while (at + 8 <= declared) {
        uint8_t h[8];
        if (LPreadFully(fd, h, 8, at) != 8)
            return declared;
        LRiffChunkHeader header;
        std::memcpy(header.id, h, 4);
        header.size = LGetLe32(h + 4);
        // A stream's sound, its size never written, runs on past any size
        // the form was given before it.
        if (LRiffUnsizedDataBytes(fd, at, header, fileSize) > 0)
            return fileSize;
        const int64_t next = at + 8 + LRiffEvenSize(header.size);
        // A chunk that the size cuts in two says the size is the wrong one,
        // unless what sits there is no chunk at all.
        if (next > declared)
            return LRiffLooksLikeId(h) ? fileSize : declared;
        at = next;
    }
    // A size that stops where chunks still follow (a writer that added them
    // after the audio and never came back to the header).
    return at == declared && ChunksRunToEnd(fd, declared, fileSize) ? fileSize : declared;
}

bool LRiffIdList::Contains(const char* id) const
{
    for (int i = 0; i < count; ++i)
        if (LRiffIdIs(id, ids[i]))
            return true;
    return false;
}

LRiffChunkReader::LRiffChunkReader(int descriptor, const char* container, const char* form) : fd(descriptor)
{
    std::memcpy(containerId, container, 4);
    std::memcpy(formType, form, 4);
}

bool LRiffChunkReader::ReadHeader(LRiffChunkHeader& header)
{
    if (fd < 0)
        return false;
    current = LDescriptorOffset(fd);
    uint8_t h[8];
    if (LReadFully(fd, h, 8) != 8)
        return false;
    std::memcpy(header.id, h, 4);
    header.size = LGetLe32(h + 4);
    return true;
}

bool LRiffChunkReader::CheckSize(LRiffChunkHeader& header, uint32_t minimum)
{
    if (fd < 0)
        return false;
    int64_t size = LDescriptorSize(fd);
    int64_t at = LDescriptorOffset(fd);
    int64_t remaining = size > at ? size - at : 0;
    if (header.size > remaining) {
        header.size = static_cast<uint32_t>(remaining);
        return true;
    }
    if (header.size < minimum) {
        Skip(header);
        return false;
    }
    return true;
}

bool LRiffChunkReader::IsWanted(const LRiffChunkHeader& header, const LRiffIdList& ids)
{
    if (ids.Contains(header.id))
        return true;
    Skip(header);
    return false;
}

bool LRiffChunkReader::FindForm(LRiffListHeader& header)
{
    LRiffChunkHeader chunk;
    if (!ReadHeader(chunk))
        return false;
    const uint32_t sizeField = chunk.size;
    const bool container = LRiffIdIs(chunk.id, containerId);
    // A container's size of 0 is a writer's placeholder, not an empty form:
    // LRiffFormEnd judges it below.
    if (!CheckSize(chunk, container ? 0 : 1))
        return false;
    std::memcpy(header.id, chunk.id, 4);
    header.size = chunk.size;
    if (!container) {
        Skip(chunk);
        return false;
    }
    if (!ReadFormType(header, formType))
        return false;
    start = current;
    const int64_t fileSize = LDescriptorSize(fd);
    declaredEnd = start + 8 + LRiffEvenSize(sizeField);
    end = LRiffFormEnd(fd, start, sizeField, fileSize);
    return true;
}

bool LRiffChunkReader::ReadFormType(LRiffListHeader& header, const char* expected)
{
    if (fd < 0)
        return false;
    if (LReadFully(fd, header.formType, 4) != 4)
        return false;
    if (LRiffIdIs(header.formType, expected))
        return true;
    LRiffChunkHeader chunk;
    std::memcpy(chunk.id, header.id, 4);
    chunk.size = header.size;
    SkipRest(chunk, 4);
    return false;
}

bool LRiffChunkReader::Skip(const LRiffChunkHeader& header)
{
    return SkipRest(header, 0);
}

bool LRiffChunkReader::SkipRest(const LRiffChunkHeader& header, int64_t consumed)
{
    if (fd < 0)
        return false;
    int64_t rest = LRiffEvenSize(header.size) - consumed;
    if (rest <= 0)
        return true;
    return lseek(fd, rest, SEEK_CUR) >= 0;
}
