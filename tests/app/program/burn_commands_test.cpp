// Burning from the main window's commands against the drives QUORIN_DRIVES
// names: an audio CD on a scripted CD writer whose dump is read back against
// sox, a data disc on an emulated DVD+RW read back with 7z, the failures the
// user is told about, another copy, eject, erase and the capacity texts.

#include "app/program/burn/LBurnCommands.h"
#include "app/program/burn/LProgressTasks.h"
#include "audio/formats/wav/LWavCodecSettings.h"
#include "audio/mp3/Mp3EncoderTestSupport.h"
#include "burn/disc/LDiscServices.h"
#include "burn/disc/LProgramDrives.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

using namespace quorin::test;

namespace {

class TestBurnUi : public LBurnCommandUi
{
public:
    LViewHandle BurnParentView() override { return nullptr; }
    void TellBurn(const char* text, const char*, int) override { told.push_back(text); }
    bool AskBurnAnother(const char* message) override
    {
        offers.push_back(message);
        if (another.empty())
            return false;
        const bool answer = another.front();
        another.pop_front();
        return answer;
    }
    bool AskBurnQuestion(const char* text, const char*, const char*, bool noByDefault) override
    {
        questions.push_back(text);
        noByDefault_.push_back(noByDefault);
        return onQuestion ? onQuestion(text) : true;
    }
    bool ConfirmBurnStart(bool) override
    {
        ++confirms;
        return true;
    }
    bool EnsureMp3Encoder() override
    {
        ++encoderAsks;
        return encoderAnswer ? encoderAnswer() : true;
    }
    std::vector<std::string> told;
    std::vector<std::string> offers;
    std::vector<bool> noByDefault_; // per question: whether Return gives its second answer
    std::vector<std::string> questions;
    std::function<bool(const std::string&)> onQuestion; // unset: the first answer
    int confirms = 0;
    std::deque<bool> another;
    int encoderAsks = 0;
    std::function<bool()> encoderAnswer; // unset: the encoder is there
};

// Answers every message box a burn's own windows put up, as a user would
// with its first button, and keeps their texts.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->buttons().isEmpty())
                return;
            texts.push_back(box->informativeText().toStdString());
            box->buttons()[0]->click();
        });
        timer_.start();
    }
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

class BurnCommandsTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        if (!HaveTool("sox") || !HaveTool("lame"))
            GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
        // As the program does: the default drive is the first CD writer.
        LInstallProgramDriveScan();
        // Burnt as recorded: no levelling of the tracks.
        LSettingsSetString("Settings", "NormalizeLevel", "0");
    }
    void TearDown() override
    {
        unsetenv("QUORIN_DRIVES");
        LReloadProgramDrives();
    }

    static void UseDrives(const std::string& specs)
    {
        setenv("QUORIN_DRIVES", specs.c_str(), 1);
        LReloadProgramDrives();
    }

    // An MP3 of `seconds` of a tone at `rate` Hz (made through a WAV beside it).
    bool MakeToneMp3(const std::string& mp3, int rate, const char* seconds)
    {
        const std::string wav = files_.Path("tone.wav");
        return RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(wav) + " synth " +
                          seconds + " sine 523 vol 0.4") == 0 &&
               RunCommand("lame --quiet -b 128 " + Quote(wav) + " " + Quote(mp3)) == 0;
    }

    // Three recordings of about five seconds: a CD-format WAV, a 22.05 kHz
    // mono WAV and an MP3.
    std::vector<std::string> Recordings()
    {
        const std::string a = files_.Path("Song.wav");
        const std::string b = files_.Path("Low.wav");
        const std::string c = files_.Path("Song.mp3");
        EXPECT_EQ(
            RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(a) + " synth 5.2 sine 440 sine 660 vol 0.5"),
            0);
        EXPECT_EQ(RunCommand("sox -q -n -r 22050 -c 1 -b 16 " + Quote(b) + " synth 4.7 sine 300 vol 0.5"), 0);
        const std::string tone = files_.Path("tone.wav");
        EXPECT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(tone) + " synth 5.0 sine 523 vol 0.4"),
                  0);
        EXPECT_EQ(RunCommand("lame --quiet -b 192 " + Quote(tone) + " " + Quote(c)), 0);
        std::remove(tone.c_str());
        return {a, b, c};
    }

    static std::vector<std::string> Contents(const std::vector<std::string>& paths)
    {
        std::vector<std::string> bytes;
        for (const std::string& p : paths)
            bytes.push_back(ReadFileBytes(p));
        return bytes;
    }

    // What a burn left in the caches folder (its working folders).
    std::vector<std::string> CacheLeftovers()
    {
        char caches[1024] = {};
        if (!LGetCachesFolder(caches))
            return {};
        std::vector<std::string> left;
        for (const std::string& name : FolderEntries(caches))
            if (!name.empty() && name[0] == '0')
                left.push_back(name);
        return left;
    }

    TempDir files_;
};

// sox's CD audio of a file: 16-bit little-endian stereo at 44.1 kHz.
std::string SoxCdr(const std::string& path)
{
    return CaptureCommand("sox " + Quote(path) + " -L -t cdr - 2>/dev/null");
}

struct CueTrack
{
    long start = 0; // blocks
};

std::vector<long> CueStarts(const std::string& cue)
{
    std::vector<long> starts;
    std::istringstream in(cue);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("INDEX 01 ");
        if (at == std::string::npos)
            continue;
        int m = 0, s = 0, f = 0;
        if (std::sscanf(line.c_str() + at + 9, "%d:%d:%d", &m, &s, &f) == 3)
            starts.push_back((m * 60L + s) * 75 + f);
    }
    return starts;
}

// The difference of two runs of 16-bit samples as a signal-to-noise ratio.
double SnrDb(const std::string& reference, const std::string& got)
{
    const size_t n = std::min(reference.size(), got.size()) / 2;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const int16_t r =
            static_cast<int16_t>(uint8_t(reference[2 * i]) | (uint8_t(reference[2 * i + 1]) << 8));
        const int16_t g = static_cast<int16_t>(uint8_t(got[2 * i]) | (uint8_t(got[2 * i + 1]) << 8));
        signal += double(r) * r;
        noise += double(r - g) * (r - g);
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

} // namespace

