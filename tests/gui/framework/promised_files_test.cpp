// Promised files: the wait ends only once the source said it is done and
// every promised file is complete and released by its writer; moves make
// names unique, and a failed move loses no file.

#include "gui/framework/LPromisedFiles.h"

#include "foundation/threads/LLocalProcessContext.h"
#include "support/TempHome.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using quorin::test::TempDir;

namespace {

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

class StopAtOnce : public LLocalProcessContext
{
public:
    bool IsStopRequested() override { return true; }
};

// A source whose answer the test sets.
class AnsweringDrag : public LPromisedDrag
{
public:
    uint64_t DragKey() const override { return 1; }
    uint64_t PromisedCount() const override { return count; }
    bool RequestFiles(const std::string&) override { return true; }
    Answer Poll() override
    {
        ++polls;
        return answer;
    }
    uint64_t count = 1;
    Answer answer = Answer::kPending;
    int polls = 0;
};

TEST(PromisedFiles, ADragWithoutAPromiseIsNotOne)
{
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(LFetchPromisedFiles(static_cast<const LDragInfo*>(nullptr), true, &out), 2);
    EXPECT_TRUE(out.empty());
    AnsweringDrag none;
    none.count = 0;
    out = {"stale"};
    EXPECT_EQ(LFetchPromisedFiles(&none, nullptr, true, &out), 2);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(LPromisedFilesDelivered(none.DragKey()));
}

// The unique names: "%s_%u" before the extension, the first free number.
TEST(PromisedFiles, UniqueNamesNumberTheStem)
{
    TempDir dir;
    const std::string folder = dir.Path("target");
    mkdir(folder.c_str(), 0755);
    for (const char* name :
         {"a.jpg", "a_0.jpg", "notes", ".hidden", "archive.tar.gz", "b.jpg", "b_0.jpg", "b_1.jpg"})
        Write(folder + "/" + name, "x");
    const struct
    {
        const char* name;
        const char* unique;
    } cases[] = {
        {"a.jpg", "a_1.jpg"},
        {"c.jpg", "c.jpg"},
        {"notes", "notes_0"},
        {".hidden", ".hidden_0"},
        {"b.jpg", "b_2.jpg"},
        {"archive.tar.gz", "archive.tar_0.gz"},
        {"name with blank.wav", "name with blank.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LUniqueNameInFolder(folder, c.name), folder + "/" + c.unique) << c.name;
}

// The source's answer ends the wait, not the files alone: files that are all
// there and quiet still wait for "done"; a failure removes what it wrote.
TEST(PromisedFiles, TheWaitEndsOnlyOnTheSourcesAnswer)
{
    TempDir dir;
    const std::string folder = dir.Path("0private");
    mkdir(folder.c_str(), 0700);
    Write(folder + "/a.jpg", "complete");

    class AnswerLater : public LLocalProcessContext
    {
    public:
        bool WaitForStop(uint32_t) override
        {
            if (++rounds == 3)
                drag->answer = LPromisedDrag::Answer::kDone;
            return false;
        }
        AnsweringDrag* drag = nullptr;
        int rounds = 0;
    } context;
    AnsweringDrag drag;
    context.drag = &drag;
    LPromisedFilesWait wait;
    wait.folder = folder;
    wait.drag = &drag;
    wait.roundMs = 1;
    EXPECT_EQ(LWaitForPromisedFiles(&context, &wait), 0);
    EXPECT_GE(context.rounds, 3) << "the wait ended before the source said it was done";
    ASSERT_EQ(wait.files.size(), 1u);

    for (LPromisedDrag::Answer failure :
         {LPromisedDrag::Answer::kFailed, LPromisedDrag::Answer::kFailedReported}) {
        mkdir(folder.c_str(), 0700);
        Write(folder + "/half.jpg", "half");
        AnsweringDrag failing;
        failing.answer = failure;
        LPromisedFilesWait failed;
        failed.folder = folder;
        failed.drag = &failing;
        failed.roundMs = 1;
        LLocalProcessContext plain;
        EXPECT_EQ(LWaitForPromisedFiles(&plain, &failed), 3);
        EXPECT_FALSE(Exists(folder)) << "what a failed source wrote goes with the private folder";
    }
}

// A file its writer still holds is not listed, but the wait does not end
// while it is held: the other files being there and quiet is not enough.
TEST(PromisedFiles, AFileStillHeldIsWaitedFor)
{
    TempDir dir;
    const std::string folder = dir.Path("0private");
    mkdir(folder.c_str(), 0700);
    Write(folder + "/first.jpg", "done");
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open((folder + "/second.jpg").c_str(), O_WRONLY | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        (void)!write(fd, "late", 4);
        char c;
        (void)!read(release[0], &c, 1);
        flock(fd, LOCK_UN);
        close(fd);
        _exit(0);
    }
    // Until the writer holds its file: it writes into it once it holds the
    // lock. A generous bound: a busy machine may start the writer late.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    struct stat written = {};
    while ((stat((folder + "/second.jpg").c_str(), &written) != 0 || written.st_size < 4) &&
           std::chrono::steady_clock::now() < bound)
        usleep(5000);
    EXPECT_EQ(written.st_size, 4) << "the writer did not take its file";

    class ReleaseAfterRounds : public LLocalProcessContext
    {
    public:
        bool WaitForStop(uint32_t) override
        {
            if (++rounds == 4)
                (void)!write(fd, "x", 1);
            usleep(20000);
            return false;
        }
        int fd = -1;
        int rounds = 0;
    } context;
    context.fd = release[1];
    LPromisedFilesWait wait;
    wait.folder = folder;
    wait.roundMs = 1;
    EXPECT_EQ(LWaitForPromisedFiles(&context, &wait), 0);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_GE(context.rounds, 4);
    EXPECT_EQ(wait.files.size(), 2u) << "a file still being written was left behind";
}

// A writer process creates three files under an exclusive lock and grows
// them in steps; the wait must not end before all three are released whole.
TEST(PromisedFiles, TheWaitEndsOnceThreeGrowingFilesAreReleased)
{
    TempDir dir;
    const std::string folder = dir.Path("0private");
    const std::string staging = dir.Path("staging");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(staging.c_str(), 0700), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fds[3];
        for (int i = 0; i < 3; ++i) {
            const std::string name = "photo " + std::to_string(i) + ".jpg";
            fds[i] = open((staging + "/" + name).c_str(), O_WRONLY | O_CREAT, 0600);
            flock(fds[i], LOCK_EX);
            // Locked before it appears in the folder.
            rename((staging + "/" + name).c_str(), (folder + "/" + name).c_str());
        }
        const std::string chunk(10000, 'x');
        for (int step = 0; step < 5; ++step)
            for (int i = 0; i < 3; ++i) {
                (void)!write(fds[i], chunk.data(), chunk.size());
                usleep(30000);
            }
        for (int fd : fds) {
            flock(fd, LOCK_UN);
            close(fd);
        }
        _exit(0);
    }
    LLocalProcessContext context;
    std::vector<LPromisedFile> files;
    EXPECT_EQ(LWaitForPromisedFiles(&context, folder, "", 3, &files, 100), 0);
    int status = 0;
    waitpid(writer, &status, 0);
    // Each file is seen only once its writer let go of it, so all are whole.
    ASSERT_EQ(files.size(), 3u);
    for (const LPromisedFile& file : files)
        EXPECT_EQ(file.size, 50000) << file.path;
}

TEST(PromisedFiles, MovesMakeNamesUniqueAndEmptyTheFolder)
{
    TempDir dir;
    const std::string folder = dir.Path("0private");
    const std::string destination = dir.Path("Pictures");
    mkdir(folder.c_str(), 0700);
    mkdir(destination.c_str(), 0755);
    Write(destination + "/a.jpg", "old");
    Write(destination + "/a_0.jpg", "older");
    Write(folder + "/a.jpg", "new");
    Write(folder + "/b", "plain");
    std::vector<LPromisedFile> files;
    LLocalProcessContext context;
    EXPECT_EQ(LWaitForPromisedFiles(&context, folder, destination, 2, &files, 10), 0);
    EXPECT_FALSE(Exists(folder)) << "the private folder goes once empty";
    std::ifstream moved(destination + "/a_1.jpg");
    std::string text;
    moved >> text;
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(Exists(destination + "/b"));
    for (const LPromisedFile& file : files)
        EXPECT_TRUE(Exists(file.path)) << file.path;

    EXPECT_EQ(LUniqueNameInFolder(destination, "c.jpg"), destination + "/c.jpg");
    EXPECT_EQ(LUniqueNameInFolder(destination, "a.jpg", 2), "") << "the search is bounded";
    EXPECT_EQ(LUniqueNameInFolder(destination, ".hidden"), destination + "/.hidden");
}

TEST(PromisedFiles, AFailedMoveKeepsTheFileAndItsPath)
{
    TempDir dir;
    const std::string folder = dir.Path("0private");
    mkdir(folder.c_str(), 0700);
    Write(folder + "/a.jpg", "keep");
    Write(dir.Path("not-a-folder"), "x");
    std::vector<LPromisedFile> files;
    LLocalProcessContext context;
    EXPECT_EQ(LWaitForPromisedFiles(&context, folder, dir.Path("not-a-folder"), 1, &files, 10), 2);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, folder + "/a.jpg");
    EXPECT_TRUE(Exists(folder + "/a.jpg"));
    EXPECT_TRUE(Exists(folder)) << "a folder with a file in it stays";
}

TEST(PromisedFiles, AStopBeforeTheFirstRoundRemovesTheEmptyFolder)
{
    TempDir dir;
    const std::string folder = dir.Path("0private");
    mkdir(folder.c_str(), 0700);
    StopAtOnce stop;
    std::vector<LPromisedFile> files;
    EXPECT_EQ(LWaitForPromisedFiles(&stop, folder, "", 3, &files, 10), 1);
    EXPECT_FALSE(Exists(folder));
}

// A stop during the wait removes what the source wrote, and the folder,
// but never a file an earlier fetch of the drag delivered.
TEST(PromisedFiles, AStopRemovesWhatCameButKeepsWhatWasDelivered)
{
    TempDir dir;
    const std::string folder = dir.Path("0private");
    mkdir(folder.c_str(), 0700);
    Write(folder + "/delivered.jpg", "kept");
    Write(folder + "/new.jpg", "partial");
    mkdir((folder + "/sub").c_str(), 0700);
    Write(folder + "/sub/inner.jpg", "partial");

    class StopAfterARound : public LLocalProcessContext
    {
    public:
        bool WaitForStop(uint32_t) override { return true; }
    } context;
    AnsweringDrag drag;
    LPromisedFilesWait wait;
    wait.folder = folder;
    wait.drag = &drag;
    wait.expected = 5;
    wait.keep = {folder + "/delivered.jpg"};
    EXPECT_EQ(LWaitForPromisedFiles(&context, &wait), 1);
    EXPECT_TRUE(Exists(folder + "/delivered.jpg"));
    EXPECT_FALSE(Exists(folder + "/new.jpg"));
    EXPECT_FALSE(Exists(folder + "/sub"));

    std::filesystem::remove(folder + "/delivered.jpg");
    Write(folder + "/new.jpg", "partial");
    wait.keep.clear();
    wait.files.clear();
    EXPECT_EQ(LWaitForPromisedFiles(&context, &wait), 1);
    EXPECT_FALSE(Exists(folder));
}

} // namespace
