// The main window offscreen: the list of recordings with the durations sox
// reports, the empty list that opens the wizard, drops, renames, removing,
// reordering, the queue's jobs arriving in the list, the placement kept from
// one run to the next, and closing that only hides.

#include "app/program/LProgramCommands.h"
#include "app/program/MainDialog.h"
#include "app/program/recording/RecordingSessionDialog.h"
#include "app/program/recording/SessionTakes.h"
#include "app/program/wizard/MainWindowTrackReceiver.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/devices/DeviceTestSupport.h"
#include "foundation/process/LChildProcess.h"
#include "foundation/process/LHelperSocket.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/controls/LStatusBar.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LMainMenu.h"
#include "gui/framework/LScreens.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/lists/LQtOutlineViewImpl.h"
#include "gui/qt/menus/LQtMenuImpl.h"
#include "gui/qt/text/LQtFonts.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/WithoutWriteOverride.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace quorin::test;

namespace {

// The main window with the user's answers given in advance and what it
// tells the user kept.
class TestMainDialog : public MainDialog
{
public:
    explicit TestMainDialog(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~TestMainDialog() override { CloseForTest(); }

    void OpenRecordingWizard() override { ++wizardOpened; }
    // An answer of 0 is Return pressed on the box as it opens: the default
    // its caller named.
    int Ask(const char* text, const char*, const char* first, const char*, int, int defaultAnswer) override
    {
        questions.push_back(text);
        firstButtons.push_back(first != nullptr ? first : "");
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer == 0 ? defaultAnswer : answer;
    }
    void Tell(const char* text, const char*, int) override
    {
        told.push_back(text);
        if (whileTelling)
            whileTelling();
    }
    bool ChooseCopyFolder(std::string* folder) override
    {
        *folder = copyFolder;
        return !copyFolder.empty();
    }
    void CloseForTest()
    {
        if (IsWindow() && !IsClosed()) {
            answers.assign(3, 1);
            QueryQuit();
        }
    }

    int wizardOpened = 0;
    std::deque<int> answers;
    std::vector<std::string> questions;
    std::vector<std::string> firstButtons; // the button that answers 1
    std::vector<std::string> told;
    // Runs while a box is up, as the user takes time to read it.
    std::function<void()> whileTelling;
    std::string copyFolder;
};

class MainWindowTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    }

    std::string Tone(const std::string& path, double seconds, int rate = 44100)
    {
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(path) +
                             " synth " + std::to_string(seconds) + " sine 440 vol 0.5"),
                  0);
        return path;
    }

    std::unique_ptr<TestMainDialog> Open()
    {
        auto window = std::make_unique<TestMainDialog>(worker_);
        EXPECT_TRUE(window->CreateMainWindow());
        // Small text units, so the window's minimum size (134 x 45 units)
        // leaves room to move and size it on the 800 x 600 test screen.
        window->SetCharacterCell(2, 4, window->GetScaleFactor());
        window->InitMainWindow();
        return window;
    }

    // Waits for the first load of the list, half a second after start.
    static bool WaitForLoad(TestMainDialog& window, int rows)
    {
        return PumpUntil([&] { return window.RowCount() == rows && !window.IsTimerSet(4); });
    }

    static std::string SoxiHMS(const std::string& path)
    {
        const double seconds = std::stod(CaptureCommand("soxi -D " + Quote(path)));
        const long s = static_cast<long>(std::floor(seconds));
        char text[32];
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        return text;
    }

    // A long MP3 joined as users join them (a song of 40 s, a half-second
    // jingle at 48000 Hz and the song again, by ffmpeg's concat): one frame
    // count for the whole file, so it is listed with that count at once and
    // only its walk finds that 40 s of it play.
    void JoinedMp3(const std::string& path)
    {
        const auto mp3 = [&](const std::string& name, double seconds, int rate) {
            const std::string wav = elsewhere_.Path(name + ".wav");
            EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(wav) +
                                 " synth " + std::to_string(seconds) +
                                 " sine 100-5000 synth pinknoise mix gain -4"),
                      0);
            const std::string made = elsewhere_.Path(name + ".mp3");
            EXPECT_EQ(RunCommand("lame --quiet -V 2 " + Quote(wav) + " " + Quote(made)), 0);
            return made;
        };
        const std::string song = mp3("song", 40.0, 44100), jingle = mp3("jingle", 0.5, 48000);
        std::ofstream(elsewhere_.Path("list.txt"))
            << "file '" << song << "'\nfile '" << jingle << "'\nfile '" << song << "'\n";
        ASSERT_EQ(RunCommand("ffmpeg -v quiet -y -f concat -safe 0 -i " + Quote(elsewhere_.Path("list.txt")) +
                             " -c copy " + Quote(path)),
                  0);
    }

    TempDir out_;
    TempDir elsewhere_;
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
};

bool HaveSoundTools()
{
    return HaveTool("sox") && HaveTool("soxi") && HaveTool("lame");
}

} // namespace

// A problem told at start (a queue lock file that belongs to another user)
// is a box that is up when the empty list has loaded: a wizard opened then
// would cover it, and the box could not be answered before the wizard ends.
TEST_F(MainWindowTest, TheWizardOfAnEmptyListWaitsUntilTheBoxThatIsUpIsAnswered)
{
    auto window = Open();
    int openedWhileTheBoxWasUp = -1;
    window->whileTelling = [&] {
        LIncrementModalDepth();
        PumpUntil([&] { return !window->IsTimerSet(4); }, 10000);
        PumpUntil([] { return false; }, 800);
        openedWhileTheBoxWasUp = window->wizardOpened;
        LDecrementModalDepth();
    };
    window->OnNotify(kMainMsgFailure, "Quorin cannot use the file of the queue", 0);
    window->whileTelling = nullptr;
    ASSERT_EQ(window->told.size(), 1u);
    EXPECT_EQ(openedWhileTheBoxWasUp, 0);
    EXPECT_TRUE(PumpUntil([&] { return window->wizardOpened == 1; }, 5000));
    EXPECT_EQ(window->RowCount(), 0);
}

TEST_F(MainWindowTest, TheRecordingsOfTheOutputFolderAreListedWithTheirDurations)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    Tone(out_.Path("a.wav"), 2.6);
    Tone(out_.Path("b.wav"), 75.3, 22050);
    Tone(elsewhere_.Path("c.wav"), 4.2);
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(elsewhere_.Path("c.wav")) + " " + Quote(out_.Path("c.mp3"))),
              0);
    std::ofstream(out_.Path("notes.txt")) << "not a recording";

    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 3));
    EXPECT_EQ(window->RowText(0), "a.wav");
    EXPECT_EQ(window->RowText(1), "b.wav");
    EXPECT_EQ(window->RowText(2), "c.mp3");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window->RowDuration(row), SoxiHMS(window->RowPath(row))) << window->RowText(row);
    EXPECT_EQ(window->wizardOpened, 0);
    EXPECT_EQ(window->StatusText(0), "Quorin 3.00");
    EXPECT_EQ(window->StatusText(2).rfind("No Files Queued", 0) == 0 ||
                  window->StatusText(2).find(" / ") != std::string::npos,
              true);
}

// Files of the folder that the list cannot show are told once, each with its
// reason, and the list shows the rest; loading again after a split or a join
// tells only what was not told yet.
TEST_F(MainWindowTest, FilesTheListCannotReadAreToldOnceWithTheirReasons)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    Tone(out_.Path("a.wav"), 1.0);
    ASSERT_EQ(RunCommand("sox -q -n -r 384000 -c 2 -b 24 " + Quote(out_.Path("hi-res.wav")) +
                         " synth 0.1 sine 1000"),
              0);
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -e ms-adpcm " + Quote(out_.Path("adpcm.wav")) +
                         " synth 0.1 sine 440"),
              0);
    ASSERT_EQ(RunCommand("head -c 30 " + Quote(out_.Path("a.wav")) + " > " + Quote(out_.Path("cut.wav"))), 0);

    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    EXPECT_EQ(window->RowText(0), "a.wav");
    ASSERT_EQ(window->told.size(), 1u);
    const std::string& text = window->told[0];
    for (const char* line :
         {"3 files in your recordings folder are not shown in the list, because Quorin cannot read them:",
          "\"adpcm.wav\": an audio coding this program does not read (Microsoft ADPCM, format 2, 2 channels)",
          "\"cut.wav\": a damaged file (bad header, format or sizes)",
          "\"hi-res.wav\": its sample rate of 384000 Hz is above the highest this program reads (196000 Hz)"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find(out_.Path()), std::string::npos) << text;

    window->OnNotify(kMainMsgReloadList, nullptr, 0);
    EXPECT_EQ(window->RowCount(), 1);
    EXPECT_EQ(window->told.size(), 1u);
    ASSERT_EQ(RunCommand("head -c 20 " + Quote(out_.Path("a.wav")) + " > " + Quote(out_.Path("new.wav"))), 0);
    window->OnNotify(kMainMsgReloadList, nullptr, 0);
    ASSERT_EQ(window->told.size(), 2u);
    EXPECT_EQ(
        window->told[1].rfind("A file in your recordings folder is not shown in the list, because Quorin "
                              "cannot read it:\r\n\r\n\"new.wav\": a damaged file",
                              0),
        0u)
        << window->told[1];
}

