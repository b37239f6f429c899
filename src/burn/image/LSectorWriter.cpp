#include "burn/image/LSectorWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// An image is written once and not read again (a verify pass reads it back
// from the disk on purpose). Left to itself every page of it stays cached,
// and a large image then pushes the machine into reclaiming memory inside
// our write() calls: worst when it replaces an image of the same size that
// still sits in the cache. So the file is sent to the disk behind us a
// window at a time and its pages are let go once written.
constexpr int64_t kWriteBehindWindow = 16 << 20;

// How far the disk may fall behind us before we wait for it. Waiting costs
// the whole difference between our speed and the disk's, so it is done only
// where it buys something: when the image not yet on the disk would take a
// good share of the memory the machine has free. Below that the kernel
// writes the rest out on its own, as it does for any other program.
int64_t WriteBehindLagLimit()
{
    int64_t available = 0;
    if (FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
        char line[128];
        long long kb = 0;
        while (std::fgets(line, sizeof line, meminfo) != nullptr)
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
                available = static_cast<int64_t>(kb) * 1024;
                break;
            }
        std::fclose(meminfo);
    }
    return std::max<int64_t>(available / 8, 2 * kWriteBehindWindow);
}

// The most one write() call hands the kernel: the structures before the
// file data (tens of megabytes on a large compilation) still go out in
// pieces, each seen by the write-behind.
constexpr std::size_t kWritePieceBytes = 1 << 20;

int WriteFailureCode(int error)
{
    return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? kBurnDiskFull : kBurnWriteError;
}

} // namespace

bool LSectorWriter::WriteZeros(uint64_t count, LBurnResult& result)
{
    static const std::vector<uint8_t> zeros(64 * 2048, 0);
    while (count > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, 64));
        if (!Write(zeros.data(), piece, result))
            return false;
        count -= piece;
    }
    return true;
}

bool LSectorWriter::SkipTo(uint64_t sector, LBurnResult& result)
{
    const uint64_t next = NextSector();
    return sector <= next || WriteZeros(sector - next, result);
}

LImageFileSectorWriter::LImageFileSectorWriter(int fd, uint32_t blockSectors, bool verify,
                                               uint64_t firstSector)
    : fd_(fd), blockSectors_(blockSectors == 0 ? 16 : blockSectors), verify_(verify), first_(firstSector),
      next_(firstSector)
{
    // A few blocks at a time keep the system calls few.
    buffer_.resize(static_cast<std::size_t>(blockSectors_) * 2048 * 32);
    const off_t at = verify_ ? -1 : lseek(fd_, 0, SEEK_CUR);
    if (at >= 0) {
        position_ = at;
        windowStart_ = at;
        waitedTo_ = at;
    }
}

