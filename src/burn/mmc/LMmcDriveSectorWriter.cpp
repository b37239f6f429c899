#include "burn/mmc/LMmcDriveSectorWriter.h"

#include "burn/mmc/LMmcCommands.h"
#include "foundation/threads/LProcessContext.h"

#include <cstring>

LMmcDriveSectorWriter::LMmcDriveSectorWriter(LProcessContext& context, LScsiDevice& device,
                                             uint32_t firstBlock, uint32_t blocksPerWrite, bool verify)
    : context_(context), device_(device), verify_(verify),
      buffer_(uint8_t(blocksPerWrite == 0 || blocksPerWrite > 255 ? 16 : blocksPerWrite), 2048, firstBlock,
              verify)
{
}

uint64_t LMmcDriveSectorWriter::NextSector() const
{
    return uint64_t(buffer_.lba) + buffer_.filled / buffer_.blockSize;
}

bool LMmcDriveSectorWriter::Write(const uint8_t* sectors, uint32_t count, LBurnResult& result)
{
    const auto send = [this](LMmcWriteBuffer& buffer, LBurnResult& sent) { return Send(buffer, sent); };
    if (!LMmcBufferedWrite(result, context_, buffer_, sectors, uint64_t(count) * 2048, send))
        return false;
    // Compared at once, so a mismatch is charged to the file being written,
    // not to whichever file fills the unit next.
    return !verify_ || LMmcFlushWriteBuffer(result, buffer_, send);
}

bool LMmcDriveSectorWriter::SkipTo(uint64_t sector, LBurnResult& result)
{
    if (!verify_)
        return LSectorWriter::SkipTo(sector, result);
    // A compare that failed part way leaves the rest of the caller's sectors
    // unread: the reads go on from `sector`.
    buffer_.filled = 0;
    buffer_.lba = uint32_t(sector);
    return true;
}

bool LMmcDriveSectorWriter::Flush(LBurnResult& result)
{
    return LMmcFlushWriteBuffer(
        result, buffer_, [this](LMmcWriteBuffer& buffer, LBurnResult& sent) { return Send(buffer, sent); });
}

bool LMmcDriveSectorWriter::Send(LMmcWriteBuffer& buffer, LBurnResult& result)
{
    const uint32_t count = buffer.filled / buffer.blockSize;
    const uint32_t lba = buffer.lba;
    if (!verify_) {
        LMmcWriteBlocks(result, context_, device_, buffer.Data(), lba, count, 2048);
        return result.Ok();
    }
    // Five tries for a read or a compare; a disc that was changed or is
    // still loading is waited for without using one, but not for ever.
    LMmcClock& clock = device_.Clock();
    const uint64_t start = clock.NowMs();
    for (int attempt = 0; attempt < 5;) {
        if (context_.IsStopRequested()) {
            result.Set(kBurnUserCanceled);
            return false;
        }
        result.Clear();
        const int status = LMmcReadBlocks(context_, device_, buffer.Compare(), lba, count, 2048);
        if (status == 1) {
            result.Set(kBurnUserCanceled);
            return false;
        }
        if (status == 0) {
            bool same = true;
            for (uint32_t i = 0; i < count && same; ++i) {
                if (std::memcmp(buffer.Compare() + size_t(i) * 2048, buffer.Data() + size_t(i) * 2048,
                                2048) != 0) {
                    result.SetFormat(kBurnVerifyFailed, "Sector %u differs", lba + i);
                    same = false;
                }
            }
            if (same)
                return true;
            ++attempt;
            continue;
        }
        const bool notYet = device_.SenseKeyAscIs(6, 0x28) || device_.SenseKeyAscIs(2, 0x04) ||
                            device_.SenseKeyAscIs(2, 0x3A) || device_.SenseKeyAscIs(2, 0x00);
        const LScsiSense sense = device_.LastSense();
        result.SetFormat(kBurnReadError, "Sectors %u to %u cannot be read", lba, lba + count - 1);
        result.senseKey = sense.senseKey;
        result.additionalSenseCode = sense.additionalSenseCode;
        result.additionalSenseCodeQualifier = sense.additionalSenseCodeQualifier;
        if (notYet && clock.NowMs() - start < kMmcLongestWaitMs) {
            // The tray may have been opened meanwhile: close it and wait.
            LMmcLoadOrEject(context_, device_, true);
            LBurnResult ready;
            LMmcWaitOptions wait;
            wait.budgetMs = 60000;
            wait.noDiscIsError = false;
            LMmcWaitUnitReady(ready, context_, device_, wait);
            if (ready.code == kBurnUserCanceled) {
                result.Set(kBurnUserCanceled);
                return false;
            }
            continue;
        }
        ++attempt;
    }
    return false;
}