// MP3 files whose streams change their sample rate midway (files of 44.1
// and 48 kHz joined byte for byte, once, and back and forth) are listed with
// the length of the part read up to the first change, and the list says so,
// once, with what is left unread of each; the files read whole are not
// named. A second load (after a split or a join) tells nothing new.
TEST_F(MainWindowTest, FilesTheListReadsOnlyInPartAreToldOnceWithWhatIsLeftUnread)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    const auto mp3 = [&](const std::string& name, double seconds, int rate) {
        const std::string wav = Tone(elsewhere_.Path(name + ".wav"), seconds, rate);
        const std::string path = elsewhere_.Path(name + ".mp3");
        EXPECT_EQ(RunCommand("lame --quiet --cbr -b 128 " + Quote(wav) + " " + Quote(path)), 0);
        return Quote(path);
    };
    const std::string a = mp3("a", 3.0, 44100), b = mp3("b", 2.0, 48000), c = mp3("c", 61.0, 44100);
    ASSERT_EQ(RunCommand("cat " + c + " " + b + " " + a + " > " + Quote(out_.Path("once.mp3"))), 0);
    ASSERT_EQ(RunCommand("cat " + a + " " + b + " " + a + " " + b + " " + a + " > " +
                         Quote(out_.Path("back and forth.mp3"))),
              0);
    ASSERT_EQ(RunCommand("cp " + c + " " + Quote(out_.Path("whole.mp3"))), 0);

    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 3));
    std::map<std::string, std::string> durations;
    for (int row = 0; row < 3; ++row)
        durations[window->RowText(row)] = window->RowDuration(row);
    EXPECT_EQ(durations["once.mp3"], "0:01:01") << "the part up to the change";
    EXPECT_EQ(durations["back and forth.mp3"], "0:00:03") << "the part up to the first change";
    EXPECT_EQ(durations["whole.mp3"], "0:01:01");
    ASSERT_EQ(window->told.size(), 1u);
    const std::string& text = window->told[0];
    for (const char* line :
         {"2 files in your recordings folder are listed with only the part Quorin reads of them:",
          "\"back and forth.mp3\": from byte ", "\"once.mp3\": from byte ",
          "the MP3 stream goes on at 48000 Hz after 44100 Hz",
          "The length shown is of that part, and playing, converting, splitting, joining and burning them "
          "take that part alone."})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("only the 61.0 s before it are read"), std::string::npos) << text;
    EXPECT_NE(text.find("only the 3.0 s before it are read"), std::string::npos) << text;
    EXPECT_EQ(text.find("whole.mp3"), std::string::npos) << text;
    EXPECT_EQ(text.find("not shown in the list"), std::string::npos) << text;

    window->OnNotify(kMainMsgReloadList, nullptr, 0);
    EXPECT_EQ(window->RowCount(), 3);
    EXPECT_EQ(window->told.size(), 1u);
}

// A long MP3 joined as users join them (a song, a half-second jingle at
// 48000 Hz and the song again, by ffmpeg's concat, one frame count for the
// whole file) is listed at once with the count and walked in the
// background: the row and the total for a disc come to show the part that
// plays and burns, and the list tells the file as one read only in part,
// where it showed the count's length for good without a word.
TEST_F(MainWindowTest, AJoinedMp3ListedWithItsCountShowsThePartThatPlaysOnceWalked)
{
    if (!HaveSoundTools() || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox, lame and ffmpeg are needed (make deps installs them)";
    JoinedMp3(out_.Path("joined.mp3"));

    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    EXPECT_TRUE(
        PumpUntil([&] { return window->RowDuration(0) == "0:00:40" && !window->told.empty(); }, 60000))
        << window->RowDuration(0);
    ASSERT_EQ(window->told.size(), 1u);
    const std::string& text = window->told[0];
    for (const char* line :
         {"A file in your recordings folder is listed with only the part Quorin reads of it:",
          "\"joined.mp3\": from byte ", "the MP3 stream goes on at 48000 Hz after 44100 Hz"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    char total[64] = {};
    LSettingsGetString("RecordingPage", "TotalTime", "", total);
    EXPECT_EQ(std::string(total).rfind("0:00:40.", 0), 0u) << total;

    window->OnNotify(kMainMsgReloadList, nullptr, 0);
    EXPECT_EQ(window->RowDuration(0), "0:00:40") << "the walked length is served";
    EXPECT_EQ(window->told.size(), 1u);
}

// A file added from elsewhere (dropped, or named when the program is
// started) is listed as its copy in the recordings folder: the copy is what
// is walked, and its row, the total and the box of files read only in part
// come to show what plays. The walk was of the source, whose row there is
// none, and the copies kept the count's length without a word.
TEST_F(MainWindowTest, AFileCopiedInTakesTheWalkOfItsCopy)
{
    if (!HaveSoundTools() || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox, lame and ffmpeg are needed (make deps installs them)";
    JoinedMp3(elsewhere_.Path("dropped.mp3"));
    ASSERT_EQ(RunCommand("cp " + Quote(elsewhere_.Path("dropped.mp3")) + " " +
                         Quote(elsewhere_.Path("opened.mp3"))),
              0);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    window->OnDropFiles({elsewhere_.Path("dropped.mp3")});
    window->OpenDocuments({elsewhere_.Path("opened.mp3")});
    ASSERT_EQ(window->RowCount(), 2);
    EXPECT_TRUE(PumpUntil(
        [&] { return window->RowDuration(0) == "0:00:40" && window->RowDuration(1) == "0:00:40"; }, 60000))
        << window->RowDuration(0) << " " << window->RowDuration(1);
    // Told as the walks settle: in one box or two.
    const auto told = [&] {
        std::string all;
        for (const std::string& text : window->told)
            all += text + "\n";
        return all;
    };
    const auto toldBoth = [&] {
        return told().find("\"dropped.mp3\": from byte ") != std::string::npos &&
               told().find("\"opened.mp3\": from byte ") != std::string::npos;
    };
    EXPECT_TRUE(PumpUntil(toldBoth, 10000)) << told();
    char total[64] = {};
    LSettingsGetString("RecordingPage", "TotalTime", "", total);
    EXPECT_EQ(std::string(total).rfind("0:01:20.", 0), 0u) << total;
}

// The lengths a walk corrects while a box is up over the list (the one
// that tells a file read only in part) are stored as the list's total, as
// the session and Burn Audio read it. The total before the walk stayed for
// good.
TEST_F(MainWindowTest, AWalkThatSettlesWhileABoxIsUpStoresTheTotal)
{
    if (!HaveSoundTools() || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox, lame and ffmpeg are needed (make deps installs them)";
    const std::string a = Tone(elsewhere_.Path("a.wav"), 3.0), b = Tone(elsewhere_.Path("b.wav"), 2.0, 48000);
    for (const std::string& wav : {a, b})
        ASSERT_EQ(RunCommand("lame --quiet --cbr -b 128 " + Quote(wav) + " " + Quote(wav + ".mp3")), 0);
    ASSERT_EQ(RunCommand("cat " + Quote(a + ".mp3") + " " + Quote(b + ".mp3") + " > " +
                         Quote(out_.Path("once.mp3"))),
              0);
    JoinedMp3(out_.Path("joined.mp3"));
    auto window = Open();
    bool inBox = false;
    bool settledInBox = false;
    window->whileTelling = [&] {
        if (std::exchange(inBox, true))
            return;
        LIncrementModalDepth();
        settledInBox =
            PumpUntil([&] { return window->RowCount() == 2 && window->RowDuration(0) == "0:00:40"; }, 60000);
        LDecrementModalDepth();
    };
    ASSERT_TRUE(WaitForLoad(*window, 2));
    ASSERT_TRUE(PumpUntil([&] { return inBox; }, 10000));
    window->whileTelling = nullptr;
    ASSERT_TRUE(settledInBox) << window->RowDuration(0);
    EXPECT_EQ(window->RowText(1), "once.mp3");
    char total[64] = {};
    LSettingsGetString("RecordingPage", "TotalTime", "", total);
    EXPECT_EQ(std::string(total).rfind("0:00:43.", 0), 0u) << total;
}

// A Recording Session up while a walk settles another length for a file
// shows the total the list now holds, and its next take adds to that: it
// went on showing the total it opened with, and a take would have stored
// that again over the corrected one.
TEST_F(MainWindowTest, ARecordingSessionUpWhileAWalkSettlesShowsTheCorrectedTotal)
{
    if (!HaveSoundTools() || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox, lame and ffmpeg are needed (make deps installs them)";
    FakeDevices devices;
    devices.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
    devices.backend.AddOutput(MakeDevice("speakers", "Speakers", 2, "pci"));
    devices.backend.SetDefaultInput("line");
    devices.backend.SetDefaultOutput("speakers");
    LSettingsSetString("Settings", "PlaybackAudioWhileRecording", "0");
    JoinedMp3(out_.Path("joined.mp3"));
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    ASSERT_NE(window->RowDuration(0), "0:00:40") << "the walk settled before the session opened";
    const std::string listed = window->RowDuration(0);
    RecordingSessionDialog session(window->GetView(), worker_);
    ASSERT_TRUE(session.CreateFromTemplate(RecordingSessionDialog::Template()));
    ASSERT_TRUE(session.ShowModeless(nullptr, LPlacementCenterOnScreen));
    const auto shown = [&] {
        char text[260] = {};
        session.GetControlText(kSessionTotalTime, text);
        return std::string(text);
    };
    EXPECT_NE(shown(), "0:00:40") << "listed " << listed;
    ASSERT_TRUE(PumpUntil([&] { return window->RowDuration(0) == "0:00:40"; }, 60000))
        << window->RowDuration(0);
    EXPECT_TRUE(PumpUntil([&] { return shown() == "0:00:40"; }, 5000)) << shown();
    EXPECT_EQ(session.SessionTotalMs() / 1000, 40) << session.SessionTotalMs();
    char total[64] = {};
    LSettingsGetString("RecordingPage", "TotalTime", "", total);
    EXPECT_EQ(std::string(total).rfind("0:00:40.", 0), 0u) << total;
    session.DestroyWindow();
}

// A recordings folder that takes no file (read-only itself, or missing
// under a read-only folder, as on a read-only mount) is told as such at
// start, when files are dropped or opened, and as the reason a Wizard
// track is not taken: it was told as a missing folder, or files of a kind
// the list does not take, and not at all at start.
TEST_F(MainWindowTest, ARecordingsFolderThatCannotBeWrittenIsToldAsSuch)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    WithoutWriteOverride noOverride;
    if (!noOverride.Holds())
        GTEST_SKIP() << "root's write override could not be dropped";
    const std::string song = Tone(elsewhere_.Path("song.wav"), 0.5);
    struct Case
    {
        std::string folder;
        std::string made; // made read-only
        std::string why;
    };
    const Case cases[] = {
        {elsewhere_.Path("Own"), elsewhere_.Path("Own"), "you are not allowed to write in it"},
        {elsewhere_.Path("Music/Quorin"), elsewhere_.Path("Music"),
         "it does not exist, and it cannot be made in \"" + elsewhere_.Path("Music") +
             "\": you are not allowed to write in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(RunCommand("mkdir -p " + Quote(c.made) + " && chmod 555 " + Quote(c.made)), 0);
        LSettingsSetString("Settings", "AppOutputFolder", c.folder.c_str());
        const std::string told = "the recordings folder \"" + c.folder + "\" cannot be written: " + c.why;
        auto window = Open();
        ASSERT_TRUE(WaitForLoad(*window, 0));
        ASSERT_EQ(window->told.size(), 1u);
        EXPECT_EQ(window->told[0].rfind("Your r" + told.substr(5) + ".", 0), 0u) << window->told[0];
        window->OnDropFiles({song});
        window->OpenDocuments({song});
        ASSERT_EQ(window->told.size(), 3u);
        for (size_t i = 1; i < 3; ++i)
            EXPECT_EQ(window->told[i].rfind("Files were not added: " + told + ".", 0), 0u) << window->told[i];
        EXPECT_EQ(window->TakeFileIntoOutputFolder(song.c_str()), "");
        EXPECT_EQ(window->TakeRefusal(), told);
        EXPECT_EQ(window->RowCount(), 0);
        ASSERT_EQ(RunCommand("chmod 755 " + Quote(c.made)), 0);
    }
}

TEST_F(MainWindowTest, AnEmptyFolderShowsTheEmptyTextAndOpensTheWizard)
{
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    EXPECT_EQ(window->wizardOpened, 1);
    auto* list = LQtWidget(window->GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->DefaultText().toStdString(), MainDialog::kEmptyListText);
}

TEST_F(MainWindowTest, ADroppedWavIsCopiedInAndListedAndOtherFilesAreRefusedOnce)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    const std::string wav = Tone(elsewhere_.Path("dropped take.wav"), 1.2);
    std::ofstream(elsewhere_.Path("a.txt")) << "a";
    std::ofstream(elsewhere_.Path("b.txt")) << "b";
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));

    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(elsewhere_.Path("a.txt"))),
                   QUrl::fromLocalFile(QString::fromStdString(wav)),
                   QUrl::fromLocalFile(QString::fromStdString(elsewhere_.Path("b.txt")))});
    auto* target = LQtWidget(window->GetView());
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    ASSERT_TRUE(PumpUntil([&] { return window->RowCount() == 1; }));
    EXPECT_EQ(window->RowText(0), "dropped take.wav");
    struct stat info;
    EXPECT_EQ(stat(out_.Path("dropped take.wav").c_str(), &info), 0);
    EXPECT_EQ(window->told, std::vector<std::string>{"Only wav and mp3 files can be added to this list."});
    delete mime;
}

