// The files behind the list of recordings: durations as sox reports them,
// the rename rules (what is refused, what does nothing, what never replaces
// another file) and names that only an argument vector carries intact, and
// lengths kept for the next start for exactly the files they were read from.

#include "app/program/LongMp3TestSupport.h"
#include "app/program/RecordingFiles.h"
#include "app/program/RecordingLengthCache.h"
#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/mp3/Mp3TestSupport.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

std::string SoxiDurationHMS(const std::string& path)
{
    int status = 0;
    const std::string out = CaptureCommand("soxi -D " + Quote(path), &status);
    if (status != 0)
        return "soxi failed";
    const long seconds = static_cast<long>(std::floor(std::stod(out)));
    char text[32];
    std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void Touch(const std::string& path, const std::string& bytes = "x")
{
    std::ofstream(path) << bytes;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lengths read are kept in the caches folder: every test here keeps
// them in a home of its own, never the user's.
class PrivateHome : public ::testing::Environment
{
public:
    void SetUp() override { home_.emplace(); }
    void TearDown() override { home_.reset(); }

private:
    std::optional<TempHome> home_;
};
[[maybe_unused]] ::testing::Environment* const privateHome =
    ::testing::AddGlobalTestEnvironment(new PrivateHome);

// A WAV of `seconds` at `rate` in stereo, written over the path in place
// (the same inode when the file was there).
void WriteWav(const std::string& path, int rate, double seconds)
{
    ASSERT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 -t wav - synth " +
                         std::to_string(seconds) + " sine 440 > " + Quote(path)),
              0);
}

void SetModified(const std::string& path, const timespec& when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

timespec Modified(const std::string& path)
{
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_mtim;
}

// A file of a collection: written long ago. Only such a file's length is
// kept for the next start; a stamp is trusted once its times are older
// than the coarsest tick of a file system's clock, and the status change
// time of a file just touched is now: it needs a moment.
void MakeOldWav(const std::string& path, int rate, double seconds)
{
    WriteWav(path, rate, seconds);
    SetModified(path, timespec{std::time(nullptr) - 3600, 123456789});
}
void LetStatusChangeTimesAge()
{
    usleep(150 * 1000);
}

// The lengths of the files, and how many of them were read from the file
// rather than taken from what was kept.
int64_t ReadLengths(const std::vector<std::string>& paths, std::vector<int64_t>* lengths)
{
    const int64_t before = RecordingDurationReadsForTesting();
    lengths->clear();
    for (const std::string& path : paths) {
        int64_t ms = -1;
        EXPECT_TRUE(ReadRecordingDuration(path.c_str(), &ms)) << path;
        lengths->push_back(ms);
    }
    return RecordingDurationReadsForTesting() - before;
}

// What quitting and starting again do to the lengths.
void QuitAndStartAgain()
{
    SaveRecordingDurations(0);
    ForgetRecordingDurationsForTesting();
}

} // namespace

TEST(RecordingFiles, DurationsAreThoseSoxReports)
{
    if (!HaveTool("sox") || !HaveTool("soxi") || !HaveTool("lame"))
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    TempDir dir;
    const std::string a = dir.Path("a.wav"), b = dir.Path("b.wav"), c = dir.Path("c.mp3");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(a) + " synth 2.7 sine 440"), 0);
    ASSERT_EQ(RunCommand("sox -q -n -r 22050 -c 1 -b 16 " + Quote(b) + " synth 61.2 sine 300"), 0);
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(dir.Path("c.wav")) + " synth 3.4 sine 500"),
              0);
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(dir.Path("c.wav")) + " " + Quote(c)), 0);
    for (const std::string& path : {a, b, c}) {
        int64_t ms = -1;
        ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &ms)) << path;
        EXPECT_EQ(FormatRecordingDuration(ms), SoxiDurationHMS(path)) << path;
    }
    Touch(dir.Path("text.wav"), "not a sound file");
    int64_t ms = -1;
    EXPECT_FALSE(ReadRecordingDuration(dir.Path("text.wav").c_str(), &ms));
    EXPECT_FALSE(ReadRecordingDuration(dir.Path("missing.wav").c_str(), &ms));
}

// A length read once is remembered, but never for a file that changed since:
// one rewritten in place, one replaced by another under its name, one that
// turned into something that is not sound.
TEST(RecordingFiles, ADurationIsReadAgainOnceTheFileChanged)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempDir dir;
    const std::string path = dir.Path("side.wav"), other = dir.Path("other.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(path) + " synth 2 sine 440"), 0);
    int64_t ms = -1;
    ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &ms));
    EXPECT_EQ(ms, 2000);
    // Rewritten in place, longer.
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 3 sine 440 > " + Quote(path)), 0);
    ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &ms));
    EXPECT_EQ(ms, 3000);
    // Replaced by another file of the same size: the same length in another rate.
    ASSERT_EQ(RunCommand("sox -q -n -r 22050 -c 2 -b 16 " + Quote(other) + " synth 6 sine 440"), 0);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &ms));
    EXPECT_EQ(ms, 6000);
    Touch(path, "not a sound file");
    EXPECT_FALSE(ReadRecordingDuration(path.c_str(), &ms));
}

