// qd-disc's audio-CD commands as a user runs them: the dry run's raw data
// against sox, bchunk and cuebreakpoints, and the exit codes and messages
// of the scripted drive's failures.

#include "burn/audiocd/AiffFixture.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <unistd.h>

using namespace quorin::test;

namespace {

class DiscToolAudioTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        tool_ = BuildDir() + "/tools/qd-disc/qd-disc";
        if (!PathExists(tool_))
            GTEST_SKIP() << "qd-disc is not built";
        QUORIN_REQUIRE_TOOL("sox");
    }

    std::string MakeWav(const char* name, const std::string& format, const char* synth)
    {
        const std::string path = home_.Path(name);
        EXPECT_EQ(RunCommand("sox -n " + format + " " + Quote(path) + " synth " + synth), 0);
        return path;
    }

    std::string Run(const std::string& args, int* status)
    {
        return CaptureCommand(Quote(tool_) + " " + args + " 2>" + Quote(home_.Path("stderr.txt")), status);
    }

    std::string Stderr()
    {
        const std::vector<unsigned char> bytes = ReadBytes(home_.Path("stderr.txt"));
        return std::string(bytes.begin(), bytes.end());
    }

    static std::vector<unsigned char> SoxCdr(const std::string& path)
    {
        const std::string bytes = CaptureCommand("sox " + Quote(path) + " -L -t cdr - 2>/dev/null");
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }

    std::string tool_;
};

struct TrackLine
{
    int number;
    long long start;
    long long blocks;
    std::string path;
};

std::vector<TrackLine> ParseTracks(const std::string& out)
{
    std::vector<TrackLine> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        TrackLine t;
        std::istringstream fields(line);
        std::string number, start, blocks;
        std::getline(fields, number, '\t');
        std::getline(fields, start, '\t');
        std::getline(fields, blocks, '\t');
        std::getline(fields, t.path);
        t.number = std::stoi(number);
        t.start = std::stoll(start);
        t.blocks = std::stoll(blocks);
        lines.push_back(t);
    }
    return lines;
}

TEST_F(DiscToolAudioTest, DryRunMatchesSoxAndSplitsBackWithBchunk)
{
    const std::vector<std::string> tracks = {
        MakeWav("stereo.wav", "-r 44100 -c 2 -b 16", "3.3 sine 440 sine 660 vol 0.5"),
        MakeWav("mono.wav", "-r 44100 -c 1 -b 16", "5.01 pinknoise vol 0.3"),
        MakeWav("short.wav", "-r 44100 -c 2 -b 16", "0.5 sine 1000"),
    };
    const std::string raw = home_.Path("OUT.raw");
    int status = -1;
    const std::string out = Run("audio-cd --drive fake: --pause 2.0 --dry-run " + Quote(raw) + " " +
                                    Quote(tracks[0]) + " " + Quote(tracks[1]) + " " + Quote(tracks[2]),
                                &status);
    ASSERT_EQ(status, 0) << Stderr();
    const std::vector<TrackLine> lines = ParseTracks(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    const long long expectedBlocks[] = {300 + 150, 376 + 150, 300};
    const std::vector<unsigned char> bytes = ReadBytes(raw);
    long long start = 0;
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(lines[n].number, static_cast<int>(n + 1));
        EXPECT_EQ(lines[n].start, start);
        EXPECT_EQ(lines[n].blocks, expectedBlocks[n]);
        EXPECT_EQ(lines[n].path, tracks[n]);
        const std::vector<unsigned char> reference = SoxCdr(tracks[n]);
        const auto part = bytes.begin() + start * 2352;
        ASSERT_LE(static_cast<size_t>((start + lines[n].blocks) * 2352), bytes.size());
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), part)) << tracks[n];
        EXPECT_TRUE(std::all_of(part + static_cast<long>(reference.size()), part + lines[n].blocks * 2352,
                                [](unsigned char b) { return b == 0; }))
            << tracks[n];
        start += lines[n].blocks;
    }
    EXPECT_EQ(static_cast<long long>(bytes.size()), start * 2352);

    if (HaveTool("cuebreakpoints")) {
        const std::string points = CaptureCommand("cuebreakpoints " + Quote(home_.Path("OUT.cue")));
        EXPECT_EQ(points, "0:06.00\n0:13.01\n");
    }
    if (HaveTool("bchunk")) {
        ASSERT_EQ(RunCommand("cd " + Quote(home_.Root()) + " && bchunk -w OUT.raw OUT.cue split >/dev/null"),
                  0);
        for (size_t n = 0; n < 3; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "split%02d.wav", static_cast<int>(n + 1));
            const std::vector<unsigned char> wav = ReadBytes(home_.Path(name));
            ASSERT_GT(wav.size(), 44u) << name;
            const std::vector<unsigned char> samples(wav.begin() + 44, wav.end());
            const auto part = bytes.begin() + lines[n].start * 2352;
            ASSERT_EQ(static_cast<long long>(samples.size()), lines[n].blocks * 2352) << name;
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), part)) << name;
        }
    }
}