// A file added from elsewhere never replaces one of the output folder: not
// the user's recording named at start-up before the list has loaded, nor a
// file another program put there after it loaded. Both stay, the newcomer
// under the next free name.
TEST_F(MainWindowTest, AnAddedFileTakesTheNextFreeNameBesideAFileOfTheSameName)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    Tone(out_.Path("take.wav"), 0.4);
    const std::string recording = ReadFileBytes(out_.Path("take.wav"));
    const std::string named = Tone(elsewhere_.Path("take.wav"), 1.1);
    auto window = Open();
    // As "quorin FILE" does: before the list's first load.
    window->OpenDocuments({named});
    ASSERT_TRUE(WaitForLoad(*window, 2));
    EXPECT_EQ(ReadFileBytes(out_.Path("take.wav")), recording);
    EXPECT_EQ(ReadFileBytes(out_.Path("take 02.wav")), ReadFileBytes(named));
    EXPECT_TRUE(window->told.empty());

    Tone(out_.Path("later.wav"), 0.3);
    const std::string other = ReadFileBytes(out_.Path("later.wav"));
    const std::string dropped = Tone(elsewhere_.Path("later.wav"), 0.8);
    window->OnDropFiles({dropped});
    EXPECT_EQ(ReadFileBytes(out_.Path("later.wav")), other);
    EXPECT_EQ(ReadFileBytes(out_.Path("later 02.wav")), ReadFileBytes(dropped));
    std::vector<std::string> rows;
    for (int row = 0; row < window->RowCount(); ++row)
        rows.push_back(window->RowText(row));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"later 02.wav", "take 02.wav", "take.wav"}));
}

// A name is its bytes, as the file system takes it: "Case.wav" and
// "case.wav" of the folder are two recordings, each listed with its own
// length, and an added "song.WAV" beside a listed "Song.wav" keeps its name.
// A file whose name the list already shows is not added at all, not even as
// a copy under a free name, and the one summary box says so.
TEST_F(MainWindowTest, NamesAreBytesAndANameTheListShowsIsNotAddedAgain)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    Tone(out_.Path("Case.wav"), 2.2);
    Tone(out_.Path("case.wav"), 5.2);
    Tone(out_.Path("Song.wav"), 0.4);
    Tone(out_.Path("tagme.wav"), 0.4);
    const std::string song = ReadFileBytes(out_.Path("Song.wav"));
    const std::string tagme = ReadFileBytes(out_.Path("tagme.wav"));
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 4));
    std::map<std::string, std::string> durations;
    for (int row = 0; row < window->RowCount(); ++row)
        durations[window->RowText(row)] = window->RowDuration(row);
    EXPECT_EQ(durations, (std::map<std::string, std::string>{{"Case.wav", "0:00:02"},
                                                             {"case.wav", "0:00:05"},
                                                             {"Song.wav", "0:00:00"},
                                                             {"tagme.wav", "0:00:00"}}));

    const std::string other = Tone(elsewhere_.Path("song.WAV"), 0.7);
    window->OpenDocuments({other});
    EXPECT_EQ(ReadFileBytes(out_.Path("song.WAV")), ReadFileBytes(other));
    EXPECT_TRUE(window->told.empty());

    // A second file of a listed name, from Add File(s), a drop and the
    // command line alike.
    const std::string same = Tone(elsewhere_.Path("tagme.wav"), 1.5);
    window->OpenDocuments({same});
    window->OnDropFiles({same});
    EXPECT_EQ(window->told,
              std::vector<std::string>(2, "One or more files were not added because either those "
                                          "files already exist in the list or Quorin does not "
                                          "support the file formats of those files."));
    EXPECT_EQ(ReadFileBytes(out_.Path("tagme.wav")), tagme);
    EXPECT_EQ(ReadFileBytes(out_.Path("Song.wav")), song);
    struct stat info;
    EXPECT_NE(stat(out_.Path("tagme 02.wav").c_str(), &info), 0) << "no copy under a name nobody chose";
    EXPECT_EQ(window->RowCount(), 5);

    // A listed row dropped back onto the list is already there: no box.
    window->told.clear();
    window->OnDropFiles({out_.Path("Case.wav")});
    EXPECT_TRUE(window->told.empty());
    EXPECT_EQ(window->RowCount(), 5);
}

// Files of this process may grow to `bytes` only while it lives (a disk
// that fills up under a writer).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit small = {bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_ = {};
    sighandler_t oldHandler_ = SIG_DFL;
};

