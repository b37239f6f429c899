/*
 * Decides which drives the program uses: when the drive-spec environment variable is set, its
 * semicolon-separated specs define scripted "fake:" drives and "emulated:" image drives, and these
 * replace libburn and the /dev/srN nodes entirely. The spec list is parsed once, on first use and
 * under a mutex, and LReloadProgramDrives drops it so that the next use parses it again. Callers
 * reach drives through LProgramBurnBackend for the drive interface, or through
 * LOpenProgramDataDrive for a closed SCSI device that a data burn opens itself. Emulated drives
 * are wrapped in LMmcBurnDrive, which caches the disc state that Look reads at construction, after
 * an erase or tray opening, and on Reassess.
 */
#include "burn/disc/LProgramDrives.h"

#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LDiscServices.h"
#include "burn/disc/LMediaProfileTable.h"
#include "burn/disc/LMediaType.h"
#include "burn/disc/LOpticalDriveNumbering.h"
#include "burn/mmc/LDriveCapabilities.h"
#include "burn/mmc/LMmcCommands.h"
#include "burn/mmc/LMmcDisc.h"
#include "burn/mmc/LSgIoTransport.h"
#include "burn/mmc/emulated/LEmulatedMmcDrive.h"
#include "foundation/log/LLog.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A spec drive's address is this prefix followed by the entry's position in the spec list, e.g.
// "drive:1" for the second spec.
constexpr const char* kAddressPrefix = "drive:";

// For these media, Look derives Blank or Full from the used blocks, and free space is the capacity
// minus the blocks used.
bool Overwritable(uint32_t media)
{
    return media == kMediaDvdPlusRw || media == kMediaDvdRam || media == kMediaBdRe ||
           media == kMediaHdDvdRam;
}

// An emulated MMC drive seen through the drive-services interface: the disc
// state, capacity and erase come from the same MMC commands the data-disc
// burn uses. Audio tracks are refused: the audio-CD engine needs libburn.
class LMmcBurnDrive : public LBurnDrive
{
public:
    // Look runs at once so that the caller can check Opened before using the drive; if the open
    // fails, the reason is in OpenMessage.
    explicit LMmcBurnDrive(std::unique_ptr<LScsiDevice> device) : device_(std::move(device)) { Look(); }

    // An Eject request is carried out here, with the same load-or-eject call OpenTray uses, and
    // the device is closed afterwards.
    ~LMmcBurnDrive() override
    {
        if (eject_)
            LMmcLoadOrEject(context_, *device_, false);
        device_->Close();
    }

    // The vendor and product names are fixed; the write flags come from the capabilities Look
    // read, and DVD writing counts as available if any of the four DVD recordable formats is.
    LBurnDriveIdentity Identity() override
    {
        LBurnDriveIdentity id;
        id.vendor = "QUORIN";
        id.product = "Emulated Writer";
        id.writeCd = caps_.cdWrite;
        id.writeCdSao = caps_.cdSao;
        id.writeDvd = caps_.dvdRWrite || caps_.dvdRwWrite || caps_.dvdPlusRWrite || caps_.dvdPlusRwWrite;
        id.writeDvdPlusR = caps_.dvdPlusRWrite;
        id.writeDvdRam = caps_.dvdRamWrite;
        id.writeBd = caps_.bdWrite;
        id.writeHdDvd = caps_.hdDvdWrite;
        id.maxWriteSpeed = caps_.maxWriteSpeed;
        return id;
    }
    LBurnDiscStatus DiscStatus() override { return status_; }
    bool IsErasable() override { return erasable_; }
    // When the drive is unready the profile reads 0, and the name comes from media_, which Look
    // leaves as "No Disc" in that case.
    int Profile(std::string* name) override
    {
        if (name)
            *name = LMediaTypeName(media_);
        return status_ == LBurnDiscStatus::Unready ? 0 : profile_;
    }
    int64_t FreeBlocks() override { return freeBlocks_; }
    int64_t UsedBlocks() override { return usedBlocks_; }
    int64_t OverwritableBlocks() override { return overwritableBlocks_; }
    std::vector<uint32_t> WriteSpeeds() override
    {
        // No speeds are offered while the drive is unready, even when caps_ holds some.
        return status_ == LBurnDiscStatus::Unready ? std::vector<uint32_t>{} : caps_.writeSpeeds;
    }
    bool Reassess() override { return Look(); }

