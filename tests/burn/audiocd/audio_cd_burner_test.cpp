/*
 * Runs LBurnAudioCd end to end against LFakeBurnBackend, which records what reaches each scripted
 * drive. Each test makes WAV files with sox in a temporary home, builds an LAudioCdBurnJob from
 * them, and runs the burn with a BurnTestContext that keeps its progress lines and stops it when
 * stopWhen turns true. Results are read from the job's result code and message, its layout, and
 * the fake's record of track bytes, declared sizes, grabs, releases and ejects; track bytes are
 * compared with sox's own raw CD-audio output. Burns must leave no temporary folder in the caches
 * folder. Cue sheets, pause lengths, burn options and building a track list from an AIFF folder
 * are tested on their own.
 */
#include "burn/audiocd/AiffFixture.h"
#include "burn/disc/BurnTestContext.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include "audio/formats/LAudioFileOpener.h"
#include "burn/audiocd/LAudioCdBurner.h"
#include "burn/disc/LFakeBurnBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>

using namespace quorin::test;

namespace {

// Converts the file with sox to little-endian raw CD audio on stdout, errors discarded; the bytes
// are the reference for what the burner sends, and an empty result means sox failed.
std::vector<unsigned char> SoxCdr(const std::string& path)
{
    const std::string bytes = CaptureCommand("sox " + Quote(path) + " -L -t cdr - 2>/dev/null");
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// True when every byte from the offset on is zero; the offset must not pass the size, which
// callers assert first.
bool AllZero(const std::vector<unsigned char>& bytes, size_t from)
{
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                       [](unsigned char b) { return b == 0; });
}

class AudioCdBurnerTest : public TempHomeTest
{
protected:
    // Each test gets a.wav, 3.3 s stereo, b.wav, 5.01 s mono, and c.wav, 0.5 s stereo; their order
    // in paths_ matches the track indexes used below.
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        MakeWav("a.wav", "-c 2", "3.3 sine 440 sine 660 vol 0.5");
        MakeWav("b.wav", "-c 1", "5.01 pinknoise vol 0.3");
        MakeWav("c.wav", "-c 2", "0.5 sine 1000");
    }

    void MakeWav(const char* name, const char* channels, const char* synth)
    {
        const std::string path = home_.Path(name);
        // All recordings are 44,100 Hz 16-bit, the CD's own rate and depth, so sox's cdr output
        // can be compared byte for byte.
        ASSERT_EQ(RunCommand(std::string("sox -n -r 44100 -b 16 ") + channels + " " + Quote(path) +
                             " synth " + synth),
                  0);
        paths_.push_back(path);
    }

    LAudioCdBurnJob Job(std::initializer_list<const char*> names)
    {
        // Drive 0 and no normalising, so samples pass unchanged and match sox; a zero disc wait
        // and a 5 ms poll keep waits short. A source with a nonzero status is reported but still
        // added.
        LAudioCdBurnJob job;
        job.driveIndex = 0;
        job.normalizePercent = 0;
        job.disc.discWaitMs = 0;
        job.disc.bounds.pollMs = 5;
        for (const char* name : names) {
            LSoundSourcePtr source;
            LOpenAudioFileSource(source, home_.Path(name).c_str());
            EXPECT_EQ(source->GetStatus(), 0) << name;
            job.tracks.emplace_back(source);
        }
        return job;
    }

    // Temporary folders the burns left in the caches folder.
    int LeftoverFolders()
    {
        int count = 0;
        // Counts only entries whose names start with '0'; a missing caches folder gives 0.
        if (DIR* dir = opendir(home_.Path(".cache/Quorin").c_str())) {
            while (const dirent* e = readdir(dir))
                if (e->d_name[0] == '0')
                    ++count;
            closedir(dir);
        }
        return count;
    }

    std::vector<std::string> paths_;
};

