// The file and folder panels driven by a timer as a user would: the chosen
// path and group come back, Cancel changes no buffer, and a path that does
// not fit the caller's buffer is refused rather than cut.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LFilePanels.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

using namespace quorin::test;

namespace {

// Writes a one-byte file so that the dialogs have a real entry to list and select.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// Runs action on the first modal widget of type T that shows.
template <typename T> void WhenShown(std::function<void(T*)> action)
{
    // The dialog calls under test block until the dialog closes, so the action can only come from
    // a timer firing inside the dialog's own event loop. The timer is on the heap because it
    // outlives this function.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        // A modal widget that is not of type T, or is not yet visible, is passed over, and the
        // timer tries again 10 ms later.
        if (!widget || !widget->isVisible())
            return;
        // The timer is stopped before the action runs so that it cannot fire again on the same
        // dialog while the action is still working. It is deleted later because this code is still
        // inside the timer's own slot.
        poll->stop();
        poll->deleteLater();
        action(widget);
    });
    poll->start(10);
}

// The list holds pairs of a group name and its semicolon-separated patterns, and an empty name
// ends it. The explicit length of 40 counts every byte through the literal's own terminator, so
// the embedded NULs and the empty final entry are all kept.
const std::string kFilters = std::string("Audio Files\0*.wav;*.mp3\0All Files\0*.*\0\0", 40);

TEST(FilePanels, OpenFileReturnsThePathTheFolderAndTheGroup)
{
    GuiApp();
    TempDir dir;
    Touch(dir.Path("side a.wav"));
    Touch(dir.Path("notes.txt"));
    // The value "unchanged" shows whether the call wrote into the buffer at all.
    char path[260] = "unchanged";
    char folder[260];
    std::strcpy(folder, dir.Path().c_str());
    int group = 0;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir.Path());
        EXPECT_EQ(dialog->nameFilters().size(), 2);
        // The default extension ".MP3" picks the audio group even though its case does not match
        // the pattern.
        EXPECT_EQ(dialog->selectedNameFilter(), QString("Audio Files (*.wav *.mp3)")) << "from .MP3";
        // The second group is chosen so that the group comes back as 2, which shows that groups
        // are counted from 1.
        dialog->selectNameFilter("All Files (*)");
        dialog->selectFile(QString::fromStdString(dir.Path("notes.txt")));
        // QFileDialog's accept is not public. Calling it through QDialog still reaches the
        // override, so the dialog handles the selected name itself.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(LOpenFileDialog(nullptr, path, "Open", folder, kFilters.c_str(), ".MP3", nullptr, &group), 1);
    EXPECT_EQ(std::string(path), dir.Path("notes.txt"));
    // On OK the folder buffer receives the folder the chosen file is in.
    EXPECT_EQ(std::string(folder), dir.Path());
    EXPECT_EQ(group, 2);
}

