// The main window's tag commands: Edit Tag on an MP3 row opens the ID Tag
// dialog, on a WAV row the Audio Tag Editor, Edit Selected Tags on several
// rows Edit Audio Tags; OK writes the files and says so.
#include "app/program/MainDialog.h"
#include "app/queue/ProcessQueueWorker.h"
#include "foundation/settings/LSettings.h"
#include "foundation/text/LUtf8.h"
#include "gui/GuiTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "tags/LAudioFileTags.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

using namespace quorin::test;

namespace {

class TagMainDialog : public MainDialog
{
public:
    explicit TagMainDialog(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~TagMainDialog() override
    {
        if (IsWindow() && !IsClosed())
            QueryQuit();
    }
    void OpenRecordingWizard() override {}
    int Ask(const char*, const char*, const char*, const char*, int, int) override { return 1; }
    void Tell(const char* text, const char*, int) override { told.push_back(text); }
    std::vector<std::string> told;
};

class MainWindowTagsTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox") || !HaveTool("lame"))
            GTEST_SKIP() << "sox and lame are needed (make deps installs them)";
        GuiApp();
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    }
    // "a.wav" (a second of a tone) and "b.mp3" made of it, in the recordings folder.
    bool MakeAWavAndAnMp3()
    {
        return RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(out_.Path("a.wav")) +
                          " synth 1 sine 440") == 0 &&
               RunCommand("lame --quiet " + Quote(out_.Path("a.wav")) + " " + Quote(out_.Path("b.mp3"))) == 0;
    }
    // The main window with the two files of the recordings folder listed;
    // null when it could not be made or its list never came.
    std::unique_ptr<TagMainDialog> OpenWindow()
    {
        auto window = std::make_unique<TagMainDialog>(worker_);
        if (!window->CreateMainWindow())
            return nullptr;
        window->SetCharacterCell(2, 4, window->GetScaleFactor());
        window->InitMainWindow();
        if (!PumpUntil([&] { return window->RowCount() == 2 && !window->IsTimerSet(4); }))
            return nullptr;
        return window;
    }
    TempDir out_;
    TempDir elsewhere_;
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
};

// Presses the OK button of the modal dialog once it shows; its title is kept.
void ConfirmNextDialog(std::string* title)
{
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, title] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        *title = modal->windowTitle().toStdString();
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
            if (button->text() == "OK") {
                button->click();
                return;
            }
    });
    poll->start(20);
}

// Sends `command`, with OK pressed in the dialog it opens, after clearing
// what the window told before; returns the dialog's title.
std::string SendConfirmed(TagMainDialog& window, int command)
{
    window.told.clear();
    std::string title;
    ConfirmNextDialog(&title);
    window.SendCommand(command);
    PumpFor(20);
    return title;
}

TEST_F(MainWindowTagsTest, EachSelectionOpensItsDialogAndOkWrites)
{
    ASSERT_TRUE(MakeAWavAndAnMp3());
    const std::unique_ptr<TagMainDialog> window = OpenWindow();
    ASSERT_NE(window, nullptr);

    const struct
    {
        std::vector<int> rows;
        int command;
        const char* title;
        const char* told;
    } cases[] = {
        {{1}, 2019, "ID Tag", "Tag written successfully to file."},
        {{0}, 2019, "Audio Tag Editor", "Tag written successfully to file."},
        {{0, 1}, 2020, "Edit Audio Tags", "Tags were written successfully to 2 files."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        window->DeselectAllListViewRows(MainDialog::kListId);
        for (int row : c.rows)
            window->SelectListViewRow(MainDialog::kListId, row, true);
        const std::string title = SendConfirmed(*window, c.command);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(window->told, (std::vector<std::string>{c.told}));
        EXPECT_EQ(window->RowCount(), 2);
    }
    // Several files take their names as titles and their places as track numbers.
    for (int row = 0; row < 2; ++row) {
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, window->RowPath(row).c_str());
        EXPECT_STREQ(tags.Get("TITLE"), row == 0 ? "a" : "b");
        EXPECT_STREQ(tags.Get("TRACKNUMBER"), row == 0 ? "1" : "2");
    }
}