// A header whose sizes claim about 4 GB (a writer that never finished it,
// or a hostile file) gives the length of the audio the file holds.
TEST(RecordingFiles, AHeaderClaimingFourGigabytesGivesTheLengthTheFileHolds)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempDir dir;
    const std::string path = dir.Path("claims.wav");
    for (const double seconds : {0.5, 2.5}) {
        ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(path) + " synth " +
                             std::to_string(seconds) + " sine 440"),
                  0);
        const std::string whole = Read(path);
        const size_t data = whole.find("data");
        ASSERT_NE(data, std::string::npos);
        for (const uint32_t claimed : {0xFFFFFFFFu, 0xFFFFFFD9u, 0xFFFFFF00u, 0xF0000000u}) {
            std::string bytes = whole;
            for (const size_t at : {size_t{4}, data + 4})
                for (int i = 0; i < 4; ++i)
                    bytes[at + i] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            int64_t ms = -1;
            ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &ms)) << std::hex << claimed;
            EXPECT_EQ(ms, static_cast<int64_t>(seconds * 1000)) << std::hex << claimed;
        }
    }
}

TEST(RecordingFiles, HoursMinutesAndSecondsOfALength)
{
    const struct
    {
        int64_t ms;
        const char* text;
    } cases[] = {{0, "0:00:00"},
                 {999, "0:00:00"},
                 {61'500, "0:01:01"},
                 {3'600'000, "1:00:00"},
                 {36'061'000, "10:01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatRecordingDuration(c.ms), c.text) << c.ms;
}

TEST(RecordingFiles, OnlyWavAndMp3FilesBelongInTheList)
{
    for (const char* name : {"a.wav", "B.WAV", "c.mp3", "d.Mp3", "take.01.wav"})
        EXPECT_TRUE(IsRecordingFileName(name)) << name;
    for (const char* name : {"a.txt", "wav", ".wav.bak", "a.wave", "a.mp", ""})
        EXPECT_FALSE(IsRecordingFileName(name)) << name;
}

TEST(RecordingFiles, RenamePlansFollowTheRules)
{
    TempDir dir;
    Touch(dir.Path("Take 01.wav"));
    Touch(dir.Path("Other.wav"));
    Touch(dir.Path("take 01.wav"));
    auto listed = [](const char* name, void*) { return std::string(name) == "Listed.wav"; };
    const struct
    {
        const char* typed;
        RenameCheck check;
        const char* name;
    } cases[] = {
        {"Side A", RenameCheck::kRename, "Side A.wav"},
        {"  Side B  ", RenameCheck::kRename, "Side B.wav"},
        {"Side C.wav", RenameCheck::kRename, "Side C.wav"},
        {"Side A.mp3", RenameCheck::kNothing, ""},
        {"Take 01.wav", RenameCheck::kNothing, ""},
        {"Take 01", RenameCheck::kNothing, ""},
        {"", RenameCheck::kEmpty, ""},
        {"   ", RenameCheck::kEmpty, ""},
        {".wav", RenameCheck::kLeadingDot, ""},
        {"..", RenameCheck::kLeadingDot, ""},
        {".hidden", RenameCheck::kLeadingDot, ""},
        {"bad/name", RenameCheck::kSlash, ""},
        {"../up", RenameCheck::kSlash, ""},
        {"Other", RenameCheck::kExists, ""},
        {"Other.wav", RenameCheck::kExists, ""},
        {"Listed", RenameCheck::kExists, ""},
        // Another spelling is another file: this one exists, that one not.
        {"take 01", RenameCheck::kExists, ""},
        {"OTHER", RenameCheck::kRename, "OTHER.wav"},
        {"TAKE 01.wav", RenameCheck::kRename, "TAKE 01.wav"},
        {"it's $HOME \"x\".wav", RenameCheck::kRename, "it's $HOME \"x\".wav"},
    };
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(PlanRecordingRename(dir.Path().c_str(), "Take 01.wav", c.typed, listed, nullptr, &name),
                  c.check)
            << '"' << c.typed << '"';
        EXPECT_EQ(name, c.name) << '"' << c.typed << '"';
        const bool refused = c.check != RenameCheck::kRename && c.check != RenameCheck::kNothing;
        EXPECT_EQ(*RenameRefusalText(c.check) != '\0', refused) << '"' << c.typed << '"';
    }
}

TEST(RecordingFiles, ARenameNeverReplacesAnotherFile)
{
    TempDir dir;
    Touch(dir.Path("a.wav"), "first");
    Touch(dir.Path("b.wav"), "second");
    EXPECT_FALSE(RenameWithoutReplacing(dir.Path("a.wav").c_str(), dir.Path("b.wav").c_str()));
    EXPECT_EQ(Read(dir.Path("a.wav")), "first");
    EXPECT_EQ(Read(dir.Path("b.wav")), "second");
    EXPECT_TRUE(RenameWithoutReplacing(dir.Path("a.wav").c_str(), dir.Path("c.wav").c_str()));
    EXPECT_EQ(Read(dir.Path("c.wav")), "first");
    struct stat info;
    EXPECT_NE(stat(dir.Path("a.wav").c_str(), &info), 0);
}

TEST(RecordingFiles, ANameWithQuotesAndDollarsRenamesAndStillOpensInSox)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempDir dir;
    ASSERT_EQ(
        RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(dir.Path("take.wav")) + " synth 0.5 sine 440"),
        0);
    std::string name;
    ASSERT_EQ(
        PlanRecordingRename(dir.Path().c_str(), "take.wav", "it's $HOME \"x\"", nullptr, nullptr, &name),
        RenameCheck::kRename);
    const std::string to = dir.Path(name);
    ASSERT_TRUE(RenameWithoutReplacing(dir.Path("take.wav").c_str(), to.c_str()));
    EXPECT_EQ(name, "it's $HOME \"x\".wav");
    EXPECT_EQ(RunCommand("sox " + Quote(to) + " -n stat 2>/dev/null"), 0);
}