// A split that fails part way (the disk fills up on the third track) takes
// back the tracks it finished and says which; a second try leaves no more
// than the first.
TEST_F(MainWindowTest, AFailedSplitRemovesTheTracksItFinishedAndSaysWhich)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    const std::string side = Tone(out_.Path("side.wav"), 6.0);
    const std::string recording = ReadFileBytes(side);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    // The split's own window says the track could not be written; Continue.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->buttons().front()->click();
    });
    answer.start();
    for (int attempt = 0; attempt < 2; ++attempt) {
        window->told.clear();
        {
            // Tracks of 0.5 s and 1 s fit, the 4.5 s rest does not.
            FileSizeLimit limit(400000);
            EXPECT_FALSE(window->SplitFile(side.c_str(), {22050, 66150}));
        }
        EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"side.wav"}) << attempt;
        ASSERT_EQ(window->told.size(), 1u) << attempt;
        EXPECT_EQ(window->told[0].rfind("Error: File Split Failed", 0), 0u);
        EXPECT_NE(window->told[0].find("removed"), std::string::npos) << window->told[0];
        EXPECT_NE(window->told[0].find("\nside_SPLIT_01.wav\nside_SPLIT_02.wav"), std::string::npos)
            << window->told[0];
    }
    EXPECT_EQ(ReadFileBytes(side), recording);
    EXPECT_EQ(window->RowCount(), 1);
}

TEST_F(MainWindowTest, RenamesRefuseBadAndTakenNamesAndCarryAnyOtherName)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    Tone(out_.Path("take.wav"), 0.6);
    Tone(out_.Path("other.wav"), 0.6);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 2));
    const int row = window->RowText(0) == "take.wav" ? 0 : 1;
    window->SelectListViewRow(MainDialog::kListId, row, true);

    const std::string empty = "File name is empty, please try again.";
    const std::string taken =
        "A file with this name already exists in the recordings folder. Try removing the "
        "original file or using a different name.";
    const struct
    {
        const char* typed;
        std::string text;
    } refused[] = {
        {"bad/name", "A file name cannot contain \"/\", please try again."},
        {"  ", empty},
        {".wav", empty},
        {"..", empty},
        {".hidden", empty},
        {"other", taken},
        {"other.wav", taken},
    };
    for (const auto& bad : refused) {
        window->told.clear();
        window->OnRenameEnd(bad.typed);
        EXPECT_EQ(window->told, std::vector<std::string>{bad.text}) << bad.typed;
        EXPECT_EQ(window->RowText(row), "take.wav") << bad.typed;
    }
    struct stat info;
    ASSERT_EQ(stat(out_.Path("take.wav").c_str(), &info), 0);

    window->told.clear();
    window->OnRenameEnd("it's $HOME \"x\"");
    EXPECT_TRUE(window->told.empty());
    const std::string renamed = "it's $HOME \"x\".wav";
    EXPECT_EQ(window->RowText(window->GetListViewFirstSelected(MainDialog::kListId)), renamed);
    EXPECT_EQ(RunCommand("sox " + Quote(out_.Path(renamed)) + " -n stat 2>/dev/null"), 0);
    EXPECT_NE(stat(out_.Path("take.wav").c_str(), &info), 0);
}

// Remove asks first, saying where the files go: to the desktop's Trash
// (with the record that lets a file manager put them back), or, where there
// is no Trash, away for good. The Delete key removes as Ctrl+Backspace does.
TEST_F(MainWindowTest, RemoveAsksFirstAndMovesOnlyTheFilesOfTheSelectedRowsToTheTrash)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        Tone(out_.Path(name), 0.3);
    const std::string two = ReadFileBytes(out_.Path("two.wav"));
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 3));
    const int row = window->RowText(2) == "two.wav" ? 2 : 1;
    window->SelectListViewRow(MainDialog::kListId, row, true);

    window->answers = {2}; // Cancel
    window->SendCommand(kCmdRemoveFiles);
    EXPECT_EQ(window->questions,
              std::vector<std::string>{"Are you sure you want to move the selected file(s) to the Trash?"});
    EXPECT_EQ(window->RowCount(), 3);

    window->answers = {1}; // Remove
    window->SendCommand(kCmdRemoveFiles);
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_FALSE(PathExists(out_.Path("two.wav")));
    EXPECT_TRUE(PathExists(out_.Path("one.wav")));
    EXPECT_TRUE(PathExists(out_.Path("three.wav")));
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash";
    EXPECT_EQ(ReadFileBytes(trash + "/files/two.wav"), two);
    const std::string info = ReadFileBytes(trash + "/info/two.wav.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
    EXPECT_NE(info.find("/two.wav\nDeletionDate="), std::string::npos) << info;

    // The Delete key on the list.
    auto* list = LQtWidget(window->GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    window->SelectListViewRow(MainDialog::kListId, 0, true);
    const std::string first = window->RowText(0);
    list->setFocus();
    window->questions.clear();
    window->answers = {1};
    QTest::keyClick(list, Qt::Key_Delete);
    PumpFor(20);
    EXPECT_EQ(window->questions.size(), 1u);
    EXPECT_EQ(window->RowCount(), 1);
    EXPECT_TRUE(PathExists(trash + "/files/" + first));

    // No trash can be made for the output folder: deleted, as the question says.
    std::ofstream(elsewhere_.Path("a file")) << "x";
    setenv("XDG_DATA_HOME", elsewhere_.Path("a file/share").c_str(), 1);
    window->SelectListViewRow(MainDialog::kListId, 0, true);
    const std::string last = window->RowText(0);
    window->questions.clear();
    window->answers = {1};
    window->SendCommand(kCmdRemoveFiles);
    ASSERT_EQ(window->questions.size(), 1u);
    EXPECT_NE(window->questions[0].find("deleted for good"), std::string::npos) << window->questions[0];
    EXPECT_EQ(window->RowCount(), 0);
    EXPECT_FALSE(PathExists(out_.Path(last)));
    EXPECT_FALSE(PathExists(trash + "/files/" + last));
}

TEST_F(MainWindowTest, RowsMoveUpAndDownAndSelectAllSelectsEveryRow)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        Tone(out_.Path(name), 0.3);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 3));
    window->SelectListViewRow(MainDialog::kListId, 1, true);
    window->SendCommand(kCmdMoveFileUp);
    EXPECT_EQ(window->RowText(0), "b.wav");
    EXPECT_EQ(window->RowText(1), "a.wav");
    EXPECT_EQ(window->GetListViewFirstSelected(MainDialog::kListId), 0);
    EXPECT_FALSE(MainCommandEnabled(kCmdMoveFileUp, window->ListState()));
    window->SendCommand(kCmdMoveFileDown);
    window->SendCommand(kCmdMoveFileDown);
    EXPECT_EQ(window->RowText(2), "b.wav");
    EXPECT_EQ(window->RowDuration(2), "0:00:00");
    window->SendCommand(kCmdSelectAll);
    EXPECT_EQ(window->GetListViewSelectedCount(MainDialog::kListId), 3);
    EXPECT_FALSE(MainCommandEnabled(kCmdSelectAll, window->ListState()));

    // The order the user made is the user's work: a click on a column
    // header no longer sorts the list.
    auto* list = LQtWidget(window->GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    for (int section : {0, 0, 1}) {
        const QRect header(list->header()->sectionViewportPosition(section), 0,
                           list->header()->sectionSize(section), list->header()->height());
        QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {}, header.center());
        PumpFor(20);
        EXPECT_EQ(window->RowText(0), "a.wav");
        EXPECT_EQ(window->RowText(1), "c.wav");
        EXPECT_EQ(window->RowText(2), "b.wav");
    }
}

TEST_F(MainWindowTest, CopyToAsksBeforeReplacingAFile)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    Tone(out_.Path("a.wav"), 0.3);
    Tone(out_.Path("b.wav"), 0.3);
    TempDir target;
    std::ofstream(target.Path("a.wav")) << "keep me";
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 2));
    window->SendCommand(kCmdSelectAll);
    window->copyFolder = target.Path();
    // The a.wav there may be another recording: Return, the box's default,
    // keeps it as Cancel does; only Overwrite replaces it.
    for (const int answer : {0, 2, 1}) {
        SCOPED_TRACE(answer == 0 ? "Return" : answer == 2 ? "Cancel" : "Overwrite");
        window->questions.clear();
        window->answers = {answer};
        window->SendCommand(kCmdCopyTo);
        ASSERT_EQ(window->questions.size(), 1u);
        EXPECT_EQ(window->firstButtons[0], "Overwrite");
        const std::string there = ReadFileBytes(target.Path("a.wav"));
        if (answer == 1) {
            EXPECT_TRUE(there == ReadFileBytes(out_.Path("a.wav"))) << "not replaced by Overwrite";
        } else {
            EXPECT_TRUE(there == "keep me") << "replaced, " << there.size() << " bytes there";
        }
        struct stat info;
        EXPECT_EQ(stat(target.Path("b.wav").c_str(), &info), 0);
        // b.wav, copied by the first run, is asked about from then on.
        ASSERT_EQ(unlink(target.Path("b.wav").c_str()), 0);
    }
}

