// The main window's rows and the files they stand for: a recordings folder
// changed in the preferences is followed at once (the list, the rows' files,
// the recordings and files that come in afterwards, the totals, the tag
// editor), and a file whose name is not UTF-8 is the file every command
// acts on, never another one named by the row's shown text.

#include "DialogAnswerer.h"
#include "app/program/DesktopOpenTexts.h"
#include "app/program/LProgramCommands.h"
#include "app/program/MainDialog.h"
#include "app/program/MainWindowMessages.h"
#include "app/program/RecordingFiles.h"
#include "app/program/burn/LBurnCommands.h"
#include "app/program/startup/LSupportServices.h"
#include "app/queue/ProcessQueueFile.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/formats/mp3/LMp3EncoderComponent.h"
#include "burn/disc/LMediaType.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/process/LDesktopOpen.h"
#include "foundation/settings/LSettings.h"
#include "foundation/text/LUtf8.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LToolBar.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorin::test;

namespace {

// The main window with the user's answers given in advance; the windows a
// row's file opens in (play, tag editors) only note the files they were given.
class FilesMainDialog : public MainDialog
{
public:
    explicit FilesMainDialog(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~FilesMainDialog() override
    {
        if (IsWindow() && !IsClosed()) {
            answers.assign(3, 1);
            QueryQuit();
        }
    }

    void OpenRecordingWizard() override {}
    int Ask(const char* text, const char*, const char*, const char*, int, int) override
    {
        questions.push_back(text);
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Tell(const char* text, const char*, int) override { told.push_back(text); }
    bool ChooseCopyFolder(std::string* folder) override
    {
        *folder = copyFolder;
        return !copyFolder.empty();
    }
    bool ChooseFilesToAdd(std::vector<std::string>* paths) override
    {
        *paths = toAdd;
        return !toAdd.empty();
    }
    bool RunPlayWindow(const char* path) override
    {
        opened.push_back("play " + std::string(path));
        return true;
    }
    bool RunTagEditor(const char* path) override
    {
        opened.push_back("tag " + std::string(path));
        // A tag written into the file makes it longer.
        if (tagBytes > 0)
            AppendBytes(path, tagBytes);
        return true;
    }
    static void AppendBytes(const char* path, int bytes)
    {
        if (FILE* file = std::fopen(path, "ab")) {
            const std::string zeros(static_cast<size_t>(bytes), '\0');
            std::fwrite(zeros.data(), 1, zeros.size(), file);
            std::fclose(file);
        }
    }
    int tagBytes = 0;
    bool RunMultiTagEditor(const std::vector<std::string>& paths) override
    {
        for (const std::string& path : paths)
            opened.push_back("tags " + path);
        return true;
    }

    std::deque<int> answers;
    std::vector<std::string> questions;
    std::vector<std::string> told;
    std::vector<std::string> opened;
    std::vector<std::string> toAdd;
    std::string copyFolder;
};

class MainWindowFilesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is needed (make deps installs it)";
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    }

    static std::string Tone(const std::string& path, double seconds)
    {
        // sox writes to a plain name; the file then takes the name under test.
        const std::string made = path + ".tmp.wav";
        EXPECT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(made) + " synth " +
                             std::to_string(seconds) + " sine 440 vol 0.5"),
                  0);
        EXPECT_EQ(rename(made.c_str(), path.c_str()), 0);
        return path;
    }

    std::unique_ptr<FilesMainDialog> Open(int rows)
    {
        auto window = std::make_unique<FilesMainDialog>(worker_);
        EXPECT_TRUE(window->CreateMainWindow());
        window->SetCharacterCell(2, 4, window->GetScaleFactor());
        window->InitMainWindow();
        EXPECT_TRUE(PumpUntil([&] { return window->RowCount() == rows && !window->IsTimerSet(4); }));
        return window;
    }

    // The main window with `rows` files listed, the disc's free space read
    // by `reader` (a disc of 700 MB when none is given) every 20 ms at most.
    std::unique_ptr<FilesMainDialog> OpenWithDisc(int rows,
                                                  LDiscCapacityThread::CapacityReader reader = nullptr)
    {
        auto window = std::make_unique<FilesMainDialog>(worker_);
        EXPECT_TRUE(window->CreateMainWindow());
        window->SetCharacterCell(2, 4, window->GetScaleFactor());
        window->CapacityThread().SetReader(reader ? std::move(reader)
                                                  : [](bool) { return std::string("700.00 MB"); });
        window->CapacityThread().SetInterval(20);
        window->InitMainWindow();
        EXPECT_TRUE(PumpUntil([&] { return window->RowCount() == rows && !window->IsTimerSet(4); }));
        return window;
    }

    // The status field's text for every listed file as it is now against a
    // disc of 700 MB.
    static std::string TotalAgainst700(FilesMainDialog& window)
    {
        int64_t bytes = 0;
        for (int row = 0; row < window.RowCount(); ++row)
            bytes += SizeOf(window.RowPath(row));
        char text[64];
        std::snprintf(text, sizeof text, "%5.3f MB / 700.00 MB", static_cast<double>(bytes) / 1048576.0);
        return text;
    }

    static int RowOf(FilesMainDialog& window, const std::string& name)
    {
        for (int row = 0; row < window.RowCount(); ++row)
            if (window.RowName(row) == name)
                return row;
        return -1;
    }

    static void SelectOnly(FilesMainDialog& window, const std::vector<int>& rows)
    {
        window.DeselectAllListViewRows(MainDialog::kListId);
        for (int row : rows)
            window.SelectListViewRow(MainDialog::kListId, row, true);
    }

    static std::string Setting(const char* section, const char* name)
    {
        char text[260] = {};
        LSettingsGetString(section, name, "", text);
        return text;
    }

    // An MP3 of lame-encoded parts at the rates given, joined byte for
    // byte, written at path; what the list reads of it is told in unread
    // (empty when the whole is read), learnt from a copy of other name so
    // that the file itself is met first by the step under test.
    std::string MixedRateMp3(const std::string& path, const std::vector<std::pair<int, double>>& parts,
                             std::string* unread)
    {
        std::string bytes;
        for (const auto& [rate, seconds] : parts) {
            const std::string wav = elsewhere_.Path("part.wav");
            const std::string mp3 = elsewhere_.Path("part.mp3");
            EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(wav) +
                                 " synth " + std::to_string(seconds) + " sine 440 vol 0.5"),
                      0);
            EXPECT_EQ(RunCommand("lame --quiet -b 128 " + Quote(wav) + " " + Quote(mp3)), 0);
            bytes += ReadFileBytes(mp3);
        }
        TempDir probe;
        WriteFileBytes(probe.Path("probe.mp3"), bytes);
        int64_t ms = 0;
        EXPECT_TRUE(ReadRecordingDuration(probe.Path("probe.mp3").c_str(), &ms, nullptr, unread));
        WriteFileBytes(path, bytes);
        return path;
    }

    static int64_t SizeOf(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

    TempDir out_;
    TempDir elsewhere_;
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
};