    // The erase finishes before this returns, and true only means the request was taken; the
    // outcome is read through WroteWell and LastMessage. Passing 1 asks for a fast erase, 0 for a
    // full one.
    bool StartErase(bool fast) override
    {
        LBurnResult result;
        LMmcEraseDisc(result, context_, *device_, media_, fast ? 1 : 0);
        wroteWell_ = result.Ok();
        if (!wroteWell_) {
            char text[1200];
            result.Describe(text, sizeof text);
            message_ = text;
        }
        // The disc is re-read whether the erase worked or not, so the status and block counts
        // match what is now in the drive.
        Look();
        return true;
    }
    // Audio writes are refused, and the reason is left for LastMessage.
    bool StartWrite(const LBurnWriteRequest&) override
    {
        message_ = "This drive takes data discs only";
        return false;
    }
    // Since an erase completes inside StartErase, there is never work in progress to report or
    // cancel.
    LBurnDriveActivity Activity(LBurnProgressInfo*) override { return LBurnDriveActivity::Idle; }
    void Cancel() override {}
    bool WroteWell() override { return wroteWell_; }
    void FinishWrite() override {}
    std::string LastMessage() override { return message_; }
    // Only marks the request; the tray opens when the drive object is destroyed.
    bool Eject() override
    {
        eject_ = true;
        return true;
    }
    // Unlike Eject, this opens the tray at once and then re-reads the drive state.
    bool OpenTray() override
    {
        if (!device_->IsOpen() || LMmcLoadOrEject(context_, *device_, false) != 0)
            return false;
        Look();
        return true;
    }

    // These share message_ with LastMessage; OpenMessage holds the open failure only while Opened
    // is false.
    bool Opened() const { return opened_; }
    const std::string& OpenMessage() const { return message_; }

private:
    // Refreshes all the cached disc state. It returns false only when the device cannot be opened
    // or the ready wait reports the drive missing; every other failure keeps the defaults set
    // below (Unready, no disc, zero blocks) and returns true, so a drive without a usable disc
    // still counts as present.
    bool Look()
    {
        LBurnResult result;
        // A device left open by an earlier Look is reused rather than opened again.
        if (!device_->IsOpen() && device_->Open(context_, result) != 0) {
            char text[1200];
            result.Describe(text, sizeof text);
            message_ = text;
            opened_ = false;
            return false;
        }
        opened_ = true;
        // Resetting before every probe means a step that fails below leaves no values from the
        // previous disc.
        status_ = LBurnDiscStatus::Unready;
        freeBlocks_ = usedBlocks_ = overwritableBlocks_ = 0;
        erasable_ = false;
        media_ = kMediaNoDisc;
        profile_ = 0;
        // A failure to read the capabilities is ignored; clearing result lets the ready wait start
        // from a clean state.
        LMmcGetDriveCapabilities(result, context_, *device_, caps_);
        result.Clear();
        LMmcWaitOptions wait;
        wait.budgetMs = 2000;
        LMmcWaitUnitReady(result, context_, *device_, wait);
        if (!result.Ok())
            return result.code != kBurnDriveMissing;
        LMmcIdentifyMedia(result, context_, *device_, media_, &profile_);
        if (!result.Ok() || media_ == kMediaNoDisc)
            return true;
        LMmcDiscInfo disc;
        LMmcReadDiscInformation(result, context_, *device_, disc);
        if (!result.Ok())
            return true;
        bool lastAddress = false;
        usedBlocks_ = LMmcGetExistingSessionSize(context_, *device_, media_, false, &lastAddress);
        // The disc's last address counts from 0: the blocks used are one more.
        if (lastAddress)
            ++usedBlocks_;
        // A disc counts as erasable when its disc information says so or when its media type is
        // overwritable.
        erasable_ = disc.Erasable() || Overwritable(media_);
        // For overwritable media the status follows the used blocks; for other media, disc status
        // 0 is Blank, 1 is Appendable and any other value is Full.
        if (Overwritable(media_))
            status_ = usedBlocks_ == 0 ? LBurnDiscStatus::Blank : LBurnDiscStatus::Full;
        else if (disc.Status() == 0)
            status_ = LBurnDiscStatus::Blank;
        else if (disc.Status() == 1)
            status_ = LBurnDiscStatus::Appendable;
        else
            status_ = LBurnDiscStatus::Full;
        // A closed disc has no room left, but a rewritable one still has
        // all of it to give once it is erased.
        const bool closed = status_ == LBurnDiscStatus::Full && !Overwritable(media_);
        // A closed disc that cannot be erased has no free or overwritable blocks to report, so the
        // capacity query is skipped.
        if (closed && !erasable_)
            return true;
        uint32_t blocks = 0;
        result.Clear();
        LMmcGetWritableBlocks(result, context_, *device_, disc, media_, blocks);
        if (!result.Ok())
            return true;
        // For an erasable disc, the whole capacity is what an erase would give back.
        if (erasable_)
            overwritableBlocks_ = blocks;
        // On overwritable media, free space is the capacity minus the used blocks, never below 0:
        // with 2295104 blocks and 100000 used, 2195104 are free. Other open discs report the
        // queried value unchanged.
        if (!closed)
            freeBlocks_ = Overwritable(media_) ? std::max<int64_t>(0, int64_t(blocks) - usedBlocks_) : blocks;
        return true;
    }