TEST(RecordingFiles, AFolderIsWritableWhenAFileCanBeMadeInIt)
{
    TempDir dir;
    EXPECT_TRUE(IsFolderWritable(dir.Path().c_str()));
    EXPECT_TRUE(IsFolderWritable(dir.Path().c_str())); // the probe file is gone again
    ASSERT_EQ(mkdir(dir.Path("locked").c_str(), 0500), 0);
    if (geteuid() != 0) { // root writes anywhere
        EXPECT_FALSE(IsFolderWritable(dir.Path("locked").c_str()));
    }
    EXPECT_FALSE(IsFolderWritable(dir.Path("missing").c_str()));
}

// A collection read once is not read again at the next start: each name
// (its bytes, Latin-1 or UTF-8, and its case) keeps its own length.
TEST(RecordingFiles, LengthsReadOnceAreServedAtTheNextStartByTheirOwnNames)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    const std::vector<std::string> paths = {dir.Path("Side A.wav"), dir.Path("side a.wav"),
                                            dir.Path("Fl\xF6te.wav"), dir.Path("Fl\xC3\xB6te.wav")};
    const std::vector<int64_t> expected = {1000, 2000, 3000, 4000};
    for (size_t i = 0; i < paths.size(); ++i)
        MakeOldWav(paths[i], 8000, static_cast<double>(expected[i]) / 1000);
    LetStatusChangeTimesAge();
    std::vector<int64_t> lengths;
    EXPECT_EQ(ReadLengths(paths, &lengths), 4);
    EXPECT_EQ(lengths, expected);
    QuitAndStartAgain();
    EXPECT_TRUE(PathExists(std::string(std::getenv("XDG_CACHE_HOME")) + "/Quorin/QuorinLengths.cache"));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 2));
        EXPECT_EQ(ReadLengths(paths, &lengths), 0);
        EXPECT_EQ(lengths, expected);
        QuitAndStartAgain();
    }
}

// A file that changed between two starts is read again, even when all that
// tells is one time: rewritten in place to the same size with its
// modification time set back, only its status change time moved.
TEST(RecordingFiles, AFileChangedBetweenStartsIsReadAgain)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    const std::string touched = dir.Path("touched.wav"), longer = dir.Path("longer.wav"),
                      inPlace = dir.Path("in place.wav"), replaced = dir.Path("replaced.wav"),
                      fresh = dir.Path("fresh.wav");
    const std::vector<std::string> paths = {touched, longer, inPlace, replaced};
    for (const std::string& path : paths)
        MakeOldWav(path, 8000, 1);
    LetStatusChangeTimesAge();
    std::vector<int64_t> lengths;
    ASSERT_EQ(ReadLengths(paths, &lengths), 4);
    QuitAndStartAgain();

    SetModified(touched, timespec{std::time(nullptr) - 7200, 0});
    const timespec longerWas = Modified(longer);
    WriteWav(longer, 8000, 2);
    SetModified(longer, longerWas);
    // The same bytes for twice the time at half the rate.
    const timespec inPlaceWas = Modified(inPlace);
    WriteWav(inPlace, 4000, 2);
    SetModified(inPlace, inPlaceWas);
    ASSERT_EQ(Read(inPlace).size(), Read(touched).size());
    const timespec replacedWas = Modified(replaced);
    WriteWav(dir.Path("other.wav"), 4000, 2);
    SetModified(dir.Path("other.wav"), replacedWas);
    ASSERT_EQ(std::rename(dir.Path("other.wav").c_str(), replaced.c_str()), 0);
    LetStatusChangeTimesAge();
    EXPECT_EQ(ReadLengths(paths, &lengths), 4);
    EXPECT_EQ(lengths, (std::vector<int64_t>{1000, 2000, 2000, 2000}));
    // Read again, they are kept again.
    QuitAndStartAgain();
    EXPECT_EQ(ReadLengths(paths, &lengths), 0);
    EXPECT_EQ(lengths, (std::vector<int64_t>{1000, 2000, 2000, 2000}));

    // A file written just now could still change within its clock's tick
    // unseen: it is read again at the next start.
    WriteWav(fresh, 8000, 1);
    EXPECT_EQ(ReadLengths({fresh}, &lengths), 1);
    QuitAndStartAgain();
    EXPECT_EQ(ReadLengths({fresh}, &lengths), 1);
    QuitAndStartAgain();
}

namespace {

// A constant-rate MP3 that counts none of its frames, in which frames of
// half its bitrate take the room of some of its frames between the points
// its length is checked at: its bytes suggest a length a minute short in an
// hour. Empty when it could not be made.
std::string MisstatedMp3(const TempDir& dir)
{
    const auto encode = [&](const std::string& name, const std::string& signal, const std::string& options) {
        const std::string wav = dir.Path(name + ".wav"), mp3 = dir.Path(name + ".mp3");
        EXPECT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(wav) + " " + signal), 0);
        EXPECT_EQ(RunCommand("lame --quiet -f " + options + " " + Quote(wav) + " " + Quote(mp3)), 0);
        return mp3test::ReadBytes(mp3);
    };
    const std::vector<uint8_t> stream =
        encode("music", "synth 40 sine 100-5000 synth pinknoise mix gain -4", "-b 128 -t");
    const std::vector<uint8_t> half =
        encode("speech", "synth 8 sine 300 gain -6", "--resample 44.1 -b 64 -t");
    const size_t frames = mp3test::FrameOffsets(stream).size();
    EXPECT_GT(frames, 1500u);
    const std::vector<uint8_t> mixed = mp3test::WithHalfRateStretch(stream, frames * 3 / 16 + 8, 60, half);
    if (mixed.size() != stream.size())
        return "";
    const std::string path = dir.Path("side.mp3");
    mp3test::WriteBytes(path, mixed);
    SetModified(path, timespec{std::time(nullptr) - 3600, 0});
    LetStatusChangeTimesAge();
    return path;
}