// The dialog writes each group's patterns after its name; a name that
// already shows them (as the Add File(s)... list's does) shows them once.
TEST(FilePanels, EachGroupShowsItsPatternsOnce)
{
    GuiApp();
    struct Case
    {
        // In each case, the list has an explicit length so that its inner NULs survive. For
        // example, "Audio Files(*.wav;*.mp3)" shows as "Audio Files (*.wav *.mp3)", where the
        // patterns are not added a second time and *.* becomes *.
        std::string filters;
        QStringList shown;
    } const cases[] = {
        {std::string("Audio Files(*.wav;*.mp3)\0*.wav;*.mp3\0", 37), {"Audio Files (*.wav *.mp3)"}},
        {std::string("Audio Files (*.wav)\0*.wav\0Everything\0*.*\0", 41),
         {"Audio Files (*.wav)", "Everything (*)"}},
        {kFilters, {"Audio Files (*.wav *.mp3)", "All Files (*)"}},
        // Brackets that hold no pattern are part of the name.
        {std::string("Tracks (mono)\0*.wav\0", 20), {"Tracks (mono) (*.wav)"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        char folder[260];
        std::strcpy(folder, dir.Path().c_str());
        LStringList paths;
        QStringList shown;
        WhenShown<QFileDialog>([&shown](QFileDialog* dialog) {
            shown = dialog->nameFilters();
            // Rejecting makes the call return 0 and lets the loop go on to the next case.
            dialog->reject();
        });
        EXPECT_EQ(
            LOpenFilesDialog(nullptr, &paths, "Add", folder, c.filters.c_str(), nullptr, nullptr, nullptr),
            0);
        EXPECT_EQ(shown, c.shown) << shown.join(" | ").toStdString();
    }
}

TEST(FilePanels, CancelKeepsEveryBuffer)
{
    GuiApp();
    TempDir dir;
    char path[260] = "old path";
    // A folder that does not exist shows that Cancel leaves even an unusable start folder as it
    // was.
    char folder[260] = "/no/such/folder";
    int group = 1;
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(LOpenFileDialog(nullptr, path, "Open", folder, kFilters.c_str(), "wav", nullptr, &group), 0);
    EXPECT_STREQ(path, "old path");
    EXPECT_STREQ(folder, "/no/such/folder");
    EXPECT_EQ(group, 1);

    LStringList paths;
    // The existing entry must survive Cancel, which shows that the list is neither cleared nor
    // refilled.
    paths.Add("kept");
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(LOpenFilesDialog(nullptr, &paths, "Add", folder, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(paths.Count(), 1u);
    EXPECT_STREQ(paths.Get(0), "kept");
}

TEST(FilePanels, SeveralFilesComeBackInOrder)
{
    GuiApp();
    TempDir dir;
    for (const char* name : {"Track 1.wav", "Track 2.wav", "Trâck 3.wav"})
        Touch(dir.Path(name));
    char folder[260];
    std::strcpy(folder, dir.Path().c_str());
    LStringList paths;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // The names go in the dialog's quoted multi-name syntax. The result must follow the typed
        // order, skip Track 2, and keep the non-ASCII name intact.
        edit->setText("\"Track 1.wav\" \"Trâck 3.wav\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(LOpenFilesDialog(nullptr, &paths, "Add", folder, kFilters.c_str(), nullptr, nullptr, nullptr),
              1);
    ASSERT_EQ(paths.Count(), 2u);
    EXPECT_EQ(std::string(paths.Get(0)), dir.Path("Track 1.wav"));
    EXPECT_EQ(std::string(paths.Get(1)), dir.Path("Trâck 3.wav"));
}

TEST(FilePanels, FilesAndFoldersTogether)
{
    GuiApp();
    TempDir dir;
    Touch(dir.Path("side a.wav"));
    mkdir(dir.Path("Side B").c_str(), 0700);
    char folder[260];
    std::strcpy(folder, dir.Path().c_str());
    LStringList paths;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>()->setText("\"side a.wav\" \"Side B\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(
        LOpenFilesOrFoldersDialog(nullptr, &paths, "Add", folder, nullptr, nullptr, nullptr, nullptr, true),
        1);
    ASSERT_EQ(paths.Count(), 2u);
    EXPECT_EQ(std::string(paths.Get(0)), dir.Path("side a.wav"));
    // Here a folder comes back in the same list as a file, in the order it was typed.
    EXPECT_EQ(std::string(paths.Get(1)), dir.Path("Side B"));
}

TEST(FilePanels, FolderPanelAndAPathTooLongForTheBuffer)
{
    GuiApp();
    TempDir dir;
    const std::string sub = dir.Path("Recordings");
    mkdir(sub.c_str(), 0700);
    char folder[260];
    std::strcpy(folder, dir.Path().c_str());
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_TRUE(dialog->fileMode() == QFileDialog::Directory);
        dialog->selectFile(QString::fromStdString(sub));
        static_cast<QDialog*>(dialog)->accept();
    });
    // The folder buffer is both the starting folder and the place where the chosen one is written.
    EXPECT_EQ(LChooseFolder(nullptr, folder, "Choose", nullptr), 1);
    EXPECT_EQ(std::string(folder), sub);

    // A folder whose path needs more than 259 bytes is refused with a message.
    std::string deep = dir.Path();
    // Each level is made in turn, since mkdir makes only one folder. The loop stops once the path
    // passes 300 bytes, which is more than a 260-byte buffer can hold with its terminator.
    while (deep.size() < 300) {
        deep += "/a-rather-long-folder-name";
        mkdir(deep.c_str(), 0700);
    }
    std::strcpy(folder, dir.Path().c_str());
    bool told = false;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        // This watcher is set before accept, so its timer is already running when the refusal
        // message box appears. The box opens after the folder dialog has closed but before
        // LChooseFolder returns.
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            told = true;
            box->accept();
        });
        dialog->selectFile(QString::fromStdString(deep));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(LChooseFolder(nullptr, folder, "Choose", nullptr), 0);
    EXPECT_TRUE(told);
    // A refused folder leaves the buffer as it was.
    EXPECT_EQ(std::string(folder), dir.Path());
}

// Copy To's folder chooser has no folder to start in: it starts on the
// desktop when the user has one, otherwise in the home folder, and makes
// no Desktop folder in the user's home to start in.
TEST(FilePanels, AFolderChooserWithoutAStartFolderCreatesNothingInTheHome)
{
    GuiApp();
    TempHome home;
    const char* desktopVariable = std::getenv("XDG_DESKTOP_DIR");
    const std::string savedDesktop = desktopVariable != nullptr ? desktopVariable : "";
    // With XDG_DESKTOP_DIR unset, the Desktop folder is expected under the temporary home.
    unsetenv("XDG_DESKTOP_DIR");
    const std::string desktop = home.Path("Desktop");
    // The run without a Desktop folder comes first, because the second run creates that folder.
    for (const bool hasDesktop : {false, true}) {
        SCOPED_TRACE(hasDesktop ? "with a Desktop folder" : "without one");
        if (hasDesktop)
            mkdir(desktop.c_str(), 0700);
        // An empty buffer means there is no folder to start in.
        char folder[260] = {};
        std::string shown;
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
            shown = dialog->directory().absolutePath().toStdString();
            dialog->reject();
        });
        EXPECT_EQ(
            LChooseFolder(nullptr, folder, "Please select the folder you want to copy songs to.", "Copy"), 0);
        EXPECT_EQ(shown, hasDesktop ? desktop : home.Root());
        struct stat info;
        EXPECT_EQ(stat(desktop.c_str(), &info) == 0, hasDesktop) << "a Desktop folder was made in the home";
    }
    // The variable is restored only if it was set before; otherwise it stays unset.
    if (desktopVariable != nullptr)
        setenv("XDG_DESKTOP_DIR", savedDesktop.c_str(), 1);
}

} // namespace
