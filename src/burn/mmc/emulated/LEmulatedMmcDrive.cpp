/*
 * Emulates an optical drive that answers MMC command blocks through Execute, using an image file
 * for the disc's sectors and a companion ".state" file for its profile, capacity, next writable
 * block, status, track count and formatted flag. A comma-separated description picks the image, an
 * optional fresh disc profile, a capacity and injected faults. Execute clears the reply, applies
 * injected faults, looks the opcode up in a handler table and dispatches through a member pointer;
 * a no-medium answer comes first for commands that need a disc. Handlers build big-endian answers
 * and pass them through Finish, which copies them, sets the residue and may shorten it. State is
 * saved at track and session closes, blanking, formatting and Close, and checked against the image
 * size on load.
 */
#include "burn/mmc/emulated/LEmulatedMmcDrive.h"

#include "burn/mmc/LMmcOpcodes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Result code for the busy fault, the same code the pass-through transport gives a drive it cannot
// open exclusively.
constexpr int kDriveBusy = 39;
// Every emulated sector is 2048 bytes, so block numbers times this value are byte offsets in the
// image: block 3 starts at byte 6144.
constexpr uint32_t kBlock = 2048;

// One row of the profile table: the name profile= accepts, the profile number reported to the
// host, and the capacity in 2048-byte blocks a fresh disc of that kind gets.
struct ProfileInfo
{
    const char* name;
    int number;
    // Zero for the pressed disc and for no disc, so neither has writable space unless blocks=
    // overrides it.
    uint32_t blocks;
};

// Capacities of ordinary blank discs of each kind.
constexpr ProfileInfo kProfiles[] = {
    {"cdr", 0x0009, 359847},     {"cdrw", 0x000A, 359847},   {"dvd-r", 0x0011, 2298496},
    {"dvd-rw", 0x0014, 2297888}, {"dvd+r", 0x001B, 2295104}, {"dvd+r-dl", 0x002B, 4173824},
    {"dvd+rw", 0x001A, 2295104}, {"bdr", 0x0041, 12219392},  {"bdre", 0x0043, 11826176},
    {"cdrom", 0x0008, 0},        {"none", 0x0000, 0},
};

// Stores x big-endian in two bytes at at; operator[] checks nothing, so the caller must have sized
// the vector to hold at + 1.
void Put16(std::vector<uint8_t>& v, std::size_t at, uint32_t x)
{
    v[at] = uint8_t(x >> 8);
    v[at + 1] = uint8_t(x);
}

// Four-byte form of Put16: 0x30000 at 8 writes 00 03 00 00 into bytes 8 to 11.
void Put32(std::vector<uint8_t>& v, std::size_t at, uint32_t x)
{
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}

// Reads the big-endian 32-bit fields of a command block, such as the block address in bytes 2 to
// 5.
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Accepts only a whole non-negative integer; base 0 lets strtoll read a 0x prefix as hex and a
// leading 0 as octal, so "0x10" and "16" both give 16.
bool ParseNumber(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // errno is cleared so the ERANGE that strtoll sets on overflow is not confused with an older
    // error.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // Trailing text such as "12k", overflow and negative values all fail.
    if (errno != 0 || *end != '\0' || value < 0)
        return false;
    out = value;
    return true;
}

// Parses one fail= setting, a name and colon-separated arguments, into faults; each name sets only
// its own fields, so several fail= settings accumulate. An unknown name, a wrong argument count or
// a bad number returns false, which Open turns into a bad-setting error.
bool ParseFault(const std::string& text, LEmulatedFaults& faults)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ':');)
        parts.push_back(part);
    if (parts.empty())
        return false;
    const std::string& name = parts[0];
    int64_t a = 0, b = 0;
    if (name == "notready" && parts.size() == 2 && ParseNumber(parts[1], a))
        faults.notReady = uint32_t(a);
    else if (name == "change" && parts.size() == 2 && ParseNumber(parts[1], a))
        faults.changeAt = a;
    else if (name == "write-error" && (parts.size() == 2 || parts.size() == 3) && ParseNumber(parts[1], a) &&
             (parts.size() == 2 || ParseNumber(parts[2], b))) {
        // write-error:100 fails one write covering block 100; write-error:100:3 fails three. Open
        // copies the count into writeErrorsLeft_.
        faults.writeErrorLba = a;
        faults.writeErrorTimes = parts.size() == 3 ? uint32_t(b) : 1;
    } else if (name == "opc" && parts.size() == 1)
        faults.opc = true;
    else if (name == "short" && parts.size() == 3 && ParseNumber(parts[1], a) && ParseNumber(parts[2], b) &&
             a < 256) {
        // short:10:8 limits replies to opcode 10 to 8 reported bytes; opcodes must be below 256 to
        // match a command byte.
        faults.shortOpcode = int(a);
        faults.shortBytes = uint32_t(b);
    } else if (name == "timeout" && parts.size() == 2 && ParseNumber(parts[1], a) && a < 256)
        faults.timeoutOpcode = int(a);
    else if (name == "badsense" && parts.size() == 2 && ParseNumber(parts[1], a) && a < 256)
        faults.badSenseOpcode = int(a);
    else if (name == "toc" && parts.size() == 2 && ParseNumber(parts[1], a))
        faults.tocFailures = uint32_t(a);
    else if (name == "reject-streaming" && parts.size() == 1)
        faults.rejectStreaming = true;
    else if (name == "corrupt" && parts.size() == 2 && ParseNumber(parts[1], a))
        faults.corruptLba = a;
    else if (name == "busy" && parts.size() == 1)
        faults.busy = true;
    else if (name == "perf" && parts.size() == 2 && ParseNumber(parts[1], a) && a <= 255)
        faults.writeSpeedDescriptors = uint32_t(a);
    else
        return false;
    return true;
}

} // namespace

