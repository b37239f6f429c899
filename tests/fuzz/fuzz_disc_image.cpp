// Builds compilations from random trees (names of any bytes, sizes, depths,
// file-system codes, a boot image), writes their images in memory and reads
// every volume back with our own reader: each volume must list every file
// with its size, and its data must be the source's. The raw input is also
// read as an image, which may fail but never crash.

#include "FuzzScratch.h"
#include "burn/disc/LMediaType.h"
#include "burn/image/LDiscImageReader.h"
#include "burn/image/LDiscImageWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Files are smaller than this, and a tree holds fewer than kMostFiles.
constexpr std::size_t kMostFileBytes = 9000;
constexpr std::size_t kMostFiles = 300;
// Boot images are 1 to kBootSizes virtual sectors of 512 bytes.
constexpr std::size_t kBootSizes = 9;

// A file's data: its own window of one pseudo-random stream, made once, so
// that no two files (and no file and a shifted copy of itself) agree and a
// misplaced extent shows.
const uint8_t* Contents(std::size_t index)
{
    static const std::vector<uint8_t> stream = [] {
        std::vector<uint8_t> bytes(kMostFiles * 211 + kMostFileBytes);
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<uint8_t>(state >> 24);
        }
        return bytes;
    }();
    return stream.data() + index * 211;
}

void WriteFile(const std::string& path, const void* bytes, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes, size) != static_cast<ssize_t>(size))
        std::abort();
    close(fd);
}

// File "f<index>": the first `size` bytes of the data of file `index`. The
// writer fails a file whose size is not the one its node was added with (a
// file that changed since it was added), so the file takes each input's
// size: cut, or extended by the bytes past its old end. Written whole once
// per process; on tmpfs a whole rewrite frees and allocates every page
// again, which under load on a shared machine cost more than the image.
// Each file stays open for the process: a tree of a few hundred files
// changes most of their sizes from one input to the next, and an open and
// a close for each were a tenth of the time of such an input.
const std::string& FileFor(const std::string& folder, std::size_t index, std::size_t size)
{
    static std::vector<std::string> paths(kMostFiles);
    static std::vector<std::size_t> sizes(kMostFiles);
    static std::vector<int> descriptors(kMostFiles, -1);
    std::string& path = paths[index];
    int& fd = descriptors[index];
    if (path.empty()) {
        path = folder + "/f" + std::to_string(index);
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, Contents(index), size) != static_cast<ssize_t>(size))
            std::abort();
    } else if (size < sizes[index]) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0)
            std::abort();
    } else if (size > sizes[index]) {
        const std::size_t more = size - sizes[index];
        if (pwrite(fd, Contents(index) + sizes[index], more, static_cast<off_t>(sizes[index])) !=
            static_cast<ssize_t>(more))
            std::abort();
    }
    sizes[index] = size;
    return path;
}

// A boot image of `sectors` virtual sectors: the writer loads the whole
// file, so each size has a file of its own, written once per process.
const std::string& BootImageFor(const std::string& folder, std::size_t sectors)
{
    static std::vector<std::string> paths(kBootSizes + 1);
    std::string& path = paths[sectors];
    if (path.empty()) {
        path = folder + "/boot" + std::to_string(sectors) + ".img";
        const std::string boot(512 * sectors, 'B');
        WriteFile(path, boot.data(), boot.size());
    }
    return path;
}

struct Input
{
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    bool Done() const { return at >= size; }
};

// Every file of a read-back tree: its size and first data sector.
void Files(const LDiscImageEntry& folder, std::vector<const LDiscImageEntry*>* out)
{
    for (const LDiscImageEntry& child : folder.children) {
        if (child.folder)
            Files(child, out);
        else
            out->push_back(&child);
    }
}

// The compilation's files by first data sector, ascending.
using FilesByExtent = std::vector<std::pair<uint32_t, const LDiscNode*>>;

const LDiscNode* FileAt(const FilesByExtent& byExtent, uint32_t extent)
{
    auto it = std::lower_bound(byExtent.begin(), byExtent.end(), extent,
                               [](const auto& entry, uint32_t sector) { return entry.first < sector; });
    return it != byExtent.end() && it->first == extent ? it->second : nullptr;
}

void CheckVolume(const LDiscImageEntry& root, const std::vector<uint8_t>& image,
                 const FilesByExtent& byExtent, std::size_t fileCount)
{
    // Kept for the process, as the lookup table is: a fresh one grew anew
    // for every volume of every input.
    static std::vector<const LDiscImageEntry*> files;
    files.clear();
    Files(root, &files);
    if (files.size() != fileCount)
        std::abort();
    for (const LDiscImageEntry* file : files) {
        if (file->extents.empty())
            std::abort();
        const LDiscNode* node = FileAt(byExtent, static_cast<uint32_t>(file->extents[0].first));
        if (file->size > 0 && node == nullptr)
            std::abort();
        if (node == nullptr)
            continue;
        if (node->size != file->size)
            std::abort();
        const std::size_t index =
            static_cast<std::size_t>(std::strtoul(std::strrchr(node->source.c_str(), '/') + 2, nullptr, 10));
        const uint8_t* expected = Contents(index);
        uint64_t offset = 0;
        for (const auto& [sector, length] : file->extents) {
            if ((sector + 1) * 2048 > image.size() + 2048 || sector * 2048 + length > image.size())
                std::abort();
            if (offset + length > node->size ||
                std::memcmp(image.data() + sector * 2048, expected + offset, length) != 0)
                std::abort();
            offset += length;
        }
    }
}