// A listed recording that is a relative link to a file kept in another
// folder: Copy To puts the audio the row plays into the folder chosen, not
// a link that leads nowhere from there.
TEST_F(MainWindowTest, CopyToOfALinkedRecordingCopiesItsAudio)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempDir elsewhere;
    const std::string real = Tone(elsewhere.Path("real.wav"), 0.3);
    const std::string relative = std::filesystem::relative(real, std::filesystem::path(out_.Path())).string();
    ASSERT_EQ(relative.rfind("../", 0), 0u) << relative;
    ASSERT_EQ(symlink(relative.c_str(), out_.Path("linked.wav").c_str()), 0);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    ASSERT_EQ(window->RowName(0), "linked.wav");
    window->SendCommand(kCmdSelectAll);
    TempDir target;
    window->copyFolder = target.Path();
    window->SendCommand(kCmdCopyTo);
    EXPECT_TRUE(window->told.empty()) << window->told[0];
    struct stat info;
    ASSERT_EQ(lstat(target.Path("linked.wav").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "a link was copied";
    EXPECT_EQ(ReadFileBytes(target.Path("linked.wav")), ReadFileBytes(real));
    EXPECT_EQ(lstat(out_.Path("linked.wav").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the listed link stays as it was";
}

// A listed link that has come to lead to a FIFO, a device or a folder since
// the list was read: Copy To says what it leads to, not "No such file or
// directory" (an error left over from before the copy), and copies nothing.
TEST_F(MainWindowTest, CopyToOfALinkThatNowLeadsToNoFileSaysWhatItLeadsTo)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    TempDir elsewhere;
    const std::string real = Tone(elsewhere.Path("real.wav"), 0.3);
    ASSERT_EQ(mkfifo(elsewhere.Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(elsewhere.Path("folder").c_str(), 0755), 0);
    const std::string link = out_.Path("linked.wav");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    struct Case
    {
        std::string leadsTo;
        const char* told;
    } const cases[] = {
        {elsewhere.Path("fifo"), "its link leads to a named pipe (FIFO), not to a file"},
        {"/dev/null", "its link leads to a device, not to a file"},
        {elsewhere.Path("folder"), "its link leads to a folder, not to a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leadsTo);
        ASSERT_EQ(unlink(link.c_str()), 0);
        ASSERT_EQ(symlink(c.leadsTo.c_str(), link.c_str()), 0);
        window->SendCommand(kCmdSelectAll);
        TempDir target;
        window->copyFolder = target.Path();
        window->told.clear();
        window->SendCommand(kCmdCopyTo);
        ASSERT_EQ(window->told.size(), 1u);
        EXPECT_EQ(window->told[0], "The file \"linked.wav\" could not be copied to the folder \"" +
                                       target.Path() + "\": " + c.told + ".");
        EXPECT_TRUE(FolderEntries(target.Path()).empty());
    }
    ASSERT_EQ(unlink(link.c_str()), 0);
}

// Copy To into a folder that already holds a folder of a file's name once
// said nothing on screen, as did any other failed copy: the user is told
// which files did not get there and why, and the others are copied.
TEST_F(MainWindowTest, CopyToThatFailsTellsWhichFileAndWhy)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    Tone(out_.Path("a.wav"), 0.3);
    Tone(out_.Path("b.wav"), 0.3);
    Tone(out_.Path("c.wav"), 0.3);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 3));
    struct Case
    {
        const char* what;
        std::vector<std::string> selected; // b.wav among them is gone when copied
    };
    const Case cases[] = {
        {"a folder of the name", {"a.wav"}},
        {"a folder of the name and a file gone", {"a.wav", "b.wav", "c.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir target;
        ASSERT_EQ(mkdir(target.Path("a.wav").c_str(), 0755), 0);
        std::vector<int> rows;
        for (int row = 0; row < window->RowCount(); ++row)
            if (std::find(c.selected.begin(), c.selected.end(), window->RowName(row)) != c.selected.end())
                rows.push_back(row);
        window->DeselectAllListViewRows(MainDialog::kListId);
        for (int row : rows)
            window->SelectListViewRow(MainDialog::kListId, row, true);
        // Removed behind the program's back after the list was read.
        const bool gone = std::find(c.selected.begin(), c.selected.end(), "b.wav") != c.selected.end();
        if (gone) {
            ASSERT_EQ(std::rename(out_.Path("b.wav").c_str(), out_.Path("b.moved").c_str()), 0);
        }
        window->copyFolder = target.Path();
        window->questions.clear();
        window->told.clear();
        window->SendCommand(kCmdCopyTo);
        if (gone) {
            ASSERT_EQ(std::rename(out_.Path("b.moved").c_str(), out_.Path("b.wav").c_str()), 0);
        }
        EXPECT_TRUE(window->questions.empty()) << "a folder is no file to replace: " << window->questions[0];
        ASSERT_EQ(window->told.size(), 1u);
        if (!gone) {
            EXPECT_EQ(window->told[0], "The file \"a.wav\" could not be copied to the folder \"" +
                                           target.Path() + "\": a folder of that name is already there.");
        } else {
            EXPECT_EQ(window->told[0], "These files could not be copied to the folder \"" + target.Path() +
                                           "\":\n\"a.wav\": a folder of that name is already there.\n"
                                           "\"b.wav\": No such file or directory.");
            struct stat info;
            EXPECT_EQ(stat(target.Path("c.wav").c_str(), &info), 0)
                << "the file that could be copied was not";
        }
        struct stat folder;
        EXPECT_TRUE(stat(target.Path("a.wav").c_str(), &folder) == 0 && S_ISDIR(folder.st_mode));
    }
}

TEST_F(MainWindowTest, AQueuedRecordingIsCountedAndAppearsWhenTheWorkerFinishesIt)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    const std::string source = Tone(elsewhere_.Path("recording.wav"), 1.0);

    // Another worker holds the queue for now, so the job waits in it.
    LFile held;
    ProcessQueueFile other(queuePath_.c_str());
    ASSERT_TRUE(other.TryLockWorker(held));
    ASSERT_TRUE(EnqueueRecording(worker_, source.c_str(), out_.Path("Side A.wav").c_str(),
                                 out_.Path().c_str(), ".wav", "0:00:01", false, false, ""));
    ASSERT_TRUE(PumpUntil([&] { return window->FilesBeingProcessed() == 1; }));
    EXPECT_EQ(window->StatusText(2), "Files Being Processed: 1");
    EXPECT_EQ(window->RowCount(), 0);

    held.Close();
    worker_.StartWorker();
    ASSERT_TRUE(PumpUntil([&] { return window->RowCount() == 1; }, 20000));
    EXPECT_EQ(window->RowText(0), "Side A.wav");
    // The field is shared with the disc-capacity reader, which may report
    // the new total right after the job; either text says the queue is empty.
    const std::string status = window->StatusText(2);
    EXPECT_TRUE(status == "No Files Queued" || status.find(" / ") != std::string::npos) << status;
    EXPECT_EQ(window->FilesBeingProcessed(), 0);
}

// With a conversion running, a take is queued and then the recordings folder
// changes: the take lands once, in the folder in force when its job runs;
// and a job that was converting while the folder changed (it finished in the
// folder the user left) is moved into the new one, not copied.
TEST_F(MainWindowTest, JobsQueuedBeforeAFolderChangeLandOnceInTheNewFolder)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    const std::string takes = SessionTakesFolder(true);
    ASSERT_FALSE(takes.empty());
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    // Made once the start has looked for takes left by an earlier run.
    const std::string take = Tone(takes + "/0take01.wav", 0.5);
    LFile held;
    ProcessQueueFile other(queuePath_.c_str());
    ASSERT_TRUE(other.TryLockWorker(held)); // the long conversion
    ASSERT_EQ(QueueSessionTake(worker_, take.c_str(), "Side A", 500, 1000), QueueStatus::kOk);
    ASSERT_TRUE(PumpUntil([&] { return window->FilesBeingProcessed() == 1; }));

    TempDir moved;
    LSettingsSetString("Settings", "AppOutputFolder", moved.Path().c_str());
    window->OnNotify(kMainMsgReloadList, nullptr, 0);
    held.Close();
    worker_.StartWorker();
    ASSERT_TRUE(
        PumpUntil([&] { return window->RowCount() == 1 && window->FilesBeingProcessed() == 0; }, 20000));
    EXPECT_EQ(window->RowText(0), "Side A.wav");
    EXPECT_EQ(FolderEntries(moved.Path()), std::vector<std::string>{"Side A.wav"});
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(take));

    // Finished in the folder the user left while the list showed the new one.
    const std::string late = Tone(out_.Path("Side B.wav"), 0.5);
    const std::string lateBytes = ReadFileBytes(late);
    window->OnNotify(kMainMsgJobDone, late.c_str(), 0);
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(moved.Path("Side B.wav")), lateBytes);
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_EQ(window->told, std::vector<std::string>{});
}

// A recordings folder stored longer than a path may be (a preferences file
// edited by hand) is not read cut into a folder the user never named: the
// default folder is listed and made, and the start says why.
TEST_F(MainWindowTest, AStoredFolderTooLongForAPathGivesTheDefaultAndIsTold)
{
    const std::string tooLong = out_.Path(std::string(280, 'L'));
    LSettingsSetString("Settings", "AppOutputFolder", tooLong.c_str());
    auto window = Open();
    ASSERT_TRUE(PumpUntil([&] { return !window->told.empty(); }));
    const std::string fallback = home_.Path("Music/Quorin");
    EXPECT_EQ(window->OutputFolder(), fallback);
    EXPECT_NE(window->told[0].find("\"" + tooLong + "\""), std::string::npos) << window->told[0];
    EXPECT_NE(window->told[0].find("Quorin uses \"" + fallback + "\" instead"), std::string::npos)
        << window->told[0];
    // Nothing was made beside the folder the user named.
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{});
}

