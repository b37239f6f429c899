#include "audio/formats/LDirectFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

unsigned char* AllocateAligned(size_t size)
{
    void* p = nullptr;
    if (posix_memalign(&p, LDirectFileWriter::kAlignBytes, size) != 0)
        return nullptr;
    std::memset(p, 0, size);
    return static_cast<unsigned char*>(p);
}

// Whether the file system takes direct writes aligned to kAlignBytes, as far
// as it says; one that says nothing is tried (and a refusal of the first
// write falls back to the cache).
bool DirectAlignmentFits(int fd)
{
#ifdef STATX_DIOALIGN
    struct statx info = {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) != 0 || !(info.stx_mask & STATX_DIOALIGN))
        return true;
    return info.stx_dio_offset_align != 0 && info.stx_dio_offset_align <= LDirectFileWriter::kAlignBytes &&
           info.stx_dio_mem_align <= LDirectFileWriter::kAlignBytes;
#else
    (void)fd;
    return true;
#endif
}

constexpr size_t kHugePage = size_t{2} << 20;
// Buffers kept for the next file: a burn's track, its image and the file
// being read from use three at once.
constexpr size_t kPoolKept = 3;

std::mutex poolMutex;
std::vector<unsigned char*> pool;

} // namespace

LIoBuffer LIoBuffer::Take()
{
    LIoBuffer buffer;
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        if (!pool.empty()) {
            buffer.data_ = pool.back();
            pool.pop_back();
            return buffer;
        }
    }
    const size_t size = LDirectFileWriter::kPieceBytes;
    void* map = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return buffer;
    auto* raw = static_cast<unsigned char*>(map);
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    auto* aligned = reinterpret_cast<unsigned char*>((at + kHugePage - 1) & ~uintptr_t{kHugePage - 1});
    if (aligned > raw)
        munmap(raw, static_cast<size_t>(aligned - raw));
    munmap(aligned + size, kHugePage - static_cast<size_t>(aligned - raw));
    // Only a hint: without huge pages the buffer works the same.
    madvise(aligned, size, MADV_HUGEPAGE);
    buffer.data_ = aligned;
    return buffer;
}

void LIoBuffer::ReleasePool()
{
    std::vector<unsigned char*> kept;
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        kept.swap(pool);
    }
    for (unsigned char* data : kept)
        munmap(data, LDirectFileWriter::kPieceBytes);
}

LIoBuffer& LIoBuffer::operator=(LIoBuffer&& other) noexcept
{
    if (this != &other) {
        Reset();
        data_ = other.data_;
        other.data_ = nullptr;
    }
    return *this;
}

LIoBuffer::~LIoBuffer()
{
    Reset();
}

void LIoBuffer::Reset()
{
    if (data_ == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        if (pool.size() < kPoolKept) {
            pool.push_back(data_);
            data_ = nullptr;
            return;
        }
    }
    munmap(data_, LDirectFileWriter::kPieceBytes);
    data_ = nullptr;
}

bool LTurnOnDirectIo(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && DirectAlignmentFits(fd) && fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
}

bool LTurnOffDirectIo(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

bool LDirectFileWriter::Start(int fd)
{
    if (fd < 0 || Active())
        return false;
    struct stat info;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > static_cast<off_t>(kAlignBytes) || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != at)
        return false;
    head_.reset(AllocateAligned(kAlignBytes));
    piece_ = LIoBuffer::Take();
    if (!head_ || !piece_)
        return false;
    // What is written already is kept here and written again at the end;
    // dropping it from the file drops its page from the cache unwritten.
    if (at > 0 && (pread(fd, head_.get(), static_cast<size_t>(at), 0) != at || ftruncate(fd, 0) != 0))
        return false;
    direct_ = LTurnOnDirectIo(fd);
    fd_ = fd;
    failed_ = false;
    error_ = 0;
    pieceStart_ = kAlignBytes;
    pieceFill_ = 0;
    position_ = at;
    size_ = at;
    return true;
}