// Preferences > General: the recordings folder typed into its field, then
// OK, as a user does it.
void ChangeFolderInPreferences(MainDialog& window, const std::string& from, const std::string& to)
{
    bool changed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (changed)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->windowTitle() != "Quorin Preferences")
                continue;
            for (QLineEdit* field : top->findChildren<QLineEdit*>()) {
                if (field->text().toStdString() != from)
                    continue;
                field->setText(QString::fromStdString(to));
                for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
                    if (button->text().remove('&') == "OK" && button->isVisible()) {
                        changed = true;
                        button->click();
                        return;
                    }
            }
        }
    });
    poll.start(20);
    window.SendCommand(kCmdPreferences);
    poll.stop();
    EXPECT_TRUE(changed) << "the preferences' folder field was not found";
}

// Preferences opened as the user opens them, the pull-down that offers
// `item` set to it, then OK.
void ChooseInPreferences(MainDialog& window, const std::string& item)
{
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (chosen)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->windowTitle() != "Quorin Preferences")
                continue;
            for (QComboBox* list : top->findChildren<QComboBox*>()) {
                const int index = list->findText(QString::fromStdString(item));
                if (index < 0)
                    continue;
                // As a click on the item: the pull-down takes a choice
                // only from the user, not from a plain change of index.
                list->setCurrentIndex(index);
                Q_EMIT list->activated(index);
                for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
                    if (button->text().remove('&') == "OK" && button->isVisible()) {
                        chosen = true;
                        button->click();
                        return;
                    }
            }
        }
    });
    poll.start(20);
    window.SendCommand(kCmdPreferences);
    poll.stop();
    EXPECT_TRUE(chosen) << "no pull-down of the preferences offers " << item;
}

} // namespace

// The recordings folder changed while the program runs: the list shows the
// new folder's files at once; a recording finished afterwards, a file added
// and the tag editor all act in the new folder, and nothing is copied into
// the folder the user left (a recording named as one there once became
// "Untitled 01 02.wav" in the old folder, and its tags went to that copy).
TEST_F(MainWindowFilesTest, AChangedRecordingsFolderIsFollowedAtOnce)
{
    Tone(out_.Path("Untitled 01.wav"), 0.5);
    Tone(out_.Path("old side.wav"), 0.5);
    TempDir chosen;
    Tone(chosen.Path("kept.wav"), 1.5);
    auto window = Open(2);
    const std::vector<std::string> oldFolder = FolderEntries(out_.Path());

    ChangeFolderInPreferences(*window, out_.Path(), chosen.Path());
    EXPECT_EQ(Setting("Settings", "AppOutputFolder"), chosen.Path());
    EXPECT_EQ(window->OutputFolder(), chosen.Path());
    ASSERT_EQ(window->RowCount(), 1);
    EXPECT_EQ(window->RowText(0), "kept.wav");
    EXPECT_EQ(window->RowPath(0), chosen.Path("kept.wav"));
    EXPECT_EQ(Setting("RecordingPage", "TotalSize"), std::to_string(SizeOf(chosen.Path("kept.wav"))));

    // A recording the queue saved into the chosen folder.
    Tone(chosen.Path("Untitled 01.wav"), 0.7);
    window->OnNotify(kMainMsgJobDone, chosen.Path("Untitled 01.wav").c_str(), 0);
    EXPECT_EQ(window->LastJobDoneFile(), chosen.Path("Untitled 01.wav"));
    const int recorded = RowOf(*window, "Untitled 01.wav");
    ASSERT_GE(recorded, 0);
    EXPECT_EQ(window->RowPath(recorded), chosen.Path("Untitled 01.wav"));

    // A file added from elsewhere is copied into the chosen folder.
    window->toAdd = {Tone(elsewhere_.Path("added.wav"), 0.4)};
    window->SendCommand(kCmdAddFiles);
    EXPECT_TRUE(window->told.empty()) << window->told.front();
    EXPECT_TRUE(PathExists(chosen.Path("added.wav")));
    EXPECT_EQ(window->RowCount(), 3);

    // The tag editor opens the chosen folder's file.
    SelectOnly(*window, {RowOf(*window, "Untitled 01.wav")});
    window->SendCommand(kCmdEditTag);
    EXPECT_EQ(window->opened, std::vector<std::string>{"tag " + chosen.Path("Untitled 01.wav")});

    // The folder the user left is as it was.
    EXPECT_EQ(FolderEntries(out_.Path()), oldFolder);

    // A folder changed elsewhere (another window) is followed by the next
    // command as well, not only by the preferences.
    LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    window->SendCommand(kCmdSelectAll);
    EXPECT_EQ(window->OutputFolder(), out_.Path());
    EXPECT_EQ(window->RowCount(), 2);
    for (int row = 0; row < window->RowCount(); ++row)
        EXPECT_EQ(window->RowPath(row).rfind(out_.Path() + "/", 0), 0u) << window->RowPath(row);
}

