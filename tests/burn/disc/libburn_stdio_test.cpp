// The real libburn backend on a stdio: pseudo-drive (a file standing in for
// a disc): what can be asked of any drive, and a data write followed through
// its status lines.

#include "burn/audiocd/AiffFixture.h"
#include "burn/disc/BurnTestContext.h"
#include "support/TempHome.h"

#include "burn/disc/LDiscServices.h"
#include "burn/disc/LLibburnBackend.h"
#include "burn/disc/LMediaProfileTable.h"

#include <libburn/libburn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace quorin::test;

namespace {

class LibburnStdioTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!LLibburnBackend::Start())
            GTEST_SKIP() << "libburn could not be started";
    }
    LLibburnBackend backend_{"/nonexistent"};
};

TEST_F(LibburnStdioTest, GrabStatusProfileAndSpace)
{
    const std::string address = "stdio:" + home_.Path("disc.img");
    std::string message;
    std::unique_ptr<LBurnDrive> drive = backend_.Grab(address, &message);
    ASSERT_TRUE(drive) << message;
    EXPECT_EQ(drive->DiscStatus(), LBurnDiscStatus::Blank);
    std::string name;
    const int profile = drive->Profile(&name);
    EXPECT_NE(profile, 0);
    EXPECT_FALSE(name.empty());
    EXPECT_GT(drive->FreeBlocks(), 0);
    EXPECT_EQ(drive->UsedBlocks(), 0);
    EXPECT_TRUE(drive->Reassess());
    EXPECT_EQ(drive->Activity(nullptr), LBurnDriveActivity::Idle);

    LBurnResult result;
    int64_t freeBlocks = 0, usedBlocks = -1;
    uint32_t media = 0;
    EXPECT_EQ(LGetMediaCapacity(result, *drive, freeBlocks, usedBlocks, media), 0);
    // An image file's free space is its file system's, which the tests running
    // beside this one change: the capacity follows the drive's figure, not
    // some other unit of it.
    constexpr int64_t kOneGiBInBlocks = 512 * 1024;
    EXPECT_NEAR(static_cast<double>(freeBlocks), static_cast<double>(drive->FreeBlocks()), kOneGiBInBlocks);
    EXPECT_EQ(usedBlocks, 0);
    EXPECT_EQ(media, LMediaCodeForProfile(profile));
}

TEST_F(LibburnStdioTest, MissingDriveCannotBeGrabbed)
{
    std::string message;
    EXPECT_FALSE(backend_.Grab("/nonexistent/sr0", &message));
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(backend_.DriveAddresses().empty());
    LBurnResult result;
    int64_t freeBlocks, usedBlocks;
    uint32_t media;
    EXPECT_EQ(LReadDiscState(result, backend_, 0, freeBlocks, usedBlocks, media), 15);
}

// A context that tells another thread when the track is seen being written.
class WatchedContext : public BurnTestContext
{
public:
    void MessageLevel(const char* text, int level) override
    {
        BurnTestContext::MessageLevel(text, level);
        if (level == 1 && std::string(text) == "Writing track 1 ...")
            sawWriting = true;
    }
    std::atomic<bool> sawWriting{false};
};

TEST_F(LibburnStdioTest, DataWriteShowsItsStatusLinesInOrder)
{
    std::vector<unsigned char> data(2048 * 600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 2048);
    const std::string output = home_.Path("disc.img");

    std::string message;
    std::unique_ptr<LBurnDrive> drive = backend_.Grab("stdio:" + output, &message);
    ASSERT_TRUE(drive) << message;
    // The track comes through a pipe that this test feeds: a write that ends
    // between two polls shows no "Writing" line (the job promises the order
    // of the lines it shows, not that a poll catches every state), so the
    // second half is held back until the track has been seen being written.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    burn::burn_source* source = burn::burn_fd_source_new(pipeEnds[0], -1, static_cast<off_t>(data.size()));
    ASSERT_NE(source, nullptr);
    LBurnWriteRequest request;
    request.sao = false;
    request.tracks.push_back(LBurnWriteTrack{source, false});
    const bool started = drive->StartWrite(request);
    burn::burn_source_free(source); // the drive holds its own reference, and the read end
    if (!started)
        close(pipeEnds[1]);
    ASSERT_TRUE(started) << drive->LastMessage();

    WatchedContext context;
    bool heldUntilSeen = false;
    std::thread feeder([&] {
        auto feed = [&](size_t from, size_t to) {
            while (from < to) {
                const ssize_t n = write(pipeEnds[1], data.data() + from, to - from);
                if (n <= 0)
                    return;
                from += static_cast<size_t>(n);
            }
        };
        feed(0, data.size() / 2);
        // Bounded only so that a fault ends the test instead of hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!context.sawWriting && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        heldUntilSeen = context.sawWriting;
        feed(data.size() / 2, data.size());
        close(pipeEnds[1]);
    });
    LBurnWaitBounds bounds;
    bounds.pollMs = 1;
    const LBurnJobOutcome outcome = LRunBurnJob(&context, *drive, bounds, true);
    feeder.join();
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    EXPECT_TRUE(outcome.idle);
    drive->FinishWrite();
    EXPECT_TRUE(heldUntilSeen) << "the track was never seen being written";

    const std::vector<unsigned char> written = ReadBytes(output);
    ASSERT_GE(written.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), written.begin()));

    // Every line seen belongs to a write, and they come in the order of the
    // steps.
    const std::vector<std::string> order = {"Preparing...",
                                            "Opening Session...",
                                            "Opening Track...",
                                            "Writing track 1 ...",
                                            "Closing... (this might take a while)",
                                            "Finishing..."};
    size_t at = 0;
    for (const std::string& line : context.lines[1]) {
        const auto it = std::find(order.begin(), order.end(), line);
        ASSERT_NE(it, order.end()) << line;
        const size_t pos = static_cast<size_t>(it - order.begin());
        EXPECT_GE(pos, at) << line << " after " << order[at];
        at = std::max(at, pos);
    }
    EXPECT_TRUE(drive->Reassess());
}

TEST_F(LibburnStdioTest, AudioIsRefusedOnAPseudoDrive)
{
    std::string message;
    std::unique_ptr<LBurnDrive> drive = backend_.Grab("stdio:" + home_.Path("audio.img"), &message);
    ASSERT_TRUE(drive) << message;
    const std::string input = home_.Path("silence.raw");
    WriteBytes(input, std::vector<unsigned char>(2352 * 300));
    burn::burn_source* source = burn::burn_file_source_new(input.c_str(), nullptr);
    LBurnWriteRequest request;
    request.tracks.push_back(LBurnWriteTrack{source, true});
    bool started = drive->StartWrite(request);
    burn::burn_source_free(source);
    if (started) {
        BurnTestContext context;
        const LBurnJobOutcome outcome = LRunBurnJob(&context, *drive, LBurnWaitBounds{}, true);
        drive->FinishWrite();
        EXPECT_EQ(outcome.status, 2);
        EXPECT_FALSE(outcome.message.empty());
    } else {
        EXPECT_FALSE(drive->LastMessage().empty());
    }
}

} // namespace
