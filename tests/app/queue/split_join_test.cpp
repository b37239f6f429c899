// Splitting sides into tracks and joining files: names, lengths, formats,
// cancels and failures, against files made with sox and lame.

#include "app/queue/SplitJoinJobs.h"
#include "audio/effects/LSilenceDetector.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/mp3/Mp3EncoderTestSupport.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

class JobContext : public LLocalProcessContext
{
public:
    bool IsStopRequested() override { return stopAfter_ >= 0 && reports_ > stopAfter_; }
    void Message(const char* text) override { messages.push_back(text); }
    void Progress(double fraction) override
    {
        ++reports_;
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
    void StopAfter(int reports) { stopAfter_ = reports; }
    std::vector<std::string> messages;

private:
    int reports_ = 0;
    int stopAfter_ = -1;
};

int64_t FramesOf(const std::string& path, int32_t* rate = nullptr, int32_t* channels = nullptr)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    if (source->GetStatus() != kSoundStatusOk)
        return -1;
    if (rate)
        *rate = source->GetRate();
    if (channels)
        *channels = source->GetChannels();
    return source->GetLength();
}

class SplitJoinTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
    }
    std::string Sox(const std::string& name, const std::string& effects, int rate = 44100, int channels = 2)
    {
        const std::string path = dir_.Path(name);
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                             " -b 16 " + Quote(path) + " " + effects),
                  0);
        return path;
    }
    std::string Tone(const std::string& name, double seconds, int rate = 44100, int channels = 2)
    {
        return Sox(name, "synth " + std::to_string(seconds) + " sine 440 vol 0.5", rate, channels);
    }
    // A side: 1 s of silence, then tracks of 2 s and 1.5 s with 3 s of silence between.
    std::string Side(const std::string& name)
    {
        const std::string a = Tone("a.tmp.wav", 2.0), b = Tone("b.tmp.wav", 1.5);
        const std::string gap = Sox("gap.tmp.wav", "trim 0 3");
        const std::string path = dir_.Path(name);
        EXPECT_EQ(RunCommand("sox " + Quote(gap) + " " + Quote(a) + " " + Quote(gap) + " " + Quote(b) + " " +
                             Quote(gap) + " " + Quote(path)),
                  0);
        for (const std::string& tmp : {a, b, gap})
            unlink(tmp.c_str());
        return path;
    }
    std::vector<std::string> Files() { return FolderEntries(dir_.Path()); }
    TempDir dir_;
};

} // namespace