// Another program (a second copy of this one, say) rewrites a file's tags
// while its ID Tag or Audio Tag Editor window is open: OK then writes
// nothing over that rewrite, which would put back the tags the window read
// and lose the other program's, and the user is told why.
TEST_F(MainWindowTagsTest, OkAfterAnotherProgramRewroteTheFileKeepsThatRewriteAndSaysSo)
{
    ASSERT_TRUE(MakeAWavAndAnMp3());
    const std::unique_ptr<TagMainDialog> window = OpenWindow();
    ASSERT_NE(window, nullptr);

    const struct
    {
        int row;
        const char* title;
    } cases[] = {{1, "ID Tag"}, {0, "Audio Tag Editor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = window->RowPath(c.row);
        window->DeselectAllListViewRows(MainDialog::kListId);
        window->SelectListViewRow(MainDialog::kListId, c.row, true);
        window->told.clear();
        std::string title;
        // The other program writes while the window is open, before OK.
        bool rewritten = false;
        auto* other = new QTimer();
        QObject::connect(other, &QTimer::timeout, [&, other] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible())
                return;
            other->stop();
            other->deleteLater();
            rewritten = UpdateAudioFileTags(
                            path.c_str(), [](LAudioTagMap* tags) { tags->Set("ALBUM", "Their Album"); }) != 0;
            ConfirmNextDialog(&title);
        });
        other->start(20);
        window->SendCommand(2019);
        PumpFor(20);
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(title, c.title);
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        EXPECT_STREQ(tags.Get("ALBUM"), "Their Album");
        ASSERT_EQ(window->told.size(), 1u);
        EXPECT_NE(window->told[0].find("changed by another program"), std::string::npos) << window->told[0];
        EXPECT_EQ(window->told[0].find("successfully"), std::string::npos) << window->told[0];
    }
}

// A file that cannot take the tags (its owner made it read-only) and whose
// name is not UTF-8: the message names it as its row shows it, never with
// bytes the message box cannot show, and the file is left as it was.
TEST_F(MainWindowTagsTest, ARefusedTagWriteNamesTheFileAsItsRowShowsIt)
{
    const std::string wav = out_.Path("Caf\xE9.wav");
    const std::string mp3 = out_.Path("Men\xFC.mp3");
    ASSERT_TRUE(MakeAWavAndAnMp3());
    ASSERT_EQ(rename(out_.Path("a.wav").c_str(), wav.c_str()), 0);
    ASSERT_EQ(rename(out_.Path("b.mp3").c_str(), mp3.c_str()), 0);
    ASSERT_EQ(chmod(wav.c_str(), 0444), 0);
    ASSERT_EQ(chmod(mp3.c_str(), 0444), 0);
    const std::string wavBytes = ReadFileBytes(wav);
    const std::string mp3Bytes = ReadFileBytes(mp3);
    const std::unique_ptr<TagMainDialog> window = OpenWindow();
    ASSERT_NE(window, nullptr);

    const struct
    {
        std::vector<std::string> paths;
        int command;
    } cases[] = {{{mp3}, 2019}, {{wav}, 2019}, {{wav, mp3}, 2020}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        window->DeselectAllListViewRows(MainDialog::kListId);
        for (int row = 0; row < window->RowCount(); ++row)
            for (const std::string& path : c.paths)
                if (window->RowPath(row) == path)
                    window->SelectListViewRow(MainDialog::kListId, row, true);
        const std::string title = SendConfirmed(*window, c.command);
        for (const std::string& path : c.paths) {
            const std::string shown = LUtf8ShownText(path.c_str());
            const bool named =
                std::any_of(window->told.begin(), window->told.end(), [&](const std::string& t) {
                    return t.find(shown) != std::string::npos && t.find("read-only") != std::string::npos;
                });
            EXPECT_TRUE(named) << shown;
        }
        for (const std::string& text : window->told)
            EXPECT_TRUE(LUtf8IsValid(text.c_str())) << LUtf8ShownText(text.c_str());
    }
    EXPECT_TRUE(ReadFileBytes(wav) == wavBytes);
    EXPECT_TRUE(ReadFileBytes(mp3) == mp3Bytes);
}

} // namespace