TEST_F(BurnCommandsTest, AnAudioCdHoldsTheRecordingsInListOrderAndLeavesThemAlone)
{
    const std::string dump = files_.Path("OUT.raw");
    UseDrives("fake:media=cdr,dump=" + dump);
    LSettingsSetString("CDRecorder", "CDDrive", "0");
    const std::vector<std::string> paths = Recordings();
    const std::vector<std::string> before = Contents(paths);

    TestBurnUi ui;
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, true, paths);
    ASSERT_EQ(outcome.code, 0) << (ui.told.empty() ? "" : ui.told[0]);
    EXPECT_EQ(outcome.files, 3);
    EXPECT_TRUE(ui.told.empty());
    ASSERT_EQ(ui.offers.size(), 1u);
    EXPECT_NE(ui.offers[0].find("Total Files Burned: 3."), std::string::npos) << ui.offers[0];

    const std::string raw = ReadFileBytes(dump);
    const std::vector<long> starts = CueStarts(ReadFileBytes(files_.Path("OUT.cue")));
    ASSERT_EQ(starts.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
        // sox leaves the MP3 encoder's delay and padding in; ffmpeg reads the
        // encoder's gapless information as our decoder does.
        const std::string reference =
            n == 2 && HaveTool("ffmpeg")
                ? CaptureCommand("ffmpeg -v quiet -i " + Quote(paths[n]) + " -f s16le -ar 44100 -ac 2 -")
                : SoxCdr(paths[n]);
        ASSERT_FALSE(reference.empty());
        const size_t at = static_cast<size_t>(starts[n]) * 2352;
        ASSERT_LE(at + reference.size(), raw.size()) << paths[n];
        const std::string got = raw.substr(at, reference.size());
        if (n == 0) {
            // The CD's own format goes through untouched.
            EXPECT_TRUE(got == reference) << paths[n];
        } else {
            // Resampled and decoded tracks come from our own resampler and
            // decoder: the same sound, not the same rounding as sox's.
            EXPECT_GT(SnrDb(reference, got), 25.0) << paths[n];
        }
        // Padding to whole blocks is silence.
        const size_t end = at + (reference.size() + 2351) / 2352 * 2352;
        ASSERT_LE(end, raw.size());
        EXPECT_EQ(raw.substr(at + reference.size(), end - at - reference.size()),
                  std::string(end - at - reference.size(), '\0'));
    }
    EXPECT_EQ(Contents(paths), before);
    EXPECT_TRUE(CacheLeftovers().empty());
}

// An MP3 whose stream goes on at another sample rate midway (files of
// 44100 Hz and 48000 Hz joined byte-wise) goes on the disc up to the change,
// as it plays, only where the user says so before the disc is written: the
// question names what is left out, Return keeps the disc blank, and the log
// names the file either way.
TEST_F(BurnCommandsTest, AnMp3ReadOnlyInPartIsBurntAsFarAsItIsReadOnlyWhenTheUserSaysSo)
{
    const std::string first = files_.Path("first.mp3"), other = files_.Path("other.mp3");
    for (const auto& [mp3, rate, seconds] : {std::tuple{first, 44100, "3"}, std::tuple{other, 48000, "1"}}) {
        ASSERT_TRUE(MakeToneMp3(mp3, rate, seconds));
    }
    const std::string joined = files_.Path("Joined.mp3");
    WriteFileBytes(joined, ReadFileBytes(first) + ReadFileBytes(other) + ReadFileBytes(first));
    const std::string dump = files_.Path("OUT.raw");
    UseDrives("fake:media=cdr,dump=" + dump);
    LSettingsSetString("CDRecorder", "CDDrive", "0");
    const std::string leftOut = "from byte " + std::to_string(ReadFileBytes(first).size()) +
                                " on, the MP3 stream goes on at 48000 Hz after 44100 Hz";
    const std::string told = "The file " + joined + " is not read whole: " + leftOut;

    for (const bool burn : {false, true}) {
        SCOPED_TRACE(burn ? "Burn" : "Cancel");
        std::remove(dump.c_str());
        struct Lines : LLogObserver
        {
            void OnLogLine(const char*, const char* text, int) override { lines.emplace_back(text); }
            std::vector<std::string> lines;
        } log;
        LGetGlobalLog()->SetObserver(&log);
        TestBurnUi ui;
        ui.onQuestion = [burn](const std::string&) { return burn; };
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, true, {joined});
        LGetGlobalLog()->SetObserver(nullptr);
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0].rfind("Only the part this program reads of these files would go on the "
                                        "disc:\n\n\"Joined.mp3\": " +
                                            leftOut,
                                        0),
                  0u)
            << ui.questions[0];
        EXPECT_TRUE(ui.noByDefault_[0]);
        EXPECT_TRUE(ui.told.empty()) << ui.told[0];
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [&](const std::string& line) { return line.rfind(told, 0) == 0; }),
                  1);
        if (!burn) {
            EXPECT_EQ(outcome.code, kBurnUserCanceled);
            EXPECT_TRUE(ui.offers.empty());
            EXPECT_FALSE(PathExists(dump));
            continue;
        }
        ASSERT_EQ(outcome.code, 0);
        ASSERT_EQ(ui.offers.size(), 1u);
        // The three seconds before the change, not the seven of the whole file.
        EXPECT_NE(ui.offers[0].find("Total Duration: 0:00:03.00."), std::string::npos) << ui.offers[0];
        EXPECT_TRUE(PathExists(dump));
    }
}