TEST_F(SplitJoinTest, ASideSplitsIntoFilesAsLongAsTheRegionsFound)
{
    const std::string side = Side("side.wav");
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    int status = -1;
    std::istringstream regions(CaptureCommand(tool + " tracks " + Quote(side), &status));
    ASSERT_EQ(status, 0);
    std::vector<int64_t> lengths;
    int64_t start = 0, end = 0;
    while (regions >> start >> end)
        lengths.push_back(end - start);
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(lengths[0], 88200, 4410);
    EXPECT_NEAR(lengths[1], 66150, 4410);

    const std::string written = CaptureCommand(tool + " split " + Quote(side), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(written, dir_.Path("side_SPLIT_01.wav") + "\n" + dir_.Path("side_SPLIT_02.wav") + "\n");
    EXPECT_EQ(CaptureCommand("soxi -s " + Quote(dir_.Path("side_SPLIT_01.wav"))),
              std::to_string(lengths[0]) + "\n");
    EXPECT_EQ(CaptureCommand("soxi -s " + Quote(dir_.Path("side_SPLIT_02.wav"))),
              std::to_string(lengths[1]) + "\n");

    // Splitting again never writes over the first run's tracks.
    EXPECT_EQ(CaptureCommand(tool + " split " + Quote(side), &status),
              dir_.Path("side (01)_SPLIT_01.wav") + "\n" + dir_.Path("side (01)_SPLIT_02.wav") + "\n");
    EXPECT_EQ(Files().size(), 5u);
}

// A side whose name leaves no room for "_SPLIT_nn" within a file name's
// 255 bytes or a path's 259 is split all the same: the tracks take as much
// of its title as fits, cut between characters, and a second split still
// writes over none of the first one's tracks.
TEST_F(SplitJoinTest, ASideWithALongNameSplitsUnderAShortenedTitle)
{
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    const size_t folderRoom = dir_.Path().size() + 1;
    struct Case
    {
        const char* what;
        std::string title;
    };
    std::string accented;
    while (accented.size() + 2 <= 248)
        accented += "\xc3\xa9"; // é: two bytes that must stay together
    const std::vector<Case> cases = {
        {"a name near its limit", std::string(246, 'a')},
        {"a name of two-byte characters", accented},
        {"a path near its limit", std::string(259 - folderRoom - 4, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string side = Side(c.title + ".wav");
        ASSERT_TRUE(PathExists(side));
        for (const char* run : {"", " (01)"}) {
            int status = -1;
            std::istringstream written(CaptureCommand(tool + " split " + Quote(side) + " 2>&1", &status));
            EXPECT_EQ(status, 0) << written.str();
            std::vector<std::string> tracks;
            for (std::string line; std::getline(written, line);)
                tracks.push_back(line);
            ASSERT_EQ(tracks.size(), 2u) << written.str();
            for (size_t i = 0; i < tracks.size(); ++i) {
                const std::string& track = tracks[i];
                EXPECT_TRUE(PathExists(track)) << track;
                EXPECT_LE(track.size(), 259u);
                const std::string name = track.substr(folderRoom);
                EXPECT_LE(name.size(), 255u);
                const std::string ending = std::string(run) + "_SPLIT_0" + std::to_string(i + 1) + ".wav";
                ASSERT_GT(name.size(), ending.size());
                EXPECT_EQ(name.substr(name.size() - ending.size()), ending) << name;
                const std::string kept = name.substr(0, name.size() - ending.size());
                EXPECT_EQ(c.title.compare(0, kept.size(), kept), 0) << name;
                EXPECT_EQ(kept.size() % (c.title[0] == 'a' || c.title[0] == 'p' ? 1 : 2), 0u) << name;
            }
        }
        for (const std::string& file : Files())
            unlink(dir_.Path(file).c_str());
    }

    // A folder whose path leaves no room for a track's name says so, and writes nothing.
    std::string deep = dir_.Path();
    while (deep.size() < 245)
        deep += "/" + std::string(std::min<size_t>(60, 245 - deep.size()), 'f');
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(deep)), 0);
    const std::string side = Side("s.wav");
    ASSERT_EQ(rename(side.c_str(), (deep + "/s.wav").c_str()), 0);
    int status = -1;
    const std::string said = CaptureCommand(tool + " split " + Quote(deep + "/s.wav") + " 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("the folder's path leaves no room for the tracks' names"), std::string::npos) << said;
    EXPECT_EQ(FolderEntries(deep), std::vector<std::string>{"s.wav"});
}

// Names a split or a join would write that are links (to the input being
// read, to nothing) are taken: the tracks and the joined file go under the
// next free names, and the side and the links stay as they were.
TEST_F(SplitJoinTest, LinksAtTheNamesOfTracksAndJoinedFilesAreLeftAlone)
{
    const std::string side = Side("side.wav");
    const std::string bytes = ReadFileBytes(side);
    ASSERT_EQ(symlink("side.wav", dir_.Path("side_SPLIT_01.wav").c_str()), 0);
    ASSERT_EQ(symlink("nothing.wav", dir_.Path("side_SPLIT_02.wav").c_str()), 0);
    JobContext context;
    std::vector<std::string> written;
    ASSERT_EQ(SplitFileIntoTracks(&context, side.c_str(), std::vector<int64_t>{44100 * 4}, &written),
              kSplitDone);
    EXPECT_EQ(written, (std::vector<std::string>{dir_.Path("side (01)_SPLIT_01.wav"),
                                                 dir_.Path("side (01)_SPLIT_02.wav")}));
    EXPECT_EQ(ReadFileBytes(side), bytes);

    TempDir out;
    ASSERT_EQ(symlink("nothing.wav", out.Path("side_side_JOINED.wav").c_str()), 0);
    JoinFilesArgs args;
    args.inputs = {side, side};
    args.outputFolder = out.Path();
    ASSERT_EQ(JoinFiles(&context, args), 0);
    EXPECT_EQ(args.outputPath, out.Path("side_side_JOINED (01).wav"));
    EXPECT_EQ(ReadFileBytes(side), bytes);
}

// A '\\' is part of a file name, and a name may begin with '-' (after "--"):
// the tracks go beside the side, named after all of its title.
TEST_F(SplitJoinTest, AnyFileNameSplitsBesideItself)
{
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    for (const char* title : {"AC\\DC side", "-side", "back\\slash"}) {
        SCOPED_TRACE(title);
        const std::string side = Side(std::string(title) + ".wav");
        int status = -1;
        const std::string written =
            CaptureCommand("cd " + Quote(dir_.Path()) + " && " + tool + " split -- " + Quote(side), &status);
        EXPECT_EQ(status, 0);
        const std::string first = dir_.Path(std::string(title) + "_SPLIT_01.wav");
        const std::string second = dir_.Path(std::string(title) + "_SPLIT_02.wav");
        EXPECT_EQ(written, first + "\n" + second + "\n");
        EXPECT_GT(FramesOf(first), 0);
        EXPECT_GT(FramesOf(second), 0);
    }
}

// qd-audio split of a side with no sound above the floor (silence, a WAV
// of no frames) writes no track and says so with status 2: it ended as
// done, printing nothing, as if the side had been split.
TEST_F(SplitJoinTest, ASplitThatFindsNoTrackSaysSo)
{
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    const std::string silent = Sox("silent.wav", "trim 0 5");
    const std::string none = Sox("none.wav", "trim 0 0");
    for (const std::string& side : {silent, none}) {
        SCOPED_TRACE(side);
        int status = -1;
        const std::string out = CaptureCommand(tool + " split " + Quote(side) + " 2>&1", &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out, "qd-audio: " + side + ": no sound above -25 dB was found: no tracks were written\n");
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"none.wav", "silent.wav"}));
}

