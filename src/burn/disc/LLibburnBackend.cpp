/*
 * Implements the burner backend on libburn. Grab starts libburn once per process, grabs the drive
 * at an address and wraps it in a LibburnDrive, which owns the returned drive info array and,
 * during a write, the disc and write options it builds. StartErase and StartWrite hand the job to
 * libburn, which runs it on its own thread; callers poll Activity, check WroteWell and then call
 * FinishWrite to free what the write used. Messages queued by libburn are drained into the log,
 * and the most recent severe one becomes the drive's last message.
 */
#include "burn/disc/LLibburnBackend.h"

#include "burn/disc/LOpticalDriveNumbering.h"
#include "foundation/log/LLog.h"

#include <libburn/libburn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>

using namespace burn;

namespace {

// DrainMessages reads libburn's message queue, which every drive object shares, so draining is
// serialized.
std::mutex gMessageLock;

// Exact, case-sensitive match against the severities that are logged as errors and kept as the
// last message; any other severity goes to the info log.
bool SevereEnough(const char* severity)
{
    static const char* const kSevere[] = {"SORRY", "WARNING_FAILURE", "FAILURE", "MISHAP", "FATAL", "ABORT"};
    for (const char* s : kSevere)
        if (std::strcmp(severity, s) == 0)
            return true;
    return false;
}

class LibburnDrive : public LBurnDrive
{
public:
    // Takes ownership of infos, which the destructor or OpenTray frees; the first entry's drive is
    // the one used.
    LibburnDrive(burn_drive_info* infos, std::string address)
        : infos_(infos), drive_(infos[0].drive), address_(std::move(address))
    {
    }

    ~LibburnDrive() override
    {
        // Lost when taken again after opening the tray: nothing is held.
        if (drive_ == nullptr)
            return;
        if (busy_ && burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE) {
            // libburn's writer thread still reads the sources: leaving the
            // drive grabbed and the disc allocated is the only safe choice.
            LLogError("Burner still busy at release; its job is left running");
            return;
        }
        // The write objects are freed before the drive is released, and the messages of the
        // release are drained into the log last.
        FinishWrite();
        // The tray opens on release only if Eject was called.
        burn_drive_release(drive_, eject_ ? 1 : 0);
        burn_drive_info_free(infos_);
        LLibburnBackend::DrainMessages();
    }

    LBurnDriveIdentity Identity() override
    {
        LBurnDriveIdentity id;
        id.vendor = infos_[0].vendor;
        id.product = infos_[0].product;
        id.writeCd = infos_[0].write_cdr || infos_[0].write_cdrw;
        // SAO counts only for a drive that can write CD at all.
        id.writeCdSao = id.writeCd && (infos_[0].sao_block_types & BURN_BLOCK_SAO) != 0;
        id.writeDvd = infos_[0].write_dvdr != 0;
        id.writeDvdRam = infos_[0].write_dvdram != 0;
        int count = 0;
        int profiles[64];
        char current[64];
        // The profiles the drive reports add to the flags set above and never clear one; at most
        // 64 entries are read, to fit the arrays.
        if (burn_drive_get_all_profiles(drive_, &count, profiles, current) == 1) {
            for (int i = 0; i < count && i < 64; ++i) {
                switch (profiles[i]) {
                case 0x1B:
                case 0x2B:
                    id.writeDvdPlusR = true;
                    id.writeDvd = true;
                    break;
                case 0x1A:
                case 0x11:
                case 0x13:
                case 0x14:
                case 0x15:
                    id.writeDvd = true;
                    break;
                case 0x12:
                    id.writeDvdRam = true;
                    break;
                case 0x41:
                case 0x42:
                case 0x43:
                    id.writeBd = true;
                    break;
                case 0x51:
                case 0x52:
                    id.writeHdDvd = true;
                    break;
                case 0x09:
                case 0x0A:
                    id.writeCd = true;
                    break;
                default:
                    break;
                }
            }
        }
        const int speed = burn_drive_get_write_speed(drive_);
        // A non-positive speed from libburn becomes 0.
        id.maxWriteSpeed = speed > 0 ? static_cast<uint32_t>(speed) : 0;
        return id;
    }