// The status bar's total against the disc is that of every listed file as
// it is now, whatever rows are selected, and it is counted again when a tag
// edit makes a file longer and when a recording comes in (it once kept the
// size from before a tag edit, and showed only the selected new recording's
// size as the list's).
TEST_F(MainWindowFilesTest, TheTotalAgainstTheDiscIsOfEveryFileAsItIsNow)
{
    Tone(out_.Path("a.wav"), 0.5);
    Tone(out_.Path("b.wav"), 0.5);
    LSettingsSetString("OutputFormat", "OutputFormatNum", "0");
    auto window = OpenWithDisc(2);
    const auto shows = [&](const char* what) {
        EXPECT_TRUE(PumpUntil([&] { return window->StatusText(2) == TotalAgainst700(*window); }, 5000))
            << what << ": " << window->StatusText(2) << " for " << TotalAgainst700(*window);
    };
    shows("loaded");

    window->tagBytes = 300000;
    SelectOnly(*window, {RowOf(*window, "a.wav")});
    window->SendCommand(kCmdEditTag);
    shows("after a tag edit with one row selected");

    // A recording finished (or recovered after a crash) is listed selected.
    window->OnNotify(kMainMsgJobDone, Tone(elsewhere_.Path("c.wav"), 0.5).c_str(), 0);
    ASSERT_EQ(window->RowCount(), 3);
    shows("after a recording came in");

    SelectOnly(*window, {RowOf(*window, "a.wav"), RowOf(*window, "b.wav")});
    window->SendCommand(kCmdJoinFiles);
    ASSERT_EQ(window->RowCount(), 4);
    shows("after a join");
}

// While the queue holds files the status field counts them ("Files Being
// Processed: N"): the total against the disc, read again when the
// recordings folder changes, once took the field over in the middle.
TEST_F(MainWindowFilesTest, TheQueuedFilesStayCountedWhileTheFolderChanges)
{
    Tone(out_.Path("a.wav"), 0.5);
    std::atomic<int> reads{0};
    auto window = OpenWithDisc(1, [&reads](bool) {
        ++reads;
        return std::string("700.00 MB");
    });
    ASSERT_TRUE(PumpUntil([&] { return window->StatusText(2).find(" / 700.00 MB") != std::string::npos; }));

    // Another worker holds the queue for now, so the job waits in it.
    LFile held;
    ProcessQueueFile other(queuePath_.c_str());
    ASSERT_TRUE(other.TryLockWorker(held));
    const std::string source = Tone(elsewhere_.Path("recording.wav"), 0.5);
    ASSERT_TRUE(EnqueueRecording(worker_, source.c_str(), out_.Path("Side A.wav").c_str(),
                                 out_.Path().c_str(), ".wav", "0:00:01", false, false, ""));
    ASSERT_TRUE(PumpUntil([&] { return window->FilesBeingProcessed() == 1; }));
    EXPECT_EQ(window->StatusText(2), "Files Being Processed: 1");

    TempDir moved;
    const int readsBefore = reads.load();
    ChangeFolderInPreferences(*window, out_.Path(), moved.Path());
    ASSERT_EQ(window->OutputFolder(), moved.Path());
    ASSERT_TRUE(PumpUntil([&] { return reads.load() > readsBefore; }, 5000)) << "the disc was not read again";
    PumpFor(100);
    EXPECT_EQ(window->StatusText(2), "Files Being Processed: 1");
}