// A disc refused before the burn is told with the drive's reason (a used
// CD-R was once told as no disc); a burn that failed on the way gets the
// general text.
TEST_F(BurnCommandsTest, AFailedBurnIsToldAndNeverReportedAsComplete)
{
    struct Case
    {
        const char* drive;
        const char* what;
        int code; // the burn code the log gets
        std::string told;
    };
    const Case cases[] = {
        {"fake:media=none", "no disc", 14,
         "There appears to be no disc in the drive, please insert one and try again. Nothing has been "
         "burned."},
        {"fake:media=cdr,state=full", "a full CD-R", 29,
         "Disc in the drive is already burned: The CD-R in the drive already holds data (the drive reports "
         "it full) and cannot be erased. Put a blank disc in the drive and burn again. Nothing has been "
         "burned."},
        {"fake:media=cdrw,state=appendable", "a used CD-RW not to be erased", 2,
         "The inserted disc is not empty: The CD-RW in the drive already holds data (the drive reports it "
         "appendable), and erasing before burning is turned off. Select \"Erase rewriteable CDs/DVDs prior "
         "to burning\" in the burn settings, or put a blank disc in the drive, and burn again. Nothing has "
         "been burned."},
        {"fake:media=dvd+rw", "a disc that cannot take audio", 21,
         "The loaded disc is not a CD. Nothing has been burned."},
        {"fake:media=cdr,fail=write", "a drive failing mid-write", 46, kBurnFailedText},
    };
    const std::vector<std::string> paths = Recordings();
    const std::vector<std::string> before = Contents(paths);
    LSettingsSetString("CDRecorder", "EraseCDRW", "0");
    for (const Case& c : cases) {
        const std::string dump = files_.Path("fail.raw");
        UseDrives(std::string(c.drive) + ",dump=" + dump);
        TestBurnUi ui;
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, true, paths);
        EXPECT_EQ(outcome.code, c.code) << c.what;
        ASSERT_EQ(ui.told.size(), 1u) << c.what;
        EXPECT_EQ(ui.told[0], c.told) << c.what;
        EXPECT_TRUE(ui.offers.empty()) << c.what;
        EXPECT_TRUE(outcome.successText.empty()) << c.what;
        EXPECT_FALSE(PathExists(dump)) << c.what;
        EXPECT_EQ(Contents(paths), before) << c.what;
        EXPECT_TRUE(CacheLeftovers().empty()) << c.what;
    }
}

// A listed file moved away, or overwritten with text, while it was listed:
// the burn is refused before the drive is touched, naming each such file,
// and never told as complete with the file left off the disc.
TEST_F(BurnCommandsTest, AListedFileThatNoLongerOpensRefusesTheBurn)
{
    std::vector<std::string> paths = Recordings();
    for (const char* name : {"Four.wav", "Five.wav", "Six.wav"}) {
        paths.push_back(files_.Path(name));
        WriteFileBytes(paths.back(), ReadFileBytes(paths[0]));
    }
    const std::string moved = paths[1];
    ASSERT_EQ(std::rename(moved.c_str(), files_.Path("elsewhere.wav").c_str()), 0);
    const std::string overwritten = paths[4];
    WriteFileBytes(overwritten, "These are notes, not a recording.\n");
    const std::string dump = files_.Path("unopened.raw");
    UseDrives("fake:media=cdr,dump=" + dump);
    TestBurnUi ui;
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, true, paths);
    EXPECT_EQ(outcome.code, kBurnFileNotFound);
    EXPECT_EQ(outcome.files, 0);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0], std::string(kBurnUnopenedText) + "\n" + moved + ": No such file or directory\n" +
                              overwritten + ": not a WAV or MP3 file");
    EXPECT_TRUE(ui.offers.empty());
    EXPECT_TRUE(outcome.successText.empty());
    // The drive was never taken, let alone written.
    EXPECT_EQ(LProgramDriveSpecs()->Fakes().Grabs(), 0);
    EXPECT_TRUE(LProgramDriveSpecs()->Fakes().LastWrite().activities.empty());
    EXPECT_FALSE(PathExists(dump));
    EXPECT_TRUE(CacheLeftovers().empty());
}

// An audio CD holds 99 tracks. A longer selection is refused before the
// drive is touched, saying how many were chosen and how many fit, never
// burnt as its first 99 and told as complete; 99 still burn.
TEST_F(BurnCommandsTest, MoreFilesThanACdHoldsAreRefusedBeforeBurning)
{
    const std::string one = files_.Path("one.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(one) + " synth 0.2 sine 440 vol 0.3"), 0);
    const std::string bytes = ReadFileBytes(one);
    std::vector<std::string> paths;
    for (int n = 1; n <= 101; ++n) {
        paths.push_back(files_.Path("Track " + std::to_string(n) + ".wav"));
        WriteFileBytes(paths.back(), bytes);
    }
    const std::string dump = files_.Path("many.raw");
    UseDrives("fake:media=cdr,dump=" + dump);
    TestBurnUi ui;
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, true, paths);
    EXPECT_EQ(outcome.code, 27);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0],
              "101 files have been selected, but an audio CD holds at most 99 tracks. Select no more "
              "than 99 files and burn again; nothing has been burned.");
    EXPECT_TRUE(ui.offers.empty());
    EXPECT_TRUE(outcome.successText.empty());
    EXPECT_FALSE(PathExists(dump));
    EXPECT_TRUE(LProgramDriveSpecs()->Fakes().LastWrite().tracks.empty());

    // A file that cannot be played is named, whatever the count: 100
    // chosen, one of them broken, burn nothing.
    WriteFileBytes(paths[100], std::string(3000, 'x'));
    paths.erase(paths.begin() + 50);
    TestBurnUi broken;
    EXPECT_EQ(LRunBurnWithCopies(broken, true, paths).code, kBurnFileNotFound);
    ASSERT_EQ(broken.told.size(), 1u);
    EXPECT_EQ(broken.told[0].rfind(std::string(kBurnUnopenedText) + "\n" + paths.back() + ": ", 0), 0u)
        << broken.told[0];
    EXPECT_TRUE(LProgramDriveSpecs()->Fakes().LastWrite().tracks.empty());
    // 99 burn.
    paths.pop_back();
    TestBurnUi fits;
    const LBurnOutcome burnt = LRunBurnWithCopies(fits, true, paths);
    ASSERT_EQ(burnt.code, 0) << (fits.told.empty() ? "" : fits.told[0]);
    EXPECT_EQ(burnt.files, 99);
    ASSERT_EQ(fits.offers.size(), 1u);
    EXPECT_NE(fits.offers[0].find("Total Files Burned: 99."), std::string::npos) << fits.offers[0];
    EXPECT_EQ(LProgramDriveSpecs()->Fakes().LastWrite().tracks.size(), 99u);
}