void ReadRaw(const uint8_t* data, std::size_t size)
{
    // Read where libFuzzer put it, a block of exactly its size: a read past
    // it is caught as in a copy.
    auto read = [data, size](uint64_t sector, uint8_t* out) {
        // Sectors past the input repeat it (up to a small disc), so deep
        // structures get bytes too.
        if (size == 0 || sector > 600)
            return false;
        std::size_t from = static_cast<std::size_t>(sector * 2048 % size);
        for (std::size_t done = 0; done < 2048; from = 0) {
            const std::size_t n = std::min<std::size_t>(2048 - done, size - from);
            std::memcpy(out + done, data + from, n);
            done += n;
        }
        return true;
    };
    LDiscImageReader reader(read);
    LDiscImageEntry root;
    std::string error;
    reader.ReadIso(false, &root, &error);
    reader.ReadIso(true, &root, &error);
    reader.ReadUdf(&root, &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadRaw(data, size);

    Input in{data, size};
    const uint32_t code = 1 + in.Byte() % 25;
    const uint8_t flags = in.Byte();
    const std::string folder = FuzzScratchFolder();

    LDiscCompilation compilation("Fuzz");
    LDiscNode* current = compilation.Root();
    std::size_t files = 0, nodes = 0;
    int depth = 0;
    while (!in.Done() && nodes < kMostFiles) {
        const uint8_t op = in.Byte();
        const std::size_t nameLength = in.Byte() % 80;
        char name[80];
        for (std::size_t i = 0; i < nameLength; ++i) {
            const char c = static_cast<char>(in.Byte());
            name[i] = c == '\0' ? 'x' : c;
        }
        name[nameLength] = '\0';
        if (op % 4 == 3) {
            if (current->parent != nullptr) {
                current = current->parent;
                --depth;
            }
            continue;
        }
        ++nodes;
        if (op % 4 == 2 && depth < 60) {
            auto* node = new LDiscNode(nullptr, true, nullptr, 0, 0);
            node->SetName(name);
            if (LDiscNode* added = current->AddChild(node)) {
                current = added;
                ++depth;
            }
            continue;
        }
        const std::size_t fileSize =
            (static_cast<std::size_t>(in.Byte()) << (op & 0x30 ? 5 : 0)) % kMostFileBytes;
        const std::string& path = FileFor(folder, files, fileSize);
        auto* node =
            new LDiscNode(path.c_str(), false, nullptr, fileSize, static_cast<time_t>(op) * 86400 * 97);
        node->SetName(name);
        if (current->AddChild(node) != nullptr)
            ++files;
    }

    const char* bootPath = (flags & 1) ? BootImageFor(folder, 1 + flags % kBootSizes).c_str() : nullptr;
    const uint32_t media = (flags & 2) ? kMediaBdR : kMediaImageFile;
    LDiscImageWriter writer(compilation.Root(), media, code, nullptr, bootPath);
    writer.BuildLayout();
    if (!writer.result.Ok())
        std::abort(); // small trees always fit
    // One image buffer for every input: it keeps its capacity, so an image
    // of a megabyte costs no fresh pages and no regrowth each time.
    static LMemorySectorWriter memory;
    memory.bytes.clear();
    writer.WriteImage(nullptr, memory);
    if (!writer.result.Ok() || memory.bytes.size() != (writer.lastSector + 1ull) * 2048)
        std::abort();

    const LDiscFileSystems systems = writer.FileSystems();
    // The layout gives the files their sectors in the order of this walk,
    // each past the one before: a table in that order is sorted as it is.
    // (A code of no file system places no file data, and reads no volume.)
    static FilesByExtent byExtent;
    byExtent.clear();
    compilation.Root()->Walk([&](LDiscNode& node) {
        if (node.isFolder || !(systems.iso || systems.udf))
            return;
        if (!byExtent.empty() && byExtent.back().first >= node.extent)
            std::abort();
        byExtent.emplace_back(node.extent, &node);
    });
    auto sectors = [](uint64_t sector, uint8_t* out) {
        if ((sector + 1) * 2048 > memory.bytes.size())
            return false;
        std::memcpy(out, memory.bytes.data() + sector * 2048, 2048);
        return true;
    };
    LDiscImageReader reader(sectors);
    LDiscImageEntry root;
    std::string error;
    if (systems.iso) {
        if (!reader.ReadIso(false, &root, &error)) {
            std::fprintf(stderr, "ISO: %s\n", error.c_str());
            std::abort();
        }
        CheckVolume(root, memory.bytes, byExtent, files);
        if (bootPath != nullptr && reader.bootCatalogSector == 0)
            std::abort();
    }
    if (systems.joliet) {
        if (!reader.ReadIso(true, &root, &error)) {
            std::fprintf(stderr, "Joliet: %s\n", error.c_str());
            std::abort();
        }
        CheckVolume(root, memory.bytes, byExtent, files);
    }
    if (systems.udf) {
        if (!reader.ReadUdf(&root, &error)) {
            std::fprintf(stderr, "UDF: %s\n", error.c_str());
            std::abort();
        }
        CheckVolume(root, memory.bytes, byExtent, files);
    }
    return 0;
}