// A join of MP3s whose MP3 could not be made keeps the joined sound as a
// WAV under a free name: the main window once said only "Error: File Join
// FAILED", and the WAV was not listed until a reload. It says where the
// WAV is, lists it and counts it in the total.
TEST_F(MainWindowFilesTest, AJoinWhoseMp3FailedSaysWhereTheKeptWavIsAndListsIt)
{
    if (!HaveTool("lame"))
        GTEST_SKIP() << "lame is needed (make deps installs it)";
    for (const char* name : {"one", "two"}) {
        Tone(elsewhere_.Path(std::string(name) + ".wav"), 0.5);
        ASSERT_EQ(RunCommand("lame --quiet " + Quote(elsewhere_.Path(std::string(name) + ".wav")) + " " +
                             Quote(out_.Path(std::string(name) + ".mp3"))),
                  0);
    }
    // An encoder that refuses every block.
    char components[260];
    ASSERT_TRUE(LGetComponentsFolder(components));
    const std::string component = std::string(components) + "/" + kMp3EncoderComponentName;
    unlink(component.c_str());
    ASSERT_EQ(symlink(QUORIN_REFUSING_MP3_ENCODER, component.c_str()), 0);

    auto window = OpenWithDisc(2);
    SelectOnly(*window, {RowOf(*window, "one.mp3"), RowOf(*window, "two.mp3")});
    window->SendCommand(kCmdJoinFiles);

    const std::string kept = "one_two_JOINED.wav";
    ASSERT_EQ(window->told.size(), 1u);
    EXPECT_EQ(window->told[0],
              "Error: File Join FAILED\n\nThe joined file could not be made an MP3. It was kept "
              "as a WAV file, \"" +
                  kept + "\" in the folder \"" + out_.Path() + "\", and is listed.");
    EXPECT_GT(SizeOf(out_.Path(kept)), 44);
    EXPECT_GE(RowOf(*window, kept), 0) << "the kept WAV is not listed";
    EXPECT_TRUE(PumpUntil([&] { return window->StatusText(2) == TotalAgainst700(*window); }, 5000))
        << "the total does not count the kept WAV: " << window->StatusText(2);
}

// The disc's free space is given in the unit of the post-recording action:
// playing time for an audio CD, megabytes otherwise. An audio CD chosen in
// the preferences once left the bar at "MB / MB", and the next file added
// showed the list's playing time against the megabytes read before.
TEST_F(MainWindowFilesTest, AnAudioCdChosenInThePreferencesIsCountedInPlayingTimeAtOnce)
{
    Tone(out_.Path("a.wav"), 0.5);
    LSettingsSetString("OutputFormat", "OutputFormatNum", "0");
    auto window = std::make_unique<FilesMainDialog>(worker_);
    ASSERT_TRUE(window->CreateMainWindow());
    window->SetCharacterCell(2, 4, window->GetScaleFactor());
    // As the drive is read: a blank CD-R, read again only when asked, in the
    // unit of the action chosen then; otherwise the text read last.
    constexpr int64_t kBlankCdBlocks = 359847;
    auto lastRead = std::make_shared<std::string>();
    window->CapacityThread().SetReader([lastRead](bool reread) {
        if (reread || lastRead->empty())
            *lastRead = LFormatDiscCapacity(0, kBlankCdBlocks, kMediaCdR);
        return *lastRead;
    });
    window->CapacityThread().SetInterval(20);
    window->InitMainWindow();
    ASSERT_TRUE(PumpUntil([&] { return window->RowCount() == 1 && !window->IsTimerSet(4); }));
    const std::string megabytes = LFormatDiscCapacity(0, kBlankCdBlocks, kMediaCdR, false);
    const std::string playingTime = LFormatDiscCapacity(0, kBlankCdBlocks, kMediaCdR, true);
    const auto endsWith = [&](const std::string& capacity) {
        const std::string text = window->StatusText(2);
        const std::string tail = " / " + capacity;
        return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return endsWith(megabytes); }, 5000)) << window->StatusText(2);

    ChooseInPreferences(*window, "Save recording in Wave format, burn to Audio CD");
    ASSERT_EQ(Setting("OutputFormat", "OutputFormatNum"), "4");
    EXPECT_TRUE(PumpUntil([&] { return endsWith(playingTime); }, 5000))
        << "after the preferences: " << window->StatusText(2);
    EXPECT_EQ(window->StatusText(2).find("MB"), std::string::npos) << window->StatusText(2);

    window->toAdd = {Tone(elsewhere_.Path("added.wav"), 0.4)};
    window->SendCommand(kCmdAddFiles);
    ASSERT_EQ(window->RowCount(), 2);
    EXPECT_TRUE(PumpUntil([&] { return endsWith(playingTime); }, 5000))
        << "after a file was added: " << window->StatusText(2);
    EXPECT_EQ(window->StatusText(2).find("MB"), std::string::npos) << window->StatusText(2);
}

// Without xdg-open on the desktop the Music Folder button and the Share
// links once did nothing, with no message and no log line: the user is told
// which folder or page could not be opened, and why.
TEST_F(MainWindowFilesTest, AFolderOrPageThatCannotBeOpenedIsToldWithTheReason)
{
    auto window = Open(0);
    TempDir emptyBin;
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", emptyBin.Path().c_str(), 1);
    const std::string why = "this desktop has no xdg-open, the program that opens folders and web pages "
                            "(the xdg-utils package installs it).";
    window->SendCommand(kCmdOpenMusicFolder);
    ASSERT_EQ(window->told.size(), 1u);
    EXPECT_EQ(window->told[0], "The folder \"" + out_.Path() + "\" could not be opened: " + why);

    DialogAnswerer answerer;
    answerer.Expect("Quorin Dizer od OD Udivezeve", "OK");
    answerer.Start();
    EXPECT_TRUE(LOnShareCommand(window.get(), LToolBar::kShareOnTwitter));
    EXPECT_TRUE(answerer.Done()) << "no message box said that the page could not be opened";
    EXPECT_EQ(CannotOpenPageText(), "The web page could not be opened: " + why);
    setenv("PATH", savedPath.c_str(), 1);
}