// Linear search of kProfiles; an unknown name gives -1 while "none" gives 0, so the >= 0 test in
// Open accepts "none" as a valid empty drive.
int LEmulatedMmcDrive::ProfileNumber(const std::string& name)
{
    for (const ProfileInfo& info : kProfiles)
        if (name == info.name)
            return info.number;
    return -1;
}

// Builds a drive from a description such as "disc.img,profile=dvd-r,blocks=1000,fail=notready:2":
// the first field is the image path, the rest are settings checked in order, and the first bad one
// fails the open with kBurnDriveMissing.
std::unique_ptr<LEmulatedMmcDrive> LEmulatedMmcDrive::Open(const std::string& description,
                                                           LBurnResult& result)
{
    result.Clear();
    std::vector<std::string> fields;
    std::stringstream stream(description);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    // An empty description yields no fields from getline, and a leading comma yields an empty
    // path; either way there is no image.
    if (fields.empty() || fields[0].empty()) {
        result.Set(kBurnDriveMissing, "emulated drive: no image file given");
        return nullptr;
    }
    std::unique_ptr<LEmulatedMmcDrive> drive(new LEmulatedMmcDrive());
    drive->image_ = fields[0];
    std::string profileName;
    int64_t blocks = -1;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        bool ok = false;
        // rfind at position 0 matches only at the start, so this is a prefix test. A repeated
        // setting replaces the earlier one.
        if (field.rfind("profile=", 0) == 0) {
            profileName = field.substr(8);
            ok = ProfileNumber(profileName) >= 0;
        } else if (field.rfind("blocks=", 0) == 0) {
            // -1 stays the not-given marker because ParseNumber never returns a negative; larger
            // values than 0x7FFFFFFF blocks are refused.
            ok = ParseNumber(field.substr(7), blocks) && blocks <= 0x7FFFFFFF;
        } else if (field.rfind("fail=", 0) == 0) {
            ok = ParseFault(field.substr(5), drive->faults);
        }
        if (!ok) {
            result.SetFormat(kBurnDriveMissing, "emulated drive: bad setting \"%s\"", field.c_str());
            return nullptr;
        }
    }
    // The busy fault fails before the image is opened, so nothing is created on disk.
    if (drive->faults.busy) {
        result.SetFormat(kDriveBusy, "%s", drive->Name().c_str());
        return nullptr;
    }
    // Naming a profile inserts a fresh disc: O_TRUNC discards the old sectors and SaveState below
    // overwrites the old state. Without one, the image is kept and its saved state reloaded.
    const bool newDisc = !profileName.empty();
    drive->fd_ = ::open(drive->image_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (newDisc ? O_TRUNC : 0), 0644);
    if (drive->fd_ < 0) {
        result.SetFormat(kBurnDriveMissing, "%s: %s", drive->image_.c_str(), std::strerror(errno));
        return nullptr;
    }
    if (newDisc) {
        // Profile numbers are unique in the table, so exactly one row sets the capacity.
        drive->profile = ProfileNumber(profileName);
        for (const ProfileInfo& info : kProfiles)
            if (info.number == drive->profile)
                drive->capacity = info.blocks;
        // A pressed disc is complete and holds nothing we could add to.
        drive->discStatus = drive->profile == 0x0008 ? 2 : 0;
    } else if (!drive->LoadState()) {
        // With no state file there is no disc: profile 0 makes every medium command answer medium
        // not present.
        drive->profile = 0;
    }
    // blocks= overrides the capacity of both a fresh and a reloaded disc, and the new value is
    // saved with the rest.
    if (blocks >= 0)
        drive->capacity = uint32_t(blocks);
    // Page 5 starts with its page code and a page length of 0x36; it is not part of the state
    // file, so each Open starts it afresh and only MODE SELECT changes it.
    drive->page5_[0] = 0x05;
    drive->page5_[1] = 0x36;
    // The write-error count runs down in its own member, leaving the parsed count in faults as
    // configured.
    drive->writeErrorsLeft_ = drive->faults.writeErrorTimes;
    // Saving at once puts a fresh disc's state on disk so other handles on the same image see it.
    drive->SaveState();
    return drive;
}

LEmulatedMmcDrive::~LEmulatedMmcDrive()
{
    // Close saves any state that changed since the last save or load.
    Close();
}

// Reopens the same image without truncating it; returns 0 when open or already open, and 2 with
// result set when busy or the image cannot be opened. Without a state file LoadState leaves the
// fields unchanged.
int LEmulatedMmcDrive::Open(LBurnResult& result)
{
    result.Clear();
    if (fd_ >= 0)
        return 0;
    if (faults.busy) {
        result.SetFormat(kDriveBusy, "%s", Name().c_str());
        return 2;
    }
    fd_ = ::open(image_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        result.SetFormat(kBurnDriveMissing, "%s: %s", image_.c_str(), std::strerror(errno));
        return 2;
    }
    LoadState();
    return 0;
}

void LEmulatedMmcDrive::Close()
{
    if (fd_ < 0)
        return;
    // Saves only when the state text differs from what was last loaded or saved, so a session of
    // queries leaves the file untouched, while write progress, which Write never saves itself, is
    // written here.
    if (StateText() != savedState_)
        SaveState();
    ::close(fd_);
    fd_ = -1;
}