// An MP3 whose stream goes on at another sample rate midway (files of
// 44100 Hz and 48000 Hz joined byte-wise) becomes a track of the part before
// the change, and the tool says what it left out.
TEST_F(DiscToolAudioTest, AnMp3ReadOnlyInPartIsATrackOfWhatIsReadAndSaysSo)
{
    QUORIN_REQUIRE_TOOL("lame");
    std::string joined;
    size_t firstBytes = 0;
    for (const auto& [rate, seconds] :
         {std::pair{"44100", "5"}, std::pair{"48000", "1"}, std::pair{"44100", "5"}}) {
        const std::string wav = MakeWav("part.wav", std::string("-r ") + rate + " -c 2 -b 16",
                                        (std::string(seconds) + " sine 440 vol 0.5").c_str());
        const std::string mp3 = home_.Path("part.mp3");
        ASSERT_EQ(RunCommand("lame --quiet -b 128 " + Quote(wav) + " " + Quote(mp3)), 0);
        const std::vector<unsigned char> bytes = ReadBytes(mp3);
        joined.append(bytes.begin(), bytes.end());
        if (firstBytes == 0)
            firstBytes = joined.size();
    }
    const std::string track = home_.Path("joined.mp3");
    WriteFileBytes(track, joined);
    int status = -1;
    const std::string out = Run(
        "audio-cd --drive none --dry-run " + Quote(home_.Path("joined.raw")) + " " + Quote(track), &status);
    ASSERT_EQ(status, 0) << Stderr();
    const std::vector<TrackLine> lines = ParseTracks(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_EQ(lines[0].blocks, 5 * 75) << "the five seconds before the change";
    EXPECT_NE(Stderr().find("qd-disc: " + track + ": warning: from byte " + std::to_string(firstBytes) +
                            " on, the MP3 stream goes on at 48000 Hz after 44100 Hz"),
              std::string::npos)
        << Stderr();
}

TEST_F(DiscToolAudioTest, OtherRatesAndDepthsFollowSoxClosely)
{
    const std::string track = MakeWav("hires.wav", "-r 48000 -c 2 -b 24", "2.5 sine 997 vol 0.5");
    int status = -1;
    Run("audio-cd --drive none --dry-run " + Quote(home_.Path("hires.raw")) + " " + Quote(track), &status);
    ASSERT_EQ(status, 0) << Stderr();
    const std::vector<unsigned char> ours = ReadBytes(home_.Path("hires.raw"));
    const std::vector<unsigned char> reference = SoxCdr(track);
    ASSERT_GE(ours.size(), reference.size());
    // Compare away from the edges, where the two resamplers' filters start and stop.
    double signal = 0, error = 0;
    for (size_t i = 44100; i + 1 < reference.size() - 44100; i += 2) {
        const int a = static_cast<int16_t>(ours[i] | (ours[i + 1] << 8));
        const int b = static_cast<int16_t>(reference[i] | (reference[i + 1] << 8));
        signal += double(b) * b;
        error += double(a - b) * (a - b);
    }
    ASSERT_GT(signal, 0);
    EXPECT_GT(10 * std::log10(signal / std::max(error, 1.0)), 40.0);
}

TEST_F(DiscToolAudioTest, FailuresGiveTheirCodes)
{
    const std::string track = MakeWav("t.wav", "-r 44100 -c 2 -b 16", "0.2 sine 440");
    struct Case
    {
        std::string args;
        int status;
        const char* error; // beginning of the stderr line, or null
    };
    const std::vector<Case> cases = {
        {"audio-cd --drive fake:fail=write " + Quote(track), 2,
         "qd-disc: code 46: Unknown SCSI access error: Fake drive"},
        {"audio-cd --drive fake:fail=vanish " + Quote(track), 2, "qd-disc: code 15: "},
        {"audio-cd --drive fake:fail=hang " + Quote(track), 2,
         "qd-disc: code 46: Unknown SCSI access error: The drive stopped responding"},
        {"audio-cd --drive fake:media=cdrw,state=full,fail=erase --erase " + Quote(track), 2,
         "qd-disc: code 25: "},
        {"audio-cd --drive fake:media=cdr,state=full " + Quote(track), 2,
         "qd-disc: code 29: Disc in the drive is already burned: The CD-R in the drive already holds data"},
        {"audio-cd --drive fake:media=none " + Quote(track), 2, "qd-disc: code 14: "},
        {"audio-cd --drive 200 " + Quote(track), 2, "qd-disc: code 15: "},
        {"audio-cd --drive fake: " + Quote(track), 0, nullptr},
        {"audio-cd --drive fake:media=cdrw,state=full --full-erase --tao --speed 8 " + Quote(track), 0,
         nullptr},
        {"audio-cd --drive none " + Quote(track), 2, "qd-disc: --drive none"},
        {"audio-cd --drive emulated:cdr " + Quote(track), 2, "qd-disc: emulated drives"},
        {"audio-cd --drive fake:media=floppy " + Quote(track), 2, "qd-disc: bad fake drive"},
        {"audio-cd --drive fake:", 2, "qd-disc: no TRACK"},
        {"audio-cd --drive fake: " + Quote(home_.Path("missing.wav")), 2, "qd-disc: "},
        {"erase --drive fake:media=cdrw,state=full --full", 0, nullptr},
        {"erase --drive fake:media=cdrw,state=full,fail=erase", 2,
         "qd-disc: code 25: Error erasing the disc"},
        {"erase --drive fake:media=cdr,state=full", 2, "qd-disc: code 29: "},
        // A blank disc is left as it is, and the tool says that it erased nothing.
        {"erase --drive fake:media=cdrw,state=blank", 0,
         "qd-disc: the disc in the drive is blank already: nothing was erased"},
        {"erase --drive fake:media=cdr,state=blank --full", 0,
         "qd-disc: the disc in the drive is blank already: nothing was erased"},
        {"erase --drive emulated:cdr", 2, "qd-disc: emulated drives"},
        {"audio-cd --drive none --dry-run " + Quote(home_.Path("no/such/folder/x.raw")) + " " + Quote(track),
         2, "qd-disc: code "},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = Run(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << Stderr();
        // A failed burn lists no tracks: the lines would pass for a disc made.
        if (c.status != 0) {
            EXPECT_EQ(out, "") << c.args;
        }
        if (c.error) {
            EXPECT_EQ(Stderr().rfind(c.error, 0), 0u) << c.args << "\n" << Stderr();
        }
    }
}

// The image of a dry run named as one of its own tracks: refused, the
// recording as it was.
TEST_F(DiscToolAudioTest, ADryRunImageThatIsATrackIsRefused)
{
    const std::string keep = MakeWav("keep.wav", "-r 44100 -c 2 -b 16", "0.5 sine 440");
    const std::vector<unsigned char> before = ReadBytes(keep);
    int status = -1;
    Run("audio-cd --drive fake:media=cdr --dry-run " + Quote(keep) + " " + Quote(keep), &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Stderr().rfind("qd-disc: code 5: ", 0), 0u) << Stderr();
    EXPECT_NE(Stderr().find(keep + " is track 1"), std::string::npos) << Stderr();
    EXPECT_EQ(ReadBytes(keep), before);
    EXPECT_FALSE(PathExists(home_.Path("keep.cue")));
}

// The fake drive's dump named as a hard link of a track once turned the
// track into raw CD audio: a dump (or its cue sheet) that is a track, under
// any name, is refused before the drive writes. A dump that is a link of
// another file takes the name for itself and leaves that file as it was.
TEST_F(DiscToolAudioTest, AFakeDriveDumpThatIsATrackIsRefusedAndALinkIsReplaced)
{
    const std::string lark = MakeWav("lark.wav", "-r 44100 -c 2 -b 16", "0.5 sine 440");
    const std::string finch = MakeWav("finch.wav", "-r 44100 -c 2 -b 16", "0.5 sine 660");
    const std::vector<unsigned char> finchBefore = ReadBytes(finch);
    const std::string dump = home_.Path("dump.raw");
    ASSERT_EQ(link(finch.c_str(), dump.c_str()), 0);
    int status = -1;
    const std::string tracks = " " + Quote(lark) + " " + Quote(finch);
    Run("audio-cd --drive fake:media=cdr,dump=" + dump + tracks, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Stderr().rfind("qd-disc: code 5: ", 0), 0u) << Stderr();
    EXPECT_NE(Stderr().find(dump + " is track 2 (" + finch + ")"), std::string::npos) << Stderr();
    EXPECT_EQ(ReadBytes(finch), finchBefore);
    EXPECT_FALSE(PathExists(home_.Path("dump.cue")));

    // Its cue sheet a link of a track: refused the same way.
    ASSERT_EQ(unlink(dump.c_str()), 0);
    ASSERT_EQ(symlink(finch.c_str(), home_.Path("dump.cue").c_str()), 0);
    Run("audio-cd --drive fake:media=cdr,dump=" + dump + tracks, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(Stderr().find(home_.Path("dump.cue") + " is track 2"), std::string::npos) << Stderr();
    EXPECT_EQ(ReadBytes(finch), finchBefore);
    EXPECT_FALSE(PathExists(dump));
    ASSERT_EQ(unlink(home_.Path("dump.cue").c_str()), 0);

    // A hard link of a file that is no track: burnt, the file untouched.
    const std::string notes = home_.Path("notes.txt");
    WriteFileBytes(notes, "not a disc");
    ASSERT_EQ(link(notes.c_str(), dump.c_str()), 0);
    Run("audio-cd --drive fake:media=cdr,dump=" + dump + tracks, &status);
    ASSERT_EQ(status, 0) << Stderr();
    EXPECT_EQ(ReadFileBytes(notes), "not a disc");
    // Two tracks of the shortest a CD takes (4 s), the first with its pause.
    const std::vector<unsigned char> bytes = ReadBytes(dump);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(300 + 150 + 300) * 2352);
    const std::vector<unsigned char> first = SoxCdr(lark), second = SoxCdr(finch);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), bytes.begin() + 450 * 2352));
    EXPECT_EQ(ReadFileBytes(home_.Path("dump.cue")).rfind("FILE \"dump.raw\" BINARY\n", 0), 0u);
}