void LImageFileSectorWriter::WriteBehind(std::size_t written)
{
    if (windowStart_ < 0)
        return;
    position_ += static_cast<int64_t>(written);
    if (position_ - windowStart_ < kWriteBehindWindow)
        return;
    // Start this window on its way to the disk. A file that does not take
    // this (a pipe) stops it.
    if (sync_file_range(fd_, windowStart_, position_ - windowStart_, SYNC_FILE_RANGE_WRITE) != 0) {
        windowStart_ = -1;
        return;
    }
    // Let go of the window before without waiting for it: what has reached
    // the disk leaves the cache, a page still being written stays (clean
    // soon, and cheap to reclaim) until the wait below comes past it.
    if (previousWindow_ >= 0)
        posix_fadvise(fd_, previousWindow_, windowStart_ - previousWindow_, POSIX_FADV_DONTNEED);
    // Far behind: wait for the disk until it is half the limit behind, and
    // drop all it has written.
    if (lagLimit_ == 0)
        lagLimit_ = WriteBehindLagLimit();
    if (position_ - waitedTo_ > lagLimit_) {
        const int64_t to = std::max(waitedTo_, std::min(windowStart_, position_ - lagLimit_ / 2));
        sync_file_range(fd_, waitedTo_, to - waitedTo_,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        posix_fadvise(fd_, waitedTo_, to - waitedTo_, POSIX_FADV_DONTNEED);
        waitedTo_ = to;
    }
    previousWindow_ = windowStart_;
    windowStart_ = position_;
}

bool LImageFileSectorWriter::Compare(const uint8_t* sectors, uint32_t count, LBurnResult& result)
{
    const std::size_t bytes = static_cast<std::size_t>(count) * 2048;
    readBack_.resize(bytes);
    const off_t offset = static_cast<off_t>((next_ - first_) * 2048);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got =
            pread(fd_, readBack_.data() + done, bytes - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.SetFormat(kBurnReadError, "Reading the image at sector %llu: %s",
                             static_cast<unsigned long long>(next_), std::strerror(errno));
            return false;
        }
        if (got == 0) {
            result.SetFormat(kBurnVerifyFailed, "The image ends before sector %llu",
                             static_cast<unsigned long long>(next_ + done / 2048));
            next_ += count;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (std::memcmp(readBack_.data() + static_cast<std::size_t>(i) * 2048,
                        sectors + static_cast<std::size_t>(i) * 2048, 2048) != 0) {
            result.SetFormat(kBurnVerifyFailed, "Sector %llu differs",
                             static_cast<unsigned long long>(next_ + i));
            next_ += count;
            return false;
        }
    }
    next_ += count;
    return true;
}

bool LImageFileSectorWriter::SkipTo(uint64_t sector, LBurnResult& result)
{
    if (!verify_)
        return LSectorWriter::SkipTo(sector, result);
    // Compared sectors are never buffered: the address is all there is.
    next_ = sector;
    return true;
}

bool LImageFileSectorWriter::Write(const uint8_t* sectors, uint32_t count, LBurnResult& result)
{
    if (verify_)
        return Compare(sectors, count, result);
    std::size_t bytes = static_cast<std::size_t>(count) * 2048;
    const std::size_t block = static_cast<std::size_t>(blockSectors_) * 2048;
    while (bytes > 0) {
        // A buffer's worth or more (file data comes a megabyte at a time)
        // goes to the file from where it is, in whole blocks, without a
        // copy: what is held is first made up to a whole block and written.
        if (bytes >= buffer_.size()) {
            const std::size_t topUp = (block - filled_ % block) % block;
            std::memcpy(buffer_.data() + filled_, sectors, topUp);
            filled_ += topUp;
            sectors += topUp;
            bytes -= topUp;
            next_ += topUp / 2048;
            if (!Flush(result))
                return false;
            const std::size_t whole = bytes / block * block;
            if (!WriteOut(sectors, whole, result))
                return false;
            sectors += whole;
            bytes -= whole;
            next_ += whole / 2048;
            continue;
        }
        const std::size_t piece = std::min(bytes, buffer_.size() - filled_);
        std::memcpy(buffer_.data() + filled_, sectors, piece);
        filled_ += piece;
        sectors += piece;
        bytes -= piece;
        next_ += piece / 2048;
        if (filled_ == buffer_.size() && !Flush(result))
            return false;
    }
    return true;
}

bool LImageFileSectorWriter::Flush(LBurnResult& result)
{
    if (verify_ || filled_ == 0)
        return true;
    // Whole blocks only: a partial last block is padded with zeros.
    const std::size_t block = static_cast<std::size_t>(blockSectors_) * 2048;
    const std::size_t padded = (filled_ + block - 1) / block * block;
    if (padded > filled_) {
        std::memset(buffer_.data() + filled_, 0, padded - filled_);
        next_ += (padded - filled_) / 2048;
    }
    filled_ = 0;
    return WriteOut(buffer_.data(), padded, result);
}

bool LImageFileSectorWriter::WriteOut(const uint8_t* data, std::size_t bytes, LBurnResult& result)
{
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t wrote = ::write(fd_, data + done, std::min(bytes - done, kWritePieceBytes));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : ENOSPC;
            result.SetFormat(WriteFailureCode(error), "Writing the image file: %s", std::strerror(error));
            return false;
        }
        done += static_cast<std::size_t>(wrote);
        WriteBehind(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Grown and then copied into rather than inserted: under the address
// sanitizer a range insert is a checked byte-by-byte move, and an image
// passes through here whole (the fuzz target writes one per input).
bool LMemorySectorWriter::Write(const uint8_t* sectors, uint32_t count, LBurnResult&)
{
    const std::size_t at = bytes.size();
    const std::size_t size = static_cast<std::size_t>(count) * 2048;
    bytes.resize(at + size);
    std::memcpy(bytes.data() + at, sectors, size);
    return true;
}

bool LMemorySectorWriter::WriteZeros(uint64_t count, LBurnResult&)
{
    bytes.resize(bytes.size() + static_cast<std::size_t>(count) * 2048);
    return true;
}
