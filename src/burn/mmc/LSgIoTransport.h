#pragma once
// A real drive through the kernel's SCSI generic pass-through on its /dev/srN
// node. The node stays open, exclusively, for the life of the object so that
// nothing else mounts or burns the drive in between.

#include "burn/mmc/LScsiTransport.h"

#include <memory>

// What an exclusive open does about a disc the desktop has mounted.
enum class LMountedDisc {
    kReport,  // tells where it is mounted (looking at a drive)
    kUnmount, // lets it go through udisks2 first (burning)
};

class LSgIoTransport : public LScsiTransport
{
public:
    ~LSgIoTransport() override;

    // Opens the node; a busy drive is code 39, a missing one 15. A drive
    // whose disc the desktop mounted is busy until the disc is unmounted:
    // with kUnmount (a burn) it is unmounted through udisks2 and the node
    // opened again; otherwise, or when it stays mounted, code 39 tells where
    // it is mounted and what to do (LReleaseMountedDisc).
    static std::unique_ptr<LSgIoTransport> Open(const std::string& path, LBurnResult& result,
                                                LMountedDisc mounted = LMountedDisc::kReport);

    void Execute(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t length,
                 LScsiDirection direction, uint32_t timeoutMs, LScsiReply& reply) override;
    std::string Name() const override { return path_; }
    int Open(LBurnResult& result) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }

private:
    LSgIoTransport(int fd, std::string path, LMountedDisc mounted)
        : fd_(fd), path_(std::move(path)), mounted_(mounted)
    {
    }
    int fd_;
    std::string path_;
    LMountedDisc mounted_;
};