TEST_F(AudioCdBurnerTest, ThreeTracksReachTheDriveWithPausesBetween)
{
    LFakeBurnDriveScript script;
    // 150 ms in each step lets every progress line be recorded before the next.
    script.stepDelayMs = 150;
    LFakeBurnBackend backend({script});
    LAudioCdBurnJob job = Job({"a.wav", "b.wav", "c.wav"});
    // 2.0 s is 150 blocks of pause, added after every track but the last.
    job.pauseSeconds = 2.0;
    BurnTestContext context;
    EXPECT_EQ(LBurnAudioCd(&context, backend, job), 0);
    ASSERT_EQ(job.result.code, 0) << job.result.message;

    ASSERT_EQ(job.layout.size(), 3u);
    // 3.3 s fills 248 blocks and is padded to 4 s; 5.01 s needs 376; then the pauses.
    EXPECT_EQ(job.layout[0].blocks, 300 + 150);
    EXPECT_EQ(job.layout[1].blocks, 376 + 150);
    EXPECT_EQ(job.layout[2].blocks, 300);
    EXPECT_EQ(job.layout[1].startBlock, 450);
    EXPECT_EQ(job.layout[2].startBlock, 976);

    const LFakeBurnRecord record = backend.LastWrite();
    EXPECT_TRUE(record.sao);
    ASSERT_EQ(record.tracks.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
        // Both the bytes sent and the size declared for each track equal its blocks times 2352.
        EXPECT_EQ(static_cast<int64_t>(record.tracks[n].size()), job.layout[n].blocks * 2352) << n;
        EXPECT_EQ(record.declaredSizes[n], job.layout[n].blocks * 2352) << n;
        const std::vector<unsigned char> reference = SoxCdr(paths_[n]);
        ASSERT_FALSE(reference.empty());
        ASSERT_LE(reference.size(), record.tracks[n].size());
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), record.tracks[n].begin())) << paths_[n];
        // Past the sox bytes, padding and pause are silence.
        EXPECT_TRUE(AllZero(record.tracks[n], reference.size())) << paths_[n];
    }
    // The mono recording comes out with equal channels.
    const auto& mono = record.tracks[1];
    // 220941 frames is 5.01 s at 44,100 Hz; in each 4-byte frame the left bytes must equal the
    // right.
    for (size_t i = 0; i + 3 < 220941 * 4; i += 4)
        ASSERT_TRUE(mono[i] == mono[i + 2] && mono[i + 1] == mono[i + 3]) << i;

    EXPECT_FALSE(record.freedWhileBusy);
    // The drive was taken once and given back once, and no temporary folder remains.
    EXPECT_EQ(backend.Grabs(), 1);
    EXPECT_EQ(backend.Releases(), 1);
    EXPECT_EQ(LeftoverFolders(), 0);

    // The write's lines come in the order of its steps (the fake lingers in
    // each of them, so none goes unseen).
    const std::vector<std::string>& lines = context.lines[1];
    // Gives the index of the first line equal to text, or lines.size() when absent, so
    // ASSERT_LT(three, end) also proves track 3's line appeared.
    auto first = [&](const char* text) {
        return static_cast<long>(std::find(lines.begin(), lines.end(), text) - lines.begin());
    };
    const long end = static_cast<long>(lines.size());
    const long session = first("Opening Session..."), open = first("Opening Track...");
    const long one = first("Writing track 1 ..."), two = first("Writing track 2 ..."),
               three = first("Writing track 3 ...");
    ASSERT_LT(three, end);
    EXPECT_LT(session, open);
    EXPECT_LT(open, one);
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    // The session closes after the last track, then libburn ends it.
    const long closing = static_cast<long>(
        std::find(lines.rbegin(), lines.rend(), "Closing... (this might take a while)").base() -
        lines.begin() - 1);
    EXPECT_LT(three, closing);
    EXPECT_LT(closing, first("Finishing..."));
    EXPECT_EQ(lines.back(), "Finishing...");
}

TEST_F(AudioCdBurnerTest, TrackAtOnceWhenAskedOrWhenTheDriveLacksSessionAtOnce)
{
    // Variant 0 has a drive without session-at-once and asks for none; variant 1 has a capable
    // drive but asks for track-at-once; neither may write SAO.
    for (int variant = 0; variant < 2; ++variant) {
        LFakeBurnDriveScript script;
        script.writeCdSao = variant != 0;
        LFakeBurnBackend backend({script});
        LAudioCdBurnJob job = Job({"c.wav"});
        job.tao = variant == 1;
        BurnTestContext context;
        LBurnAudioCd(&context, backend, job);
        ASSERT_EQ(job.result.code, 0) << job.result.message;
        EXPECT_FALSE(backend.LastWrite().sao) << variant;
    }
}

