/*
 * Tests a wrapper around one System V semaphore. The fixture creates a private one-semaphore set,
 * makes it free, removes it after each test and reads its value with GETVAL. The tests cover
 * locking and unlocking between values 0 and 1, the retry schedule of a timed TryLock seen through
 * an overridden Pause, failure with no semaphore or a removed set, and the system giving back the
 * lock of a process that exits.
 */
#include "foundation/threads/LSystemSemaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A private semaphore set of one, created free (value 1) as the component
// installer creates its own.
class SystemSemaphoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        id_ = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
        ASSERT_GE(id_, 0);
        // A value of 1 means free; taking the lock brings it to 0.
        ASSERT_EQ(semctl(id_, 0, SETVAL, 1), 0);
    }
    void TearDown() override
    {
        // A test that removes the set itself sets id_ to -1, so the set is not removed a second
        // time here.
        if (id_ >= 0)
            semctl(id_, 0, IPC_RMID);
    }
    int Value() const { return semctl(id_, 0, GETVAL); }

    int id_ = -1;
};

TEST_F(SystemSemaphoreTest, LockTryLockAndUnlock)
{
    LSystemSemaphore semaphore(1234, id_);
    ASSERT_TRUE(semaphore.Lock());
    EXPECT_EQ(Value(), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.TryLock(35));
    // The semaphore is held, so the 35 ms try must fail after waiting; 25 ms leaves slack for
    // timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_TRUE(semaphore.Unlock());
    EXPECT_EQ(Value(), 1);
    EXPECT_TRUE(semaphore.TryLock(0));
    EXPECT_TRUE(semaphore.Unlock());
}

// Counts the pauses and, at a chosen one, gives the lock back as another
// holder would.
class PausingSemaphore : public LSystemSemaphore
{
public:
    PausingSemaphore(int id, int releaseAt) : LSystemSemaphore(0, id), releaseAt_(releaseAt) {}
    std::vector<uint32_t> pauses;

protected:
    void Pause(uint32_t ms) override
    {
        pauses.push_back(ms);
        // A releaseAt of 0 never matches, because the size is at least 1 after the push, so such a
        // semaphore stays held.
        if (int(pauses.size()) == releaseAt_)
            semctl(id, 0, SETVAL, 1);
    }

private:
    int releaseAt_;
};

TEST_F(SystemSemaphoreTest, TryLockTriesAgainAfterItsLastPause)
{
    ASSERT_EQ(semctl(id_, 0, SETVAL, 0), 0); // held elsewhere
    // Pauses come in 10 ms steps with the remainder last, so 25 gives 10, 10 and 5. A release at
    // the last pause still means the lock is taken, which shows that TryLock tries once more after
    // that pause. A 0 ms try makes one attempt and no pause.
    struct Case
    {
        uint32_t ms;
        int releaseAt;
        bool taken;
        std::vector<uint32_t> pauses;
    } cases[] = {
        {10, 1, true, {10}},          {30, 3, true, {10, 10, 10}}, {25, 3, true, {10, 10, 5}},
        {30, 0, false, {10, 10, 10}}, {0, 0, false, {}},
    };
    for (const Case& c : cases) {
        // Each case starts held again, because a case that took the lock never unlocks it.
        ASSERT_EQ(semctl(id_, 0, SETVAL, 0), 0);
        PausingSemaphore semaphore(id_, c.releaseAt);
        EXPECT_EQ(semaphore.TryLock(c.ms), c.taken) << c.ms;
        EXPECT_EQ(semaphore.pauses, c.pauses) << c.ms;
    }
}

TEST_F(SystemSemaphoreTest, WithoutASemaphoreNothingIsTaken)
{
    // A default-constructed wrapper has no semaphore, so all three calls report failure.
    LSystemSemaphore none;
    EXPECT_FALSE(none.Lock());
    EXPECT_FALSE(none.TryLock(20));
    EXPECT_FALSE(none.Unlock());
}

TEST_F(SystemSemaphoreTest, ARemovedSetFailsInsteadOfBlocking)
{
    LSystemSemaphore semaphore(0, id_);
    semctl(id_, 0, IPC_RMID);
    id_ = -1;
    // With the set gone under it, Lock must return false rather than block.
    EXPECT_FALSE(semaphore.Lock());
    EXPECT_FALSE(semaphore.TryLock(50));
}

TEST_F(SystemSemaphoreTest, TheSystemReleasesTheLockOfAProcessThatEnds)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LSystemSemaphore semaphore(0, id_);
        bool locked = semaphore.Lock();
        (void)!write(ready[1], "x", 1);
        // Sleeping after the lock keeps it held while the parent's try fails.
        usleep(100 * 1000);
        _exit(locked ? 0 : 1); // ends holding the lock
    }
    char byte;
    // Blocks until the child reports that it holds the lock.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    LSystemSemaphore semaphore(0, id_);
    EXPECT_FALSE(semaphore.TryLock(20)); // held by the child
    EXPECT_TRUE(semaphore.Lock());       // given back when the child exits
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(semaphore.Unlock());
    close(ready[0]);
    close(ready[1]);
}

} // namespace