// A dry run over an image that is there already, ended by kill -9 at
// many points or by a file-size limit: the earlier image and its cue sheet
// stay whole until the new image is complete, a failed write says why and
// leaves no half image, and the next run takes away what a killed one left
// beside it.
TEST_F(DiscToolAudioTest, ADryRunCutShortKeepsTheEarlierImageWhole)
{
    const std::string shortTrack = MakeWav("short.wav", "-r 44100 -c 2 -b 16", "4 sine 440");
    const std::string longTrack = MakeWav("long.wav", "-r 44100 -c 2 -b 16", "300 sine 660");
    const std::string folder = home_.Path("images");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string raw = folder + "/OUT.raw";
    const std::string cue = folder + "/OUT.cue";
    const std::vector<std::string> images = {"OUT.cue", "OUT.raw"};
    int status = -1;
    Run("audio-cd --drive fake:media=cdr --dry-run " + Quote(raw) + " " + Quote(longTrack), &status);
    ASSERT_EQ(status, 0) << Stderr();
    const std::vector<unsigned char> longImage = ReadBytes(raw);
    const std::string longCue = ReadFileBytes(cue);
    Run("audio-cd --drive fake:media=cdr --dry-run " + Quote(raw) + " " + Quote(shortTrack), &status);
    ASSERT_EQ(status, 0) << Stderr();
    const std::vector<unsigned char> shortImage = ReadBytes(raw);
    const std::string shortCue = ReadFileBytes(cue);
    ASSERT_NE(shortImage.size(), longImage.size());

    const std::string command = Quote(tool_) + " audio-cd --drive fake:media=cdr --dry-run " + Quote(raw) +
                                " " + Quote(longTrack) + " >/dev/null 2>" + Quote(home_.Path("stderr.txt"));
    for (int step = 0; step < 16; ++step) {
        SCOPED_TRACE("kill, step " + std::to_string(step));
        // Killed once the image's name holds anything but the earlier
        // image, or after a wait that grows with the step.
        RunCommand(command + " & pid=$!; i=0; while [ $i -lt " + std::to_string(step) +
                   " ] && [ \"$(stat -c %s " + Quote(raw) +
                   " 2>/dev/null)\" = " + std::to_string(shortImage.size()) +
                   " ]; do sleep 0.01; i=$((i + 1)); done; kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null");
        const std::vector<unsigned char> now = ReadBytes(raw);
        EXPECT_TRUE(now == shortImage || now == longImage) << "a half image of " << now.size() << " bytes";
        const std::string nowCue = ReadFileBytes(cue);
        EXPECT_TRUE(nowCue == shortCue || nowCue == longCue) << nowCue;
        if (now == longImage) {
            Run("audio-cd --drive fake:media=cdr --dry-run " + Quote(raw) + " " + Quote(shortTrack), &status);
            ASSERT_EQ(status, 0) << Stderr();
        }
    }
    Run("audio-cd --drive fake:media=cdr --dry-run " + Quote(raw) + " " + Quote(shortTrack), &status);
    ASSERT_EQ(status, 0) << Stderr();
    EXPECT_EQ(FolderEntries(folder), images);

    // A write the system refuses midway (a file-size limit, as a full disk
    // would; each track's own conversion is below it): told with the
    // image's name and the reason, the earlier image as it was.
    const std::string half = MakeWav("half.wav", "-r 44100 -c 2 -b 16", "80 sine 550");
    const std::string limited = "ulimit -f " + std::to_string(20 * 1024 * 1024 / 512) + "; " + Quote(tool_) +
                                " audio-cd --drive fake:media=cdr --dry-run " + Quote(raw) + " " +
                                Quote(half) + " " + Quote(half) + " >/dev/null 2>" +
                                Quote(home_.Path("stderr.txt"));
    EXPECT_NE(RunCommand(limited), 0);
    EXPECT_NE(Stderr().find(raw + ": File too large"), std::string::npos) << Stderr();
    EXPECT_EQ(ReadBytes(raw), shortImage);
    EXPECT_EQ(ReadFileBytes(cue), shortCue);
    EXPECT_EQ(FolderEntries(folder), images);
}