// Reads key=value lines; a line without '=' or with a bad number is skipped, and a missing key
// reads as 0 because map operator[] inserts a zero.
bool LEmulatedMmcDrive::LoadState()
{
    std::ifstream in(image_ + ".state");
    if (!in)
        return false;
    std::map<std::string, int64_t> values;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        int64_t value = 0;
        if (eq != std::string::npos && ParseNumber(line.substr(eq + 1), value))
            values[line.substr(0, eq)] = value;
    }
    profile = int(values["profile"]);
    capacity = uint32_t(values["capacity"]);
    nextWritable = uint32_t(values["next_writable"]);
    // Masking keeps status within 0 to 3.
    discStatus = uint8_t(values["status"] & 3);
    tracks = uint32_t(values["tracks"]);
    formatted = values["formatted"] != 0;
    // Recorded before the size correction below, so a correction makes the state differ and Close
    // saves it.
    savedState_ = StateText();
    // The state is saved at the steps of a burn, the sectors as they come: a
    // burn killed between the two left sectors the state does not know of.
    // They are on the disc all the same, so a write-once disc that holds any
    // is no longer blank, and the next write goes after them.
    struct stat image;
    if (fd_ >= 0 && Writable() && ::fstat(fd_, &image) == 0) {
        // Rounds the image size up to whole blocks: a 5000-byte image gives (5000 + 2047) / 2048 =
        // 3 blocks.
        const uint64_t written = (uint64_t(image.st_size) + kBlock - 1) / kBlock;
        // A size beyond capacity is not believed, and nothing changes when the state already
        // covers as many blocks.
        if (written > nextWritable && written <= capacity) {
            nextWritable = uint32_t(written);
            // Written data on an overwritable profile means it was formatted; on any other
            // writable disc a blank status becomes 1.
            if (Overwritable())
                formatted = true;
            else if (discStatus == 0)
                discStatus = 1;
        }
    }
    return true;
}

// Serialises exactly the fields LoadState reads back; the text is also compared with savedState_
// to detect unsaved changes.
std::string LEmulatedMmcDrive::StateText() const
{
    std::ostringstream out;
    out << "profile=" << profile << "\ncapacity=" << capacity << "\nnext_writable=" << nextWritable
        << "\nstatus=" << int(discStatus) << "\ntracks=" << tracks << "\nformatted=" << (formatted ? 1 : 0)
        << "\n";
    return out.str();
}

// Several handles may stand for one drive at once (the disc-capacity check
// runs beside a burn, as it would on a real drive): the state file is
// replaced whole, so that a reader never meets it half written and takes the
// drive for one without a disc.
void LEmulatedMmcDrive::SaveState() const
{
    // The pid and a process-wide counter give every scratch file its own name, so concurrent saves
    // never share one.
    static std::atomic<unsigned> counter{0};
    const std::string path = image_ + ".state";
    const std::string scratch = path + "." + std::to_string(getpid()) + "." + std::to_string(counter++);
    const std::string text = StateText();
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(scratch, std::ios::trunc);
        out << text;
        // On a failed write the old state file is left as it was and the scratch file removed.
        if (!out.flush()) {
            std::remove(scratch.c_str());
            return;
        }
    }
    // On POSIX file systems rename replaces the target in one step, so readers see the old file or
    // the new one whole.
    if (std::rename(scratch.c_str(), path.c_str()) != 0) {
        std::remove(scratch.c_str());
        return;
    }
    // savedState_ changes only after a successful rename, so a failed save is retried at Close;
    // being set in a const method, it must be mutable.
    savedState_ = text;
}

// Profiles written in place at any block: 0x001A and 0x0043 from the table, and 0x0013, which only
// FormatUnit produces from a 0x0014 disc.
bool LEmulatedMmcDrive::Overwritable() const
{
    return profile == 0x001A || profile == 0x0043 || profile == 0x0013;
}

bool LEmulatedMmcDrive::Erasable() const
{
    // Includes every overwritable profile, but Blank turns those away, so blanking only ever runs
    // on 0x000A and 0x0014.
    return profile == 0x000A || profile == 0x0014 || profile == 0x0013 || Overwritable();
}

bool LEmulatedMmcDrive::Writable() const
{
    // Any disc but none and the pressed profile; write paths also check discStatus to refuse a
    // closed disc.
    return profile != 0 && profile != 0x0008;
}

// Builds fixed-format sense data: response code 0x70, sense key in byte 2, additional length 10
// for a total of 8 + 10 = 18 bytes, and the additional sense code and qualifier in bytes 12 and
// 13.
void LEmulatedMmcDrive::Check(LScsiReply& reply, uint8_t key, uint8_t asc, uint8_t ascq) const
{
    reply.status = LScsiReply::kCheckCondition;
    reply.scsiStatus = 0x02;
    std::memset(reply.sense, 0, sizeof reply.sense);
    reply.sense[0] = 0x70;
    reply.sense[2] = key;
    reply.sense[7] = 10;
    reply.sense[12] = asc;
    reply.sense[13] = ascq;
    reply.senseLength = 18;
}

// Copies at most length bytes and reports the rest as residue: a 36-byte answer into a 96-byte
// buffer gives resid 60, into an 8-byte buffer copies 8 with resid 0. A null buffer copies nothing
// yet reports length - n.
void LEmulatedMmcDrive::Reply(LScsiReply& reply, uint8_t* data, uint32_t length,
                              const std::vector<uint8_t>& bytes) const
{
    const uint32_t n = std::min<uint32_t>(length, uint32_t(bytes.size()));
    if (data != nullptr && n > 0)
        std::memcpy(data, bytes.data(), n);
    reply.status = LScsiReply::kGood;
    reply.resid = length - n;
}