// A stored folder of 230 bytes (taken by Preferences before every name
// written there was counted) stays in use, as it may hold the user's
// recordings, and the start says that a Wizard track does not fit there and
// how long the folder may be.
TEST_F(MainWindowTest, AStoredFolderTooLongForAWizardTrackIsToldAtTheStart)
{
    const std::string folder = quorin::test::MakeFolderOfLength(out_.Path(), 230);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    LSettingsSetString("Settings", "AppOutputFolder", folder.c_str());
    auto window = Open();
    ASSERT_TRUE(PumpUntil([&] { return !window->told.empty(); }));
    EXPECT_EQ(window->OutputFolder(), folder);
    ASSERT_EQ(window->told.size(), 1u);
    for (const std::string& part : std::vector<std::string>{
             std::string("too long for the names Quorin writes into it"), "a track of the Recording Wizard",
             "the folder may be at most 214 bytes long; this one is 230 bytes", "\"" + folder + "\"",
             std::string("Preferences > General")})
        EXPECT_NE(window->told[0].find(part), std::string::npos) << part << "\n" << window->told[0];

    // One that holds every name is not told.
    LSettingsSetString("Settings", "AppOutputFolder", folder.substr(0, 214).c_str());
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(folder.substr(0, 214))), 0);
    window.reset();
    auto again = Open();
    ASSERT_TRUE(WaitForLoad(*again, 0));
    PumpFor(300);
    EXPECT_EQ(again->told, std::vector<std::string>{});
}

// A copies folder stored before Preferences counted a copy's longest name
// (240 bytes, where a copy under the default format leaves room for 233) is
// told at the start while copies are made, and not once they are not.
TEST_F(MainWindowTest, AStoredCopiesFolderTooLongForACopysNameIsToldAtTheStart)
{
    const std::string folder = quorin::test::MakeFolderOfLength(out_.Path(), 240);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    LSettingsSetString("OutputFormat", "OutputFolder", folder.c_str());
    LSettingsSetString("OutputFormat", "MakeCopy", "1");
    auto window = Open();
    ASSERT_TRUE(PumpUntil([&] { return !window->told.empty(); }));
    ASSERT_EQ(window->told.size(), 1u);
    for (const std::string& part :
         std::vector<std::string>{"\"" + folder + "\"", std::string("too long for the names of the copies"),
                                  "the folder may be at most 233 bytes long; this one is 240 bytes",
                                  std::string("A copy whose name does not fit there is not made"),
                                  std::string("Preferences > Audio Settings")})
        EXPECT_NE(window->told[0].find(part), std::string::npos) << part << "\n" << window->told[0];

    LSettingsSetString("OutputFormat", "MakeCopy", "0");
    window.reset();
    auto again = Open();
    ASSERT_TRUE(WaitForLoad(*again, 0));
    PumpFor(300);
    EXPECT_EQ(again->told, std::vector<std::string>{});
}

// A queued job whose conversion fails is told, and it leaves the count as a
// finished one does: the status bar does not keep "Files Being Processed: 1"
// and the quit question does not ask about it.
TEST_F(MainWindowTest, AFailedConversionLeavesTheCountOfFilesBeingProcessed)
{
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    const std::string source = elsewhere_.Path("not sound.wav");
    WriteFileBytes(source, std::string(4096, 'x'));

    LFile held;
    ProcessQueueFile other(queuePath_.c_str());
    ASSERT_TRUE(other.TryLockWorker(held));
    ASSERT_TRUE(EnqueueRecording(worker_, source.c_str(), out_.Path("Side A.wav").c_str(),
                                 out_.Path().c_str(), ".wav", "0:00:01", false, false, ""));
    // The status field is shared with the disc-capacity reader: the count
    // is what is checked.
    ASSERT_TRUE(PumpUntil([&] { return window->FilesBeingProcessed() == 1; }));

    held.Close();
    worker_.StartWorker();
    ASSERT_TRUE(PumpUntil([&] { return !window->told.empty(); }, 20000));
    EXPECT_NE(window->told[0].find("FAILED"), std::string::npos) << window->told[0];
    ASSERT_TRUE(PumpUntil([&] { return window->FilesBeingProcessed() == 0; }));
    const std::string status = window->StatusText(2);
    EXPECT_TRUE(status == "No Files Queued" || status.find(" / ") != std::string::npos) << status;
    EXPECT_EQ(window->RowCount(), 0);
    EXPECT_TRUE(PathExists(source));
    EXPECT_TRUE(window->QueryQuit());
    EXPECT_TRUE(window->questions.empty());
}

// A long conversion and a take to be saved as "Untitled 01.wav" are queued;
// while they wait, "quorin /elsewhere/Untitled 01.wav" adds a file of that
// name. It is copied in under another name, so that when the take's job
// runs both the added file and the take are there.
TEST_F(MainWindowTest, AnAddedFileNeverTakesTheNameOfAQueuedTake)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    const std::string longJob = Tone(elsewhere_.Path("long.wav"), 2.0);
    const std::string take = Tone(elsewhere_.Path("0take.wav"), 0.5);
    const std::string added = Tone(elsewhere_.Path("Untitled 01.wav"), 1.2);
    const std::string addedBytes = ReadFileBytes(added);
    LFile held;
    ProcessQueueFile other(queuePath_.c_str());
    ASSERT_TRUE(other.TryLockWorker(held));
    ASSERT_TRUE(EnqueueRecording(worker_, longJob.c_str(), "", out_.Path().c_str(), ".wav", "0:00:02", false,
                                 false, ""));
    ASSERT_TRUE(EnqueueRecording(worker_, take.c_str(), out_.Path("Untitled 01.wav").c_str(),
                                 out_.Path().c_str(), ".wav", "0:00:00.500", false, false, ""));
    auto window = Open();
    window->OpenDocuments({added});
    ASSERT_TRUE(WaitForLoad(*window, 1));
    EXPECT_EQ(window->RowText(0), "Untitled 01 02.wav");
    EXPECT_EQ(ReadFileBytes(out_.Path("Untitled 01 02.wav")), addedBytes);

    held.Close();
    worker_.StartWorker();
    ASSERT_TRUE(PumpUntil([&] { return window->RowCount() == 3; }, 20000));
    EXPECT_EQ(ReadFileBytes(out_.Path("Untitled 01 02.wav")), addedBytes);
    EXPECT_NEAR(std::stod(CaptureCommand("soxi -D " + Quote(out_.Path("Untitled 01.wav")))), 0.5, 0.01);
    EXPECT_TRUE(window->told.empty());
}

// A queue given up at the start (every start-up since its last finished job
// ended while it ran) is told to the user with the recordings it named,
// which stay where they are.
TEST_F(MainWindowTest, AQueueGivenUpAfterRepeatedCrashesIsToldWithItsRecordings)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    const std::string source = Tone(elsewhere_.Path("take.wav"), 0.3);
    ProcessQueueRecord record;
    ASSERT_TRUE(SetQueueText(record.sourcePath, source.c_str()));
    ASSERT_TRUE(SetQueueText(record.outputFolder, out_.Path().c_str()));
    ASSERT_TRUE(SetQueueText(record.outputExtension, ".wav"));
    ASSERT_EQ(worker_.Queue().Append(record), QueueStatus::kOk);
    std::string bytes = ReadFileBytes(queuePath_);
    bytes[2] = 2; // the crash counter: two start-ups ended while it ran
    WriteFileBytes(queuePath_, bytes);

    auto window = Open();
    ASSERT_TRUE(PumpUntil([&] { return !window->told.empty(); }));
    EXPECT_NE(window->told[0].find("taken off the queue"), std::string::npos) << window->told[0];
    EXPECT_NE(window->told[0].find("\"" + source + "\""), std::string::npos) << window->told[0];
    EXPECT_TRUE(PathExists(source));
}