TEST_F(BurnCommandsTest, AnotherCopyBurnsTheSameFilesAgainUntilClosed)
{
    UseDrives("fake:media=cdrw");
    LSettingsSetString("CDRecorder", "EraseCDRW", "1");
    const std::vector<std::string> paths = Recordings();
    TestBurnUi ui;
    ui.another = {true, true, false};
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, true, paths);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(ui.told.empty()) << ui.told[0];
    EXPECT_EQ(ui.offers.size(), 3u);
    const LFakeBurnRecord last = LProgramDriveSpecs()->Fakes().LastWrite();
    EXPECT_EQ(last.tracks.size(), 3u);
}

// Burn Another after a data disc burnt to a rewritable disc writes nothing
// at once: the copy waits for the next disc. The disc just burned, back in
// the drive, is named as not blank and is not erased without the user's
// word ("Other Disc" leaves it as burnt); a blank disc put in then takes the
// copy after the question every burn begins with.
TEST_F(BurnCommandsTest, AnotherCopyWaitsForTheNextDiscAndNeverErasesTheOneJustBurned)
{
    if (!HaveTool("7z"))
        GTEST_SKIP() << "7z is needed (p7zip-full)";
    const std::vector<std::string> paths = Recordings();
    const std::string first = files_.Path("first.img");
    const std::string second = files_.Path("second.img");
    UseDrives("emulated:" + first + ",profile=dvd+rw");
    LSettingsSetString("OutputFormat", "DataCDType", "2");
    LSettingsSetString("CDRecorder", "EraseCDRW", "1");
    std::string burnt;
    std::vector<std::string> asked; // what each question was
    TestBurnUi ui;
    ui.another = {true, true, false};
    ui.onQuestion = [&](const std::string& text) {
        const bool nextDisc = text.find(kBurnNextDiscText) != std::string::npos;
        asked.push_back(nextDisc ? "next disc" : text == kBurnNotBlankDiscText ? "not blank" : text);
        if (asked.size() == 1) {
            // The disc just burned stays in (or is pushed back in).
            EXPECT_EQ(ui.confirms, 0);
            burnt = ReadFileBytes(first) + ReadFileBytes(first + ".state");
            return true;
        }
        if (asked.size() == 2)
            return false; // "Other Disc"
        if (asked.size() == 3) {
            // A new blank disc goes in.
            UseDrives("emulated:" + second + ",profile=dvd+rw");
            return true;
        }
        return false; // the next copy is given up
    };
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, paths);
    EXPECT_EQ(outcome.code, 0) << (ui.told.empty() ? "" : ui.told[0]);
    EXPECT_EQ(asked, (std::vector<std::string>{"next disc", "not blank", "next disc", "next disc"}));
    EXPECT_EQ(ui.noByDefault_, (std::vector<bool>{false, true, false, false}))
        << "Return on the question about the disc not blank keeps it";
    EXPECT_EQ(ui.offers.size(), 2u);
    EXPECT_EQ(ui.confirms, 1) << "the copy began with the question every burn begins with";
    ASSERT_FALSE(burnt.empty());
    EXPECT_TRUE(ReadFileBytes(first) + ReadFileBytes(first + ".state") == burnt)
        << "the disc just burned was written again";
    for (const std::string& image : {first, second}) {
        const std::string out = image + ".x";
        ASSERT_EQ(RunCommand("7z x -y -o" + Quote(out) + " " + Quote(image) + " >/dev/null"), 0) << image;
        std::vector<std::string> names = FolderEntries(out);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Low.wav", "Song.mp3", "Song.wav"})) << image;
    }
}

TEST_F(BurnCommandsTest, TheDiscComesOutAfterEveryBurnAndTheOfferSaysSo)
{
    const std::vector<std::string> paths = Recordings();
    for (const char* loadEject : {"0", "1"}) {
        UseDrives("fake:media=cdr");
        LSettingsSetString("CDRecorder", "CDLoadEject", loadEject);
        TestBurnUi ui;
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, true, {paths[0]});
        ASSERT_EQ(outcome.code, 0);
        EXPECT_TRUE(outcome.ejected) << loadEject;
        EXPECT_EQ(LProgramDriveSpecs()->Fakes().Ejects(), 1) << loadEject;
        ASSERT_EQ(ui.offers.size(), 1u);
        EXPECT_NE(ui.offers[0].find("Burn has successfully completed. The disc has been ejected. Total Files "
                                    "Burned: 1."),
                  std::string::npos)
            << ui.offers[0];
    }
    // A failed burn gives the disc back too.
    UseDrives("fake:media=cdr,fail=write");
    LSettingsSetString("CDRecorder", "CDLoadEject", "0");
    TestBurnUi failed;
    EXPECT_EQ(LRunBurnWithCopies(failed, true, {paths[0]}).code, 46);
    EXPECT_EQ(LProgramDriveSpecs()->Fakes().Ejects(), 1);
    // The Eject command itself opens the tray.
    EXPECT_TRUE(LBurnEjectDisc());
    EXPECT_EQ(LProgramDriveSpecs()->Fakes().Ejects(), 2);
}

// A data burn that stops with its own message (here: the files do not fit
// on a 500-block CD-R) carries the failure's code; its message is the only
// box the user sees. No "Burn cancelled by user." when nothing was cancelled.
TEST_F(BurnCommandsTest, ADataBurnThatShowedItsOwnMessageAddsNoSecondBox)
{
    const std::vector<std::string> paths = Recordings();
    UseDrives("emulated:" + files_.Path("small.img") + ",profile=cdr,blocks=500");
    LSettingsSetString("OutputFormat", "DataCDType", "2");
    TestBurnUi ui;
    BoxAnswerer boxes;
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, paths);
    EXPECT_EQ(outcome.code, 28);
    EXPECT_TRUE(ui.told.empty()) << ui.told[0];
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind("The CD-R has a capacity of 0.98MB and you are trying to write ", 0), 0u)
        << boxes.texts[0];
    EXPECT_TRUE(ui.offers.empty());
    EXPECT_TRUE(CacheLeftovers().empty());
}