// Variable-rate MP3s whose Xing frame count is not their frames': two LAME
// files joined byte-wise (the count is the first file's), and one long
// enough to be measured without a walk whose count was halved, its byte
// count left the file's. Empty when they could not be made.
std::vector<std::string> MiscountedVbrMp3s(const TempDir& dir)
{
    const std::string wav = dir.Path("vbr.wav"), mp3 = dir.Path("vbr.mp3");
    EXPECT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(wav) +
                         " synth 40 sine 100-5000 synth pinknoise mix gain -4"),
              0);
    EXPECT_EQ(RunCommand("lame --quiet -V 2 " + Quote(wav) + " " + Quote(mp3)), 0);
    std::vector<uint8_t> stream = mp3test::ReadBytes(mp3);
    const auto xing = std::search(stream.begin(), stream.begin() + 200, "Xing", "Xing" + 4);
    if (stream.size() < 600000 || xing == stream.begin() + 200)
        return {};
    std::vector<uint8_t> joined = stream;
    joined.insert(joined.end(), stream.begin(), stream.end());
    uint8_t* count = &*xing + 8;
    const uint32_t halved =
        ((uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 | uint32_t(count[2]) << 8 | count[3]) / 2);
    for (int i = 0; i < 4; ++i)
        count[i] = uint8_t(halved >> (24 - 8 * i));
    const std::vector<std::string> paths = {dir.Path("joined.mp3"), dir.Path("halved.mp3")};
    mp3test::WriteBytes(paths[0], joined);
    mp3test::WriteBytes(paths[1], stream);
    for (const std::string& path : paths)
        SetModified(path, timespec{std::time(nullptr) - 3600, 0});
    LetStatusChangeTimesAge();
    return paths;
}

// A file of kept lengths as an earlier version of it was laid out (see
// RecordingLengthCache.h; from version 5 on an entry ends with what is left
// unread, here nothing), holding one length.
std::string EarlierVersionLengthsFile(uint32_t version, const RecordingStamp& stamp, int64_t ms)
{
    std::string out = "QuorinLn";
    const auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(version, 4);
    put(1, 4);
    put(stamp.path.size(), 2);
    out += stamp.path;
    for (const uint64_t number :
         {stamp.device, stamp.inode, static_cast<uint64_t>(stamp.size),
          static_cast<uint64_t>(stamp.modifiedNs), static_cast<uint64_t>(stamp.changedNs),
          static_cast<uint64_t>(ms), static_cast<uint64_t>(std::time(nullptr))})
        put(number, 8);
    if (version >= 5)
        put(0, 2);
    uint64_t sum = 0xcbf29ce484222325ull;
    for (const char c : out) {
        sum ^= static_cast<unsigned char>(c);
        sum *= 0x100000001b3ull;
    }
    put(sum, 8);
    return out;
}

int64_t PlayedMs(const std::string& path)
{
    LMp3SoundSource played(path.c_str(), false, true);
    return static_cast<int64_t>(static_cast<double>(mp3test::DecodeAll(played).length) / played.GetRate() *
                                1000.0);
}

} // namespace

// The list shows (and sums for a disc) the length that plays of an MP3
// whose bytes misstate its length (a stretch of half the rate in a stream
// that counts no frames, once its walk in the background is done) or whose
// frame count does (two VBR files joined, a count edited), and only that
// length is kept for the next start. The joined and edited files were
// listed, and kept, with half the length that plays; the one that counts
// no frames was walked as it was listed, the window waiting for it.
TEST(RecordingFiles, AnMp3WhoseBytesMisstateItsLengthIsListedAndKeptWithTheLengthThatPlays)
{
    if (!HaveTool("sox") || !HaveTool("lame"))
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    std::vector<std::string> paths = MiscountedVbrMp3s(dir);
    ASSERT_EQ(paths.size(), 2u);
    paths.push_back(MisstatedMp3(dir));
    ASSERT_FALSE(paths.back().empty());
    std::vector<int64_t> expected;
    for (const std::string& path : paths)
        expected.push_back(PlayedMs(path));
    EXPECT_GT(expected[0], 79000) << "two files of 40 s, both played";
    EXPECT_GT(expected[1], 39000) << "40 s, all of it played";
    std::vector<int64_t> lengths;
    EXPECT_EQ(ReadLengths(paths, &lengths), 3);
    EXPECT_NE(lengths[2], expected[2]) << "listed at once with what its bytes suggest, then walked";
    ASSERT_TRUE(WaitForRecordingWalksForTesting(60000));
    EXPECT_EQ(ReadLengths(paths, &lengths), 0) << "the walked length is not served";
    EXPECT_EQ(lengths, expected);
    QuitAndStartAgain();
    EXPECT_EQ(ReadLengths(paths, &lengths), 0) << "read again at the next start";
    EXPECT_EQ(lengths, expected);
    QuitAndStartAgain();
}