// Jobs of an earlier run are resumed but not counted: the count and the
// question at Quit are about what this run queued. Quitting with jobs queued
// keeps them for the next start, and the question says so.
TEST_F(MainWindowTest, QueuedJobsAreKeptAtQuitAndTheQuestionSaysTheyWillBeProcessedNextTime)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    const std::string source = Tone(elsewhere_.Path("recording.wav"), 0.5);
    LFile held;
    ProcessQueueFile other(queuePath_.c_str());
    ASSERT_TRUE(other.TryLockWorker(held));
    ASSERT_TRUE(EnqueueRecording(worker_, source.c_str(), out_.Path("Kept.wav").c_str(), out_.Path().c_str(),
                                 ".wav", "0:00:01", false, false, ""));
    auto window = Open();
    EXPECT_EQ(window->FilesBeingProcessed(), 0);
    EXPECT_EQ(window->StatusText(2), "No Files Queued");
    ASSERT_TRUE(WaitForLoad(*window, 0));
    // Nothing of this run is queued: nothing to ask.
    EXPECT_TRUE(window->QueryQuit());
    EXPECT_TRUE(window->questions.empty());
    window.reset();

    window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    ASSERT_TRUE(EnqueueRecording(worker_, source.c_str(), out_.Path("Also kept.wav").c_str(),
                                 out_.Path().c_str(), ".wav", "0:00:01", false, false, ""));
    ASSERT_TRUE(PumpUntil([&] { return window->FilesBeingProcessed() == 1; }));
    window->answers = {2}; // Cancel: the program keeps running
    EXPECT_FALSE(window->QueryQuit());
    ASSERT_EQ(window->questions.size(), 1u);
    EXPECT_EQ(window->questions[0],
              "Warning! You have some files that are still to be processed! If you exit Quorin Dizer od OD "
              "Udivezeve now, those files will be processed the next time you start it. Continue?");
    EXPECT_EQ(window->firstButtons, std::vector<std::string>{"Exit and Process Later"});
    EXPECT_TRUE(window->IsWindow());

    window->answers = {1};
    EXPECT_TRUE(window->QueryQuit());
    EXPECT_TRUE(window->IsClosed());
    std::vector<ProcessQueueRecord> records;
    ASSERT_EQ(other.ReadAll(&records), QueueStatus::kOk);
    EXPECT_EQ(records.size(), 2u);
}

TEST_F(MainWindowTest, QuitStoresThePlacementAndTheNextStartRestoresIt)
{
    {
        auto window = Open();
        ASSERT_TRUE(WaitForLoad(*window, 0));
        window->SetSize(700, 520);
        window->MoveWindow(40, 60);
        PumpFor(50);
        EXPECT_TRUE(window->QueryQuit());
    }
    char text[260] = {};
    int x = LSettingsGetInt("MainWindow", "X", -1);
    int y = LSettingsGetInt("MainWindow", "Y", -1);
    int w = LSettingsGetInt("MainWindow", "Width", -1);
    int h = LSettingsGetInt("MainWindow", "Height", -1);
    EXPECT_TRUE(LSettingsGetString("MainWindow", "Maximized", "", text));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);

    auto again = Open();
    int nx = 0, ny = 0, nw = 0, nh = 0;
    again->GetWindowPos(&nx, &ny);
    again->GetUsableClientSize(&nw, &nh);
    EXPECT_EQ(nx, x);
    EXPECT_EQ(ny, y);
    EXPECT_EQ(nw, w);
    EXPECT_EQ(nh, h);

    // A placement beyond the screen comes back on it.
    again->CloseForTest();
    LSettingsSetInt("MainWindow", "X", 5000);
    LSettingsSetInt("MainWindow", "Width", 9000);
    auto clamped = Open();
    clamped->GetWindowPos(&nx, &ny);
    clamped->GetWindowSize(&nw, &nh);
    EXPECT_LE(nx + nw, 800);
    EXPECT_LE(nw, 800);
}

TEST_F(MainWindowTest, TheRecordedFileColumnTakesTheWidthTheDurationLeaves)
{
    // A start at the placement of the last run: the window has its size
    // before its list has any room.
    LSettingsSetInt("MainWindow", "X", 10);
    LSettingsSetInt("MainWindow", "Y", 10);
    LSettingsSetInt("MainWindow", "Width", 760);
    LSettingsSetInt("MainWindow", "Height", 480);
    LSettingsSetString("MainWindow", "Maximized", "0");
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    auto* list = LQtWidget(window->GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    // Then narrower and wider: the duration column keeps its width and the
    // file column ends the list at its right edge.
    int durationWidth = -1;
    for (int width : {0, 560, 790, 640}) {
        SCOPED_TRACE(width);
        if (width > 0)
            window->SetSize(width, 480);
        PumpFor(50);
        const int name = list->header()->sectionSize(0);
        const int duration = list->header()->sectionSize(1);
        if (durationWidth < 0)
            durationWidth = duration;
        EXPECT_EQ(duration, durationWidth);
        const int room = list->viewport()->width();
        EXPECT_GT(room, 500);
        EXPECT_LE(name + duration, room) << "no sideways scrolling";
        EXPECT_GE(name + duration, room - 40) << "the file column stretches";
    }
}

TEST_F(MainWindowTest, TheListRowsAreInTheFourteenPointFontAndTheTitlesKeepTheirs)
{
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    auto* list = LQtWidget(window->GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    EXPECT_FLOAT_EQ(LQtFontSize(list->font()), 14);
    EXPECT_FLOAT_EQ(LQtFontSize(list->header()->font()), std::lround(LQtFontSize(QApplication::font())) - 2);
}

// With the keyboard in the list, Ctrl+Up and Ctrl+Down still move the
// selected file, as the menu says, rather than only the list's current row.
TEST_F(MainWindowTest, CtrlUpAndDownInTheListMoveTheSelectedFile)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        Tone(out_.Path(name), 0.3);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 3));
    auto* list = LQtWidget(window->GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    window->SelectListViewRow(MainDialog::kListId, 1, true);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    PumpFor(20);
    EXPECT_EQ(window->RowText(0), "b.wav");
    EXPECT_EQ(window->GetListViewFirstSelected(MainDialog::kListId), 0);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    PumpFor(20);
    EXPECT_EQ(window->RowText(2), "b.wav");
    EXPECT_EQ(window->GetListViewFirstSelected(MainDialog::kListId), 2);
    // Plain arrows still move the selection within the list.
    QTest::keyClick(list, Qt::Key_Up);
    PumpFor(20);
    EXPECT_EQ(window->GetListViewFirstSelected(MainDialog::kListId), 1);
    EXPECT_EQ(window->RowText(2), "b.wav");
}

TEST_F(MainWindowTest, CtrlWHidesTheWindowAndTheReopenEventShowsIt)
{
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 0));
    ASSERT_TRUE(window->IsVisible());
    auto* widget = LQtWidget(window->GetView())->window();
    QTest::keyClick(widget, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(window->IsWindow());
    window->BringToFront();
    EXPECT_TRUE(window->IsVisible());
}

TEST_F(MainWindowTest, NotificationsCountJobsShowProgressAndTellWhenRecordingsAreDone)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox is needed (make deps installs it)";
    Tone(out_.Path("keep.wav"), 0.3);
    Tone(out_.Path("gone.wav"), 0.3);
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 2));
    const std::string first = Tone(elsewhere_.Path("first.wav"), 0.3);
    const std::string second = Tone(elsewhere_.Path("second.wav"), 0.3);

    window->OnNotify(kMainMsgJobQueued, nullptr, 0);
    window->OnNotify(kMainMsgJobQueued, nullptr, 0);
    EXPECT_EQ(window->StatusText(2), "Files Being Processed: 2");

    const struct
    {
        const char* text;
        int64_t percent;
        const char* status;
    } progress[] = {{"Converting ", 40, "Status: Converting 40% Done"},
                    {nullptr, 55, "Status: 55% Done"},
                    {"Converting ", 0, "Status: 55% Done"}};
    for (const auto& p : progress) {
        window->OnNotify(kMainMsgProgress, p.text, p.percent);
        EXPECT_EQ(window->StatusText(1), p.status);
    }

    // A recording stops while two jobs run: the first job done shows the
    // count and no bubble, the last "No Files Queued" and the bubble.
    window->OnNotify(kMainMsgRecordingState, nullptr, 1);
    window->OnNotify(kMainMsgJobDone, first.c_str(), 0);
    EXPECT_EQ(window->StatusText(2), "Files Being Processed: 1");
    EXPECT_EQ(window->LastBubble(), "");
    EXPECT_EQ(window->RowCount(), 3);
    window->OnNotify(kMainMsgJobDone, second.c_str(), 0);
    EXPECT_EQ(window->StatusText(2), "No Files Queued");
    EXPECT_EQ(window->LastBubble(), "Your recordings have finished processing");
    EXPECT_EQ(window->RowCount(), 4);
    struct stat info;
    EXPECT_EQ(stat(out_.Path("second.wav").c_str(), &info), 0);

    window->OnNotify(kMainMsgRecordingDiscarded, nullptr, 0);
    EXPECT_EQ(window->LastBubble(), "Your recording has been discarded");

    window->OnNotify(kMainMsgOpenWizard, nullptr, 0);
    EXPECT_EQ(window->wizardOpened, 1);

    // 2034 removes the named row and its file; 2050 the selected ones, unasked.
    window->OnNotify(kMainMsgRemoveNamedFile, "gone.wav", 0);
    EXPECT_NE(stat(out_.Path("gone.wav").c_str(), &info), 0);
    EXPECT_EQ(window->RowCount(), 3);
    window->DeselectAllListViewRows(MainDialog::kListId);
    for (int row = 0; row < window->RowCount(); ++row) {
        if (window->RowText(row) == "keep.wav")
            window->SelectListViewRow(MainDialog::kListId, row, true);
    }
    window->OnNotify(kMainMsgRemoveSelected, nullptr, 0);
    EXPECT_TRUE(window->questions.empty());
    EXPECT_NE(stat(out_.Path("keep.wav").c_str(), &info), 0);
    EXPECT_EQ(window->RowCount(), 2);
}