TEST_F(DiscToolAudioTest, InterruptCancels)
{
    const std::string track = MakeWav("t.wav", "-r 44100 -c 2 -b 16", "0.2 sine 440");
    // Waiting for a disc that never comes until the user presses Ctrl-C. The
    // interrupt comes once the tool asks for a disc, whatever its speed: its
    // handler is in place from before it asks. The shell then prints whether
    // the question came, the exit status and the milliseconds from the
    // interrupt to the end.
    const std::string err = Quote(home_.Path("stderr.txt"));
    const std::string command = Quote(tool_) + " audio-cd --verbose --drive fake:media=none --wait 30 " +
                                Quote(track) + " 2>" + err +
                                " & pid=$!; asked=no; i=0;"
                                " while [ $i -lt 1200 ] && kill -0 $pid 2>/dev/null; do"
                                "   if grep -q 'Please insert a media' " +
                                err +
                                "; then asked=yes; break; fi; sleep 0.05; i=$((i + 1));"
                                " done;"
                                " start=$(date +%s%N); kill -INT $pid; wait $pid; status=$?;"
                                " echo $asked $status $(( ($(date +%s%N) - start) / 1000000 ))";
    std::istringstream out(CaptureCommand(command));
    std::string asked;
    int status = -1;
    long long ms = -1;
    out >> asked >> status >> ms;
    ASSERT_EQ(asked, "yes") << "the tool never asked for a disc\n" << Stderr();
    EXPECT_EQ(status, 1) << Stderr();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 10000) << "the interrupt did not end the wait promptly";
    std::string rest;
    EXPECT_FALSE(out >> rest) << "printed besides the status: " << rest;
}

TEST_F(DiscToolAudioTest, ScanAndStateLines)
{
    int status = -1;
    std::string out = Run("scan --drive fake:media=cdrw,state=appendable", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "0\tQUORIN\tFake CD/DVD Writer\twrite=cd,cd-sao,dvd-r,dvd+r\tmedia=1 CD-RW\tblank=0\t"
                   "speeds=706,1411,2822,4234,7056\n");
    out = Run("scan --drive fake:media=none", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\tmedia=19 No Disc\tblank=0\tspeeds=\n"), std::string::npos) << out;
    out = Run("state --drive fake:media=cdrw,state=appendable", &status);
    EXPECT_EQ(status, 0);
    // A used rewritable disc offers all of itself once written over.
    EXPECT_EQ(out, "result=29\nfree=359847\nused=123456\nmedia=1 CD-RW\n");
    out = Run("state --drive fake:media=none", &status);
    EXPECT_EQ(out, "result=14\nfree=0\nused=0\nmedia=19 No Disc\n");
    Run("state --drive emulated:cdr", &status);
    EXPECT_EQ(status, 2);
}

} // namespace