TEST_F(BurnCommandsTest, ADataDiscHoldsTheFilesOrTheirReencodedForms)
{
    if (!HaveTool("7z"))
        GTEST_SKIP() << "7z is needed (p7zip-full)";
    const std::vector<std::string> paths = Recordings();
    const std::vector<std::string> before = Contents(paths);
    struct Case
    {
        const char* type;
        std::vector<std::string> names;
    };
    // As they are: the same title twice, both there. As WAV: the MP3 and
    // the 22.05 kHz file become WAVs of their own next to the untouched one.
    // As MP3: the WAVs become MP3s and the MP3 goes on byte for byte, its
    // bit rate and tag frames kept.
    const Case cases[] = {
        {"2", {"Low.wav", "Song.mp3", "Song.wav"}},
        {"0", {"Low.wav", "Song.wav", "Song2.wav"}},
        {"1", {"Low.mp3", "Song.mp3", "Song2.mp3"}},
    };
    for (const Case& c : cases) {
        // MP3 files are made by the encoder component.
        if (c.type[0] == '1' && !mp3enc::InstallComponent())
            GTEST_SKIP() << "the build tree has no MP3 encoder component";
        const std::string image = files_.Path(std::string("disc") + c.type + ".img");
        UseDrives("emulated:" + image + ",profile=dvd+rw");
        int64_t blankBlocks = 0;
        {
            LBurnResult state;
            int64_t usedBlocks = 0;
            uint32_t media = 0;
            ASSERT_EQ(LReadDiscState(state, LProgramBurnBackend(), 0, blankBlocks, usedBlocks, media), 0);
            ASSERT_GT(blankBlocks, 0);
        }
        LSettingsSetString("OutputFormat", "DataCDType", c.type);
        LSettingsSetString("OutputFormat", "ReencodeAllFiles", "0");
        LSettingsSetString("CDRecorder", "CDLabel", "Sides");
        TestBurnUi ui;
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, paths);
        ASSERT_EQ(outcome.code, 0) << c.type << ": " << (ui.told.empty() ? "" : ui.told[0]);
        EXPECT_EQ(outcome.files, 3);
        const std::string out = files_.Path(std::string("x") + c.type);
        ASSERT_EQ(RunCommand("7z x -y -o" + Quote(out) + " " + Quote(image) + " >/dev/null"), 0);
        std::vector<std::string> names = FolderEntries(out);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.type;
        if (c.type[0] == '2') {
            for (const std::string& p : paths)
                EXPECT_EQ(ReadFileBytes(out + p.substr(p.rfind('/'))), ReadFileBytes(p)) << p;
        } else if (c.type[0] == '1') {
            EXPECT_EQ(ReadFileBytes(out + "/Song2.mp3"), ReadFileBytes(paths[2]));
            // The WAVs were encoded: an ID3 tag or a frame header first.
            for (const char* name : {"Song.mp3", "Low.mp3"}) {
                const std::string bytes = ReadFileBytes(out + "/" + name);
                ASSERT_GT(bytes.size(), 1000u) << name;
                EXPECT_TRUE(bytes.rfind("ID3", 0) == 0 || static_cast<unsigned char>(bytes[0]) == 0xFF)
                    << name;
            }
        } else {
            EXPECT_EQ(ReadFileBytes(out + "/Song.wav"), ReadFileBytes(paths[0]));
            for (const char* name : {"Song2.wav", "Low.wav"}) {
                const std::string length =
                    CaptureCommand("soxi -D " + Quote(out + "/" + name) + " 2>/dev/null");
                ASSERT_FALSE(length.empty()) << name;
                EXPECT_NEAR(std::stod(length), name[0] == 'S' ? 5.0 : 4.7, 0.06) << name;
            }
        }
        EXPECT_EQ(Contents(paths), before);
        EXPECT_TRUE(CacheLeftovers().empty());
        // The disc now holds data; erasing it makes it blank again.
        char text[260] = {};
        LBurnDiscCapacityText(text, true);
        EXPECT_STREQ(text, "Disc Already Used");
        // Its room is still all of it: a rewritable disc is written over.
        LBurnResult state;
        int64_t freeBlocks = 0, usedBlocks = 0;
        uint32_t media = 0;
        EXPECT_EQ(LReadDiscState(state, LProgramBurnBackend(), 0, freeBlocks, usedBlocks, media), 29);
        EXPECT_GT(usedBlocks, 0);
        EXPECT_EQ(freeBlocks, blankBlocks) << c.type;
        LEraseDiscTask erase("Erasing Disc", LProgramBurnBackend(), 0, false);
        erase.Run(nullptr);
        EXPECT_EQ(erase.Result(), 0);
        LBurnDiscCapacityText(text, true);
        EXPECT_STRNE(text, "Disc Already Used");
    }
}

// "Only re-encode files not of this format" for WAV data discs: a file is
// kept when it already has the format its conversion would give it, and
// converted when not. With the Auto preset (the default) a conversion keeps
// the source's rate and channels at 16-bit PCM, so a 22,050 Hz mono WAV is
// of the disc's format and an 8-bit one is not; with "High Quality" stored
// the same 22,050 Hz file becomes 44,100 Hz stereo. Read back with xorriso.
TEST_F(BurnCommandsTest, AWavDataDiscConvertsExactlyTheFilesItsConversionWouldChange)
{
    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is needed";
    struct Lines : LLogObserver
    {
        void OnLogLine(const char*, const char* text, int) override { lines.emplace_back(text); }
        std::vector<std::string> lines;
    };
    const std::string low = files_.Path("Low.wav");
    const std::string bits8 = files_.Path("Eight.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 22050 -c 1 -b 16 " + Quote(low) + " synth 1.5 sine 300 vol 0.5"), 0);
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 8 " + Quote(bits8) + " synth 1.5 sine 300 vol 0.5"), 0);
    struct Case
    {
        const char* preset;
        bool lowConverted;
        const char* lowFormat; // soxi: rate, channels, bits
    };
    const Case cases[] = {
        {"auto", false, "22050 1 16"},
        {"high", true, "44100 2 16"},
    };
    for (const Case& c : cases) {
        char settings[1024] = {};
        ASSERT_TRUE(LGetWavCodecSettingsPath(settings));
        const bool high = std::string(c.preset) == "high";
        LWaveFormatBlock block;
        LSetWaveFormatBlock(block, 1, 44100, 2, 16);
        ASSERT_TRUE(LSaveWavCodecSettings(block, settings));
        for (const char* key : {"FormatAuto", "SampleRateAuto", "ChansAuto"})
            LSettingsSetString(kWavSettingsSection, key, high ? "0" : "1");
        LSettingsSetString("OutputFormat", "DataCDType", "0");
        LSettingsSetString("OutputFormat", "ReencodeAllFiles", "0");
        const std::string image = files_.Path(std::string("wav-") + c.preset + ".img");
        UseDrives("emulated:" + image + ",profile=dvd+rw");
        Lines log;
        LGetGlobalLog()->SetObserver(&log);
        TestBurnUi ui;
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, {low, bits8});
        LGetGlobalLog()->SetObserver(nullptr);
        ASSERT_EQ(outcome.code, 0) << c.preset << ": " << (ui.told.empty() ? "" : ui.told[0]);
        const long conversions = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
            return l.rfind("Converting file to destination", 0) == 0;
        });
        EXPECT_EQ(conversions, c.lowConverted ? 2 : 1) << c.preset;
        const std::string out = files_.Path(std::string("wav-") + c.preset);
        ASSERT_EQ(RunCommand("xorriso -osirrox on -indev " + Quote(image) + " -extract / " + Quote(out) +
                             " >/dev/null 2>&1"),
                  0);
        auto format = [](const std::string& path) {
            std::string text = CaptureCommand("soxi -r " + Quote(path) + " 2>/dev/null") + " " +
                               CaptureCommand("soxi -c " + Quote(path) + " 2>/dev/null") + " " +
                               CaptureCommand("soxi -b " + Quote(path) + " 2>/dev/null");
            text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
            return text;
        };
        EXPECT_EQ(format(out + "/Low.wav"), c.lowFormat) << c.preset;
        EXPECT_EQ(format(out + "/Eight.wav"), "44100 2 16") << c.preset;
        if (!c.lowConverted) {
            EXPECT_TRUE(ReadFileBytes(out + "/Low.wav") == ReadFileBytes(low)) << "Low.wav was rewritten";
        }
    }
}