bool LDirectFileWriter::WritePiece(const unsigned char* bytes, size_t size, int64_t offset)
{
    size_t done = 0;
    while (done < size) {
        // Through the cache, a piece goes in small writes: a large one has
        // the kernel look for a large run of free memory for its pages,
        // which on a machine full of cache costs more than the calls saved.
        const size_t slice = direct_ ? size - done : std::min<size_t>(size - done, 64 << 10);
        const ssize_t n = pwrite(fd_, bytes + done, slice, static_cast<off_t>(offset) + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && direct_ && done == 0) {
            // The file system takes no direct writes after all: through
            // the cache, as any other file.
            if (LTurnOffDirectIo(fd_)) {
                direct_ = false;
                continue;
            }
        }
        if (n <= 0 || (direct_ && n % static_cast<ssize_t>(kAlignBytes) != 0)) {
            // A direct write cut short mid-block cannot go on from there.
            error_ = n < 0 ? errno : ENOSPC;
            failed_ = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

unsigned char* LDirectFileWriter::Place(size_t& size)
{
    if (!Active() || failed_) {
        errno = failed_ ? error_ : EBADF;
        return nullptr;
    }
    if (position_ < static_cast<int64_t>(kAlignBytes)) {
        size = kAlignBytes - static_cast<size_t>(position_);
        return head_.get() + position_;
    }
    if (position_ != pieceStart_ + static_cast<int64_t>(pieceFill_)) {
        // Past the first block, only the end can be written.
        errno = EINVAL;
        return nullptr;
    }
    size = kPieceBytes - pieceFill_;
    return piece_.Data() + pieceFill_;
}

bool LDirectFileWriter::Advance(size_t count)
{
    if (position_ >= static_cast<int64_t>(kAlignBytes)) {
        pieceFill_ += count;
        if (pieceFill_ == kPieceBytes) {
            if (!WritePiece(piece_.Data(), kPieceBytes, pieceStart_)) {
                errno = error_;
                return false;
            }
            pieceStart_ += static_cast<int64_t>(kPieceBytes);
            pieceFill_ = 0;
        }
    }
    position_ += static_cast<int64_t>(count);
    size_ = std::max(size_, position_);
    return true;
}

bool LDirectFileWriter::Write(const void* bytes, size_t count)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        size_t room = 0;
        unsigned char* to = Place(room);
        if (to == nullptr)
            return false;
        const size_t n = std::min(count, room);
        std::memcpy(to, in, n);
        if (!Advance(n))
            return false;
        in += n;
        count -= n;
    }
    return true;
}

unsigned char* LDirectFileWriter::Room(size_t& size)
{
    if (position_ != size_) {
        errno = EINVAL;
        return nullptr;
    }
    return Place(size);
}

bool LDirectFileWriter::Commit(size_t count)
{
    size_t room = 0;
    if (Room(room) == nullptr)
        return false;
    if (count > room) {
        errno = EINVAL;
        return false;
    }
    return Advance(count);
}

bool LDirectFileWriter::Seek(int64_t offset)
{
    if (!Active() || offset < 0 || (offset > static_cast<int64_t>(kAlignBytes) && offset != size_) ||
        offset > size_) {
        errno = EINVAL;
        return false;
    }
    position_ = offset;
    return true;
}

bool LDirectFileWriter::Finish()
{
    if (!Active()) {
        errno = EBADF;
        return false;
    }
    bool ok = !failed_;
    if (ok && pieceFill_ > 0) {
        // The last piece whole blocks long, its tail zeros until the cut below.
        const size_t whole = (pieceFill_ + kAlignBytes - 1) / kAlignBytes * kAlignBytes;
        std::memset(piece_.Data() + pieceFill_, 0, whole - pieceFill_);
        ok = WritePiece(piece_.Data(), whole, pieceStart_);
    }
    if (ok && size_ > 0) {
        const size_t headBytes = static_cast<size_t>(std::min<int64_t>(size_, kAlignBytes));
        std::memset(head_.get() + headBytes, 0, kAlignBytes - headBytes);
        ok = WritePiece(head_.get(), kAlignBytes, 0);
    }
    if (ok && ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
        error_ = errno;
        failed_ = true;
        ok = false;
    }
    if (direct_)
        LTurnOffDirectIo(fd_);
    if (ok && lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0) {
        error_ = errno;
        ok = false;
    }
    fd_ = -1;
    direct_ = false;
    head_.reset();
    piece_.Reset();
    if (!ok)
        errno = error_ != 0 ? error_ : EIO;
    return ok;
}