// When a name of the first set is taken, every track of the split moves on to
// the same next set: the tracks of one split are named alike.
TEST_F(SplitJoinTest, TheTracksOfOneSplitAreNamedAlike)
{
    const struct
    {
        std::vector<const char*> taken;
        std::vector<const char*> expected;
    } cases[] = {
        {{"t_SPLIT_01.wav"}, {"t (01)_SPLIT_01.wav", "t (01)_SPLIT_02.wav"}},
        {{"t_SPLIT_02.wav"}, {"t (01)_SPLIT_01.wav", "t (01)_SPLIT_02.wav"}},
        {{"t_SPLIT_01.wav", "t (01)_SPLIT_02.wav"}, {"t (02)_SPLIT_01.wav", "t (02)_SPLIT_02.wav"}},
        {{"t_SPLIT_03.wav"}, {"t_SPLIT_01.wav", "t_SPLIT_02.wav"}},
    };
    for (const auto& c : cases) {
        for (const std::string& name : Files())
            unlink(dir_.Path(name).c_str());
        const std::string song = Tone("t.wav", 1.0);
        for (const char* name : c.taken)
            WriteFileBytes(dir_.Path(name), "taken");
        JobContext context;
        std::vector<std::string> written;
        ASSERT_EQ(SplitFileIntoTracks(&context, song.c_str(), std::vector<int64_t>{20000}, &written),
                  kSplitDone);
        std::vector<std::string> expected;
        for (const char* name : c.expected)
            expected.push_back(dir_.Path(name));
        EXPECT_EQ(written, expected);
        for (const char* name : c.taken)
            EXPECT_EQ(ReadFileBytes(dir_.Path(name)), "taken") << name;
    }
}

TEST_F(SplitJoinTest, SplitPointsMakeNumberedTracksAndSkipEmptyPieces)
{
    const std::string song = Tone("song.wav", 1.0);
    JobContext context;
    std::vector<std::string> written;
    ASSERT_EQ(
        SplitFileIntoTracks(&context, song.c_str(), std::vector<int64_t>{10000, 10000, 30000}, &written),
        kSplitDone);
    EXPECT_EQ(written,
              (std::vector<std::string>{dir_.Path("song_SPLIT_01.wav"), dir_.Path("song_SPLIT_03.wav"),
                                        dir_.Path("song_SPLIT_04.wav")}));
    EXPECT_EQ(FramesOf(written[0]), 10000);
    EXPECT_EQ(FramesOf(written[1]), 20000);
    EXPECT_EQ(FramesOf(written[2]), 14100);
    EXPECT_TRUE(PathExists(song)) << "the split never deletes its source";
}

TEST_F(SplitJoinTest, ACancelledSplitRemovesOnlyWhatItWrote)
{
    const std::string song = Tone("song.wav", 3.0);
    WriteFileBytes(dir_.Path("song_SPLIT_01.wav"), "an earlier track");
    JobContext context;
    context.StopAfter(10); // during the second track
    std::vector<std::string> written;
    EXPECT_EQ(SplitFileIntoTracks(&context, song.c_str(), std::vector<int64_t>{44100}, &written),
              kSplitCancelled);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"song.wav", "song_SPLIT_01.wav"}));
    EXPECT_EQ(ReadFileBytes(dir_.Path("song_SPLIT_01.wav")), "an earlier track");
}

TEST_F(SplitJoinTest, UnreadableSourcesFailBeforeWritingAnything)
{
    JobContext context;
    WriteFileBytes(dir_.Path("broken.wav"), "RIFF....WAVEnothing");
    EXPECT_EQ(SplitFileIntoTracks(&context, dir_.Path("broken.wav").c_str(), std::vector<int64_t>{10}),
              kSplitFailed);
    EXPECT_EQ(SplitFileRegions(&context, dir_.Path("missing.wav").c_str(), {{0, 10}}), kSplitFailed);
    EXPECT_EQ(context.messages.size(), 2u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"broken.wav"}));
}