// A named pipe among the recordings (under an audio name) once held a data
// burn "as they are" for good: the disc waited for the pipe's writer. It is
// left out, the user told which and why before the disc is written, and the
// other files burn. A WAV or MP3 disc leaves it out the same way: a pipe is
// no recording that failed to convert, and refusing the whole disc for it
// kept every recording off it.
TEST_F(BurnCommandsTest, ADataDiscLeavesOutANamedPipeAndSaysSo)
{
    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is needed";
    const std::vector<std::string> recordings = Recordings();
    const std::string pipe = files_.Path("Live.wav");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    const struct
    {
        const char* type;
        const char* burnt; // the recording's name on the disc
    } cases[] = {{"2", "/Song.wav"}, {"0", "/Song.wav"}, {"1", "/Song.mp3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("DataCDType ") + c.type);
        if (c.type[0] == '1' && !mp3enc::InstallComponent())
            GTEST_SKIP() << "the build tree has no MP3 encoder component";
        const std::string image = files_.Path(std::string("pipe") + c.type + ".img");
        UseDrives("emulated:" + image + ",profile=dvd+rw");
        LSettingsSetString("OutputFormat", "DataCDType", c.type);
        TestBurnUi ui;
        BoxAnswerer boxes;
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, {recordings[0], pipe});
        ASSERT_EQ(outcome.code, 0) << (ui.told.empty() ? "" : ui.told.back());
        EXPECT_EQ(outcome.files, 1);
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0],
                  std::string(kBurnLeftOutText) + "\n" + pipe + ": a named pipe (FIFO), not a file");
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
        const std::string listing =
            CaptureCommand("xorriso -indev " + Quote(image) + " -find / -type f 2>/dev/null");
        EXPECT_NE(listing.find(c.burnt), std::string::npos) << listing;
        EXPECT_EQ(listing.find("Live"), std::string::npos) << listing;
        EXPECT_TRUE(CacheLeftovers().empty());
    }
}

// An MP3 data disc needs the encoder: the burn offers its install as every
// other MP3 output does, only when a file is to be encoded, and without it
// says so instead of "no files have been selected".
TEST_F(BurnCommandsTest, AnMp3DataDiscOffersTheEncoderWhenAFileIsToBeEncoded)
{
    const std::vector<std::string> paths = Recordings();
    LSettingsSetString("OutputFormat", "DataCDType", "1");
    LSettingsSetString("OutputFormat", "ReencodeAllFiles", "0");
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        bool install; // the user accepts the install
        int asks;
        int code;
        int burnt;
    };
    const Case cases[] = {
        {"declined", paths, false, 1, 26, 0},
        {"an MP3 kept as it is needs no encoder", {paths[2]}, false, 0, 0, 1},
        {"installed on demand", paths, true, 1, 0, 3},
    };
    for (const Case& c : cases) {
        const std::string image =
            files_.Path(std::string("mp3-") + std::to_string(c.asks) + c.what[0] + ".img");
        UseDrives("emulated:" + image + ",profile=dvd+rw");
        TestBurnUi ui;
        // A conversion that fails shows its own box: answered, so that the
        // test fails rather than waits.
        BoxAnswerer boxes;
        bool installed = false;
        ui.encoderAnswer = [&] {
            if (!c.install)
                return false;
            installed = mp3enc::InstallComponent();
            return installed;
        };
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, c.files);
        if (c.install && !installed)
            GTEST_SKIP() << "the build tree has no MP3 encoder component";
        EXPECT_EQ(ui.encoderAsks, c.asks) << c.what;
        EXPECT_EQ(outcome.code, c.code) << c.what << ": " << (ui.told.empty() ? "" : ui.told[0]);
        EXPECT_EQ(outcome.code == 0 ? outcome.files : 0, c.burnt) << c.what;
        if (c.code == 26) {
            EXPECT_EQ(ui.told, std::vector<std::string>{kBurnNoEncoderText}) << c.what;
        }
        EXPECT_TRUE(boxes.texts.empty()) << c.what << ": " << boxes.texts[0];
        EXPECT_TRUE(CacheLeftovers().empty()) << c.what;
    }
}