TEST_F(AudioCdBurnerTest, OutcomesOfDrivesDiscsAndFaults)
{
    struct Case
    {
        const char* what;
        const char* drive;
        bool erase;
        uint32_t index;
        int32_t code;
        const char* message; // part of the result's message, or null
    };
    // Each case parses a fake drive description; erase sets eraseRewritable and index picks the
    // drive, 3 lying past the only one. Messages match as substrings.
    const Case cases[] = {
        {"a bad index", "", false, 3, 15, nullptr},
        {"write failure", "fail=write", false, 0, 46, "write error"},
        {"drive vanishes", "fail=vanish", false, 0, 15, nullptr},
        {"erase failure", "media=cdrw,state=full,fail=erase", true, 0, 25, "blanking failed"},
        // A disc that holds data is refused for what it is, not as no disc.
        {"burnt CD-R", "media=cdr,state=full", false, 0, 29,
         "The CD-R in the drive already holds data (the drive reports it full) and cannot be erased"},
        {"CD-R with a session", "media=cdr,state=appendable", false, 0, 29, "reports it appendable"},
        {"CD-RW not to be erased", "media=cdrw,state=appendable", false, 0, 2,
         "erasing before burning is turned off"},
        {"no disc", "media=none", false, 0, 14, nullptr},
        {"a DVD", "media=dvd+rw,state=blank", false, 0, 21, nullptr},
        {"CD-RW erased first", "media=cdrw,state=full", true, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        LFakeBurnDriveScript script;
        ASSERT_TRUE(LParseFakeBurnDrive(c.drive, script)) << c.what;
        LFakeBurnBackend backend({script});
        LAudioCdBurnJob job = Job({"c.wav"});
        job.driveIndex = c.index;
        job.disc.eraseRewritable = c.erase;
        BurnTestContext context;
        LBurnAudioCd(&context, backend, job);
        EXPECT_EQ(job.result.code, c.code) << c.what << ": " << job.result.message;
        if (c.message) {
            EXPECT_NE(std::string(job.result.message).find(c.message), std::string::npos) << c.what;
        }
        // Whatever the outcome, each grab of the drive is released, at most one grab happens and
        // no temporary folder remains.
        EXPECT_EQ(backend.Grabs(), backend.Releases()) << c.what;
        EXPECT_LE(backend.Grabs(), 1) << c.what;
        EXPECT_EQ(LeftoverFolders(), 0) << c.what;
    }
}

TEST_F(AudioCdBurnerTest, CancelMidWriteWaitsForTheDriveBeforeFreeingTracks)
{
    LFakeBurnDriveScript script;
    // 1 ms per block makes the write long enough for the stop after 100 blocks to land mid-write.
    script.blockDelayMs = 1;
    LFakeBurnBackend backend({script});
    LAudioCdBurnJob job = Job({"a.wav", "b.wav"});
    BurnTestContext context;
    context.stopWhen = [&] { return backend.BlocksRead() > 100; };
    LBurnAudioCd(&context, backend, job);
    // The disc was not made: the burn did not complete.
    EXPECT_EQ(job.result.code, 46);
    const LFakeBurnRecord record = backend.LastWrite();
    // The drive's last reported activity is Idle and no track was freed while it was busy, so the
    // burner waited before freeing the tracks.
    EXPECT_FALSE(record.freedWhileBusy);
    ASSERT_FALSE(record.activities.empty());
    EXPECT_EQ(record.activities.back(), LBurnDriveActivity::Idle);
    EXPECT_NE(std::find(context.lines[1].begin(), context.lines[1].end(),
                        "Waiting for drive to finish operation..."),
              context.lines[1].end());
    EXPECT_EQ(backend.Grabs(), backend.Releases());
}

TEST_F(AudioCdBurnerTest, HungDriveFailsAfterTheBound)
{
    LFakeBurnDriveScript script;
    script.fault = LFakeBurnFault::Hang;
    LFakeBurnBackend backend({script});
    LAudioCdBurnJob job = Job({"c.wav"});
    // The burn must take at least stallMs plus idleWaitMs, 200 + 100 = 300 ms, before it reports
    // the drive as stopped responding.
    job.disc.bounds.stallMs = 200;
    job.disc.bounds.idleWaitMs = 100;
    BurnTestContext context;
    const auto start = std::chrono::steady_clock::now();
    LBurnAudioCd(&context, backend, job);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(job.result.code, 46);
    EXPECT_NE(std::string(job.result.message).find("stopped responding"), std::string::npos);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    // The hung job still holds its tracks: they were not freed under it.
    EXPECT_FALSE(backend.LastWrite().freedWhileBusy);
}

// Cancel while the drive holds no usable disc: the burn ends for want of
// one (14). A disc that can be neither written nor erased is ejected first,
// once, and the user is asked for another.
TEST_F(AudioCdBurnerTest, CancelWhileWaitingForADiscEndsWithNoUsableDisc)
{
    struct Case
    {
        const char* drive;
        int ejects;
    };
    const Case cases[] = {
        {"media=none", 0},
        {"media=cdr,state=full", 1},
        {"media=cdr,state=appendable", 1},
    };
    for (const Case& c : cases) {
        LFakeBurnDriveScript script;
        ASSERT_TRUE(LParseFakeBurnDrive(c.drive, script));
        LFakeBurnBackend backend({script});
        LAudioCdBurnJob job = Job({"c.wav"});
        // With a disc wait of -1 the burn keeps waiting for a usable disc; the stop 150 ms in is
        // what ends it.
        job.disc.discWaitMs = -1;
        BurnTestContext context;
        const auto start = std::chrono::steady_clock::now();
        context.stopWhen = [&] {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(150);
        };
        LBurnAudioCd(&context, backend, job);
        EXPECT_EQ(job.result.code, 14) << c.drive;
        EXPECT_EQ(backend.Ejects(), c.ejects) << c.drive;
        EXPECT_NE(std::find(context.lines[1].begin(), context.lines[1].end(), "Please insert a media ..."),
                  context.lines[1].end())
            << c.drive;
        // Nothing reached the drive.
        EXPECT_TRUE(backend.LastWrite().tracks.empty()) << c.drive;
    }
}

// The used CD-R comes out; the blank one the user puts in is burnt.
TEST_F(AudioCdBurnerTest, AnUnusableDiscIsEjectedAndTheNextOneBurnt)
{
    LFakeBurnDriveScript script;
    ASSERT_TRUE(LParseFakeBurnDrive("media=cdr,state=full", script));
    LFakeBurnBackend backend({script});
    LAudioCdBurnJob job = Job({"c.wav"});
    job.disc.discWaitMs = -1;
    BurnTestContext context;
    const auto start = std::chrono::steady_clock::now();
    // stopWhen is polled during the burn, so it doubles as the hook that puts a blank disc in once
    // the used one has come out.
    context.stopWhen = [&] {
        if (backend.Ejects() == 1 && backend.Script(0).status != LBurnDiscStatus::Blank) {
            backend.Script(0).status = LBurnDiscStatus::Blank;
            backend.Script(0).usedBlocks = 0;
        }
        // A disc that never comes out would keep the burn waiting.
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(5);
    };
    LBurnAudioCd(&context, backend, job);
    EXPECT_EQ(job.result.code, 0) << job.result.message;
    EXPECT_EQ(backend.Ejects(), 1);
    EXPECT_EQ(backend.LastWrite().tracks.size(), 1u);
}

// A cancelled burn is a burn that did not complete: the code of the step it
// stopped, never 1, so the user is told the disc was not made.
TEST_F(AudioCdBurnerTest, CancelEndsAsTheFailureOfTheStepItStopped)
{
    struct Case
    {
        const char* when;
        int code;
    };
    const Case cases[] = {
        {"converting", 26},
        {"writing a dry run", 46},
    };
    for (const Case& c : cases) {
        LFakeBurnBackend backend({LFakeBurnDriveScript{}});
        LAudioCdBurnJob job = Job({"a.wav", "b.wav"});
        const std::string step = c.when;
        if (step != "converting") {
            // These turn the job into a dry run that writes stopped.raw.
            job.driveIndex = 255;
            job.dryRunPath = home_.Path("stopped.raw");
        }
        BurnTestContext context;
        // The stop comes on the second track's conversion line, or on the first track's writing
        // line in the dry run.
        const char* line = step == "converting" ? "Converting Audio Files 2" : "Writing track 1 ...";
        context.stopWhen = [&] {
            return std::find(context.lines[1].begin(), context.lines[1].end(), line) !=
                   context.lines[1].end();
        };
        LBurnAudioCd(&context, backend, job);
        // 26 for conversion, 46 for writing.
        EXPECT_EQ(job.result.code, c.code) << c.when << ": " << job.result.message;
        EXPECT_EQ(backend.Grabs(), backend.Releases()) << c.when;
        EXPECT_EQ(LeftoverFolders(), 0) << c.when;
    }
}

TEST_F(AudioCdBurnerTest, DryRunWritesTheDriveBytesAndACueSheet)
{
    LFakeBurnBackend backend({LFakeBurnDriveScript{}});
    LAudioCdBurnJob burn = Job({"a.wav", "b.wav"});
    BurnTestContext context;
    // A burn on the fake runs first, so its recorded tracks give the bytes the image must hold.
    LBurnAudioCd(&context, backend, burn);
    ASSERT_EQ(burn.result.code, 0);

    LAudioCdBurnJob dry = Job({"a.wav", "b.wav"});
    dry.driveIndex = 255;
    dry.dryRunPath = home_.Path("out.raw");
    LBurnAudioCd(&context, backend, dry);
    ASSERT_EQ(dry.result.code, 0) << dry.result.message;
    std::vector<unsigned char> expected;
    for (const auto& track : backend.LastWrite().tracks)
        expected.insert(expected.end(), track.begin(), track.end());
    // The image, written once, went past the page cache (where the file
    // system takes direct writes).
    if (TakesDirectIo(home_.Path("out.raw"))) {
        EXPECT_EQ(CachedPageCount(home_.Path("out.raw")), 0u);
    }
    EXPECT_EQ(ReadBytes(home_.Path("out.raw")), expected);
    const std::vector<unsigned char> cue = ReadBytes(home_.Path("out.cue"));
    // Track 2 starts after a.wav's 450 blocks (300 padded plus 150 pause), 6 s at 75 blocks a
    // second, written as minutes:seconds:frames 00:06:00; the cue file takes the image's name with
    // .cue.
    EXPECT_EQ(std::string(cue.begin(), cue.end()), "FILE \"out.raw\" BINARY\n"
                                                   "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                   "  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n");
    EXPECT_EQ(LeftoverFolders(), 0);
}

// A dry run whose image or cue sheet is one of the tracks (by its own name
// or a link to it) is refused before anything is converted or written: the
// recording would become raw CD audio.
TEST_F(AudioCdBurnerTest, ADryRunNeverWritesOverATrack)
{
    const std::string track = home_.Path("b.wav");
    const std::vector<unsigned char> before = ReadBytes(track);
    // link.raw is a symbolic link and image.cue a hard link to the track, so each output below
    // reaches it: b.wav directly, link.raw through the link, image.raw through its cue sheet
    // image.cue.
    ASSERT_EQ(symlink(track.c_str(), home_.Path("link.raw").c_str()), 0);
    ASSERT_EQ(link(track.c_str(), home_.Path("image.cue").c_str()), 0);
    LFakeBurnBackend backend({LFakeBurnDriveScript{}});
    BurnTestContext context;
    for (const char* output : {"b.wav", "link.raw", "image.raw"}) {
        SCOPED_TRACE(output);
        LAudioCdBurnJob dry = Job({"a.wav", "b.wav"});
        // trackPaths name the files the sources came from, which the outputs are compared with.
        dry.trackPaths = {home_.Path("a.wav"), track};
        dry.dryRunPath = home_.Path(output);
        LBurnAudioCd(&context, backend, dry);
        EXPECT_EQ(dry.result.code, kBurnCreateIsoFailed);
        EXPECT_NE(std::string(dry.result.message).find("is track 2 (" + track + ")"), std::string::npos)
            << dry.result.message;
        // Nothing converted, the track unchanged and image.raw never created.
        EXPECT_EQ(dry.convertedTracks, 0);
        EXPECT_EQ(ReadBytes(track), before);
        EXPECT_FALSE(PathExists(home_.Path("image.raw")));
    }
    EXPECT_TRUE(backend.LastWrite().tracks.empty());
    EXPECT_EQ(LeftoverFolders(), 0);
}

TEST_F(AudioCdBurnerTest, TrackCountAndCapacityAreCheckedBeforeWriting)
{
    LFakeBurnDriveScript small;
    small.capacityBlocks = 700;
    LFakeBurnBackend backend({small});
    BurnTestContext context;
    LAudioCdBurnJob tooLong = Job({"a.wav", "b.wav"});
    LBurnAudioCd(&context, backend, tooLong);
    EXPECT_EQ(tooLong.result.code, 28);
    // a.wav takes 300 + 150 and b.wav 376 with no pause after the last, 826 blocks against the 700
    // the fake drive has.
    EXPECT_STREQ(tooLong.result.message, "826 blocks needed, 700 free");
    EXPECT_TRUE(backend.LastWrite().tracks.empty());

    // A dry run is refused as the burn would be: no image of a disc that
    // cannot exist is written.
    LAudioCdBurnJob dry = Job({"a.wav", "b.wav"});
    // Still drive 0, whose 700 blocks bound the dry run too.
    dry.dryRunPath = home_.Path("out.raw");
    LBurnAudioCd(&context, backend, dry);
    EXPECT_EQ(dry.result.code, 28);
    EXPECT_STREQ(dry.result.message, "826 blocks needed, 700 free");
    EXPECT_FALSE(PathExists(home_.Path("out.raw")));
    EXPECT_FALSE(PathExists(home_.Path("out.cue")));
    EXPECT_EQ(LeftoverFolders(), 0);

    LAudioCdBurnJob none = Job({});
    LBurnAudioCd(&context, backend, none);
    // No tracks gives 41.
    EXPECT_EQ(none.result.code, 41);

    LAudioCdBurnJob many = Job({});
    for (int i = 0; i < 100; ++i)
        many.tracks.emplace_back(LSoundSourcePtr());
    LBurnAudioCd(&context, backend, many);
    EXPECT_EQ(many.result.code, 27);
    EXPECT_EQ(backend.Grabs(), backend.Releases());
    EXPECT_EQ(LeftoverFolders(), 0);
}

// Silence of any claimed length, read by nobody: it counts its reads.
class LongSilence : public LSoundSource
{
public:
    LongSilence(int32_t rate, int64_t frames) : LSoundSource(rate, 2, kPcm16PeakLimit), frames_(frames) {}
    int64_t Read(int32_t* buffer, int64_t frames) override
    {
        ++reads;
        std::fill(buffer, buffer + frames * 2, 0);
        position_ += frames;
        return frames;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return frames_; }
    void Seek(int64_t frame) override { position_ = frame; }
    int reads = 0;

private:
    int64_t frames_;
    int64_t position_ = 0;
};

// Recordings that cannot fit are refused by their length, before a single
// one is converted: a 12-hour track is a disc too many, not a conversion
// error (its track file would pass the largest an AIFF file can be).
TEST_F(AudioCdBurnerTest, RecordingsTooLongForTheDiscAreRefusedBeforeConverting)
{
    struct Case
    {
        const char* name;
        int32_t rate;
        int64_t frames;
        bool dryRun;
        const char* message;
    };
    // 12 hours at 44,100 Hz is 1,905,120,000 frames, 3,240,000 blocks of 588; with c.wav's 300
    // blocks and its 150-block pause that is 3,240,450. 100 minutes at 48 kHz comes to 264,600,000
    // frames at 44,100 Hz, 450,000 blocks, so 450,450.
    const Case cases[] = {
        {"12 hours, dry run", 44100, 12ll * 3600 * 44100, true, "3240450 blocks needed, 359847 free"},
        {"100 minutes at 48 kHz, dry run", 48000, 100ll * 60 * 48000, true,
         "450450 blocks needed, 359847 free"},
        {"12 hours on the drive", 44100, 12ll * 3600 * 44100, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LFakeBurnBackend backend({LFakeBurnDriveScript{}});
        LAudioCdBurnJob job = Job({"c.wav"});
        auto* silence = new LongSilence(c.rate, c.frames);
        job.tracks.emplace_back(LSoundSourcePtr(silence));
        if (c.dryRun) {
            job.driveIndex = 255;
            job.dryRunPath = home_.Path("long.raw");
        }
        BurnTestContext context;
        // Were anything converted, the first read stops it (as code 26).
        context.stopWhen = [&] { return silence->reads > 0; };
        LBurnAudioCd(&context, backend, job);
        EXPECT_EQ(job.result.code, 28) << job.result.message;
        if (c.message != nullptr) {
            EXPECT_STREQ(job.result.message, c.message);
        }
        // No read happened, no track was converted, no image was made and nothing reached the
        // drive.
        EXPECT_EQ(silence->reads, 0);
        EXPECT_EQ(job.convertedTracks, 0);
        EXPECT_FALSE(PathExists(home_.Path("long.raw")));
        EXPECT_TRUE(backend.LastWrite().tracks.empty());
        EXPECT_EQ(LeftoverFolders(), 0);
    }
}

TEST_F(AudioCdBurnerTest, FailedRecordingGivesConversionError)
{
    LFakeBurnBackend backend({LFakeBurnDriveScript{}});
    LAudioCdBurnJob job = Job({"c.wav"});
    LSoundSourcePtr broken;
    // The second track is a source set to the cannot-open status; the burn ends with 26 and
    // convertedTracks at 1.
    LSetFailedSource(broken, kSoundStatusCannotOpen);
    job.tracks.emplace_back(broken);
    BurnTestContext context;
    LBurnAudioCd(&context, backend, job);
    EXPECT_EQ(job.result.code, 26);
    EXPECT_EQ(job.convertedTracks, 1);
    EXPECT_EQ(LeftoverFolders(), 0);
}

TEST(AudioCueSheet, TimesOfTrackStarts)
{
    TempDir dir;
    std::vector<LAudioCdTrackLayout> layout(3);
    // 75 * 61 + 74 is block 4649: 61 seconds, that is 1 minute 1 second, and 74 frames, printed
    // 01:01:74; 75 * 60 * 79 + 1 is 79 minutes and 1 frame, 79:00:01; track 1 keeps start 0.
    layout[1].startBlock = 75 * 61 + 74;
    layout[2].startBlock = 75 * 60 * 79 + 1;
    ASSERT_TRUE(LWriteAudioCueSheet(dir.Path("x.cue"), "x.raw", layout));
    const std::vector<unsigned char> cue = ReadBytes(dir.Path("x.cue"));
    EXPECT_EQ(std::string(cue.begin(), cue.end()), "FILE \"x.raw\" BINARY\n"
                                                   "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                   "  TRACK 02 AUDIO\n    INDEX 01 01:01:74\n"
                                                   "  TRACK 03 AUDIO\n    INDEX 01 79:00:01\n");
}

TEST(PauseBlocks, TruncatesToWholeBlocks)
{
    // Seconds times 75 blocks, truncated: 1.99 s is 149.25, so 149; zero and negative give 0.
    EXPECT_EQ(LPauseBlocks(2.0), 150u);
    EXPECT_EQ(LPauseBlocks(0.0), 0u);
    EXPECT_EQ(LPauseBlocks(-1.0), 0u);
    EXPECT_EQ(LPauseBlocks(1.99), 149u);
}

} // namespace

namespace {

TEST(AudioCdBurnJob, TakesTheBurnOptions)
{
    LBurnOptions options;
    options.driveIndex = 2;
    options.eraseRewritable = true;
    options.fullErase = true;
    options.audioPauseSeconds = 0.5;
    options.speedFactor = 24.0;
    options.sao = false;
    LAudioCdBurnJob job;
    // tao starts true so the check below shows LApplyBurnOptions rewrites it.
    job.tao = true;
    LApplyBurnOptions(options, job);
    EXPECT_EQ(job.driveIndex, 2u);
    EXPECT_TRUE(job.disc.eraseRewritable);
    EXPECT_TRUE(job.disc.fullErase);
    EXPECT_DOUBLE_EQ(job.pauseSeconds, 0.5);
    EXPECT_DOUBLE_EQ(job.speedFactor, 24.0);
    EXPECT_FALSE(job.tao);
}

} // namespace

namespace {

TEST(AudioTrackList, TrackThatDoesNotOpenIsLeftOffTheDisc)
{
    TempDir dir;
    AiffSpec spec;
    // 2000 samples of value 100 make 1000 stereo frames, 2 blocks, padded to 300.
    spec.samples.assign(2000, 100);
    WriteBytes(dir.Path("track01.aiff"), MakeAiff(spec));
    WriteBytes(dir.Path("track03.AIF"), MakeAiff(spec));
    // The '._' file and the text file are not taken as tracks; the .AIF name in capitals is.
    WriteBytes(dir.Path("._track00.aiff"), {1, 2, 3});
    WriteBytes(dir.Path("notes.txt"), {'x'});
    LAudioCdBurnJob job;
    job.pauseSeconds = 1.0;
    {
        LBurnResult result;
        LAudioTrackSources sources;
        ASSERT_EQ(LBuildAudioTrackList(result, dir.Path(), job, sources), 0);
        ASSERT_EQ(sources.sources.size(), 2u);
        ASSERT_EQ(job.layout.size(), 2u);
        EXPECT_EQ(job.layout[0].frames, 1000);
        // 1 s of pause is 75 blocks, after the first track only.
        EXPECT_EQ(job.layout[0].blocks, 300 + 75);
        EXPECT_EQ(job.layout[1].startBlock, 375);
        EXPECT_EQ(job.layout[1].blocks, 300);
    }
    // A damaged file among them is left off; the layout, which is what the
    // user is told about, holds only the two tracks burnt, the pause after
    // the first and none after the last.
    WriteBytes(dir.Path("track02.aiff"), {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'});
    job.convertedTracks = 3;
    {
        LBurnResult result;
        LAudioTrackSources sources;
        EXPECT_EQ(LBuildAudioTrackList(result, dir.Path(), job, sources), 0);
        EXPECT_EQ(sources.sources.size(), 2u);
        ASSERT_EQ(job.layout.size(), 2u);
        EXPECT_EQ(job.layout[0].blocks, 300 + 75);
        EXPECT_EQ(job.layout[1].blocks, 300);
        // Each track still names the file it was made from.
        EXPECT_EQ(job.layout[0].sourceIndex, 0);
        // Index 1, the damaged track02, is skipped, so the second track keeps index 2.
        EXPECT_EQ(job.layout[1].sourceIndex, 2);
    }
    // Nothing that opens, an empty folder, no folder.
    TempDir broken;
    WriteBytes(broken.Path("track01.aiff"), {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'});
    TempDir empty;
    job.convertedTracks = 1;
    {
        LBurnResult result;
        LAudioTrackSources sources;
        // A folder where no file opens gives 41 and leaves sources and layout empty.
        EXPECT_EQ(LBuildAudioTrackList(result, broken.Path(), job, sources), 41);
        EXPECT_TRUE(sources.sources.empty());
        EXPECT_TRUE(job.layout.empty());
    }
    for (const std::string& folder : {empty.Path(), empty.Path("missing")}) {
        LBurnResult result;
        LAudioTrackSources sources;
        // An empty folder and a missing one give 41 as well.
        EXPECT_EQ(LBuildAudioTrackList(result, folder, job, sources), 41) << folder;
        EXPECT_TRUE(sources.sources.empty());
    }
}

} // namespace