// On a loaded machine xdg-open took 5.4 s to find no program to open the
// music folder with: past its 3 s answer time, Music Folder did nothing the
// user could see. The failure is told in a box when it comes, while the
// window goes on.
TEST_F(MainWindowFilesTest, AFolderThatFailsToOpenAfterTheAnswerTimeIsToldWhenItFails)
{
    auto window = Open(0);
    TempDir bin;
    const std::string script = bin.Path("xdg-open");
    WriteFileBytes(script, "#!/bin/sh\nsleep 3.5\nexit 3\n");
    chmod(script.c_str(), 0755);
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin.Path() + ":" + savedPath).c_str(), 1);
    LInstallLateDesktopOpenTell();
    DialogAnswerer answerer;
    answerer.Expect("Quorin Dizer od OD Udivezeve", "OK");
    answerer.Start();
    window->SendCommand(kCmdOpenMusicFolder);
    EXPECT_TRUE(window->told.empty()) << window->told.front();
    EXPECT_TRUE(PumpUntil([&] { return answerer.Done(); }, 60000)) << "the late failure was never told";
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], "The folder \"" + out_.Path() +
                                     "\" could not be opened: no program on this desktop opens it (xdg-open "
                                     "found no web browser or file manager to use).");
    LSetDesktopOpenLateFailure(nullptr);
    setenv("PATH", savedPath.c_str(), 1);
}

// Names in Latin-1 whose last byte before the extension is FC to FF (a
// lead byte that promises more bytes than follow), a surrogate encoded as
// CESU-8 and an overlong form. Beside each lies a file of the name its row
// once was cut to ("Men" for "Men\xFC.wav"): no command may touch it.
TEST_F(MainWindowFilesTest, ANameThatIsNotUtf8IsTheFileEveryCommandActsOn)
{
    const std::vector<std::string> names = {
        "Men\xFC.wav", "Caf\xFD.wav", "x\xFE.wav", "y\xFF.wav", "s\xED\xA0\x80.wav", "o\xC0\xAF.wav",
    };
    const std::vector<std::string> decoys = {"Men", "Caf", "x", "y"};
    for (const std::string& name : names)
        Tone(out_.Path(name), 0.4);
    for (const std::string& decoy : decoys)
        WriteFileBytes(out_.Path(decoy), "the user's own " + decoy);
    auto window = Open(static_cast<int>(names.size()));

    for (const std::string& name : names) {
        SCOPED_TRACE(LUtf8ShownText(name.c_str()));
        const int row = RowOf(*window, name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(window->RowPath(row), out_.Path(name));
        EXPECT_EQ(window->RowText(row), LUtf8ShownText(name.c_str()));
        EXPECT_TRUE(LUtf8IsValid(window->RowText(row).c_str()));

        // Play and the tag editors get the file itself.
        window->opened.clear();
        SelectOnly(*window, {row});
        window->SendCommand(kCmdPlayFile);
        window->SendCommand(kCmdEditTag);
        window->SendCommand(kCmdEditSelectedTags);
        EXPECT_EQ(window->opened,
                  (std::vector<std::string>{"play " + out_.Path(name), "tag " + out_.Path(name),
                                            "tags " + out_.Path(name)}));
        EXPECT_TRUE(window->told.empty()) << window->told.front();
    }

    // Copy To copies each file under its own name.
    TempDir copies;
    window->copyFolder = copies.Path();
    window->SendCommand(kCmdSelectAll);
    window->SendCommand(kCmdCopyTo);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileBytes(copies.Path(name)), ReadFileBytes(out_.Path(name))) << name;
    EXPECT_EQ(FolderEntries(copies.Path()).size(), names.size());

    // Join: the two selected files are the inputs, and the joined file is listed.
    SelectOnly(*window, {RowOf(*window, names[0]), RowOf(*window, names[1])});
    window->SendCommand(kCmdJoinFiles);
    EXPECT_TRUE(window->told.empty()) << window->told.front();
    EXPECT_EQ(window->RowCount(), static_cast<int>(names.size()) + 1);

    // Move Up and Down keep each row's file, and the rows' text.
    const int moved = RowOf(*window, names[2]);
    SelectOnly(*window, {moved});
    window->SendCommand(moved > 0 ? kCmdMoveFileUp : kCmdMoveFileDown);
    const int now = RowOf(*window, names[2]);
    EXPECT_NE(now, moved);
    EXPECT_EQ(window->GetListViewFirstSelected(MainDialog::kListId), now);
    for (const std::string& name : names) {
        const int row = RowOf(*window, name);
        ASSERT_GE(row, 0) << name;
        EXPECT_EQ(window->RowText(row), LUtf8ShownText(name.c_str()));
    }

    // Rename: the editor hands back the shown text unchanged, which renames
    // nothing; a new name renames the file itself.
    const int renamed = RowOf(*window, names[0]);
    SelectOnly(*window, {renamed});
    window->OnRenameEnd(LUtf8ShownText(names[0].c_str()).c_str());
    EXPECT_TRUE(PathExists(out_.Path(names[0])));
    window->OnRenameEnd("Menu");
    EXPECT_TRUE(window->told.empty()) << window->told.front();
    EXPECT_FALSE(PathExists(out_.Path(names[0])));
    EXPECT_TRUE(PathExists(out_.Path("Menu.wav")));
    EXPECT_EQ(window->RowName(renamed), "Menu.wav");
    EXPECT_EQ(window->RowText(renamed), "Menu.wav");

    // Remove to the Trash: the file goes there under its own name.
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash";
    SelectOnly(*window, {RowOf(*window, names[1])});
    window->answers = {1};
    window->SendCommand(kCmdRemoveFiles);
    EXPECT_FALSE(PathExists(out_.Path(names[1])));
    EXPECT_TRUE(PathExists(trash + "/files/" + names[1]));
    EXPECT_LT(RowOf(*window, names[1]), 0);

    // Remove where there is no Trash: deleted for good, the file itself.
    WriteFileBytes(elsewhere_.Path("a file"), "x");
    setenv("XDG_DATA_HOME", elsewhere_.Path("a file/share").c_str(), 1);
    for (size_t i = 2; i < names.size(); ++i) {
        SelectOnly(*window, {RowOf(*window, names[i])});
        window->answers = {1};
        window->SendCommand(kCmdRemoveFiles);
        EXPECT_FALSE(PathExists(out_.Path(names[i]))) << names[i];
        EXPECT_LT(RowOf(*window, names[i]), 0) << names[i];
    }
    EXPECT_TRUE(window->told.empty()) << window->told.front();

    // The files whose names the rows were once cut to are untouched.
    for (const std::string& decoy : decoys)
        EXPECT_EQ(ReadFileBytes(out_.Path(decoy)), "the user's own " + decoy) << decoy;
}