// A finished file whose name is taken in the output folder (the wizard's
// "Track 01.mp3" after an earlier one) is copied in under the next free
// name; the older file stays as it was and both are listed. An output
// folder that cannot take the copy answers the hand-over with a refusal.
TEST_F(MainWindowTest, AJobDoneWhoseNameIsTakenGetsTheNextFreeName)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    auto mp3 = [&](const std::string& path, double seconds) {
        const std::string wav = path + ".wav";
        Tone(wav, seconds);
        EXPECT_EQ(RunCommand("lame --quiet " + Quote(wav) + " " + Quote(path)), 0);
        unlink(wav.c_str());
        return path;
    };
    mp3(out_.Path("Track 01.mp3"), 0.5);
    const std::string older = ReadFileBytes(out_.Path("Track 01.mp3"));
    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    const std::string fresh = mp3(elsewhere_.Path("Track 01.mp3"), 1.0);
    const std::string freshBytes = ReadFileBytes(fresh);

    // The hand-over moves the finished file: it leaves where it was made.
    MainWindowTrackReceiver receiver(window.get());
    ASSERT_TRUE(receiver.TakeFile(fresh.c_str()));
    EXPECT_TRUE(PathExists(out_.Path("Track 01 02.mp3")));
    EXPECT_EQ(ReadFileBytes(out_.Path("Track 01.mp3")), older);
    EXPECT_EQ(ReadFileBytes(out_.Path("Track 01 02.mp3")), freshBytes);
    EXPECT_FALSE(PathExists(fresh));
    EXPECT_EQ(window->RowCount(), 2);

    // A file already in the output folder is listed where it is.
    Tone(out_.Path("side.wav"), 0.3);
    window->OnNotify(kMainMsgJobDone, out_.Path("side.wav").c_str(), 0);
    EXPECT_EQ(window->LastJobDoneFile(), out_.Path("side.wav"));
    EXPECT_EQ(window->RowCount(), 3);

    // The output folder is gone: nothing is taken and the source stays.
    const std::string another = Tone(elsewhere_.Path("another.wav"), 0.3);
    RemoveTree(out_.Path());
    EXPECT_FALSE(receiver.TakeFile(another.c_str()));
    window->OnNotify(kMainMsgJobDone, another.c_str(), 0);
    EXPECT_EQ(window->LastJobDoneFile(), "");
    EXPECT_TRUE(PathExists(another));
}

TEST_F(MainWindowTest, AMenuItemTakesANewTitleAndItsShortcutByCommand)
{
    auto window = Open();
    QMenu* menu = LQtMenuImpl::FromNative(LGetMainMenu());
    ASSERT_NE(menu, nullptr);
    auto item = [&] { return LQtMenuImpl::FindFirstItem(menu, kCmdPlayFile); };
    ASSERT_NE(item(), nullptr);
    EXPECT_EQ(item()->shortcut(), QKeySequence("Ctrl+P"));
    const LKey shiftP = LKey::FromCharacter(u'P', LKey::kCommand | LKey::kShift);
    const struct
    {
        const char* title;
        const LKey* key;
        const char* shortcut;
    } cases[] = {
        {"Play Side", &shiftP, "Ctrl+Shift+P"},
        {"Play File", nullptr, "Ctrl+Shift+P"}, // without a key the shortcut stays
    };
    for (const auto& c : cases) {
        window->SetMenuItemTitleAndShortcut(kCmdPlayFile, c.title, c.key);
        ASSERT_NE(item(), nullptr) << c.title;
        EXPECT_EQ(item()->text().toStdString(), c.title);
        EXPECT_EQ(item()->shortcut(), QKeySequence(c.shortcut)) << c.title;
    }
    // A window that has no main menu of its own leaves the menu alone.
    LWindow plain;
    plain.SetMenuItemTitleAndShortcut(kCmdPlayFile, "Elsewhere", &shiftP);
    EXPECT_EQ(item()->text().toStdString(), "Play File");
}

// The radio check of a range of menu commands marks exactly one of them.
TEST_F(MainWindowTest, ARadioCheckMarksOneCommandOfTheRangeInTheMenu)
{
    auto window = Open();
    QMenu* menu = LQtMenuImpl::FromNative(LGetMainMenu());
    ASSERT_NE(menu, nullptr);
    auto checked = [&](int32_t command) {
        QAction* action = LQtMenuImpl::FindFirstItem(menu, command);
        return action != nullptr && action->isChecked();
    };
    const struct
    {
        int checked;
        bool logs;
        bool folder;
    } cases[] = {
        {kCmdViewRecordingsFolder, false, true},
        {kCmdViewLogs, true, false},
        {0, false, false}, // a command outside the range only clears it
    };
    for (const auto& c : cases) {
        window->CheckMenuRadioItem(kCmdViewLogs, kCmdViewRecordingsFolder, c.checked);
        EXPECT_EQ(checked(kCmdViewLogs), c.logs) << c.checked;
        EXPECT_EQ(checked(kCmdViewRecordingsFolder), c.folder) << c.checked;
    }
}

// Copy To asks for the folder in the panel's title; the panel's button says
// what it does (not the whole request squeezed into a button).
TEST_F(MainWindowTest, TheCopyFolderPanelAsksInItsTitleAndItsButtonSaysCopy)
{
    auto window = Open();
    QString title;
    QString button;
    QTimer::singleShot(50, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        title = panel->windowTitle();
        button = panel->labelText(QFileDialog::Accept);
        panel->reject();
    });
    std::string folder;
    EXPECT_FALSE(window->MainDialog::ChooseCopyFolder(&folder));
    EXPECT_EQ(title, QStringLiteral("Please select the folder you want to copy songs to."));
    EXPECT_EQ(button, QStringLiteral("Copy"));
}

// Hiding and showing the toolbar lays the window out within its content:
// the list fills the space between the toolbar (or the menu bar) and the
// status bar, and the status bar stays whole along the bottom.
TEST_F(MainWindowTest, TheToolbarToggleKeepsTheStatusBarAlongTheBottom)
{
    auto window = Open();
    window->ShowWindow(true);
    PumpFor(50);
    int w = 0, h = 0;
    window->GetWindowSize(&w, &h);
    for (int toggle = 1; toggle <= 2; ++toggle) {
        SCOPED_TRACE(toggle);
        window->SendCommand(kCommandToggleToolbar);
        PumpFor(20);
        int x = 0, y = 0, bw = 0, bh = 0;
        ASSERT_TRUE(window->GetControlRect(LStatusBar::kControlId, &x, &y, &bw, &bh));
        EXPECT_GT(bh, 0);
        EXPECT_EQ(y + bh, h) << "the status bar is not along the bottom of the window's content";
        int lx = 0, ly = 0, lw = 0, lh = 0;
        ASSERT_TRUE(window->GetControlRect(MainDialog::kListId, &lx, &ly, &lw, &lh));
        EXPECT_EQ(ly + lh, y) << "the list does not reach down to the status bar";
        EXPECT_EQ(ly, toggle == 1 ? 0 : LGetToolbarHeight(window->GetView()));
    }
}

TEST_F(MainWindowTest, EditFileWithTessaryTellsWhenTheRunningCopyCannotTakeSoLongAPath)
{
    if (!HaveSoundTools())
        GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
    // A recording whose path is longer than the hand-over record holds.
    const std::string folder = out_.Path(std::string(200, 'd'));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string name = std::string(80, 'n') + "_take2.wav";
    Tone(folder + "/" + name, 0.5);
    LSettingsSetString("Settings", "AppOutputFolder", folder.c_str());

    // A running copy of Tessary (the tests' stand-in) that keeps what it reads.
    char socketPath[260];
    ASSERT_TRUE(LGetHelperSocketPath(socketPath, "tessary"));
    const std::string script = SourceDir() + "/tests/online/fake_sibling.py";
    const std::string record = elsewhere_.Path("record");
    const char* argv[] = {"/usr/bin/python3", script.c_str(), "--listen",
                          socketPath,         record.c_str(), nullptr};
    LChildProcess sibling;
    ASSERT_TRUE(sibling.Start(argv));
    for (int i = 0; i < 3000 && access(socketPath, F_OK) != 0; ++i)
        usleep(10000);

    auto window = Open();
    ASSERT_TRUE(WaitForLoad(*window, 1));
    // The start tells first that a folder this long takes no Wizard track.
    ASSERT_TRUE(PumpUntil([&] { return !window->told.empty(); }));
    EXPECT_NE(window->told[0].find("a track of the Recording Wizard"), std::string::npos) << window->told[0];
    const std::string path = window->RowPath(0);
    ASSERT_GT(path.size(), 259u);
    window->SelectListViewRow(MainDialog::kListId, 0, true);
    window->SendCommand(kCmdEditWithTessary);
    ASSERT_EQ(window->told.size(), 2u) << "the failure was not told";
    EXPECT_NE(window->told[1].find("Its path is " + std::to_string(path.size()) + " bytes long"),
              std::string::npos)
        << window->told[1];
    // The copy got nothing: no cut path that names another file.
    EXPECT_EQ(sibling.Wait(nullptr, 5000), LChildEnded);
    std::ifstream in(record, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).size(), 0u);
}