// Files that are there but cannot be converted are told as a conversion
// failure, not as "no files have been selected", and a data disc is not
// burnt without them or without a listed file that is gone.
TEST_F(BurnCommandsTest, FilesThatCannotBeConvertedAreToldAsSuch)
{
    const std::string broken = files_.Path("Broken.mp3");
    {
        std::ofstream out(broken, std::ios::binary);
        out << std::string(5000, 'x');
    }
    UseDrives("emulated:" + files_.Path("broken.img") + ",profile=dvd+rw");
    LSettingsSetString("OutputFormat", "DataCDType", "0");
    TestBurnUi ui;
    BoxAnswerer boxes;
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, {broken});
    EXPECT_EQ(outcome.code, 26);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0],
              "Error converting audio files for burning: 1 file(s) could not be converted. Burning will not "
              "commence.\n" +
                  broken);
    EXPECT_EQ(ui.encoderAsks, 0);
    EXPECT_TRUE(CacheLeftovers().empty());

    // Beside files that convert and one gone from its place: nothing is
    // burnt (a disc without them was told as complete), each is named.
    const std::vector<std::string> good = Recordings();
    const std::string gone = files_.Path("Gone.wav");
    TestBurnUi mixed;
    EXPECT_EQ(LRunBurnWithCopies(mixed, false, {good[0], broken, good[1]}).code, 26);
    ASSERT_EQ(mixed.told.size(), 1u);
    EXPECT_NE(mixed.told[0].find("1 file(s) could not be converted"), std::string::npos) << mixed.told[0];
    EXPECT_NE(mixed.told[0].find("\n" + broken), std::string::npos) << mixed.told[0];
    LSettingsSetString("OutputFormat", "DataCDType", "2");
    TestBurnUi missing;
    EXPECT_EQ(LRunBurnWithCopies(missing, false, {good[0], gone}).code, kBurnFileNotFound);
    EXPECT_EQ(missing.told, std::vector<std::string>{std::string(kBurnUnopenedText) + "\n" + gone +
                                                     ": No such file or directory"});
    EXPECT_TRUE(mixed.offers.empty());
    EXPECT_TRUE(missing.offers.empty());
    EXPECT_TRUE(CacheLeftovers().empty());
}

TEST_F(BurnCommandsTest, TheCapacityTextSaysWhatIsInTheDrive)
{
    struct Case
    {
        const char* drive;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {"fake:media=none", "1", "No Disc in Drive"},
        {"fake:media=cdr,state=appendable", "1", "Disc Already Used"},
        {"fake:media=cdr", "1", "702.83 MB"},
        {"fake:media=cdr", "4", "1:19:57.96"},
        {"", "1", "No Drive"},
    };
    for (const Case& c : cases) {
        UseDrives(c.drive);
        LSettingsSetString("OutputFormat", "OutputFormatNum", c.format);
        char text[260] = {};
        LBurnDiscCapacityText(text, true);
        EXPECT_STREQ(text, c.text) << c.drive;
        char saved[260] = {};
        LSettingsGetString("CD", "Capacity", "", saved);
        EXPECT_STREQ(saved, c.text);
        LBurnDiscCapacityText(text, false);
        EXPECT_STREQ(text, c.text);
    }
}

// The text saved tells of the drive it was read from. Another drive chosen
// since (in the burn settings, while the main window's read of the first
// one still ran) is read itself at the next look, instead of the status bar
// keeping the first drive's "Disc Already Used" until a burn.
TEST_F(BurnCommandsTest, TheCapacityTextOfAnotherDriveIsNotShownForTheOneChosen)
{
    UseDrives("fake:media=cdr,state=appendable;fake:media=cdr");
    LSettingsSetString("OutputFormat", "OutputFormatNum", "1");
    const struct
    {
        const char* drive;
        bool reread;
        const char* text;
    } looks[] = {
        {"0", true, "Disc Already Used"},
        {"1", false, "702.83 MB"},
        {"1", false, "702.83 MB"},
        {"0", false, "Disc Already Used"},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(std::string("drive ") + look.drive + (look.reread ? ", read" : ", saved text"));
        LSettingsSetString("CDRecorder", "CDDrive", look.drive);
        char text[260] = {};
        LBurnDiscCapacityText(text, look.reread);
        EXPECT_STREQ(text, look.text);
    }
}

TEST_F(BurnCommandsTest, EraseTellsWhenThereIsNoDisc)
{
    UseDrives("fake:media=none");
    LEraseDiscTask none("Erasing Disc", LProgramBurnBackend(), 0, false);
    none.Run(nullptr);
    EXPECT_EQ(none.Result(), 14);
    UseDrives("fake:media=cdrw,state=full");
    LEraseDiscTask erase("Erasing Disc", LProgramBurnBackend(), 0, false);
    erase.Run(nullptr);
    EXPECT_EQ(erase.Result(), 0);
    char text[260] = {};
    LBurnDiscCapacityText(text, true);
    EXPECT_STREQ(text, "702.83 MB");
}

// A recording whose full path is longer than a queue record's path field
// (a long title in a folder of its own) was refused as "could not be
// converted" on a WAV or MP3 data disc, while "as they are" burnt it. Each
// type now burns it, under its own title, read back with xorriso.
TEST_F(BurnCommandsTest, ADataDiscConvertsARecordingWithALongPath)
{
    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is needed";
    const std::vector<std::string> recordings = Recordings();
    const std::string folder = files_.Path(std::string(40, 'F'));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // 250 bytes of title: with the folders the path is well past 259 bytes.
    const std::string title(246, 'T');
    const std::string low = folder + "/" + title + ".wav";
    const std::string mp3 = folder + "/" + title + ".mp3";
    WriteFileBytes(low, ReadFileBytes(recordings[1]));
    WriteFileBytes(mp3, ReadFileBytes(recordings[2]));
    ASSERT_GT(low.size(), 300u);
    struct Case
    {
        const char* type;
        std::string source;
        const char* extension;
    };
    const Case cases[] = {{"0", mp3, ".wav"}, {"1", low, ".mp3"}};
    for (const Case& c : cases) {
        if (c.type[0] == '1' && !mp3enc::InstallComponent())
            GTEST_SKIP() << "the build tree has no MP3 encoder component";
        const std::vector<std::string> before = Contents({c.source});
        const std::string image = files_.Path(std::string("long") + c.type + ".img");
        UseDrives("emulated:" + image + ",profile=dvd+rw");
        LSettingsSetString("OutputFormat", "DataCDType", c.type);
        LSettingsSetString("OutputFormat", "ReencodeAllFiles", "0");
        TestBurnUi ui;
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, {c.source});
        ASSERT_EQ(outcome.code, 0) << c.type << ": " << (ui.told.empty() ? "" : ui.told[0]);
        EXPECT_EQ(outcome.files, 1) << c.type;
        const std::string out = files_.Path(std::string("long") + c.type);
        ASSERT_EQ(RunCommand("xorriso -osirrox on -indev " + Quote(image) + " -extract / " + Quote(out) +
                             " >/dev/null 2>&1"),
                  0);
        const std::vector<std::string> names = FolderEntries(out);
        ASSERT_EQ(names.size(), 1u) << c.type;
        // The disc's name of the title may be shortened; its length is the sound's.
        const std::string length = CaptureCommand("soxi -D " + Quote(out + "/" + names[0]) + " 2>/dev/null");
        ASSERT_FALSE(length.empty()) << c.type << ": " << names[0];
        EXPECT_NEAR(std::stod(length), c.type[0] == '0' ? 5.0 : 4.7, 0.1) << c.type;
        EXPECT_EQ(names[0].substr(names[0].size() - 4), c.extension) << names[0];
        EXPECT_EQ(Contents({c.source}), before) << c.type;
        EXPECT_TRUE(CacheLeftovers().empty()) << c.type;
    }
}

