#include "burn/image/LVerifyBurn.h"

#include "burn/image/LDiscBytes.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace disc;

namespace {

// One file's data; false when the whole write must end.
class FilePass
{
public:
    FilePass(LProcessContext* progress, LSectorWriter& writer, std::vector<uint8_t>& buffer, uint64_t& done,
             uint64_t total, LBurnResult& result)
        : progress_(progress), writer_(writer), buffer_(buffer), done_(done), total_(total), result_(result)
    {
    }

    bool Run(const LDiscNode& node);
    bool Mismatch() const { return mismatch_; }

private:
    bool Stream(const LDiscNode& node, int fd, uint64_t sectors);
    // Moves the writer to the end of a file it left part way: the next file
    // is compared at its own sectors, not at the rest of this one's.
    bool SkipRest(const LDiscNode& node, uint64_t sectors, uint64_t sectorsDone);

    LProcessContext* progress_;
    LSectorWriter& writer_;
    std::vector<uint8_t>& buffer_;
    uint64_t& done_;
    uint64_t total_;
    LBurnResult& result_;
    bool mismatch_ = false;
};

bool FilePass::Run(const LDiscNode& node)
{
    if (progress_) {
        const char* slash = std::strrchr(node.source.c_str(), '/');
        progress_->MessageLevel(slash ? slash + 1 : node.source.c_str(), 1);
    }
    const uint64_t sectors = std::max<uint64_t>(1, SectorsFor(node.size));
    // Opened without waiting: a path that has become a named pipe since it
    // was added would otherwise hold the write for good, waiting for a
    // writer. What it is is checked on the open file itself.
    int fd = ::open(node.source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int openError = errno;
    struct stat info = {};
    const char* special = nullptr;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && (special = LSpecialFileKind(info.st_mode)) != nullptr) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0 && node.size > 0) {
        // Reads of a regular file never wait; plain reads from here on. The
        // file was opened with no other status flag, so none is asked for:
        // a call per file less, of the few every file on the disc costs. An
        // empty file is never read, so it keeps the flag and saves the call.
        ::fcntl(fd, F_SETFL, 0);
    }
    if (fd < 0) {
        if (!writer_.Verifying()) {
            if (special != nullptr)
                result_.SetFormat(kBurnFileNotFound, "%s: %s, not a file", node.source.c_str(), special);
            else
                result_.SetFormat(kBurnFileNotFound, "%s: %s", node.source.c_str(), std::strerror(openError));
            return false;
        }
        // The verify pass reports the file and still checks the rest. What
        // its sectors hold is not compared: there is nothing to compare with.
        result_.AddDetail(kBurnFileNotFound, node.source.c_str());
        mismatch_ = true;
        return SkipRest(node, sectors, 0);
    }
    bool ok = Stream(node, fd, sectors);
    // A file that grew while it was written went on the disc cut at the
    // size it had when it was added: the disc would hold a part of it as if
    // it were the whole. The write fails, naming the file (one that shrank
    // already fails in Stream, short of bytes).
    if (ok && !writer_.Verifying() && ::fstat(fd, &info) == 0 &&
        static_cast<uint64_t>(info.st_size) != node.size) {
        result_.SetFormat(kBurnFileNotFound,
                          "%s changed while the disc was written: it was %llu bytes when added and is "
                          "now %llu bytes",
                          node.source.c_str(), static_cast<unsigned long long>(node.size),
                          static_cast<unsigned long long>(info.st_size));
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool FilePass::Stream(const LDiscNode& node, int fd, uint64_t sectors)
{
    uint64_t left = node.size;
    uint64_t sectorsDone = 0;
    while (sectorsDone < sectors) {
        if (progress_ && progress_->IsStopRequested()) {
            result_.Set(kBurnUserCanceled);
            return false;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(left, buffer_.size()));
        std::size_t got = 0;
        if (want > 0) {
            const bool read = ReadWhole(fd, buffer_.data(), want, &got);
            if (!read || got != want) {
                result_.SetFormat(kBurnFileNotFound,
                                  read ? "%s changed while the disc was written: it is shorter than when "
                                         "it was added"
                                       : "%s could not be read",
                                  node.source.c_str());
                return false;
            }
        }
        const uint32_t chunk = std::max<uint32_t>(1, static_cast<uint32_t>(SectorsFor(got)));
        std::memset(buffer_.data() + got, 0, static_cast<std::size_t>(chunk) * 2048 - got);
        LBurnResult chunkResult;
        if (!writer_.Write(buffer_.data(), chunk, chunkResult)) {
            if (!writer_.Verifying() || chunkResult.code != kBurnVerifyFailed) {
                result_ = chunkResult;
                return false;
            }
            // The chunk's own sectors, from the file's place in the layout:
            // the writer stops inside the chunk at the first difference.
            const uint64_t first = node.extent + sectorsDone;
            char text[kBurnMessageSize + 64];
            std::snprintf(text, sizeof text, "Error verifying file %s sectors %llu to %llu",
                          node.source.c_str(), static_cast<unsigned long long>(first),
                          static_cast<unsigned long long>(first + chunk - 1));
            result_.AddDetail(kBurnVerifyFailed, text);
            mismatch_ = true;
            return SkipRest(node, sectors, sectorsDone);
        }
        left -= got;
        sectorsDone += chunk;
        done_ += chunk;
        if (progress_)
            progress_->Progress(static_cast<double>(done_) / static_cast<double>(total_));
    }
    return true;
}

bool FilePass::SkipRest(const LDiscNode& node, uint64_t sectors, uint64_t sectorsDone)
{
    done_ += sectors - sectorsDone;
    if (progress_)
        progress_->Progress(static_cast<double>(done_) / static_cast<double>(total_));
    LBurnResult skipped;
    if (writer_.SkipTo(node.extent + sectors, skipped))
        return true;
    result_ = skipped;
    return false;
}

} // namespace

bool LVerifyBurn(LProcessContext* progress, LSectorWriter& writer, std::vector<uint8_t>& buffer,
                 LDiscNode& root, uint64_t& done, uint64_t totalSectors, LBurnResult& result)
{
    FilePass pass(progress, writer, buffer, done, std::max<uint64_t>(1, totalSectors), result);
    bool ok = true;
    root.Walk([&](LDiscNode& node) {
        if (ok && !node.isFolder)
            ok = pass.Run(node);
    });
    if (ok && pass.Mismatch() && result.Ok())
        result.Set(kBurnVerifyFailed);
    return ok;
}
