// Fetching promised files, offscreen, with a source of the test's own: the
// private folder, the question and its three answers, the folder setting,
// the wait under its progress window, the moves under unique names, the
// closing message, and a drag asked only once.

#include "gui/GuiTestSupport.h"

#include "app/program/DialogAnswerer.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LPromisedFiles.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Returns only the first line, without its newline, so comparisons leave out the "\n" the files
// end with.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Writes its files into the folder it is given, then answers as told.
class FakeSource : public LPromisedDrag
{
public:
    FakeSource(uint64_t key, std::vector<std::string> names) : key_(key), names_(std::move(names)) {}
    uint64_t DragKey() const override { return key_; }
    uint64_t PromisedCount() const override { return 1; }
    // Counts requests and records the folder it was given. Files are written only when the answer
    // is kDone, and it returns true in every case.
    bool RequestFiles(const std::string& folder) override
    {
        ++requests;
        askedFolder = folder;
        if (answer == Answer::kDone)
            for (const std::string& name : names_)
                std::ofstream(folder + "/" + name) << "from the source " << name << "\n";
        return true;
    }
    // Stays kPending until the files were requested. A source left on kPending keeps the fetch
    // waiting until someone cancels.
    Answer Poll() override { return requests > 0 ? answer : Answer::kPending; }

    Answer answer = Answer::kDone;
    int requests = 0;
    std::string askedFolder;

private:
    uint64_t key_;
    std::vector<std::string> names_;
};