// A piece that ends before it starts (split points out of order, a region
// marked backwards) ends the split there as done: what came before it is
// written and kept, nothing after it.
TEST_F(SplitJoinTest, APieceEndingBeforeItStartsEndsTheSplitKeepingWhatWasWritten)
{
    struct Case
    {
        const char* name;
        std::function<int(JobContext&, std::vector<std::string>*)> split;
        std::vector<std::string> files;
    };
    const std::string song = Tone("song.wav", 1.0);
    const Case cases[] = {
        {"points out of order",
         [&](JobContext& c, std::vector<std::string>* w) {
             return SplitFileIntoTracks(&c, song.c_str(), std::vector<int64_t>{30000, 10000}, w);
         },
         {"song_SPLIT_01.wav"}},
        {"a backwards region after one",
         [&](JobContext& c, std::vector<std::string>* w) {
             return SplitFileRegions(&c, song.c_str(), {{0, 1000}, {5000, 4000}, {6000, 7000}}, w);
         },
         {"song_SPLIT_01.wav"}},
        {"a backwards region first",
         [&](JobContext& c, std::vector<std::string>* w) {
             return SplitFileRegions(&c, song.c_str(), {{5000, 4000}, {0, 1000}}, w);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobContext context;
        std::vector<std::string> written;
        EXPECT_EQ(c.split(context, &written), kSplitDone);
        std::vector<std::string> expected{"song.wav"};
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(Files(), expected);
        EXPECT_EQ(written.size(), c.files.size());
        for (const std::string& file : c.files)
            unlink(dir_.Path(file).c_str());
    }
    EXPECT_EQ(FramesOf(dir_.Path("song.wav")), 44100);
}

TEST_F(SplitJoinTest, ExtensionsCompareWithoutCaseAndKeepTheirSpelling)
{
    const std::string song = Tone("SONG.WAV", 0.5);
    JobContext context;
    std::vector<std::string> written;
    ASSERT_EQ(SplitFileIntoTracks(&context, song.c_str(), std::vector<int64_t>{11025}, &written), kSplitDone);
    EXPECT_EQ(written,
              (std::vector<std::string>{dir_.Path("SONG_SPLIT_01.WAV"), dir_.Path("SONG_SPLIT_02.WAV")}));
    EXPECT_EQ(FramesOf(written[1]), 11025);
}

TEST_F(SplitJoinTest, Mp3RecordingsSplitIntoMp3Tracks)
{
    QUORIN_REQUIRE_TOOL("lame");
    if (!mp3enc::InstallComponent())
        GTEST_SKIP() << "the build tree ships no MP3 encoder component (libmp3lame0)";
    const std::string wav = Tone("song.wav", 2.0);
    const std::string mp3 = dir_.Path("song.mp3");
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(wav) + " " + Quote(mp3)), 0);
    JobContext context;
    std::vector<std::string> written;
    ASSERT_EQ(SplitFileIntoTracks(&context, mp3.c_str(), std::vector<SoundSpan>{{0, 44100}, {50000, 80000}},
                                  &written),
              kSplitDone);
    ASSERT_EQ(written,
              (std::vector<std::string>{dir_.Path("song_SPLIT_01.mp3"), dir_.Path("song_SPLIT_02.mp3")}));
    EXPECT_EQ(FramesOf(written[0]), 44100);
    EXPECT_EQ(FramesOf(written[1]), 30000);
}

TEST_F(SplitJoinTest, AnMp3SplitWithoutTheEncoderComponentFailsAtOnceAndSaysWhy)
{
    QUORIN_REQUIRE_TOOL("lame");
    if (LMp3EncoderComponent().IsLoaded())
        GTEST_SKIP() << "an MP3 encoder component is installed where this test runs";
    const std::string wav = Tone("song.wav", 1.0);
    const std::string mp3 = dir_.Path("song.mp3");
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(wav) + " " + Quote(mp3)), 0);
    JobContext context;
    std::vector<std::string> written;
    EXPECT_EQ(SplitFileIntoTracks(&context, mp3.c_str(), std::vector<int64_t>{22050}, &written),
              kSplitFailed);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"song.mp3", "song.wav"}));
    bool told = false;
    for (const std::string& line : context.messages)
        told = told || line.find("MP3 encoder component is missing") != std::string::npos;
    EXPECT_TRUE(told) << ::testing::PrintToString(context.messages);
}

TEST_F(SplitJoinTest, MarkedRegionsAreWrittenAsWavFiles)
{
    const std::string song = Tone("song.wav", 1.0);
    JobContext context;
    EXPECT_EQ(SplitFileRegions(&context, song.c_str(), {}), kSplitDone);
    EXPECT_EQ(Files(), std::vector<std::string>{"song.wav"});

    WriteFileBytes(dir_.Path("song_SPLIT_02.wav"), "keep me");
    std::vector<std::string> written;
    ASSERT_EQ(SplitFileRegions(&context, song.c_str(), {{0, 1000}, {2000, 2000}, {3000, 7000}}, &written),
              kSplitDone);
    // The empty region takes no number; a taken name is never written over,
    // and the regions of one split are named alike.
    EXPECT_EQ(written, (std::vector<std::string>{dir_.Path("song (01)_SPLIT_01.wav"),
                                                 dir_.Path("song (01)_SPLIT_02.wav")}));
    EXPECT_EQ(FramesOf(written[0]), 1000);
    EXPECT_EQ(FramesOf(written[1]), 4000);
    EXPECT_EQ(ReadFileBytes(dir_.Path("song_SPLIT_02.wav")), "keep me");

    // A cancel keeps the regions already finished.
    JobContext stopping;
    stopping.StopAfter(3);
    std::vector<std::string> partial;
    EXPECT_EQ(SplitFileRegions(&stopping, song.c_str(), {{0, 100}, {0, 40000}}, &partial), kSplitCancelled);
    EXPECT_EQ(partial, std::vector<std::string>{dir_.Path("song (02)_SPLIT_01.wav")});
    EXPECT_TRUE(PathExists(partial[0]));
}

