// qd-disc drives [--drive D]: each optical drive as
// "N<TAB>/dev/srN<TAB>VENDOR PRODUCT<TAB>write=LIST|-".

#include "QdCommand.h"
#include "QdScsiDrive.h"

#include "burn/disc/LOpticalDriveNumbering.h"
#include "burn/mmc/LDriveCapabilities.h"
#include "burn/mmc/LMmcOpcodes.h"
#include "burn/mmc/LSgIoTransport.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdio>
#include <string>

namespace {

// Strips trailing blanks and NULs from a fixed-width field, so "XY      " comes out as "XY". A
// field made only of padding comes out empty.
std::string Trimmed(const uint8_t* bytes, size_t length)
{
    std::string text(reinterpret_cast<const char*>(bytes), length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// Builds "VENDOR PRODUCT<TAB>write=LIST". Vendor and product come from a 36-byte INQUIRY, and the
// write list from the drive capabilities. Each part that fails shows as "-".
std::string Describe(LScsiDevice& device)
{
    LLocalProcessContext context;
    uint8_t inquiry[36] = {};
    // Byte 4 of the 6-byte INQUIRY is the allocation length, 36 here. The command gets 5000 ms.
    const uint8_t cdb[6] = {kMmcOpInquiry, 0, 0, 0, sizeof inquiry, 0};
    std::string name = "-";
    // At least 32 bytes must arrive so that both fields are whole: the vendor at bytes 8 to 15 and
    // the product at 16 to 31.
    if (device.ExecuteCommand(context, cdb, 6, inquiry, sizeof inquiry, 5000, LScsiDirection::kFromDevice) ==
            0 &&
        device.BytesMoved() >= 32)
        name = Trimmed(inquiry + 8, 8) + " " + Trimmed(inquiry + 16, 16);
    LBurnResult result;
    LDriveCapabilities caps;
    LMmcGetDriveCapabilities(result, context, device, caps);
    return name + "\twrite=" + (result.Ok() ? caps.WriteList() : std::string("-"));
}

int RunDrives(int argc, char** argv)
{
    const char* only = QdOption(argc, argv, "--drive");
    if (only != nullptr) {
        QdScsiDrive drive;
        if (const int bad = QdOpenScsiDrive(only, QdOption(argc, argv, "--trace"), drive))
            return bad;
        // With --drive only that drive is shown. It is always numbered 0, whatever its place in
        // the list, and is named by its transport.
        std::printf("0\t%s\t%s\n", drive.device->Transport().Name().c_str(), Describe(*drive.device).c_str());
        return 0;
    }
    const std::vector<std::string> paths = LListOpticalDrivePaths();
    for (size_t i = 0; i < paths.size(); ++i) {
        LBurnResult result;
        auto transport = LSgIoTransport::Open(paths[i], result);
        if (!transport) {
            // A busy drive is still listed, without poking it.
            std::printf("%zu\t%s\t-\twrite=-\n", i, paths[i].c_str());
            continue;
        }
        LScsiDevice device(std::move(transport));
        std::printf("%zu\t%s\t%s\n", i, paths[i].c_str(), Describe(device).c_str());
    }
    // Exit 1 only when no optical drive exists. Busy drives still count as listed.
    return paths.empty() ? 1 : 0;
}

QdRegistrar reg("drives", "drives [--drive D] [--trace FILE]", &RunDrives);

} // namespace