// Lengths kept by a start whose readers measured files otherwise (here the
// estimate its bytes suggest, which such a start kept as the file's) are
// not served: the file is read again and, once walked, listed with the
// length that plays.
TEST(RecordingFiles, LengthsKeptByAnEarlierReaderAreReadAgain)
{
    if (!HaveTool("sox") || !HaveTool("lame"))
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    const std::string path = MisstatedMp3(dir);
    ASSERT_FALSE(path.empty());
    const int64_t expected = PlayedMs(path);

    // The earlier start's file of lengths: its one entry is the estimate,
    // under the first version of the file.
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    LSoundSourcePtr facts;
    LAudioFileInfo found;
    uint8_t status = 0;
    LOpenAudioFileFacts(facts, LOpenAudioFileForReading(path.c_str(), status, found.systemError),
                        path.c_str(), &found, -1, LFactsLength::kQuick);
    ASSERT_TRUE(found.lengthEstimated);
    const int64_t estimated =
        static_cast<int64_t>(static_cast<double>(facts->GetLength()) / facts->GetRate() * 1000.0);
    ASSERT_GT(expected - estimated, 1000) << "the estimate is not off: the case proves nothing";
    char caches[kLPathSize];
    ASSERT_TRUE(LGetCachesFolder(caches));
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(caches)), 0);
    WriteFileBytes(std::string(caches) + "/QuorinLengths.cache",
                   EarlierVersionLengthsFile(1, RecordingStamp::Of(path.c_str(), info), estimated), 0600);

    std::vector<int64_t> lengths;
    EXPECT_EQ(ReadLengths({path}, &lengths), 1) << "the kept length was served";
    ASSERT_TRUE(WaitForRecordingWalksForTesting(60000));
    EXPECT_EQ(ReadLengths({path}, &lengths), 0) << "the walked length is not served";
    EXPECT_EQ(lengths, std::vector<int64_t>{expected});
    QuitAndStartAgain();

    // Two VBR files joined byte-wise, kept by a start that took the first
    // file's frame count as the stream's: half the length that plays.
    const std::string joined = MiscountedVbrMp3s(dir).at(0);
    const int64_t whole = PlayedMs(joined);
    ASSERT_GT(whole, 79000);
    ASSERT_EQ(stat(joined.c_str(), &info), 0);
    WriteFileBytes(std::string(caches) + "/QuorinLengths.cache",
                   EarlierVersionLengthsFile(3, RecordingStamp::Of(joined.c_str(), info), whole / 2), 0600);
    EXPECT_EQ(ReadLengths({joined}, &lengths), 1) << "the kept length was served";
    EXPECT_EQ(lengths, std::vector<int64_t>{whole});
    QuitAndStartAgain();

    // A stretch of layer II between two of layer III, kept by a start that
    // stepped over it: both layer III parts, as read whole.
    if (!HaveTool("ffmpeg"))
        return;
    const std::string part = dir.Path("part.wav"), layerII = dir.Path("part.mp2");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(part) + " synth 4 sine 440"), 0);
    ASSERT_EQ(RunCommand("lame --quiet -b 128 " + Quote(part) + " " + Quote(dir.Path("part.mp3"))), 0);
    ASSERT_EQ(RunCommand("ffmpeg -v quiet -y -i " + Quote(part) + " -c:a mp2 -f mp2 " + Quote(layerII)), 0);
    const std::string mixed = dir.Path("mixed.mp3");
    WriteFileBytes(mixed, ReadFileBytes(dir.Path("part.mp3")) + ReadFileBytes(layerII) +
                              ReadFileBytes(dir.Path("part.mp3")));
    const int64_t read = PlayedMs(mixed);
    ASSERT_EQ(stat(mixed.c_str(), &info), 0);
    WriteFileBytes(std::string(caches) + "/QuorinLengths.cache",
                   EarlierVersionLengthsFile(5, RecordingStamp::Of(mixed.c_str(), info), 2 * read), 0600);
    std::string unread;
    int64_t ms = -1;
    EXPECT_TRUE(ReadRecordingDuration(mixed.c_str(), &ms, nullptr, &unread));
    EXPECT_EQ(ms, read) << "the kept length was served";
    EXPECT_NE(unread.find("layer II"), std::string::npos) << unread;
    QuitAndStartAgain();
}

// A WAV whose writer was killed before it filled in its sizes (data and RIFF
// size 0, the sound after them) is listed with the length of its sound, also
// where an earlier start kept the 0 it was read as then.
TEST(RecordingFiles, AWavWithoutItsSizesIsListedWithItsSound)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    const std::string path = dir.Path("killed.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine 440 | cat > " + Quote(path)),
              0);
    std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.substr(36, 4), "data");
    bytes.replace(4, 4, std::string(4, '\0'));
    bytes.replace(40, 4, std::string(4, '\0'));
    WriteFileBytes(path, bytes, 0644);
    SetModified(path, timespec{std::time(nullptr) - 3600, 0});
    LetStatusChangeTimesAge();
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);

    for (const bool keptBefore : {false, true}) {
        SCOPED_TRACE(keptBefore ? "a 0 kept by an earlier start" : "read afresh");
        ForgetRecordingDurationsForTesting();
        if (keptBefore) {
            char caches[kLPathSize];
            ASSERT_TRUE(LGetCachesFolder(caches));
            ASSERT_EQ(RunCommand("mkdir -p " + Quote(caches)), 0);
            WriteFileBytes(std::string(caches) + "/QuorinLengths.cache",
                           EarlierVersionLengthsFile(2, RecordingStamp::Of(path.c_str(), info), 0), 0600);
        }
        std::vector<int64_t> lengths;
        EXPECT_EQ(ReadLengths({path}, &lengths), 1);
        EXPECT_EQ(lengths, std::vector<int64_t>{2000});
    }
    QuitAndStartAgain();
}