TEST_F(SplitJoinTest, JoiningAMonoWavAndAStereoMp3GivesOneCdFormatWav)
{
    QUORIN_REQUIRE_TOOL("lame");
    const std::string mono = Tone("mono.wav", 1.0, 22050, 1);
    const std::string wav = Tone("stereo.wav", 2.0);
    const std::string mp3 = dir_.Path("stereo.mp3");
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(wav) + " " + Quote(mp3)), 0);
    const int64_t mp3Frames = FramesOf(mp3);
    ASSERT_GT(mp3Frames, 0);

    TempDir out;
    JoinFilesArgs args;
    args.inputs = {mono, mp3};
    args.outputFolder = out.Path();
    JobContext context;
    ASSERT_EQ(JoinFiles(&context, args), 0);
    EXPECT_EQ(args.outputPath, out.Path("mono_stereo_JOINED.wav"));
    EXPECT_EQ(CaptureCommand("soxi -r " + Quote(args.outputPath)), "44100\n");
    EXPECT_EQ(CaptureCommand("soxi -c " + Quote(args.outputPath)), "2\n");
    EXPECT_EQ(CaptureCommand("soxi -s " + Quote(args.outputPath)), std::to_string(44100 + mp3Frames) + "\n");

    // qd-audio join writes the file it is given.
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    const std::string named = out.Path("both.wav");
    int status = -1;
    EXPECT_EQ(CaptureCommand(tool + " join " + Quote(named) + " " + Quote(mono) + " " + Quote(mp3), &status),
              named + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(CaptureCommand("soxi -s " + Quote(named)), std::to_string(44100 + mp3Frames) + "\n");
    unlink(named.c_str());

    // A second join never replaces the first.
    JoinFilesArgs again = args;
    again.outputPath.clear();
    ASSERT_EQ(JoinFiles(&context, again), 0);
    EXPECT_EQ(again.outputPath, out.Path("mono_stereo_JOINED (01).wav"));
    EXPECT_TRUE(PathExists(mono));
    EXPECT_TRUE(PathExists(mp3));
}

TEST_F(SplitJoinTest, AnMp3FirstInputGivesAnMp3AndNoIntermediateWav)
{
    QUORIN_REQUIRE_TOOL("lame");
    if (!mp3enc::InstallComponent())
        GTEST_SKIP() << "the build tree ships no MP3 encoder component (libmp3lame0)";
    const std::string wav = Tone("first.wav", 1.0);
    const std::string mp3 = dir_.Path("first.mp3");
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(wav) + " " + Quote(mp3)), 0);
    TempDir out;
    JoinFilesArgs args;
    args.inputs = {mp3, wav};
    args.outputFolder = out.Path();
    JobContext context;
    ASSERT_EQ(JoinFiles(&context, args), 0);
    EXPECT_EQ(args.outputPath, out.Path("first_first_JOINED.mp3"));
    EXPECT_EQ(FramesOf(args.outputPath), FramesOf(mp3) + 44100);
    EXPECT_EQ(FolderEntries(out.Path()), std::vector<std::string>{"first_first_JOINED.mp3"});
}

TEST_F(SplitJoinTest, JoinedNamesTakeFortyCharactersOfEachTitle)
{
    const std::string title60 = std::string(50, 'a') + "\xC3\xA9" + std::string(9, 'b');
    const std::string first = Tone(title60 + ".wav", 0.1);
    const std::string second = Tone("b.wav", 0.1);
    TempDir out;
    JoinFilesArgs args;
    args.inputs = {first, second};
    args.outputFolder = out.Path();
    JobContext context;
    ASSERT_EQ(JoinFiles(&context, args), 0);
    EXPECT_EQ(args.outputPath, out.Path(std::string(40, 'a') + "_b_JOINED.wav"));

    // However long the titles, the name keeps "JOINED" and ".wav".
    std::vector<std::string> many;
    const std::string bytes = ReadFileBytes(second);
    for (int i = 0; i < 12; ++i) {
        many.push_back(dir_.Path(std::string(30, static_cast<char>('c' + i)) + ".wav"));
        WriteFileBytes(many.back(), bytes);
    }
    JoinFilesArgs longArgs;
    longArgs.inputs = many;
    longArgs.outputFolder = out.Path();
    ASSERT_EQ(JoinFiles(&context, longArgs), 0);
    EXPECT_LE(longArgs.outputPath.size(), 259u);
    EXPECT_EQ(longArgs.outputPath.substr(longArgs.outputPath.size() - 10), "JOINED.wav")
        << longArgs.outputPath;
    EXPECT_TRUE(PathExists(longArgs.outputPath));
}