    // Owned for the drive's whole lifetime, and closed in the destructor.
    std::unique_ptr<LScsiDevice> device_;
    LLocalProcessContext context_;
    LDriveCapabilities caps_;
    LBurnDiscStatus status_ = LBurnDiscStatus::Unready;
    uint32_t media_ = kMediaNoDisc;
    int profile_ = 0;
    int64_t freeBlocks_ = 0;
    int64_t usedBlocks_ = 0;
    int64_t overwritableBlocks_ = 0;
    bool erasable_ = false;
    // Starts true, so a drive that has not erased anything reports success.
    bool wroteWell_ = true;
    bool eject_ = false;
    bool opened_ = false;
    std::string message_;
};

// Splits at every separator and keeps empty parts: "a;;b" gives "a", "" and "b", and "" gives one
// empty part.
std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

// Empty specs are skipped, so "" yields a backend with no drives. Any bad spec fails the whole
// list, with the reason in error. Fake scripts are numbered in their order among the fakes only,
// and that number is how Grab reaches them later.
std::unique_ptr<LDriveSpecBackend> LDriveSpecBackend::Create(const std::string& specs, std::string* error)
{
    std::unique_ptr<LDriveSpecBackend> backend(new LDriveSpecBackend());
    std::vector<LFakeBurnDriveScript> scripts;
    for (const std::string& spec : SplitOn(specs, ';')) {
        if (spec.empty())
            continue;
        Entry entry;
        // rfind at position 0 only tests for the prefix; the text after "fake:" is handed to the
        // script parser.
        if (spec.rfind("fake:", 0) == 0) {
            LFakeBurnDriveScript script;
            if (!LParseFakeBurnDrive(spec.c_str() + 5, script)) {
                if (error)
                    *error = "bad fake drive \"" + spec + "\"";
                return nullptr;
            }
            entry.fake = true;
            entry.fakeIndex = scripts.size();
            scripts.push_back(script);
        } else if (spec.rfind("emulated:", 0) == 0 && spec.size() > 9) {
            entry.emulated = spec.substr(9);
        } else {
            if (error)
                *error = "bad drive \"" + spec + "\" (fake:... or emulated:FILE.img,...)";
            return nullptr;
        }
        backend->entries_.push_back(entry);
    }
    // The fake backend is created even when there are no scripts, so fakes_ is not null after a
    // successful Create.
    backend->fakes_ = std::make_unique<LFakeBurnBackend>(std::move(scripts));
    return backend;
}

LDriveSpecBackend::~LDriveSpecBackend() = default;