    LBurnDiscStatus DiscStatus() override
    {
        if (drive_ == nullptr)
            return LBurnDiscStatus::Unready;
        switch (burn_disc_get_status(drive_)) {
        case BURN_DISC_BLANK:
            return LBurnDiscStatus::Blank;
        case BURN_DISC_APPENDABLE:
            return LBurnDiscStatus::Appendable;
        case BURN_DISC_FULL:
            return LBurnDiscStatus::Full;
        case BURN_DISC_UNSUITABLE:
            return LBurnDiscStatus::Unsuitable;
        // Any other status, an empty drive among them, reads as Unready.
        default:
            return LBurnDiscStatus::Unready;
        }
    }

    bool IsErasable() override { return burn_disc_erasable(drive_) == 1; }

    int Profile(std::string* name) override
    {
        int profile = 0;
        char text[80] = {};
        // On failure 0 comes back and name is left unchanged.
        if (burn_disc_get_profile(drive_, &profile, text) != 1)
            return 0;
        if (name)
            *name = text;
        return profile;
    }

    int64_t FreeBlocks() override
    {
        const off_t bytes = burn_disc_available_space(drive_, nullptr);
        // Bytes become 2048-byte blocks, rounded down: 4,700,000,000 bytes give 2,294,921 blocks.
        // Zero or negative space gives 0.
        return bytes > 0 ? bytes / 2048 : 0;
    }

    int64_t OverwritableBlocks() override
    {
        // A busy drive answers 0 without querying the disc.
        if (busy_ || burn_disc_erasable(drive_) != 1)
            return 0;
        int profile = 0;
        char name[80] = {};
        burn_disc_get_profile(drive_, &profile, name);
        if (profile == 0x0A) {
            // A CD-RW holds what its ATIP says: the start of the lead-out.
            int start = 0, end = 0;
            if (burn_disc_read_atip(drive_) == 1 &&
                burn_drive_get_start_end_lba(drive_, &start, &end, 0) == 1 && end > 0)
                return end;
            return 0;
        }
        // DVD-RW, DVD+RW, BD-RE: the formatted, or the largest formattable, size.
        int status = 0, formats = 0;
        off_t size = 0;
        unsigned blockSize = 0;
        // The size comes in bytes and is turned into 2048-byte blocks; no size, or a failed query,
        // gives 0.
        if (burn_disc_get_formats(drive_, &status, &size, &blockSize, &formats) == 1 && size > 0)
            return size / 2048;
        return 0;
    }

    int64_t UsedBlocks() override
    {
        const burn_disc_status status = burn_disc_get_status(drive_);
        // Only a disc with written content has used sectors.
        if (status != BURN_DISC_APPENDABLE && status != BURN_DISC_FULL)
            return 0;
        burn_disc* disc = burn_drive_get_disc(drive_);
        if (disc == nullptr)
            return 0;
        const int sectors = burn_disc_get_sectors(disc);
        // The disc object from burn_drive_get_disc is freed right after its sector count is read.
        burn_disc_free(disc);
        return sectors > 0 ? sectors : 0;
    }

    std::vector<uint32_t> WriteSpeeds() override
    {
        std::vector<uint32_t> speeds;
        burn_speed_descriptor* list = nullptr;
        if (burn_drive_get_speedlist(drive_, &list) == 1) {
            // Entries with a non-positive write speed or a source of 3 are left out, and the list
            // is freed afterwards.
            for (burn_speed_descriptor* s = list; s != nullptr; s = s->next)
                if (s->write_speed > 0 && s->source != 3)
                    speeds.push_back(static_cast<uint32_t>(s->write_speed));
            burn_drive_free_speedlist(&list);
        }
        return speeds;
    }

    bool Reassess() override
    {
        if (drive_ == nullptr)
            return false;
        // While a job runs, the drive counts as present without being re-assessed.
        if (busy_)
            return true;
        return burn_drive_re_assess(drive_, 0) == 1;
    }

    bool StartErase(bool fast) override
    {
        // Old queued messages are drained first so that LastMessage reports this job.
        LLibburnBackend::DrainMessages();
        busy_ = true;
        // burn_disc_erase starts the job and reports nothing, so the start always counts as done;
        // a failure shows later through WroteWell and LastMessage.
        burn_disc_erase(drive_, fast ? 1 : 0);
        return true;
    }