TEST_F(SplitJoinTest, AJoinThatFailsOrIsCancelledLeavesNothing)
{
    const std::string good = Tone("good.wav", 2.0);
    WriteFileBytes(dir_.Path("bad.wav"), "not a wav file at all");
    TempDir out;
    JobContext context;
    JoinFilesArgs args;
    args.inputs = {good, dir_.Path("bad.wav")};
    args.outputFolder = out.Path();
    EXPECT_EQ(JoinFiles(&context, args), 2);
    EXPECT_TRUE(FolderEntries(out.Path()).empty());

    JobContext stopping;
    stopping.StopAfter(1);
    JoinFilesArgs cancelled;
    cancelled.inputs = {good, good};
    cancelled.outputFolder = out.Path();
    EXPECT_EQ(JoinFiles(&stopping, cancelled), 2);
    EXPECT_TRUE(FolderEntries(out.Path()).empty());

    JoinFilesArgs none;
    none.inputs = {dir_.Path("gone.wav")};
    none.outputFolder = out.Path();
    EXPECT_EQ(JoinFiles(&context, none), 2);
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

namespace {

// qd-audio copied where no MP3 encoder component lies beside it: its MP3
// step fails as it does for a user without the component.
std::string ToolWithoutEncoder(const TempDir& dir)
{
    const std::string copy = dir.Path("qd-audio");
    EXPECT_EQ(RunCommand("cp " + Quote(BuildDir() + "/tools/qd-audio/qd-audio") + " " + Quote(copy)), 0);
    return Quote(copy);
}

} // namespace

// The MP3 of a join could not be made: the joined sound is kept as a WAV
// under a free name, never over the user's WAV of the MP3's name, nor over
// one of the inputs; the main window's Join (a name of the job's own) keeps
// a user's file of the joined name the same way.
TEST_F(SplitJoinTest, AJoinWhoseMp3FailsKeepsItsWavUnderAFreeNameAndReplacesNothing)
{
    if (LMp3EncoderComponent().IsLoaded())
        GTEST_SKIP() << "an MP3 encoder component is installed where this test runs";
    const std::string a = Tone("a.wav", 1.0);
    const std::string b = Tone("b.wav", 0.5);
    const std::string aBytes = ReadFileBytes(a);
    WriteFileBytes(dir_.Path("out.wav"), "the user's own out.wav");
    struct Case
    {
        const char* output;
        const char* kept;
    } cases[] = {{"out.mp3", "out (01).wav"}, {"a.mp3", "a (01).wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        JoinFilesArgs args;
        args.inputs = {a, b};
        args.outputPath = dir_.Path(c.output);
        JobContext context;
        EXPECT_EQ(JoinFiles(&context, args), 2);
        EXPECT_EQ(args.outputPath, dir_.Path(c.kept));
        EXPECT_EQ(FramesOf(dir_.Path(c.kept)), 66150);
        EXPECT_EQ(ReadFileBytes(dir_.Path("out.wav")), "the user's own out.wav");
        EXPECT_EQ(ReadFileBytes(a), aBytes);
        EXPECT_FALSE(PathExists(dir_.Path(c.output)));
    }

    // The user's steps: qd-audio join OUT.mp3 in a folder holding OUT.wav.
    TempDir bin;
    const std::string tool = ToolWithoutEncoder(bin);
    int status = -1;
    const std::string said = CaptureCommand(
        "cd " + Quote(dir_.Path()) + " && " + tool + " join out.mp3 a.wav b.wav 2>&1", &status);
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(said.find("kept as ./out (02).wav"), std::string::npos) << said;
    EXPECT_EQ(ReadFileBytes(dir_.Path("out.wav")), "the user's own out.wav");
    EXPECT_EQ(FramesOf(dir_.Path("out (02).wav")), 66150);

    // The main window's Join: the first input an MP3, a name of its own.
    QUORIN_REQUIRE_TOOL("lame");
    const std::string mp3 = dir_.Path("first.mp3");
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(a) + " " + Quote(mp3)), 0);
    TempDir out;
    WriteFileBytes(out.Path("first_b_JOINED.wav"), "the user's own joined file");
    JoinFilesArgs window;
    window.inputs = {mp3, b};
    window.outputFolder = out.Path();
    JobContext context;
    EXPECT_EQ(JoinFiles(&context, window), 2);
    EXPECT_EQ(ReadFileBytes(out.Path("first_b_JOINED.wav")), "the user's own joined file");
    ASSERT_FALSE(window.outputPath.empty());
    EXPECT_NE(window.outputPath, out.Path("first_b_JOINED.wav"));
    EXPECT_GT(FramesOf(window.outputPath), 66150 - 2000);
}