// Builds a GET CONFIGURATION answer: an 8-byte header with the current profile in bytes 6 and 7,
// then descriptors of code, flags byte, additional length and data. start and type choose which
// appear, and any code in absentFeatures is left out entirely.
std::vector<uint8_t> LEmulatedMmcDrive::Configuration(uint16_t start, int type) const
{
    // 0x08 to 0x0A are the CD profiles of the table, 0x40 to 0x43 the BD ones.
    const bool cd = profile >= 0x08 && profile <= 0x0A;
    const bool bd = profile >= 0x40 && profile <= 0x43;
    const bool present = profile != 0;
    struct Feature
    {
        uint16_t code;
        bool current;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> profiles;
    // Four bytes per known profile with the current flag in the third; only the loaded profile is
    // marked, and with no disc none is.
    for (int number : {0x0043, 0x0041, 0x0040, 0x002B, 0x001B, 0x001A, 0x0014, 0x0013, 0x0011, 0x0010, 0x000A,
                       0x0009, 0x0008}) {
        profiles.push_back(uint8_t(number >> 8));
        profiles.push_back(uint8_t(number));
        profiles.push_back(number == profile ? 1 : 0);
        profiles.push_back(0);
    }
    // Each feature is current only for the profiles it names; 0x0000 and 0x0003 always are.
    const std::vector<Feature> features = {
        {0x0000, true, profiles},
        {0x0003, true, {0x29, 0, 0, 0}},
        {0x001F, present && !cd, {0, 0, 0, 0}},
        {0x0021, profile == 0x0014 || profile == 0x0011, {0, 1, 0, 0}},
        {0x002A, profile == 0x001A, {1, 0, 0, 0}},
        {0x002B, profile == 0x001B, {1, 0, 0, 0}},
        {0x002D, cd, {0x46, 0, 0, 0}},
        {0x002E, cd, {0x0E, 0, 0, 0}},
        {0x002F, profile == 0x0011 || profile == 0x0014, {0x02, 0, 0, 0}},
        {0x003B, profile == 0x002B, {1, 0, 0, 0}},
        {0x0040, bd, {0, 0, 0, 0}},
        {0x0041, profile == 0x0041 || profile == 0x0043, {0, 0, 0, 0}},
    };
    std::vector<uint8_t> out(8, 0);
    Put16(out, 6, uint32_t(profile));
    for (const Feature& feature : features) {
        if (absentFeatures.count(feature.code) != 0)
            continue;
        // Type 2 returns only the feature equal to start, type 1 the current features from start
        // up, any other type all features from start up; type 2 with start 0x002D returns that
        // descriptor even when it is not current.
        const bool wanted = type == 2   ? feature.code == start
                            : type == 1 ? feature.code >= start && feature.current
                                        : feature.code >= start;
        if (!wanted)
            continue;
        out.push_back(uint8_t(feature.code >> 8));
        out.push_back(uint8_t(feature.code));
        // Bit 0 marks current; feature 0 also carries bit 1.
        out.push_back(uint8_t((feature.code == 0 ? 0x02 : 0x00) | (feature.current ? 1 : 0)));
        out.push_back(uint8_t(feature.data.size()));
        out.insert(out.end(), feature.data.begin(), feature.data.end());
    }
    // The length counts every byte after the field itself, so a header-only answer holds 4.
    Put32(out, 0, uint32_t(out.size() - 4));
    return out;
}

// Returns a MODE SENSE(10) answer for one page: an 8-byte header whose first two bytes count what
// follows them, then the page. An unknown page gives an empty vector, which ModeSense10 turns into
// an error.
std::vector<uint8_t> LEmulatedMmcDrive::ModePage(uint8_t page) const
{
    std::vector<uint8_t> body;
    switch (page) {
    case 0x05:
        body.assign(page5_, page5_ + sizeof page5_);
        break;
    case 0x08:
        body = {0x08, 0x0A, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        break;
    case 0x1D:
        body = {0x1D, 0x0A, 0, 0, 0x08, 0, 0, 20, 0, 120, 0, 150};
        break;
    case 0x2A:
        body.assign(28, 0);
        body[0] = 0x2A;
        body[1] = 26;
        body[2] = 0x3F;
        body[3] = 0x13; // CD-R, CD-RW and DVD-R writing; no DVD-RAM
        break;
    default:
        return {};
    }
    std::vector<uint8_t> out(8, 0);
    out.insert(out.end(), body.begin(), body.end());
    // Page 8 has a 12-byte body, so the answer is 20 bytes and the field holds 18.
    Put16(out, 0, uint32_t(out.size() - 2));
    return out;
}

void LEmulatedMmcDrive::Execute(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t length,
                                LScsiDirection direction, uint32_t timeoutMs, LScsiReply& reply)
{
    (void)timeoutMs;
    (void)direction;
    // The reply starts cleared with the whole buffer as residue, so a handler that only sets the
    // status reports no data moved.
    reply = LScsiReply{};
    reply.resid = length;
    if (fd_ < 0) {
        reply.status = LScsiReply::kTransportError;
        return;
    }
    // A block shorter than 6 bytes is refused before counting or fault injection.
    if (cdbLength < 6) {
        Check(reply, 5, 0x20, 0);
        return;
    }
    const Command command{cdb, data, length, reply};
    // Counted before faults are checked, so change:1 fires on the first counted command and failed
    // commands count too.
    ++commandCount;
    if (InjectFault(command))
        return;
    // The table entry both selects the handler and says whether the command needs a disc.
    const OpcodeHandler* handler = FindHandler(cdb[0]);
    // Without a disc every command that needs one, and every unknown one,
    // answers "medium not present" first.
    if ((profile == 0 || trayOpen) && (handler == nullptr || handler->needsMedium)) {
        AnswerNoMedium(reply);
        return;
    }
    // An unknown opcode reaches here only with a disc present.
    if (handler == nullptr) {
        Check(reply, 5, 0x20, 0);
        return;
    }
    (this->*handler->handle)(command);
}

// Linear search of a static table of opcode, disc-needed flag and member to call; both speed
// commands share SetSpeed and both write sizes share Write.
const LEmulatedMmcDrive::OpcodeHandler* LEmulatedMmcDrive::FindHandler(uint8_t opcode)
{
    static const OpcodeHandler kHandlers[] = {
        {kMmcOpInquiry, false, &LEmulatedMmcDrive::Inquiry},
        {kMmcOpTestUnitReady, false, &LEmulatedMmcDrive::TestUnitReady},
        {kMmcOpStartStopUnit, false, &LEmulatedMmcDrive::StartStopUnit},
        {kMmcOpPreventAllowMediumRemoval, false, &LEmulatedMmcDrive::PreventAllowMediumRemoval},
        {kMmcOpGetConfiguration, false, &LEmulatedMmcDrive::GetConfiguration},
        {kMmcOpModeSense10, false, &LEmulatedMmcDrive::ModeSense10},
        {kMmcOpModeSelect10, false, &LEmulatedMmcDrive::ModeSelect10},
        {kMmcOpMechanismStatus, false, &LEmulatedMmcDrive::MechanismStatus},
        {kMmcOpSetCdSpeed, false, &LEmulatedMmcDrive::SetSpeed},
        {kMmcOpSetStreaming, false, &LEmulatedMmcDrive::SetSpeed},
        {kMmcOpGetPerformance, false, &LEmulatedMmcDrive::GetPerformance},
        {kMmcOpReadDiscInformation, true, &LEmulatedMmcDrive::ReadDiscInformation},
        {kMmcOpReadTrackInformation, true, &LEmulatedMmcDrive::ReadTrackInformation},
        {kMmcOpReadCapacity, true, &LEmulatedMmcDrive::ReadCapacity},
        {kMmcOpReadTocPmaAtip, true, &LEmulatedMmcDrive::ReadTocPmaAtip},
        {kMmcOpReadFormatCapacities, true, &LEmulatedMmcDrive::ReadFormatCapacities},
        {kMmcOpReadDvdStructure, true, &LEmulatedMmcDrive::ReadDvdStructure},
        {kMmcOpRead10, true, &LEmulatedMmcDrive::Read10},
        {kMmcOpWrite10, true, &LEmulatedMmcDrive::Write},
        {kMmcOpWrite12, true, &LEmulatedMmcDrive::Write},
        {kMmcOpSynchronizeCache, true, &LEmulatedMmcDrive::SynchronizeCache},
        {kMmcOpReserveTrack, true, &LEmulatedMmcDrive::ReserveTrack},
        {kMmcOpCloseTrackSession, true, &LEmulatedMmcDrive::CloseTrackSession},
        {kMmcOpBlank, true, &LEmulatedMmcDrive::Blank},
        {kMmcOpFormatUnit, true, &LEmulatedMmcDrive::FormatUnit},
    };
    for (const OpcodeHandler& handler : kHandlers)
        if (handler.opcode == opcode)
            return &handler;
    return nullptr;
}

// Fills the reply for the first fault that matches, in this order: timeout and bad sense hit every
// command of their opcode every time, not-ready answers the next N commands and counts down, and
// the media change fires on the one command whose count matches.
bool LEmulatedMmcDrive::InjectFault(const Command& c)
{
    const uint8_t op = c.cdb[0];
    if (faults.timeoutOpcode == op) {
        c.reply.status = LScsiReply::kTimeout;
        return true;
    }
    if (faults.badSenseOpcode == op) {
        c.reply.status = LScsiReply::kCheckCondition;
        std::memset(c.reply.sense, 0xFF, 4);
        c.reply.sense[0] = 0x05; // not a sense response code
        c.reply.senseLength = 4;
        return true;
    }
    // INQUIRY is exempt, so identification succeeds while the not-ready count runs down.
    if (op != kMmcOpInquiry && faults.notReady > 0) {
        --faults.notReady;
        Check(c.reply, 2, 0x04, 0x01);
        return true;
    }
    if (faults.changeAt >= 0 && int64_t(commandCount) == faults.changeAt) {
        Check(c.reply, 6, 0x28, 0);
        return true;
    }
    return false;
}

void LEmulatedMmcDrive::AnswerNoMedium(LScsiReply& reply) const
{
    // The qualifier differs between an open tray and a closed empty drive.
    Check(reply, 2, 0x3A, trayOpen ? 0x02 : 0x01);
}

// Sends bytes as the answer, then applies the short fault: for its opcode resid is raised so at
// most shortBytes appear moved. With length 100 and shortBytes 8, a full copy's resid 0 becomes
// 92, though the buffer holds all copied bytes.
void LEmulatedMmcDrive::Finish(const Command& c, const std::vector<uint8_t>& bytes) const
{
    Reply(c.reply, c.data, c.length, bytes);
    if (faults.shortOpcode == c.cdb[0] && c.reply.resid < c.length - std::min(c.length, faults.shortBytes))
        c.reply.resid = c.length - std::min(c.length, faults.shortBytes);
}

void LEmulatedMmcDrive::Inquiry(const Command& c)
{
    // 36 bytes, space padded; byte 4 counts the 31 bytes after it.
    std::vector<uint8_t> inquiry(36, ' ');
    inquiry[0] = 0x05;
    inquiry[1] = 0x80;
    inquiry[2] = 0x05;
    inquiry[3] = 0x02;
    inquiry[4] = 31;
    inquiry[5] = inquiry[6] = inquiry[7] = 0;
    std::memcpy(&inquiry[8], "QUORIN  ", 8);
    std::memcpy(&inquiry[16], "EMULATED MMC    ", 16);
    std::memcpy(&inquiry[32], "1.00", 4);
    Finish(c, inquiry);
}

void LEmulatedMmcDrive::TestUnitReady(const Command& c)
{
    // Ready whenever a disc is in and the tray closed; a not-ready answer comes only from the
    // notready fault, before this handler runs.
    if (profile == 0 || trayOpen)
        AnswerNoMedium(c.reply);
    else
        c.reply.status = LScsiReply::kGood;
}

void LEmulatedMmcDrive::StartStopUnit(const Command& c)
{
    // With the load/eject bit set, start clear ejects and start set loads; without it nothing
    // moves. Tray state is not saved, so it resets with the object.
    const bool loadEject = c.cdb[4] & 0x02;
    const bool start = c.cdb[4] & 0x01;
    if (loadEject && !start) {
        // Eject is refused while removal is prevented.
        if (preventRemoval) {
            Check(c.reply, 5, 0x53, 0x02);
            return;
        }
        trayOpen = true;
    } else if (loadEject && start) {
        trayOpen = false;
    }
    c.reply.status = LScsiReply::kGood;
}

void LEmulatedMmcDrive::PreventAllowMediumRemoval(const Command& c)
{
    // Only the lowest prevent bit is kept; a later allow clears it.
    preventRemoval = (c.cdb[4] & 0x01) != 0;
    c.reply.status = LScsiReply::kGood;
}

void LEmulatedMmcDrive::GetConfiguration(const Command& c)
{
    // Starting feature from bytes 2 and 3, request type from the low two bits of byte 1.
    Finish(c, Configuration(uint16_t((c.cdb[2] << 8) | c.cdb[3]), c.cdb[1] & 0x03));
}

void LEmulatedMmcDrive::ModeSense10(const Command& c)
{
    // Only the low six bits name the page; the page-control bits are ignored, so current, default
    // and saved values read alike.
    const std::vector<uint8_t> page = ModePage(c.cdb[2] & 0x3F);
    if (page.empty()) {
        Check(c.reply, 5, 0x24, 0);
        return;
    }
    Finish(c, page);
}

void LEmulatedMmcDrive::ModeSelect10(const Command& c)
{
    const uint32_t n = (uint32_t(c.cdb[7]) << 8) | c.cdb[8];
    // Needs at least 10 bytes, an 8-byte header plus page code and length, all inside the buffer.
    if (c.data == nullptr || n < 10 || c.length < n) {
        Check(c.reply, 5, 0x1A, 0);
        return;
    }
    // The mode data length is reserved in a select and PS must be clear.
    if (c.data[0] != 0 || c.data[1] != 0 || (c.data[8] & 0x80) != 0) {
        Check(c.reply, 5, 0x26, 0);
        return;
    }
    if ((c.data[8] & 0x3F) == 0x05)
        std::memcpy(page5_, c.data + 8, std::min<uint32_t>(sizeof page5_, n - 8));
    c.reply.status = LScsiReply::kGood;
    c.reply.resid = 0;
}

void LEmulatedMmcDrive::MechanismStatus(const Command& c)
{
    // Answers with an all-zero 8-byte header only.
    Finish(c, std::vector<uint8_t>(8, 0));
}

void LEmulatedMmcDrive::SetSpeed(const Command& c)
{
    // Both speed commands are accepted and ignored.
    c.reply.status = LScsiReply::kGood;
    c.reply.resid = 0;
}

void LEmulatedMmcDrive::GetPerformance(const Command& c)
{
    const bool cd = profile >= 0x08 && profile <= 0x0A;
    const bool bd = profile >= 0x40;
    // Speeds scale from one base per disc family: CD, BD, or anything else.
    const uint32_t base = cd ? 1764 : bd ? 8990 : 5540;
    std::vector<uint8_t> out(8, 0);
    // Byte 10 holds the performance type; type 3 asks for write speed descriptors, whose count the
    // perf fault sets, and zero of them is an error.
    if (c.cdb[10] == 3) {
        if (faults.writeSpeedDescriptors == 0) {
            Check(c.reply, 5, 0x24, 0);
            return;
        }
        // Each 16-byte descriptor has end block capacity at 4, read speed four times base at 8 and
        // write speed at 12 falling as 4, 2, then 1 times base: perf:4 gives 4b, 2b, b, b.
        for (uint32_t i = 0; i < faults.writeSpeedDescriptors; ++i) {
            const uint32_t factor = i == 0 ? 4u : i == 1 ? 2u : 1u;
            std::vector<uint8_t> d(16, 0);
            Put32(d, 4, capacity);
            Put32(d, 8, base * 4);
            Put32(d, 12, base * factor);
            out.insert(out.end(), d.begin(), d.end());
        }
    } else {
        // Nominal performance of a drive at constant angular velocity: slow
        // at the inner edge, fast at the outer.
        std::vector<uint8_t> d(16, 0);
        Put32(d, 4, base * 2);
        Put32(d, 8, capacity);
        Put32(d, 12, base * 4);
        out.insert(out.end(), d.begin(), d.end());
    }
    // With perf:2 the answer is 8 + 32 = 40 bytes and the field holds 36.
    Put32(out, 0, uint32_t(out.size() - 4));
    Finish(c, out);
}

void LEmulatedMmcDrive::ReadDiscInformation(const Command& c)
{
    // Byte 2 packs the erasable bit, the last-session state in bits 2 and 3 and the disc status in
    // bits 0 and 1; a closed disc has session state 3, status 1 gives 1, blank 0.
    std::vector<uint8_t> info(34, 0);
    Put16(info, 0, 32);
    const uint8_t session = discStatus == 2 ? 3 : discStatus == 1 ? 1 : 0;
    uint8_t status = discStatus;
    uint8_t background = 0;
    // An overwritable disc reports itself complete once formatted and blank before, with
    // background format state 3 or 0 at byte 7.
    if (Overwritable()) {
        status = formatted ? 2 : 0;
        background = formatted ? 3 : 0;
    }
    info[2] =
        uint8_t((Erasable() ? 0x10 : 0) | ((Overwritable() ? (formatted ? 3 : 0) : session) << 2) | status);
    info[3] = 1;
    info[4] = 1;
    info[5] = 1;
    // Counts the open track on a disc not closed: one track with status 1 gives 2, a blank disc 1.
    info[6] = uint8_t(tracks + (discStatus == 2 ? 0 : 1));
    info[7] = background;
    Finish(c, info);
}

void LEmulatedMmcDrive::ReadTrackInformation(const Command& c)
{
    std::vector<uint8_t> info(48, 0);
    Put16(info, 0, 46);
    // Tracks run from 1 to tracks + 1, the last being the open one.
    const uint32_t open = tracks + 1;
    uint32_t asked = Get32(c.cdb + 2);
    // Only addressing by track number, type 1, is served.
    if ((c.cdb[1] & 0x03) != 1) {
        Check(c.reply, 5, 0x24, 0);
        return;
    }
    // 0xFF stands for the open track.
    if (asked == 0xFF)
        asked = open;
    if (asked == 0 || asked > open) {
        Check(c.reply, 5, 0x24, 0);
        return;
    }
    info[2] = uint8_t(asked);
    info[3] = 1;
    // An overwritable disc is one track over the whole capacity, with free blocks and size both
    // capacity and the next-writable-valid bit set.
    if (Overwritable()) {
        Put32(info, 8, 0);
        Put32(info, 12, 0);
        info[7] = 0x01;
        Put32(info, 16, capacity);
        Put32(info, 24, capacity);
    } else if (asked == open && discStatus != 2) {
        // The open track starts at nextWritable with the rest free: capacity 1000 and nextWritable
        // 300 give 700 in both size fields, and a full disc gives 0 instead of wrapping.
        Put32(info, 8, nextWritable);
        Put32(info, 12, nextWritable);
        info[6] = 0x40; // blank
        info[7] = Writable() ? 0x01 : 0;
        Put32(info, 16, capacity > nextWritable ? capacity - nextWritable : 0);
        Put32(info, 24, capacity > nextWritable ? capacity - nextWritable : 0);
    } else {
        // A recorded track, or any track of a closed disc, spans blocks 0 to nextWritable - 1,
        // since the state keeps a single span.
        Put32(info, 8, 0);
        Put32(info, 24, nextWritable);
        Put32(info, 28, nextWritable > 0 ? nextWritable - 1 : 0);
    }
    Finish(c, info);
}

void LEmulatedMmcDrive::ReadCapacity(const Command& c)
{
    std::vector<uint8_t> out(8, 0);
    // Last readable block of 2048-byte blocks: a formatted overwritable disc reads to capacity,
    // others to nextWritable, so 10 gives 9; an empty disc also reports 0.
    const uint32_t blocks = Overwritable() && formatted ? capacity : nextWritable;
    Put32(out, 0, blocks > 0 ? blocks - 1 : 0);
    Put32(out, 4, kBlock);
    Finish(c, out);
}

void LEmulatedMmcDrive::ReadTocPmaAtip(const Command& c)
{
    // Only the ATIP format of a CD-R or CD-RW is served.
    if ((c.cdb[2] & 0x0F) != 4 || !(profile == 0x09 || profile == 0x0A)) {
        Check(c.reply, 5, 0x24, 0);
        return;
    }
    std::vector<uint8_t> atip(28, 0);
    Put16(atip, 0, 26);
    // Lead-out start is capacity plus 150 frames at 75 a second: 359847 blocks give 359997 frames,
    // which splits into 79:59:72.
    const uint32_t frames = capacity + 150;
    atip[12] = uint8_t(frames / 4500);
    atip[13] = uint8_t(frames / 75 % 60);
    atip[14] = uint8_t(frames % 75);
    Finish(c, atip);
}

void LEmulatedMmcDrive::ReadFormatCapacities(const Command& c)
{
    // A 4-byte header whose length byte holds 8, then one descriptor: blocks at 4, type 2 when
    // formatted or not overwritable and 1 otherwise, then block length 00 08 00, that is 2048.
    std::vector<uint8_t> out(12, 0);
    out[3] = 8;
    Put32(out, 4, capacity);
    out[8] = formatted || !Overwritable() ? 0x02 : 0x01;
    out[9] = 0;
    out[10] = 0x08;
    Finish(c, out);
}

void LEmulatedMmcDrive::ReadDvdStructure(const Command& c)
{
    std::vector<uint8_t> out(2052, 0);
    // 2050 counts the bytes after the length field's own two.
    Put16(out, 0, 2050);
    // Format 0x10 of a DVD-R: the data area from sector 0x30000, its span
    // from the words at 12 and 16 holding the disc and the lead-out guard.
    const bool dvdMinusR = profile == 0x0011 || profile == 0x0014 || profile == 0x0015;
    if (c.cdb[7] == 0x10 && dvdMinusR) {
        Put32(out, 8, 0x30000);
        Put32(out, 12, 0x30000);
        // For capacity 2298496 the end word is 196608 + 2298496 + 607 = 2495711.
        Put32(out, 16, 0x30000 + capacity + 607);
    }
    Finish(c, out);
}

void LEmulatedMmcDrive::Read10(const Command& c)
{
    const uint32_t lba = Get32(c.cdb + 2);
    const uint32_t count = (uint32_t(c.cdb[7]) << 8) | c.cdb[8];
    // Readable span: nextWritable on a sequential disc, capacity on a formatted overwritable one,
    // nothing before formatting. The sum is taken in 64 bits so lba near 2^32 cannot wrap.
    const uint32_t readable = Overwritable() ? (formatted ? capacity : 0) : nextWritable;
    if (uint64_t(lba) + count > readable || c.length < count * kBlock) {
        Check(c.reply, 5, 0x21, 0);
        return;
    }
    std::vector<uint8_t> bytes(size_t(count) * kBlock, 0);
    // Blocks past the end of the image read as zeros, since the buffer starts zeroed and a short
    // pread is not an error.
    const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), off_t(lba) * kBlock);
    if (got < 0) {
        Check(c.reply, 3, 0x11, 0);
        return;
    }
    // Flips one byte, offset 100 of that block, on every read, so the data read back differs from
    // the data written.
    if (faults.corruptLba >= int64_t(lba) && faults.corruptLba < int64_t(lba) + count)
        bytes[size_t(faults.corruptLba - lba) * kBlock + 100] ^= 0x5A;
    Finish(c, bytes);
}