// An MP3 whose stream goes on at another sample rate is listed with the
// length of the part read, and says what is left unread also when its
// length is served from what this run kept, or from what the run before
// kept for this start.
TEST(RecordingFiles, AnMp3ReadInPartSaysWhatIsLeftUnreadEachTimeItsLengthIsAskedFor)
{
    if (!HaveTool("sox") || !HaveTool("lame"))
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    for (const auto& [name, rate] : {std::pair{"a", 44100}, std::pair{"b", 48000}}) {
        const std::string wav = dir.Path(std::string(name) + ".wav");
        ASSERT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(wav) +
                             " synth 2 sine 440"),
                  0);
        ASSERT_EQ(
            RunCommand("lame --quiet --cbr -b 128 " + Quote(wav) + " " + Quote(dir.Path(name) + ".mp3")), 0);
    }
    const std::string path = dir.Path("joined.mp3");
    ASSERT_EQ(
        RunCommand("cat " + Quote(dir.Path("a.mp3")) + " " + Quote(dir.Path("b.mp3")) + " > " + Quote(path)),
        0);
    SetModified(path, timespec{std::time(nullptr) - 3600, 0});
    LetStatusChangeTimesAge();
    for (const int64_t reads : {1, 0, 0}) {
        SCOPED_TRACE(reads == 1 ? "read" : "served from what was kept");
        const int64_t before = RecordingDurationReadsForTesting();
        int64_t ms = 0;
        std::string unread = "not told";
        ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &ms, nullptr, &unread));
        EXPECT_EQ(RecordingDurationReadsForTesting() - before, reads);
        EXPECT_NEAR(ms, 2000, 60);
        EXPECT_NE(unread.find("the MP3 stream goes on at 48000 Hz after 44100 Hz"), std::string::npos)
            << unread;
        if (reads == 0)
            QuitAndStartAgain();
    }
    int64_t ms = 0;
    std::string unread = "not told";
    ASSERT_TRUE(ReadRecordingDuration(dir.Path("a.mp3").c_str(), &ms, nullptr, &unread));
    EXPECT_EQ(unread, "") << "a file read whole";
}

// Long MP3s listed with the frame count their files give, which a walk of
// every frame does not bear out: a song, a half-second jingle at 48000 Hz
// and the song again joined by ffmpeg's concat (one Xing count for them
// all), and a VBR file with 64 KiB zeroed in place. Each is listed at once
// with its count and walked in the background; the walk hands the list the
// length that decodes (and the part left unread), serves it from then on and
// keeps it, so that the next start lists it at once, unread part and all.
// The count's length was listed, summed and kept for good, and what an
// earlier start kept so is read again.
TEST(RecordingFiles, AnMp3ListedWithItsCountIsWalkedAndKeptWithTheLengthThatPlays)
{
    if (!HaveTool("sox") || !HaveTool("lame") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox, lame and ffmpeg are needed (make deps installs them)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    const auto encode = [&](const std::string& name, int rate, double seconds) {
        const std::string wav = dir.Path(name + ".wav");
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(wav) +
                             " synth " + std::to_string(seconds) +
                             " sine 100-5000 synth pinknoise mix gain -4"),
                  0);
        EXPECT_EQ(RunCommand("lame --quiet -V 2 " + Quote(wav) + " " + Quote(dir.Path(name + ".mp3"))), 0);
        return dir.Path(name + ".mp3");
    };
    const std::string song = encode("song", 44100, 40), jingle = encode("jingle", 48000, 0.5);
    std::ofstream(dir.Path("list.txt"))
        << "file '" << song << "'\nfile '" << jingle << "'\nfile '" << song << "'\n";
    const std::string joined = dir.Path("joined.mp3");
    ASSERT_EQ(RunCommand("ffmpeg -v quiet -y -f concat -safe 0 -i " + Quote(dir.Path("list.txt")) +
                         " -c copy " + Quote(joined)),
              0);
    std::string bytes = ReadFileBytes(song);
    std::fill(bytes.begin() + int64_t(bytes.size() / 2), bytes.begin() + int64_t(bytes.size() / 2 + 65536),
              '\0');
    const std::string zeroed = dir.Path("zeroed.mp3");
    WriteFileBytes(zeroed, bytes, 0644);
    const std::vector<std::string> paths = {joined, zeroed};
    for (const std::string& path : paths)
        SetModified(path, timespec{std::time(nullptr) - 3600, 0});
    LetStatusChangeTimesAge();
    std::vector<int64_t> expected;
    for (const std::string& path : paths)
        expected.push_back(PlayedMs(path));
    EXPECT_NEAR(double(expected[0]), 40000.0, 100.0) << "the song, up to the jingle";

    // An earlier start kept the count's length as the file's for good.
    struct stat info;
    ASSERT_EQ(stat(joined.c_str(), &info), 0);
    char caches[kLPathSize];
    ASSERT_TRUE(LGetCachesFolder(caches));
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(caches)), 0);
    WriteFileBytes(std::string(caches) + "/QuorinLengths.cache",
                   EarlierVersionLengthsFile(4, RecordingStamp::Of(joined.c_str(), info), 81000), 0600);

    std::vector<int64_t> lengths;
    EXPECT_EQ(ReadLengths(paths, &lengths), 2) << "the earlier start's length was served";
    EXPECT_GT(lengths[0], expected[0] + 30000) << "listed at once with the count";
    EXPECT_GT(lengths[1], expected[1] + 2000) << "listed at once with the count";
    ASSERT_TRUE(WaitForRecordingWalksForTesting(60000));
    const std::vector<SettledRecordingLength> settled = TakeSettledRecordingLengths();
    ASSERT_EQ(settled.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(settled[i].path, paths[i]);
        EXPECT_EQ(settled[i].ms, expected[i]) << paths[i];
    }
    EXPECT_NE(settled[0].unreadPart.find("goes on at 48000 Hz after 44100 Hz"), std::string::npos)
        << settled[0].unreadPart;
    EXPECT_EQ(settled[1].unreadPart, "");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "served after the walk" : "served at the next start");
        for (size_t i = 0; i < 2; ++i) {
            const int64_t before = RecordingDurationReadsForTesting();
            int64_t ms = 0;
            std::string unread = "not told";
            ASSERT_TRUE(ReadRecordingDuration(paths[i].c_str(), &ms, nullptr, &unread));
            EXPECT_EQ(RecordingDurationReadsForTesting() - before, 0);
            EXPECT_EQ(ms, expected[i]) << paths[i];
            EXPECT_EQ(unread, settled[i].unreadPart);
        }
        EXPECT_TRUE(TakeSettledRecordingLengths().empty()) << "walked once";
        QuitAndStartAgain();
    }
}