// Copy To the folder a recording is in, or to one where a link under its
// name leads back to it: the file itself is there. Nothing asks to
// overwrite it with itself; the user is told it is already there, and it
// stays whole.
TEST_F(MainWindowFilesTest, CopyToWhereTheFileItselfIsSaysSoAndAsksNothing)
{
    Tone(out_.Path("Song.wav"), 0.5);
    TempDir linked;
    ASSERT_EQ(symlink(out_.Path("Song.wav").c_str(), linked.Path("Song.wav").c_str()), 0);
    const std::string before = ReadFileBytes(out_.Path("Song.wav"));
    auto window = Open(1);
    for (const std::string& folder : {out_.Path(), linked.Path()}) {
        SCOPED_TRACE(folder);
        window->questions.clear();
        window->told.clear();
        SelectOnly(*window, {0});
        window->copyFolder = folder;
        window->answers = {1};
        window->SendCommand(kCmdCopyTo);
        EXPECT_TRUE(window->questions.empty()) << window->questions.front();
        ASSERT_EQ(window->told.size(), 1u);
        EXPECT_NE(window->told[0].find("it is already there, it is that file itself"), std::string::npos)
            << window->told[0];
        EXPECT_EQ(ReadFileBytes(out_.Path("Song.wav")), before);
    }
}