void LEmulatedMmcDrive::Write(const Command& c)
{
    const uint8_t op = c.cdb[0];
    const uint32_t lba = Get32(c.cdb + 2);
    // WRITE(10) takes a 16-bit count from bytes 7 and 8, WRITE(12) a 32-bit one from bytes 6 to 9.
    const uint32_t count = op == kMmcOpWrite10 ? ((uint32_t(c.cdb[7]) << 8) | c.cdb[8]) : Get32(c.cdb + 6);
    // A drive that rejects the streaming write rejects the plain one too.
    if (faults.rejectStreaming) {
        Check(c.reply, 5, 0x24, 0);
        return;
    }
    // The opc fault fails one write, then marks itself done for this object.
    if (faults.opc && !opcDone_) {
        opcDone_ = true;
        Check(c.reply, 3, 0x73, 0x03);
        return;
    }
    // tocFailures is shared with ReserveTrack; each failing command uses one.
    if (faults.tocFailures > 0) {
        --faults.tocFailures;
        Check(c.reply, 3, 0x57, 0);
        return;
    }
    if (!Writable() || (!Overwritable() && discStatus == 2)) {
        Check(c.reply, 5, 0x21, 0x02);
        return;
    }
    if (uint64_t(lba) + count > capacity) {
        Check(c.reply, 5, 0x21, 0);
        return;
    }
    // A non-overwritable disc takes writes only at its next writable block: with nextWritable 300
    // a write at 301 is refused.
    if (!Overwritable() && lba != nextWritable) {
        Check(c.reply, 5, 0x21, 0x02);
        return;
    }
    if (c.data == nullptr || c.length < count * kBlock) {
        Check(c.reply, 5, 0x24, 0);
        return;
    }
    // Fails any write covering the block while writeErrorsLeft_ lasts; after that the same range
    // writes normally.
    if (faults.writeErrorLba >= int64_t(lba) && faults.writeErrorLba < int64_t(lba) + count &&
        writeErrorsLeft_ > 0) {
        --writeErrorsLeft_;
        Check(c.reply, 3, 0x0C, 0);
        return;
    }
    // A partial pwrite counts as a failure.
    if (::pwrite(fd_, c.data, size_t(count) * kBlock, off_t(lba) * kBlock) != ssize_t(count) * kBlock) {
        Check(c.reply, 3, 0x0C, 0);
        return;
    }
    // Every block written is recorded in order, with repeats for rewrites.
    for (uint32_t i = 0; i < count; ++i)
        writtenLbas.push_back(lba + i);
    if (Overwritable())
        formatted = true;
    else
        discStatus = 1;
    // max keeps nextWritable from moving back when an overwritable disc is rewritten lower down.
    // Nothing is saved here; Close or the next close command saves it.
    nextWritable = std::max(nextWritable, lba + count);
    c.reply.status = LScsiReply::kGood;
    c.reply.resid = 0;
}