    bool StartWrite(const LBurnWriteRequest& request) override
    {
        // Frees any previous write's disc and options before building new ones.
        FinishWrite();
        LLibburnBackend::DrainMessages();
        opts_ = burn_write_opts_new(drive_);
        disc_ = burn_disc_create();
        burn_session* session = burn_session_create();
        burn_disc_add_session(disc_, session, BURN_POS_END);
        bool audio = false;
        for (const LBurnWriteTrack& t : request.tracks) {
            burn_track* track = burn_track_create();
            burn_track_define_data(track, 0, 0, 1, t.audio ? BURN_AUDIO : BURN_MODE1);
            if (burn_track_set_source(track, t.source) != BURN_SOURCE_OK) {
                // A failed attach frees the track, the session and, through FinishWrite, the disc
                // and options, so nothing of this write is kept.
                burn_track_free(track);
                burn_session_free(session);
                lastMessage_ = "The track data could not be attached";
                FinishWrite();
                return false;
            }
            burn_session_add_track(session, track, BURN_POS_END);
            // The session keeps its own reference to the added track, so the local one is
            // released; the session is released the same way once all tracks are in the disc.
            burn_track_free(track);
            audio = audio || t.audio;
        }
        burn_session_free(session);
        // SAO writes the session in one go; otherwise each track is written TAO with Mode 1
        // blocks.
        if (request.sao)
            burn_write_opts_set_write_type(opts_, BURN_WRITE_SAO, BURN_BLOCK_SAO);
        else
            burn_write_opts_set_write_type(opts_, BURN_WRITE_TAO, BURN_BLOCK_MODE1);
        burn_write_opts_set_underrun_proof(opts_, 1);
        burn_write_opts_set_perform_opc(opts_, 1);
        // multi set to 0 closes the disc against later sessions.
        burn_write_opts_set_multi(opts_, 0);
        burn_drive_set_speed(drive_, 0, request.speed);
        char reasons[BURN_REASONS_LEN] = {};
        // Checks the options against the disc first; on refusal the reasons text becomes the last
        // message and the write objects are freed.
        if (burn_precheck_write(opts_, disc_, reasons, 0) <= 0) {
            lastMessage_ = reasons;
            FinishWrite();
            return false;
        }
        (void)audio;
        // busy_ is set before the write begins, so the destructor and OpenTray hold off from here
        // on.
        busy_ = true;
        // burn_disc_write runs the write on libburn's own thread; opts_ and disc_ must stay alive
        // until FinishWrite.
        burn_disc_write(opts_, disc_);
        return true;
    }

    LBurnDriveActivity Activity(LBurnProgressInfo* progress) override
    {
        burn_progress p{};
        const burn_drive_status status = burn_drive_get_status(drive_, &p);
        if (progress) {
            progress->track = p.track;
            progress->tracks = p.tracks;
            progress->sector = p.sector;
            progress->sectors = p.sectors;
        }
        switch (status) {
        case BURN_DRIVE_IDLE:
            return LBurnDriveActivity::Idle;
        case BURN_DRIVE_SPAWNING:
            return LBurnDriveActivity::Spawning;
        case BURN_DRIVE_READING:
            return LBurnDriveActivity::Reading;
        case BURN_DRIVE_WRITING:
            return LBurnDriveActivity::Writing;
        case BURN_DRIVE_WRITING_LEADIN:
            return LBurnDriveActivity::WritingLeadIn;
        case BURN_DRIVE_WRITING_LEADOUT:
            return LBurnDriveActivity::WritingLeadOut;
        case BURN_DRIVE_ERASING:
            return LBurnDriveActivity::Erasing;
        case BURN_DRIVE_GRABBING:
            return LBurnDriveActivity::Grabbing;
        case BURN_DRIVE_WRITING_PREGAP:
            return LBurnDriveActivity::WritingPregap;
        case BURN_DRIVE_CLOSING_TRACK:
            return LBurnDriveActivity::ClosingTrack;
        case BURN_DRIVE_CLOSING_SESSION:
            return LBurnDriveActivity::ClosingSession;
        case BURN_DRIVE_FORMATTING:
            return LBurnDriveActivity::Formatting;
        case BURN_DRIVE_READING_SYNC:
            return LBurnDriveActivity::ReadingSync;
        case BURN_DRIVE_WRITING_SYNC:
            return LBurnDriveActivity::WritingSync;
        }
        // Any status not listed counts as Writing.
        return LBurnDriveActivity::Writing;
    }

    void Cancel() override { burn_drive_cancel(drive_); }

    bool WroteWell() override
    {
        // Refreshes busy_ from the drive, so a finished job no longer holds back the destructor or
        // OpenTray.
        busy_ = burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE;
        return burn_drive_wrote_well(drive_) == 1;
    }