// One address per spec, in spec order, for fake and emulated entries alike.
std::vector<std::string> LDriveSpecBackend::DriveAddresses()
{
    std::vector<std::string> addresses;
    for (size_t i = 0; i < entries_.size(); ++i)
        addresses.push_back(kAddressPrefix + std::to_string(i));
    return addresses;
}

// The first open gets the full description; later opens drop the profile= and blocks= parts, so
// "FILE.img,profile=...,blocks=...,rest" becomes "FILE.img,rest". inserted is set before any open
// is tried, so even a failed first open makes later ones use the short form.
std::string LDriveSpecBackend::EmulatedDescription(Entry& entry)
{
    if (!entry.inserted) {
        entry.inserted = true;
        return entry.emulated;
    }
    // The disc is in the drive now: naming its kind again would put a new
    // blank one in its place.
    std::string kept;
    for (const std::string& part : SplitOn(entry.emulated, ',')) {
        if (part.rfind("profile=", 0) == 0 || part.rfind("blocks=", 0) == 0)
            continue;
        kept += (kept.empty() ? "" : ",") + part;
    }
    return kept;
}

std::unique_ptr<LBurnDrive> LDriveSpecBackend::Grab(const std::string& address, std::string* message)
{
    const size_t prefix = std::strlen(kAddressPrefix);
    size_t index = entries_.size();
    // An address without the prefix leaves index at the list size and fails below; strtoul reads
    // the leading digits, so "drive:1x" gives 1 and "drive:" gives 0.
    if (address.compare(0, prefix, kAddressPrefix) == 0)
        index = std::strtoul(address.c_str() + prefix, nullptr, 10);
    if (index >= entries_.size()) {
        if (message)
            *message = "No such drive: " + address;
        return nullptr;
    }
    Entry& entry = entries_[index];
    // Fake entries go to the fake backend under its own "fake:N" address, where N counts fakes
    // only.
    if (entry.fake)
        return fakes_->Grab("fake:" + std::to_string(entry.fakeIndex), message);
    LBurnResult result;
    std::unique_ptr<LEmulatedMmcDrive> transport =
        LEmulatedMmcDrive::Open(EmulatedDescription(entry), result);
    if (!transport) {
        if (message) {
            char text[1200];
            result.Describe(text, sizeof text);
            *message = text;
        }
        return nullptr;
    }
    // The transport is wrapped as a SCSI device and then as a drive whose constructor has already
    // probed it; if that open failed, its message is passed on and no drive is returned.
    auto drive = std::make_unique<LMmcBurnDrive>(std::make_unique<LScsiDevice>(std::move(transport)));
    if (!drive->Opened()) {
        if (message)
            *message = drive->OpenMessage();
        return nullptr;
    }
    return drive;
}

// Gives a data burn the raw device. Fake drives are refused, and an emulated entry is opened
// through the same shortened description as Grab uses.
std::unique_ptr<LScsiDevice> LDriveSpecBackend::OpenScsi(uint32_t index, LBurnResult& result)
{
    if (index >= entries_.size()) {
        result.Set(kBurnDriveMissing);
        return nullptr;
    }
    Entry& entry = entries_[index];
    if (entry.fake) {
        result.Set(43, "This drive writes audio CDs only");
        return nullptr;
    }
    std::unique_ptr<LEmulatedMmcDrive> transport =
        LEmulatedMmcDrive::Open(EmulatedDescription(entry), result);
    if (!transport)
        return nullptr;
    // The burn opens the device itself.
    transport->Close();
    return std::make_unique<LScsiDevice>(std::move(transport));
}

namespace {

// Process-wide state: loaded means the environment has been read, and specs stays null when the
// variable is unset, which selects libburn.
struct ProgramDrives
{
    std::mutex lock;
    bool loaded = false;
    std::unique_ptr<LDriveSpecBackend> specs;
};

// Reads the environment once, under the lock. A bad list is logged and replaced by an empty spec
// backend, so the program then sees no drives rather than the real ones.
ProgramDrives& Drives()
{
    static ProgramDrives drives;
    std::lock_guard<std::mutex> hold(drives.lock);
    if (!drives.loaded) {
        drives.loaded = true;
        const char* text = std::getenv("QUORIN_DRIVES");
        if (text != nullptr) {
            std::string error;
            drives.specs = LDriveSpecBackend::Create(text, &error);
            if (!drives.specs) {
                LLogErrorF("QUORIN_DRIVES: %s", error.c_str());
                drives.specs = LDriveSpecBackend::Create("", nullptr);
            }
        }
    }
    return drives;
}

} // namespace