void LEmulatedMmcDrive::SynchronizeCache(const Command& c)
{
    ::fdatasync(fd_);
    c.reply.status = LScsiReply::kGood;
}

void LEmulatedMmcDrive::ReserveTrack(const Command& c)
{
    if (faults.tocFailures > 0) {
        --faults.tocFailures;
        Check(c.reply, 3, 0x57, 0);
        return;
    }
    // Overwritable, unwritable and closed discs take no reservation.
    if (Overwritable() || !Writable() || discStatus == 2) {
        Check(c.reply, 5, 0x2C, 0);
        return;
    }
    // Size from bytes 5 to 8 of the command.
    reserved = Get32(c.cdb + 5);
    c.reply.status = LScsiReply::kGood;
}

void LEmulatedMmcDrive::CloseTrackSession(const Command& c)
{
    // Function 1 closes a track and counts it only once data was written; any other function
    // closes the disc. The track count never rises above 1, and an overwritable disc only saves.
    const uint8_t function = c.cdb[2] & 0x07;
    if (!Writable() || (!Overwritable() && discStatus == 2)) {
        Check(c.reply, 5, 0x2C, 0);
        return;
    }
    if (!Overwritable()) {
        if (function == 1) {
            if (nextWritable > 0)
                tracks = std::max<uint32_t>(tracks, 1);
        } else {
            tracks = std::max<uint32_t>(tracks, 1);
            discStatus = 2;
        }
    }
    SaveState();
    c.reply.status = LScsiReply::kGood;
}

