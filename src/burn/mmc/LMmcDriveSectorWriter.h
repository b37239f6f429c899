#pragma once
// The drive target of the image writer: sectors are gathered into whole
// write units and sent with WRITE at consecutive addresses from the first
// block; verifying, they are read back and compared instead.

#include "burn/image/LSectorWriter.h"
#include "burn/mmc/LMmcWriteBuffer.h"
#include "burn/mmc/LScsiDevice.h"

class LProcessContext;

class LMmcDriveSectorWriter : public LSectorWriter
{
public:
    LMmcDriveSectorWriter(LProcessContext& context, LScsiDevice& device, uint32_t firstBlock,
                          uint32_t blocksPerWrite, bool verify);

    bool Write(const uint8_t* sectors, uint32_t count, LBurnResult& result) override;
    bool Flush(LBurnResult& result) override;
    uint64_t NextSector() const override;
    bool Verifying() const override { return verify_; }
    bool SkipTo(uint64_t sector, LBurnResult& result) override;

private:
    // The buffer's unit to the drive, or read back and compared.
    bool Send(LMmcWriteBuffer& buffer, LBurnResult& result);

    LProcessContext& context_;
    LScsiDevice& device_;
    bool verify_;
    LMmcWriteBuffer buffer_;
};