class PromisedFilesFetch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiApp();
        // Clears the remembered drag, so keys delivered or refused in an earlier test do not
        // decide this one.
        LForgetPromisedDrag();
    }

    // Answers the dialogs in order, the folder panel with `folder`.
    void Answer(DialogAnswerer* answerer, const std::string& folder = "")
    {
        // Without a folder, only the scripted answers run. With one, a heap timer without a parent
        // checks every 40 ms for a visible file dialog. It records the dialog's title and starting
        // folder, points it at `folder` and accepts it, then stops and deletes itself.
        answerer->Start();
        if (folder.empty())
            return;
        auto* timer = new QTimer;
        timer->setInterval(40);
        QObject::connect(timer, &QTimer::timeout, [timer, folder, this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                panelTitle = dialog->windowTitle().toStdString();
                panelStart = dialog->directory().absolutePath().toStdString();
                dialog->setDirectory(QString::fromStdString(folder));
                static_cast<QDialog*>(dialog)->accept();
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }

    TempHome home;
    std::string panelTitle;
    std::string panelStart;
};

TEST_F(PromisedFilesFetch, CopyLeavesThreeFilesInAPrivateFolderAndAsksOncePerDrag)
{
    FakeSource source(11, {"one.wav", "two.wav", "three.wav"});
    DialogAnswerer answerer;
    answerer.Expect("Source Application Destination Folder", "Copy");
    answerer.Expect("Successful Copy From Source Application", "Cancel");
    Answer(&answerer);
    std::vector<std::string> out;
    // Zero is success. The answerer picks Copy at the question and Cancel at the closing message.
    ASSERT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 0);
    EXPECT_TRUE(answerer.Done());
    ASSERT_EQ(out.size(), 3u);
    const std::string folder = source.askedFolder;
    char caches[kLPathSize];
    ASSERT_TRUE(LGetCachesFolder(caches));
    EXPECT_EQ(folder.rfind(std::string(caches) + "/0", 0), 0u) << folder;
    // Caches plus "/" plus seven characters: a private folder made from a 0XXXXXX template.
    EXPECT_EQ(folder.size(), std::string(caches).size() + 8) << "named from 0XXXXXX: " << folder;
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Only the permission bits are compared: the private folder is for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const std::string& path : out) {
        EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
        EXPECT_TRUE(Exists(path)) << path;
    }
    EXPECT_TRUE(LPromisedFilesDelivered(11));

    // The same drag again (another view, the drop after the entry): the
    // files it has, no question, no second request.
    DialogAnswerer none;
    // Started with nothing expected, so an empty `seen` shows that no dialog opened on the second
    // call.
    none.Start();
    std::vector<std::string> again;
    ASSERT_EQ(LFetchPromisedFiles(&source, nullptr, true, &again), 0);
    EXPECT_EQ(again, out);
    EXPECT_EQ(source.requests, 1);
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(PromisedFilesFetch, CancelAtTheQuestionRemovesTheFolderAndRefusesTheRestOfTheDrag)
{
    FakeSource source(12, {"a.jpg"});
    DialogAnswerer answerer;
    answerer.Expect("Source Application Destination Folder", "Cancel");
    Answer(&answerer);
    std::vector<std::string> out{"stale"};
    // 1 means the user cancelled at the question. The output is cleared even though it held an
    // entry beforehand.
    EXPECT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(source.requests, 0) << "the source was asked to write after a cancel";
    EXPECT_FALSE(LPromisedFilesDelivered(12));
    char caches[kLPathSize];
    ASSERT_TRUE(LGetCachesFolder(caches));
    EXPECT_TRUE(std::filesystem::is_empty(caches)) << "the private folder stays after a cancel";

    // The rest of the drag: refused at once, without a question.
    EXPECT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 2);
    EXPECT_EQ(source.requests, 0);

    // The next drag is asked again.
    FakeSource next(13, {"b.jpg"});
    DialogAnswerer copy;
    copy.Expect("Source Application Destination Folder", "Copy");
    copy.Expect("Successful Copy From Source Application", "Cancel");
    Answer(&copy);
    // Key 13 is a different drag, so the question is asked again.
    EXPECT_EQ(LFetchPromisedFiles(&next, nullptr, true, &out), 0);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(PromisedFilesFetch, CancelWhileWaitingRemovesWhatCameAndRefusesTheDrag)
{
    FakeSource source(14, {"a.jpg"});
    source.answer = LPromisedDrag::Answer::kPending; // writes nothing, never answers
    DialogAnswerer answerer;
    answerer.Expect("Source Application Destination Folder", "Copy");
    Answer(&answerer);
    std::vector<std::string> out;
    // A file arrives while the progress window waits; then the user cancels.
    bool arrived = false;
    // Reads askedFolder when it fires rather than when it is scheduled, so it writes into the
    // folder the source was given.
    QTimer::singleShot(300, [&] {
        std::ofstream(source.askedFolder + "/partial.jpg") << "half";
        arrived = true;
    });
    DialogAnswerer cancel;
    // Expectations are set and started only at 1500 ms, after the partial file has arrived, so the
    // cancel answers the progress window.
    QTimer::singleShot(1500, [&] {
        cancel.Expect("Getting Files From Source Application", "Cancel");
        cancel.Start();
    });
    EXPECT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 1);
    EXPECT_TRUE(answerer.Done());
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(cancel.Done());
    EXPECT_TRUE(out.empty());
    // The folder goes even though it holds the partial file.
    EXPECT_FALSE(Exists(source.askedFolder)) << "the private folder stays after a cancel";
    EXPECT_FALSE(LPromisedFilesDelivered(14));
    EXPECT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 2);
}