void LEmulatedMmcDrive::Blank(const Command& c)
{
    if (!Erasable() || Overwritable()) {
        Check(c.reply, 5, 0x30, 0x05);
        return;
    }
    // Only 0x000A and 0x0014 get here; type 5 reopens a closed last session, other types erase.
    if ((c.cdb[1] & 0x07) == 5) {
        // Unclose the last session: the disc becomes appendable again.
        if (discStatus == 2)
            discStatus = 1;
        SaveState();
        c.reply.status = LScsiReply::kGood;
        return;
    }
    // The state is reset and the image emptied, so LoadState's size check finds nothing written.
    nextWritable = 0;
    discStatus = 0;
    tracks = 0;
    if (::ftruncate(fd_, 0) != 0) {
        Check(c.reply, 3, 0x51, 0);
        return;
    }
    SaveState();
    c.reply.status = LScsiReply::kGood;
}

void LEmulatedMmcDrive::FormatUnit(const Command& c)
{
    // A sequential DVD-RW given a quick add-session or grow format
    // becomes a restricted-overwrite disc.
    if (profile == 0x0014 && c.data != nullptr && c.length >= 12 &&
        ((c.data[8] >> 2) == 0x15 || (c.data[8] >> 2) == 0x13)) {
        // Format type is the upper six bits of data[8], byte 4 of the descriptor after the 4-byte
        // list header; the status and tracks of the sequential disc are dropped with it.
        profile = 0x0013;
        discStatus = 0;
        tracks = 0;
    }
    // Only overwritable profiles format, and they just gain the formatted flag; data and
    // nextWritable stay.
    if (!Overwritable()) {
        Check(c.reply, 5, 0x30, 0x05);
        return;
    }
    formatted = true;
    SaveState();
    c.reply.status = LScsiReply::kGood;
    c.reply.resid = 0;
}