    // Frees only what this object built; the drive itself stays grabbed.
    void FinishWrite() override
    {
        if (disc_ != nullptr) {
            burn_disc_free(disc_);
            disc_ = nullptr;
        }
        if (opts_ != nullptr) {
            burn_write_opts_free(opts_);
            opts_ = nullptr;
        }
        busy_ = false;
    }

    bool Eject() override
    {
        // Only marks the tray to open when the destructor releases the drive.
        eject_ = true;
        return true;
    }

    // libburn opens the tray only as it lets a drive go: the drive is given
    // up with the tray opened and taken again without closing it. Should it
    // not come back, the drive counts as gone (Reassess answers false).
    bool OpenTray() override
    {
        if (drive_ == nullptr || busy_)
            return false;
        FinishWrite();
        burn_drive_release(drive_, 1);
        burn_drive_info_free(infos_);
        infos_ = nullptr;
        drive_ = nullptr;
        std::string adr = address_;
        burn_drive_info* infos = nullptr;
        // The drive is grabbed again with load 0 so the tray stays open; on failure drive_ stays
        // null and the drained libburn text becomes the message.
        if (burn_drive_scan_and_grab(&infos, adr.data(), 0) != 1 || infos == nullptr) {
            lastMessage_ = LLibburnBackend::DrainMessages();
            return false;
        }
        infos_ = infos;
        drive_ = infos[0].drive;
        return true;
    }

    std::string LastMessage() override
    {
        // A newly drained severe message replaces the stored one; an empty drain keeps the earlier
        // text.
        std::string message = LLibburnBackend::DrainMessages();
        if (!message.empty())
            lastMessage_ = message;
        return lastMessage_;
    }

private:
    burn_drive_info* infos_;
    burn_drive* drive_;
    std::string address_;
    burn_write_opts* opts_ = nullptr;
    burn_disc* disc_ = nullptr;
    // True from the start of a job until WroteWell sees the drive idle or FinishWrite runs.
    bool busy_ = false;
    bool eject_ = false;
    std::string lastMessage_;
};

} // namespace

LLibburnBackend::LLibburnBackend(const char* devFolder) : devFolder_(devFolder) {}

bool LLibburnBackend::Start()
{
    // Initialized once per process; a failed burn_initialize is remembered and never retried.
    static const bool started = [] {
        if (burn_initialize() != 1)
            return false;
        // Everything worth knowing waits in the queue for the daily log;
        // nothing goes to the terminal.
        char queue[] = "NOTE", print[] = "NEVER", prefix[] = "libburn: ";
        burn_msgs_set_severities(queue, print, prefix);
        return true;
    }();
    return started;
}

std::string LLibburnBackend::DrainMessages()
{
    std::lock_guard<std::mutex> lock(gMessageLock);
    std::string last;
    // "ALL" takes every queued message; the milder ones are logged as info.
    char minimum[] = "ALL";
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int errorCode = 0, osErrno = 0;
    while (burn_msgs_obtain(minimum, &errorCode, text, &osErrno, severity) == 1) {
        if (SevereEnough(severity)) {
            LLogErrorF("libburn %s: %s", severity, text);
            last = text;
        } else {
            LLogInfoF("libburn %s: %s", severity, text);
        }
    }
    // The text of the last severe message, or empty when none came.
    return last;
}

std::vector<std::string> LLibburnBackend::DriveAddresses()
{
    return LListOpticalDrivePaths(devFolder_.c_str());
}

std::unique_ptr<LBurnDrive> LLibburnBackend::Grab(const std::string& address, std::string* message)
{
    if (!Start()) {
        if (message)
            *message = "libburn could not be started";
        return nullptr;
    }
    burn_drive_info* infos = nullptr;
    std::string adr = address;
    // Grabbing with load 1 asks libburn to load the tray.
    if (burn_drive_scan_and_grab(&infos, adr.data(), 1) != 1 || infos == nullptr) {
        const std::string text = DrainMessages();
        if (message)
            *message = text.empty() ? "The drive cannot be opened" : text;
        return nullptr;
    }
    return std::make_unique<LibburnDrive>(infos, address);
}

LBurnBackend& LGetLibburnBackend()
{
    // One backend per process, created on first use.
    static LLibburnBackend backend;
    return backend;
}

// The plain read is preferred over read_xt; a source with neither returns -1, which the fake write
// treats as a read failure.
int LReadBurnSource(burn_source* source, unsigned char* buffer, int size)
{
    if (source->read != nullptr)
        return source->read(source, buffer, size);
    if (source->read_xt != nullptr)
        return source->read_xt(source, buffer, size);
    return -1;
}