TEST_F(PromisedFilesFetch, MoveToFolderRenamesAClashAndKeepsTheFolderForNextTime)
{
    TempDir dir;
    const std::string pictures = dir.Path("Pictures");
    mkdir(pictures.c_str(), 0755);
    std::ofstream(pictures + "/a.jpg") << "the user's own a.jpg\n";
    // The destination is saved before the fetch, so the folder panel should open there.
    LSettingsSetStringForUser(kLSettingsCurrentUser, "Settings", "PasteboardPromisedFilesDestinationFolder",
                              pictures.c_str());
    FakeSource source(15, {"a.jpg", "b.jpg"});
    DialogAnswerer answerer;
    answerer.Expect("Source Application Destination Folder", "Move to folder...");
    answerer.Expect("Successful Copy From Source Application", "Cancel");
    Answer(&answerer, pictures);
    std::vector<std::string> out;
    ASSERT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 0);
    EXPECT_EQ(panelTitle, "Select Destination Folder");
    EXPECT_EQ(panelStart, pictures) << "the panel starts at the saved folder";
    EXPECT_EQ(Read(pictures + "/a.jpg"), "the user's own a.jpg");
    // a.jpg clashes with the user's file and is moved in as a_0.jpg. b.jpg has no clash and keeps
    // its name.
    EXPECT_EQ(Read(pictures + "/a_0.jpg"), "from the source a.jpg");
    EXPECT_EQ(Read(pictures + "/b.jpg"), "from the source b.jpg");
    EXPECT_EQ(out, (std::vector<std::string>{pictures + "/a_0.jpg", pictures + "/b.jpg"}));
    EXPECT_FALSE(Exists(source.askedFolder)) << "the emptied private folder goes";
}

TEST_F(PromisedFilesFetch, AChosenFolderIsSavedAndNoChoiceAsksAgain)
{
    TempDir dir;
    const std::string music = dir.Path("Music");
    mkdir(music.c_str(), 0755);
    FakeSource source(16, {"a.wav"});
    DialogAnswerer answerer;
    answerer.Expect("Source Application Destination Folder", "Move to folder...");
    // The question comes twice: the first panel is closed without a choice, which leads back to
    // the question.
    answerer.Expect("Source Application Destination Folder", "Move to folder...");
    answerer.Expect("Successful Copy From Source Application", "Cancel");
    answerer.Start();
    // The first panel is closed without a choice, the second picks Music.
    int panels = 0;
    QTimer timer;
    timer.setInterval(40);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (panels++ == 0) {
                panelStart = dialog->directory().absolutePath().toStdString();
                dialog->reject();
            } else {
                dialog->setDirectory(QString::fromStdString(music));
                static_cast<QDialog*>(dialog)->accept();
            }
        }
    });
    timer.start();
    std::vector<std::string> out;
    ASSERT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 0);
    EXPECT_EQ(panels, 2);
    EXPECT_EQ(panelStart, source.askedFolder) << "without a saved folder the panel starts at the private one";
    // Zeroed, so a failed read compares as an empty string.
    char saved[kLPathSize] = {};
    EXPECT_TRUE(LSettingsGetStringForUser(kLSettingsCurrentUser, "Settings",
                                          "PasteboardPromisedFilesDestinationFolder", "", saved));
    EXPECT_EQ(std::string(saved), music);
    EXPECT_EQ(out, std::vector<std::string>{music + "/a.wav"});
}

TEST_F(PromisedFilesFetch, ASourceThatFailsDeliversNothing)
{
    const struct
    {
        LPromisedDrag::Answer answer;
        bool told; // we tell the user; the source did not
    } cases[] = {{LPromisedDrag::Answer::kFailed, true}, {LPromisedDrag::Answer::kFailedReported, false}};
    uint64_t key = 20;
    for (const auto& c : cases) {
        // ++key gives the two cases the keys 21 and 22, which are separate drags.
        FakeSource source(++key, {"a.jpg"});
        source.answer = c.answer;
        DialogAnswerer answerer;
        answerer.Expect("Source Application Destination Folder", "Copy");
        if (c.told)
            answerer.Expect("Getting Files From Source Application", "OK");
        Answer(&answerer);
        std::vector<std::string> out;
        EXPECT_EQ(LFetchPromisedFiles(&source, nullptr, true, &out), 2);
        // Waits up to 30000 for every expected dialog to be answered, since the failure message
        // may still be open when the fetch returns.
        EXPECT_TRUE(PumpUntil([&] { return answerer.Done(); }, 30000));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(Exists(source.askedFolder));
        EXPECT_FALSE(LPromisedFilesDelivered(key));
    }
}

} // namespace