// An MP3 that changes its sample rate part-way (two files joined) is read
// only up to the change. Converted for a WAV data disc it became a shorter
// WAV under the file's name, burnt and told as complete without a word
// before the disc was written. As for an audio CD, the user is now asked
// first, Return cancelling; only a "Burn" puts the part on the disc.
TEST_F(BurnCommandsTest, AWavDataDiscAsksBeforeBurningAnMp3ReadOnlyInPart)
{
    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is needed";
    const std::string first = files_.Path("first.mp3"), other = files_.Path("other.mp3");
    for (const auto& [mp3, rate, seconds] : {std::tuple{first, 44100, "3"}, std::tuple{other, 48000, "2"}}) {
        ASSERT_TRUE(MakeToneMp3(mp3, rate, seconds));
    }
    const std::string joined = files_.Path("Joined.mp3");
    WriteFileBytes(joined, ReadFileBytes(first) + ReadFileBytes(other));
    const std::string before = ReadFileBytes(joined);
    LSettingsSetString("OutputFormat", "DataCDType", "0");
    for (const bool burn : {false, true}) {
        SCOPED_TRACE(burn ? "Burn" : "Cancel");
        const std::string image = files_.Path(burn ? "burn.img" : "cancel.img");
        UseDrives("emulated:" + image + ",profile=dvd+rw");
        TestBurnUi ui;
        ui.onQuestion = [burn](const std::string&) { return burn; };
        BoxAnswerer boxes;
        const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, {joined});
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0].rfind("Only the part this program reads of these files would go on the "
                                        "disc:\n\n\"Joined.mp3\": from byte " +
                                            std::to_string(ReadFileBytes(first).size()) +
                                            " on, the MP3 stream goes on at 48000 Hz after 44100 Hz",
                                        0),
                  0u)
            << ui.questions[0];
        EXPECT_TRUE(ui.noByDefault_[0]);
        EXPECT_EQ(ReadFileBytes(joined), before);
        EXPECT_TRUE(CacheLeftovers().empty());
        if (!burn) {
            EXPECT_EQ(outcome.code, kBurnUserCanceled);
            EXPECT_TRUE(ui.offers.empty());
            EXPECT_TRUE(outcome.successText.empty());
            LBurnResult state;
            int64_t freeBlocks = 0, usedBlocks = 0;
            uint32_t media = 0;
            LReadDiscState(state, LProgramBurnBackend(), 0, freeBlocks, usedBlocks, media);
            EXPECT_EQ(usedBlocks, 0);
            continue;
        }
        ASSERT_EQ(outcome.code, 0) << (ui.told.empty() ? "" : ui.told[0]);
        const std::string out = files_.Path("joined-out");
        ASSERT_EQ(RunCommand("xorriso -osirrox on -indev " + Quote(image) + " -extract / " + Quote(out) +
                             " >/dev/null 2>&1"),
                  0);
        const std::string length = CaptureCommand("soxi -D " + Quote(out + "/Joined.wav") + " 2>/dev/null");
        ASSERT_FALSE(length.empty());
        EXPECT_NEAR(std::stod(length), 3.0, 0.1);
    }
}

// A recording whose name is longer than the 63 units a Joliet name keeps is
// shortened on that volume (the one Windows reads): a box after the burn,
// before the offer of another copy, names it with what the disc shows, as
// isoinfo reads it back; a name that fits is not mentioned.
TEST_F(BurnCommandsTest, ADataDiscTellsTheNamesItsJolietVolumeShortens)
{
    const std::string longName = "Side A - " + std::string(60, 'x') + " (live).wav";
    const std::string shortName = "Side B.wav";
    std::vector<std::string> paths;
    for (const std::string& name : {longName, shortName}) {
        paths.push_back(files_.Path(name));
        ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(paths.back()) + " synth 1.3 sine 440"),
                  0);
    }
    const std::string image = files_.Path("long.img");
    UseDrives("emulated:" + image + ",profile=dvd+rw");
    LSettingsSetString("OutputFormat", "DataCDType", "2");
    TestBurnUi ui;
    const LBurnOutcome outcome = LRunBurnWithCopies(ui, false, paths);
    ASSERT_EQ(outcome.code, 0) << (ui.told.empty() ? "" : ui.told[0]);
    ASSERT_EQ(ui.offers.size(), 1u);
    ASSERT_EQ(ui.told.size(), 1u);
    const std::string shown = "Side A - " + std::string(50, 'x') + ".wav";
    EXPECT_NE(ui.told[0].find("\n/" + longName + ": \"" + shown + "\""), std::string::npos) << ui.told[0];
    EXPECT_EQ(ui.told[0].find(shortName), std::string::npos) << ui.told[0];
    if (!HaveTool("isoinfo"))
        GTEST_SKIP() << "isoinfo is needed to read the Joliet names back";
    const std::string listing = CaptureCommand("isoinfo -J -f -i " + Quote(image));
    EXPECT_NE(listing.find("/" + shown), std::string::npos) << listing;
}