// An input that is missing, a folder, a FIFO or no sound file fails the
// join before anything is written, and the message names it and, where it
// is no file, what stands there (a FIFO was told as "Invalid argument");
// the same from qd-audio.
TEST_F(SplitJoinTest, AMissingOrUnreadableInputFailsTheJoinNamingIt)
{
    const std::string a = Tone("a.wav", 0.5);
    const std::string b = Tone("b.wav", 0.5);
    ASSERT_EQ(mkdir(dir_.Path("folder.wav").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir_.Path("pipe.wav").c_str(), 0600), 0);
    WriteFileBytes(dir_.Path("junk.wav"), "not a wav file at all");
    const std::vector<std::string> before = Files();
    TempDir out;
    const struct
    {
        const char* name;
        const char* why; // nullptr: only the name is checked
    } bads[] = {
        {"gone.wav", "it does not exist"},
        {"folder.wav", "is a folder"},
        {"pipe.wav", "not a regular file (a device, pipe or socket)"},
        {"junk.wav", nullptr},
    };
    for (const auto& bad : bads) {
        SCOPED_TRACE(bad.name);
        const std::string path = dir_.Path(bad.name);
        JoinFilesArgs args;
        args.inputs = {a, path, b};
        args.outputFolder = out.Path();
        JobContext context;
        EXPECT_EQ(JoinFiles(&context, args), 2);
        EXPECT_TRUE(args.outputPath.empty());
        EXPECT_TRUE(FolderEntries(out.Path()).empty());
        ASSERT_FALSE(context.messages.empty());
        EXPECT_NE(context.messages[0].find("\"" + path + "\""), std::string::npos) << context.messages[0];
        if (bad.why != nullptr) {
            EXPECT_NE(context.messages[0].find(std::string(" could not be opened: ") + bad.why),
                      std::string::npos)
                << context.messages[0];
        }

        const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
        const std::string x = dir_.Path("x.wav");
        int status = -1;
        const std::string said = CaptureCommand(Quote(tool) + " join " + Quote(x) + " " + Quote(a) + " " +
                                                    Quote(path) + " " + Quote(b) + " 2>&1",
                                                &status);
        EXPECT_EQ(status, 2) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        if (bad.why != nullptr) {
            EXPECT_NE(said.find(bad.why), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("kept as"), std::string::npos) << said;
        EXPECT_EQ(Files(), before);
    }
    // Missing, the message says so.
    JoinFilesArgs args;
    args.inputs = {a, dir_.Path("gone.wav")};
    args.outputFolder = out.Path();
    JobContext context;
    EXPECT_EQ(JoinFiles(&context, args), 2);
    ASSERT_FALSE(context.messages.empty());
    EXPECT_NE(context.messages[0].find("does not exist"), std::string::npos) << context.messages[0];
}

// A split or a join killed (-9) when its result was about to take its name
// leaves its hidden work file beside the result, as large as the sound it
// holds; the next split or join there removes it, and keeps the file of a
// live writer. The kill comes through strace at the first rename.
TEST_F(SplitJoinTest, AKilledSplitOrJoinLeavesNothingForTheNextOne)
{
    if (!HaveTool("strace"))
        GTEST_SKIP() << "strace is needed to kill the tool at its rename";
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    const std::string side = Side("side.wav");
    const struct
    {
        const char* what;
        std::string args;
        bool mp3;
    } cases[] = {
        {"join into a WAV", "join " + Quote(dir_.Path("j.wav")) + " " + Quote(side), false},
        {"join into an MP3", "join " + Quote(dir_.Path("j.mp3")) + " " + Quote(side), true},
        {"split", "split " + Quote(side), false},
    };
    const std::string live = ".quorin-" + std::to_string(getpid()) + "-q7.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mp3 && !PathExists(BuildDir() + "/tools/qd-audio/quavex4x64"))
            continue; // the build tree ships no MP3 encoder component
        const std::vector<std::string> before = Files();
        EXPECT_NE(RunCommand("strace -f -qq -o /dev/null -e inject=rename,renameat,renameat2:signal=KILL " +
                             tool + " " + c.args + " >/dev/null 2>&1"),
                  0)
            << "the run was not killed";
        std::vector<std::string> left = Files();
        ASSERT_GT(left.size(), before.size());
        WriteFileBytes(dir_.Path(live), "being written");

        int status = -1;
        const std::string out = CaptureCommand(tool + " " + c.args + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        left = Files();
        for (const std::string& name : left)
            EXPECT_TRUE(name.rfind(".quorin-", 0) != 0 || name == live) << name;
        EXPECT_NE(std::find(left.begin(), left.end(), live), left.end());
        for (const std::string& name : left) {
            const bool made = name.rfind(".quorin-", 0) != 0 &&
                              std::find(before.begin(), before.end(), name) == before.end();
            EXPECT_TRUE(!made || FramesOf(dir_.Path(name)) > 0) << name;
        }
        unlink(dir_.Path(live).c_str());
    }
}

// qd-audio join into a FIFO, a device (through a link to one) or a folder:
// refused before anything is written, naming what stands there, which stays.
// The joined file was renamed over it and the join reported done.
TEST_F(SplitJoinTest, AJoinIntoAFifoOrADeviceIsRefused)
{
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    const std::string a = Tone("a.wav", 0.5);
    ASSERT_EQ(mkfifo(dir_.Path("pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/full", dir_.Path("full.wav").c_str()), 0);
    ASSERT_EQ(mkdir(dir_.Path("folder.mp3").c_str(), 0755), 0);
    const struct
    {
        const char* name;
        const char* what;
        mode_t type; // what must stand at the name afterwards (not following a link)
    } cases[] = {
        {"pipe.wav", "a FIFO (named pipe)", S_IFIFO},
        {"full.wav", "a device", S_IFLNK},
        {"folder.mp3", "a folder", S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const std::string out =
            CaptureCommand(tool + " join " + Quote(dir_.Path(c.name)) + " " + Quote(a) + " 2>&1", &status);
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("\"" + dir_.Path(c.name) + "\" is " + c.what + ", not a file"), std::string::npos)
            << out;
        struct stat info;
        ASSERT_EQ(lstat(dir_.Path(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.wav", "folder.mp3", "full.wav", "pipe.wav"}));
}

// A requested output that is an input under another name (a symbolic link to
// it, a hard link of it) is refused before anything is written; the input's
// own name is the user's to replace.
TEST_F(SplitJoinTest, AJoinIntoALinkToAnInputIsRefused)
{
    const std::string a = Tone("a.wav", 0.5);
    const std::string b = Tone("b.wav", 0.5);
    const std::string aBytes = ReadFileBytes(a);
    ASSERT_EQ(symlink("a.wav", dir_.Path("sl.wav").c_str()), 0);
    ASSERT_EQ(link(a.c_str(), dir_.Path("hard.wav").c_str()), 0);
    for (const char* output : {"sl.wav", "hard.wav"}) {
        SCOPED_TRACE(output);
        JoinFilesArgs args;
        args.inputs = {a, b};
        args.outputPath = dir_.Path(output);
        JobContext context;
        EXPECT_EQ(JoinFiles(&context, args), 2);
        EXPECT_TRUE(args.outputPath.empty());
        EXPECT_EQ(ReadFileBytes(a), aBytes);
        EXPECT_EQ(ReadFileBytes(dir_.Path(output)), aBytes);
        ASSERT_FALSE(context.messages.empty());
        EXPECT_NE(context.messages[0].find("under another name"), std::string::npos) << context.messages[0];
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.wav", "b.wav", "hard.wav", "sl.wav"}));

    JoinFilesArgs own;
    own.inputs = {a, b};
    own.outputPath = a;
    JobContext context;
    EXPECT_EQ(JoinFiles(&context, own), 0);
    EXPECT_EQ(FramesOf(a), 44100);
}

// A side encoded at a variable rate with no frame count in front (lame -t):
// three 11 s pieces with 3 s gaps, the loud one first, so that the first
// frames promise far fewer frames than the stream holds. Its length is the
// frames mpg123 decodes from the moment it is opened, and qd-audio info and
// split see all of it: three tracks, the last one ending with the side.
TEST_F(SplitJoinTest, AVariableRateMp3WithoutAFrameCountIsAsLongAsItsFrames)
{
    QUORIN_REQUIRE_TOOL("lame");
    QUORIN_REQUIRE_TOOL("mpg123");
    if (!mp3enc::InstallComponent())
        GTEST_SKIP() << "the build tree ships no MP3 encoder component (libmp3lame0)";
    const std::string loud = Sox("loud.tmp.wav", "synth 11 pinknoise vol 0.7");
    const std::string second = Sox("second.tmp.wav", "synth 11 sine 440 vol 0.3");
    const std::string third = Sox("third.tmp.wav", "synth 11 sine 660 vol 0.3");
    const std::string gap = Sox("gap.tmp.wav", "trim 0 3");
    const std::string wav = dir_.Path("side.tmp.wav");
    ASSERT_EQ(RunCommand("sox " + Quote(loud) + " " + Quote(gap) + " " + Quote(second) + " " + Quote(gap) +
                         " " + Quote(third) + " " + Quote(wav)),
              0);
    const std::string side = dir_.Path("side.mp3");
    ASSERT_EQ(RunCommand("lame --quiet -t -V 4 " + Quote(wav) + " " + Quote(side)), 0);
    for (const std::string& tmp : {loud, second, third, gap, wav})
        unlink(tmp.c_str());

    const int64_t decoded = mp3enc::Mpg123Frames(side, 2);
    ASSERT_GT(decoded, 44100 * 39);
    EXPECT_EQ(FramesOf(side), decoded);
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    int status = -1;
    EXPECT_EQ(CaptureCommand(tool + " info " + Quote(side), &status),
              "format=85 rate=44100 channels=2 frames=" + std::to_string(decoded) + "\n");
    EXPECT_EQ(status, 0);

    const std::string written = CaptureCommand(tool + " split " + Quote(side), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(written, dir_.Path("side_SPLIT_01.mp3") + "\n" + dir_.Path("side_SPLIT_02.mp3") + "\n" +
                           dir_.Path("side_SPLIT_03.mp3") + "\n");
    for (const char* track : {"side_SPLIT_01.mp3", "side_SPLIT_02.mp3", "side_SPLIT_03.mp3"})
        EXPECT_NEAR(double(FramesOf(dir_.Path(track))) / 44100, 11.0, 0.3) << track;

    // Cut by hand to the end (as the play window's split points are): the
    // last piece ends where the side does.
    JobContext context;
    std::vector<std::string> pieces;
    ASSERT_EQ(SplitFileIntoTracks(&context, side.c_str(), std::vector<int64_t>{44100 * 20}, &pieces),
              kSplitDone);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(double(FramesOf(pieces[1])), double(decoded - 44100 * 20), 44100 * 0.1);
}

// A split or a join onto a disk that fills up says so: the message named no
// reason, so a full disk looked like a fault of the recording. A small disk
// of its own (a tmpfs) where this process may mount one.
TEST_F(SplitJoinTest, ASplitOrJoinOntoAFullDiskSaysTheDiskIsFull)
{
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    const std::string side = Side("side.wav");
    const std::string a = Tone("a.wav", 8.0), b = Tone("b.wav", 8.0);
    const std::string small = dir_.Path("small");
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    // Room for the side (2.2 MB) and a little more, less than a track.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2300k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    struct Unmount
    {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};

    int status = -1;
    std::string out = CaptureCommand(
        tool + " join " + Quote(small + "/joined.wav") + " " + Quote(a) + " " + Quote(b) + " 2>&1", &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("ERROR: Output file could not be created: the disk is full"), std::string::npos)
        << out;

    ASSERT_EQ(RunCommand("cp " + Quote(side) + " " + Quote(small + "/side.wav")), 0);
    out = CaptureCommand(tool + " split " + Quote(small + "/side.wav") + " 2>&1", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("ERROR: Output files could not be created: the disk is full"), std::string::npos)
        << out;
    EXPECT_EQ(ReadFileBytes(small + "/side.wav"), ReadFileBytes(side)) << "the side split was changed";
}