namespace {

// Bytes this process has read so far, its threads' reads included; -1 where the system does not say.
int64_t BytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

} // namespace

// Quitting while the list walks a very long MP3 (users hand the program
// files of many gigabytes): the walk stops at once and keeps nothing, so
// the process ends with its window. The walk went on to the end of the
// file, the process with it, long after the window had gone.
TEST(RecordingFiles, QuittingStopsAWalkUnderWayAndKeepsNothingOfIt)
{
    if (!HaveTool("sox") || !HaveTool("lame"))
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    if (BytesReadByThisProcess() < 0)
        GTEST_SKIP() << "the system does not tell the bytes a process has read (/proc/self/io)";
    TempHome home;
    ForgetRecordingDurationsForTesting();
    TempDir dir;
    const std::string path = dir.Path("long.mp3");
    // 3.8 GB: a walk of it reads for several seconds at least (holes are read as zeros).
    const int64_t frames = 10000000;
    ASSERT_TRUE(MakeSparseCountedMp3(dir, path, frames));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    if (!IsSparse(path))
        GTEST_SKIP() << "the file system of " << dir.Path("") << " keeps no holes in files";
    SetModified(path, timespec{std::time(nullptr) - 3600, 0});
    LetStatusChangeTimesAge();

    const int64_t readBefore = BytesReadByThisProcess();
    int64_t listedMs = 0;
    ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &listedMs));
    EXPECT_NEAR(double(listedMs), double(frames) * 24.0, 1000.0) << "listed at once with the count";
    // The walk is under way once it has read far more than listing the file did.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (BytesReadByThisProcess() - readBefore < 200 * 1024 * 1024 &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10 * 1000);
    ASSERT_GE(BytesReadByThisProcess() - readBefore, 200 * 1024 * 1024) << "the walk did not start";

    const auto stopping = std::chrono::steady_clock::now();
    std::future<void> stopped = std::async(std::launch::async, [] { StopRecordingWalks(); });
    const bool promptly = stopped.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    EXPECT_TRUE(promptly) << "the walk went on to the end of the file";
    stopped.wait();
    const int64_t readAll = BytesReadByThisProcess() - readBefore;
    EXPECT_LT(readAll, int64_t(info.st_size) / 2)
        << "the walk read the whole file, in "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count() << " s";

    EXPECT_TRUE(TakeSettledRecordingLengths().empty()) << "the stopped walk told the list a length";
    std::vector<int64_t> lengths;
    EXPECT_EQ(ReadLengths({path}, &lengths), 0);
    EXPECT_EQ(lengths, std::vector<int64_t>{listedMs}) << "the stopped walk kept a length";
    // Nothing is kept for the next start either: the count's length never is.
    StopRecordingWalks();
    QuitAndStartAgain();
    EXPECT_EQ(ReadLengths({path}, &lengths), 1) << "the stopped walk kept a length for the next start";
    StopRecordingWalks();
    ForgetRecordingDurationsForTesting();
}

namespace {

// The length a walk of every frame gives of the file as it is now, and
// what it leaves unread.
int64_t WalkedMs(const std::string& path, std::string* unread)
{
    struct stat info;
    LAudioFileInfo found;
    uint8_t status = 0;
    const int fd = LOpenAudioFileForReading(path.c_str(), status, found.systemError, &info);
    LSoundSourcePtr source;
    LOpenAudioFileFacts(source, fd, path.c_str(), &found, info.st_size, LFactsLength::kAsDecoded);
    *unread = found.unreadPart;
    if (source->GetStatus() != kSoundStatusOk || source->GetRate() <= 0)
        return -1;
    return static_cast<int64_t>(static_cast<double>(source->GetLength()) / source->GetRate() * 1000.0);
}

} // namespace