// Another program puts a file under the copy's name while Copy To is still
// writing it (the name was free when the copy began, so nothing was asked):
// that file is kept, and the user is told why the row was not copied. Where
// the user chose Overwrite, the copy does replace the file there.
TEST_F(MainWindowFilesTest, ACopyNeverReplacesAFileThatAppearedWhileItWasWritten)
{
    // A recording long enough that its copy is still being written when the
    // other program acts.
    Tone(out_.Path("Big.wav"), 0.4);
    FilesMainDialog::AppendBytes(out_.Path("Big.wav").c_str(), 32 << 20);
    auto window = Open(1);
    TempDir copies;
    window->copyFolder = copies.Path();
    const std::string theirs = "the other program's own file";

    // The other program: as soon as the copy's work file is made in the
    // folder, it writes its own file under the copy's name, if that name is
    // still free. On a loaded machine the copy may be done before that
    // program runs at all; such a round shows nothing and is tried again.
    bool late = true;
    for (int round = 0; round < 5 && late; ++round) {
        SCOPED_TRACE(round);
        std::remove(copies.Path("Big.wav").c_str());
        window->told.clear();
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, copies.Path().c_str(), IN_CREATE), 0);
        std::atomic<bool> stop{false};
        std::atomic<int> wrote{0}; // 1 in time, -1 after the copy had taken the name
        std::thread other([&] {
            while (!stop && wrote == 0) {
                pollfd ready = {watch, POLLIN, 0};
                if (poll(&ready, 1, 50) <= 0)
                    continue;
                alignas(inotify_event) char events[4096];
                const ssize_t got = read(watch, events, sizeof events);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if (event->len > 0 && event->name[0] == '.' && wrote == 0) {
                        const int fd = open(copies.Path("Big.wav").c_str(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                        if (fd >= 0) {
                            wrote =
                                write(fd, theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size())
                                    ? 1
                                    : -1;
                            close(fd);
                        } else {
                            wrote = -1;
                        }
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        });
        SelectOnly(*window, {0});
        window->SendCommand(kCmdCopyTo);
        stop = true;
        other.join();
        close(watch);
        late = wrote != 1;
        if (late)
            continue;
        // Compared whole, but never printed: the copy would be megabytes.
        EXPECT_TRUE(ReadFileBytes(copies.Path("Big.wav")) == theirs)
            << "the other program's file was replaced";
        EXPECT_EQ(FolderEntries(copies.Path()), std::vector<std::string>{"Big.wav"});
        ASSERT_EQ(window->told.size(), 1u);
        EXPECT_NE(window->told[0].find("\"Big.wav\""), std::string::npos) << window->told[0];
        EXPECT_NE(window->told[0].find("put there by another program"), std::string::npos) << window->told[0];
    }
    ASSERT_FALSE(late) << "the copy was done before the other program could act, every time";

    // Copied again, the user is asked, and Overwrite replaces that file.
    window->told.clear();
    window->answers = {1};
    window->SendCommand(kCmdCopyTo);
    EXPECT_EQ(window->questions.size(), 1u);
    EXPECT_TRUE(window->told.empty()) << window->told.front();
    EXPECT_TRUE(LFilesHaveSameBytes(copies.Path("Big.wav").c_str(), out_.Path("Big.wav").c_str()));
}

// A Copy To killed while it wrote a long copy (the program ended with kill
// -9, the machine turned off) leaves its hidden work file, as large as the
// recording, in the folder the user chose. The next Copy To into that
// folder takes it away: only the copies the user asked for stay there.
TEST_F(MainWindowFilesTest, ACopyToTakesAwayWhatAKilledCopyLeftInTheFolder)
{
    Tone(out_.Path("Big.wav"), 0.4);
    FilesMainDialog::AppendBytes(out_.Path("Big.wav").c_str(), 64 << 20);
    auto window = Open(1);
    TempDir copies;

    // The first copy, in a process of its own, killed once its work file is
    // there and before it can be renamed into place.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, copies.Path().c_str(), IN_CREATE), 0);
    const pid_t copier = fork();
    ASSERT_GE(copier, 0);
    if (copier == 0) {
        LFileCopy(out_.Path("Big.wav").c_str(), copies.Path("Big.wav").c_str(),
                  LSourceLink::kCopyWhatItLeadsTo);
        _exit(0);
    }
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    kill(copier, SIGKILL);
    int status = 0;
    waitpid(copier, &status, 0);
    close(watch);
    ASSERT_GT(got, 0);
    const std::vector<std::string> left = FolderEntries(copies.Path());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_NE(left[0], "Big.wav") << "the copy finished before it was killed";

    window->copyFolder = copies.Path();
    SelectOnly(*window, {0});
    window->SendCommand(kCmdCopyTo);
    EXPECT_TRUE(window->told.empty()) << window->told.front();
    EXPECT_EQ(FolderEntries(copies.Path()), std::vector<std::string>{"Big.wav"});
    EXPECT_TRUE(LFilesHaveSameBytes(copies.Path("Big.wav").c_str(), out_.Path("Big.wav").c_str()));
}

// A file whose name is not UTF-8, removed by another program after the list
// was read: Play, and Split File at Cursor Points of its play window, say it
// is gone, naming it as its row shows it, never with bytes the message box
// cannot show.
TEST_F(MainWindowFilesTest, AGoneFileWhoseNameIsNotUtf8IsNamedAsItsRowShowsIt)
{
    const std::string name = "Caf\xE9.wav";
    Tone(out_.Path(name), 0.4);
    auto window = Open(1);
    ASSERT_EQ(unlink(out_.Path(name).c_str()), 0);
    const std::string shown = LUtf8ShownText(name.c_str());

    SelectOnly(*window, {0});
    window->SendCommand(kCmdPlayFile);
    EXPECT_TRUE(window->opened.empty());
    EXPECT_FALSE(window->SplitFile(out_.Path(name).c_str(), {44100}));
    ASSERT_EQ(window->told.size(), 2u);
    for (const std::string& text : window->told) {
        EXPECT_TRUE(LUtf8IsValid(text.c_str())) << LUtf8ShownText(text.c_str());
        EXPECT_NE(text.find(shown), std::string::npos) << LUtf8ShownText(text.c_str());
    }
}

// Another program (or a second copy of this one on the same home) moves a
// listed file away while its row is being renamed: the rename cannot be
// done, and the user is told that the file is no longer there, not that the
// name typed was wrong; the list then shows the folder as it now is.
TEST_F(MainWindowFilesTest, ARenameOfAFileMovedAwayMeanwhileSaysSo)
{
    Tone(out_.Path("Side A.wav"), 0.4);
    Tone(out_.Path("Side B.wav"), 0.4);
    auto window = Open(2);
    SelectOnly(*window, {RowOf(*window, "Side A.wav")});
    ASSERT_EQ(rename(out_.Path("Side A.wav").c_str(), out_.Path("Taken.wav").c_str()), 0);

    window->OnRenameEnd("Opening");

    EXPECT_FALSE(PathExists(out_.Path("Opening.wav")));
    EXPECT_TRUE(PathExists(out_.Path("Taken.wav")));
    ASSERT_EQ(window->told.size(), 1u);
    EXPECT_NE(window->told[0].find("\"Side A.wav\""), std::string::npos) << window->told[0];
    EXPECT_NE(window->told[0].find("no longer in the recordings folder"), std::string::npos)
        << window->told[0];
    EXPECT_TRUE(PumpUntil([&] { return RowOf(*window, "Taken.wav") >= 0 && !window->IsTimerSet(4); }));
    EXPECT_LT(RowOf(*window, "Side A.wav"), 0);
    EXPECT_GE(RowOf(*window, "Side B.wav"), 0);
}

// The lengths the list read are kept for the next start: saved as soon as
// the list is loaded (a run may end without a quit), and those a later load
// adds at the quit. The next start reads none of the files again.
TEST_F(MainWindowFilesTest, TheListsLengthsAreKeptForTheNextStart)
{
    ForgetRecordingDurationsForTesting();
    // Recordings of a collection, made long ago: a file's stamp is trusted
    // once its status change time too is older than a clock tick.
    const auto makeOld = [](const std::string& path) {
        const timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        EXPECT_EQ(0, utimensat(AT_FDCWD, path.c_str(), past, 0)) << path;
        usleep(150 * 1000);
    };
    makeOld(Tone(out_.Path("a.wav"), 0.5));
    makeOld(Tone(out_.Path("b.wav"), 1.5));
    const std::string kept = home_.Path(".cache/Quorin/QuorinLengths.cache");
    auto window = Open(2);
    EXPECT_TRUE(PathExists(kept)) << "the lengths were not saved once the list was loaded";
    const std::string afterLoad = ReadFileBytes(kept);
    makeOld(Tone(out_.Path("c.wav"), 2.5));
    window->ReloadList();
    ASSERT_EQ(window->RowCount(), 3);
    EXPECT_EQ(ReadFileBytes(kept), afterLoad) << "saved again within the minute";
    window.reset();

    ForgetRecordingDurationsForTesting();
    const int64_t reads = RecordingDurationReadsForTesting();
    window = Open(3);
    EXPECT_EQ(RecordingDurationReadsForTesting(), reads) << "a file was read again at the next start";
    for (const auto& [name, shown] :
         {std::pair{"a.wav", "0:00:00"}, {"b.wav", "0:00:01"}, {"c.wav", "0:00:02"}})
        EXPECT_EQ(window->RowDuration(RowOf(*window, name)), shown) << name;
    window.reset();
    ForgetRecordingDurationsForTesting();
}

// An MP3 whose stream goes on at another sample rate (3 s at 44.1 kHz, 2 s
// at 48 kHz, 3 s at 44.1 kHz), added with Add File(s), given on the command
// line (quorin FILE) or dropped on the list: it was listed with the length
// of the part read, with nothing said but in the log. Each way tells it as
// the folder's load does, in the box that names the files listed in part.
TEST_F(MainWindowFilesTest, AnMp3AddedReadOnlyInPartIsToldAsTheLoadTellsIt)
{
    QUORIN_REQUIRE_TOOL("lame");
    const std::vector<std::pair<int, double>> parts = {{44100, 3.0}, {48000, 2.0}, {44100, 3.0}};
    const struct
    {
        const char* name;
        std::function<void(FilesMainDialog&, const std::string&)> add;
    } ways[] = {
        {"added.mp3",
         [](FilesMainDialog& window, const std::string& path) {
             window.toAdd = {path};
             window.SendCommand(kCmdAddFiles);
         }},
        {"opened.mp3",
         [](FilesMainDialog& window, const std::string& path) { window.OpenDocuments({path}); }},
        {"dropped.mp3", [](FilesMainDialog& window, const std::string& path) { window.OnDropFiles({path}); }},
    };
    auto window = Open(0);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::string unread;
        const std::string path = MixedRateMp3(elsewhere_.Path(way.name), parts, &unread);
        window->told.clear();
        way.add(*window, path);
        const int row = RowOf(*window, way.name);
        ASSERT_GE(row, 0) << "not listed";
        if (unread.empty()) {
            // Read whole: the whole length, and nothing to tell.
            EXPECT_EQ(window->RowDuration(row), "0:00:08");
            EXPECT_TRUE(window->told.empty()) << window->told[0];
            continue;
        }
        EXPECT_EQ(window->RowDuration(row), "0:00:03") << "the part read";
        ASSERT_EQ(window->told.size(), 1u) << "the part read was listed untold";
        const std::string& text = window->told[0];
        for (const std::string& line :
             {std::string(
                  "A file in your recordings folder is listed with only the part Quorin reads of it:"),
              "\"" + std::string(way.name) + "\": " + unread,
              std::string("The length shown is of that part")})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// Joining a WAV with an MP3 read only in part goes on with the part read,
// and said so in a box with the red error icon and a Continue button, as
// if the join had failed. The notice is an information box with OK.
TEST_F(MainWindowFilesTest, AJoinOfAnMp3ReadOnlyInPartTellsItAsInformation)
{
    QUORIN_REQUIRE_TOOL("lame");
    Tone(out_.Path("a.wav"), 0.5);
    std::string unread;
    MixedRateMp3(out_.Path("b.mp3"), {{44100, 3.0}, {48000, 2.0}}, &unread);
    auto window = Open(2);
    SelectOnly(*window, {RowOf(*window, "a.wav"), RowOf(*window, "b.mp3")});

    struct Box
    {
        QMessageBox::Icon icon;
        std::vector<std::string> buttons;
        std::string text;
    };
    std::vector<Box> boxes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        Box seen{box->icon(), {}, box->informativeText().toStdString()};
        for (QAbstractButton* button : box->buttons())
            seen.buttons.push_back(button->text().remove('&').toStdString());
        boxes.push_back(seen);
        box->buttons()[0]->click();
    });
    poll.start(20);
    window->SendCommand(kCmdJoinFiles);
    poll.stop();

    EXPECT_GE(RowOf(*window, "a_b_JOINED.wav"), 0) << "the join did not go on";
    if (unread.empty()) {
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(out_.Path("b.mp3") + " is not read whole: " + unread), std::string::npos)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
}