// Drives takes and releases the lock itself, so it runs before the lock is taken here. Any backend
// handed out earlier by LProgramDriveSpecs is destroyed, and the next Drives call reads the
// environment again.
void LReloadProgramDrives()
{
    ProgramDrives& drives = Drives();
    std::lock_guard<std::mutex> hold(drives.lock);
    drives.specs.reset();
    drives.loaded = false;
}

// Null means that no spec list is set and libburn serves the drives.
LDriveSpecBackend* LProgramDriveSpecs()
{
    return Drives().specs.get();
}

LBurnBackend& LProgramBurnBackend()
{
    if (LDriveSpecBackend* specs = LProgramDriveSpecs())
        return *specs;
    return LGetLibburnBackend();
}

// With spec drives, index is a position in the spec list; otherwise it is a position in the sorted
// /dev/srN list. kBurnNoDrive, or an index past the list, sets kBurnDriveMissing.
std::unique_ptr<LScsiDevice> LOpenProgramDataDrive(uint32_t index, LBurnResult& result)
{
    result.Clear();
    if (index == kBurnNoDrive) {
        result.Set(kBurnDriveMissing);
        return nullptr;
    }
    if (LDriveSpecBackend* specs = LProgramDriveSpecs())
        return specs->OpenScsi(index, result);
    const std::vector<std::string> paths = LListOpticalDrivePaths();
    if (index >= paths.size()) {
        result.Set(kBurnDriveMissing);
        return nullptr;
    }
    // Only a burn opens the drive this way: a disc the desktop mounted is
    // let go for it.
    std::unique_ptr<LScsiTransport> transport =
        LSgIoTransport::Open(paths[index], result, LMountedDisc::kUnmount);
    if (!transport)
        return nullptr;
    // As with emulated drives, the transport is closed after it opens, and the burn opens it again
    // itself.
    transport->Close();
    return std::make_unique<LScsiDevice>(std::move(transport));
}

void LInstallProgramDriveScan()
{
    // The installed scan reports, for each drive in scan order, whether it can write CDs; a failed
    // scan gives an empty list.
    LSetBurnDriveScan([] {
        LLocalProcessContext context;
        LBurnDriveList list;
        std::vector<bool> cd;
        if (LScanBurnDrives(&context, LProgramBurnBackend(), list) == 0)
            for (uint32_t i = 0; i < list.count; ++i)
                cd.push_back(list.drives[i].canWriteCd);
        return cd;
    });
}

// Vendor and product are joined by a space and passed through a 260-byte buffer; the product is
// added only when the vendor part is shorter than 252 characters.
std::string LGetDiscDeviceName(LBurnDrive& drive)
{
    const LBurnDriveIdentity id = drive.Identity();
    char text[260];
    LBurnCopyText(text, sizeof text, id.vendor.c_str());
    std::string name = text;
    if (name.size() < 252) {
        name += " " + id.product;
        LBurnCopyText(text, sizeof text, name.c_str());
        name = text;
    }
    return name;
}

// Grabs the drive only to read its identity; when no drive is returned, the name is empty.
std::string LGetDriveNameByIndex(uint32_t index)
{
    std::unique_ptr<LBurnDrive> drive = LGetBurnDevice(LProgramBurnBackend(), index);
    return drive ? LGetDiscDeviceName(*drive) : std::string();
}

// For an emulated drive, Eject only marks the request, and the tray opens when the drive object is
// released as this function returns.
bool LEjectProgramDrive(uint32_t index)
{
    if (index == kBurnNoDrive)
        return false;
    std::unique_ptr<LBurnDrive> drive = LGetBurnDevice(LProgramBurnBackend(), index);
    return drive && drive->Eject();
}