// An MP3 that counts none of its frames, of a constant bitrate or a
// variable one, is listed with what its bytes suggest without being read
// through, and its walk in the background settles the length that plays:
// a variable-rate one was walked as it was listed, so that a first listing
// of hundreds of them held the window while every byte was read.
TEST(RecordingFiles, AnMp3ThatCountsNoFramesIsListedWithoutBeingReadThrough)
{
    if (!HaveTool("sox") || !HaveTool("lame"))
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    if (BytesReadByThisProcess() < 0)
        GTEST_SKIP() << "the system does not tell the bytes a process has read (/proc/self/io)";
    TempHome home;
    TempDir dir;
    const std::string wav = dir.Path("music.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(wav) +
                         " synth 60 sine 100-5000 synth pinknoise mix gain -4"),
              0);
    for (const char* options : {"-b 128 -t", "-V 2 -t"}) {
        SCOPED_TRACE(options);
        ForgetRecordingDurationsForTesting();
        const std::string mp3 = dir.Path("music.mp3");
        ASSERT_EQ(RunCommand("lame --quiet " + std::string(options) + " " + Quote(wav) + " " + Quote(mp3)),
                  0);
        struct stat info;
        ASSERT_EQ(stat(mp3.c_str(), &info), 0);
        const int64_t readBefore = BytesReadByThisProcess();
        int64_t listedMs = 0;
        ASSERT_TRUE(ReadRecordingDuration(mp3.c_str(), &listedMs));
        EXPECT_LT(BytesReadByThisProcess() - readBefore, info.st_size / 4)
            << "listed after reading it through";
        EXPECT_GT(listedMs, 0);
        ASSERT_TRUE(WaitForRecordingWalksForTesting(60000));
        std::string unread;
        const int64_t walked = WalkedMs(mp3, &unread);
        TakeSettledRecordingLengths();
        std::vector<int64_t> lengths;
        EXPECT_EQ(ReadLengths({mp3}, &lengths), 0) << "the walk kept nothing";
        EXPECT_EQ(lengths, std::vector<int64_t>{walked});
        StopRecordingWalks();
        unlink(mp3.c_str());
    }
    ForgetRecordingDurationsForTesting();
}

// A file whose walk is under way is replaced (a copy renamed over it, the
// list loaded again), cut in place or written over in place: what the walk
// read of the file it opened stands for nothing, and the file now at the
// path is walked and handed to the list as what it is. The old walk's
// length (days, of the file gone) was handed to the list for the new file,
// which was never walked, and a file changed in place kept a mixed length.
TEST(RecordingFiles, AWalkCountsOnlyForTheFileItWalked)
{
    if (!HaveTool("sox") || !HaveTool("lame"))
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    if (BytesReadByThisProcess() < 0)
        GTEST_SKIP() << "the system does not tell the bytes a process has read (/proc/self/io)";
    TempHome home;
    TempDir dir;
    // The new file: one whose bytes suggest another length than plays,
    // listed with that length and walked in the background.
    const std::string misstated = MisstatedMp3(dir);
    ASSERT_FALSE(misstated.empty());
    const std::string newBytes = ReadFileBytes(misstated);
    enum class Change { kReplaced, kCut, kWrittenOver };
    for (const Change change : {Change::kReplaced, Change::kCut, Change::kWrittenOver}) {
        SCOPED_TRACE(change == Change::kReplaced ? "replaced"
                     : change == Change::kCut    ? "cut"
                                                 : "written over");
        ForgetRecordingDurationsForTesting();
        const std::string path = dir.Path("long.mp3");
        ASSERT_TRUE(MakeSparseCountedMp3(dir, path, 10000000));
        if (!IsSparse(path))
            GTEST_SKIP() << "the file system of " << dir.Path("") << " keeps no holes in files";
        const int64_t readBefore = BytesReadByThisProcess();
        int64_t listedMs = 0;
        ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &listedMs));
        // Well into the walk: past the first few stretches of real frames.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (BytesReadByThisProcess() - readBefore < 512 * 1024 * 1024 &&
               std::chrono::steady_clock::now() < deadline)
            usleep(5 * 1000);
        ASSERT_FALSE(WaitForRecordingWalksForTesting(0)) << "the walk ended before the file changed";
        if (change == Change::kReplaced) {
            WriteFileBytes(dir.Path(".tmp"), newBytes, 0644);
            ASSERT_EQ(rename(dir.Path(".tmp").c_str(), path.c_str()), 0);
            ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &listedMs)) << "the list loaded again";
        } else if (change == Change::kCut) {
            ASSERT_EQ(truncate(path.c_str(), 50000000), 0);
        } else {
            const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(write(fd, newBytes.data(), newBytes.size()), ssize_t(newBytes.size()));
            close(fd);
        }
        ASSERT_TRUE(WaitForRecordingWalksForTesting(60000));
        std::string unread;
        const int64_t expected = WalkedMs(path, &unread);
        const std::vector<SettledRecordingLength> settled = TakeSettledRecordingLengths();
        ASSERT_FALSE(settled.empty()) << "the file now at the path was not walked";
        EXPECT_NE(expected, listedMs) << "the case proves nothing";
        for (const SettledRecordingLength& length : settled) {
            EXPECT_EQ(length.path, path);
            EXPECT_EQ(length.ms, expected) << "listed " << listedMs;
            EXPECT_EQ(length.unreadPart, unread);
        }
        std::vector<int64_t> lengths;
        EXPECT_EQ(ReadLengths({path}, &lengths), 0) << "the file now at the path was not kept";
        EXPECT_EQ(lengths, std::vector<int64_t>{expected});
        StopRecordingWalks();
        unlink(path.c_str());
    }
    ForgetRecordingDurationsForTesting();
}
