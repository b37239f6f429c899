/*
 * Reads the --drive choice into a QdBurnDrive and supplies the stop context and result reporting
 * for the audio-CD commands. A fake drive's backend is owned in drive.owned, while a real one
 * points at the libburn backend, and callers use drive.backend either way. QdSignalContext
 * installs SIGINT and SIGTERM handlers for its lifetime, and these only set gStop. Its waits
 * recheck that flag between slices of at most 20 ms of the local context's waits, so a signal ends
 * a wait within about one slice.
 */
#include "QdBurnDrive.h"

#include "QdCommand.h"
#include "burn/disc/LFakeBurnBackend.h"
#include "burn/disc/LLibburnBackend.h"
#include "burn/disc/LMediaType.h"
#include "burn/disc/LOpticalDriveNumbering.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The handler sets this flag and each QdSignalContext constructor clears it. A volatile
// sig_atomic_t is the type a signal handler may write.
volatile sig_atomic_t gStop = 0;

void OnStopSignal(int)
{
    gStop = 1;
}

} // namespace

int QdParseBurnDrive(const char* text, bool allowNone, QdBurnDrive& drive)
{
    if (text == nullptr)
        return QdFail("--drive is required");
    // "none" returns 0 without touching drive, so index keeps its declared 255.
    if (std::strcmp(text, "none") == 0) {
        if (!allowNone)
            return QdFail("--drive none is only allowed with --dry-run");
        return 0;
    }
    // The emulated prefix is tested before fake:, so such a choice is refused with its own
    // message.
    if (std::strncmp(text, "emulated:", 9) == 0)
        return QdFail("emulated drives belong to the drives, info and burn commands; use fake:... here");
    if (std::strncmp(text, "fake:", 5) == 0) {
        LFakeBurnDriveScript script;
        if (!LParseFakeBurnDrive(text + 5, script))
            return QdFail("bad fake drive '%s' (media=cdr|cdrw|dvd+rw|none, state=blank|appendable|full, "
                          "fail=write|vanish|erase|hang)",
                          text);
        drive.owned = std::make_unique<LFakeBurnBackend>(std::vector<LFakeBurnDriveScript>{script});
        drive.backend = drive.owned.get();
        drive.index = 0;
        drive.fake = true;
        return 0;
    }
    drive.backend = &LGetLibburnBackend();
    // Text that starts with a digit must be a whole index from 0 to 254; 255 is kept to mean no
    // drive.
    if (*text >= '0' && *text <= '9') {
        long n = 0;
        if (!QdNumber(text, 0, 254, n))
            return QdFail("bad drive index '%s'", text);
        drive.index = static_cast<uint32_t>(n);
        return 0;
    }
    // The node is matched against the listed drive paths. An unlisted node gets paths.size(),
    // capped at 254, which is one past the last drive: with two drives, /dev/sr9 gets index 2.
    if (std::strncmp(text, "/dev/sr", 7) == 0) {
        const std::vector<std::string> paths = LListOpticalDrivePaths();
        uint32_t index = 0;
        // A node that is not there is a drive that does not exist (code 15),
        // not a usage error.
        drive.index = LParseOpticalDriveChoice(text, paths, index)
                          ? index
                          : static_cast<uint32_t>(std::min<size_t>(paths.size(), 254));
        return 0;
    }
    return QdFail("bad --drive '%s' (N, /dev/srN, fake:... or none)", text);
}

QdSignalContext::QdSignalContext(bool verbose) : verbose_(verbose)
{
    // The flag is reset so that a stop left from an earlier context does not end this one at once.
    gStop = 0;
    struct sigaction stop = {};
    stop.sa_handler = &OnStopSignal;
    sigemptyset(&stop.sa_mask);
    // The previous actions are saved so that the destructor can put them back.
    sigaction(SIGINT, &stop, &oldInt_);
    sigaction(SIGTERM, &stop, &oldTerm_);
}

QdSignalContext::~QdSignalContext()
{
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool QdSignalContext::IsStopRequested()
{
    return gStop != 0;
}

bool QdSignalContext::WaitForStop(uint32_t ms)
{
    while (ms > 0 && gStop == 0) {
        // The local wait cannot see gStop, so it is rechecked between slices of at most 20 ms; a
        // 50 ms wait runs as 20, 20 and 10.
        const uint32_t slice = std::min<uint32_t>(ms, 20);
        local_.WaitForStop(slice);
        ms -= slice;
    }
    return gStop != 0;
}

int QdSignalContext::WaitForStopOrSignal(const LSignalObject* signal, uint32_t ms)
{
    for (;;) {
        if (gStop != 0)
            return LWaitStopRequested;
        const uint32_t slice = std::min<uint32_t>(ms, 20);
        const int r = local_.WaitForStopOrSignal(signal, slice);
        if (r == LWaitSignalled)
            return r;
        // An unlimited wait is not counted down, so it loops until a stop or the signal. A wait of
        // 0 runs one zero-length slice, then times out.
        if (ms != LNoTimeLimit)
            ms -= slice;
        if (ms == 0)
            return LWaitTimedOut;
    }
}

int QdSignalContext::WaitForStopOrPollSet(LPollSet* set, uint32_t ms)
{
    for (;;) {
        if (gStop != 0)
            return LWaitStopRequested;
        const uint32_t slice = std::min<uint32_t>(ms, 20);
        const int r = local_.WaitForStopOrPollSet(set, slice);
        if (r == LWaitSignalled)
            return r;
        if (ms != LNoTimeLimit)
            ms -= slice;
        if (ms == 0)
            return LWaitTimedOut;
    }
}

void QdSignalContext::MessageLevel(const char* text, int level)
{
    // Status lines are printed only when verbose, only for levels of 1 or less, and only for
    // non-empty text.
    if (verbose_ && level <= 1 && text != nullptr && *text != '\0')
        std::fprintf(stderr, "status%d: %s\n", level, text);
}

int QdReportBurnResult(const LBurnResult& result)
{
    if (result.code == kBurnNoError)
        return 0;
    // A cancelled burn prints nothing, so only real failures reach standard error.
    if (result.code == kBurnUserCanceled)
        return 1;
    char text[1200];
    result.Describe(text, sizeof text);
    std::fprintf(stderr, "qd-disc: code %d: %s\n", result.code, text);
    return 2;
}

std::string QdMediaText(uint32_t media)
{
    // The media code is given first, then its name after a space.
    return std::to_string(media) + " " + LMediaTypeName(media);
}
