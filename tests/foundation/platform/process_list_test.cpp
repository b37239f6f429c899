// Finding running processes by command name and by executable.

#include "foundation/platform/LProcessList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(ProcessList, FindsProcessesByCommandName)
{
    // This test program's own command name (at most 15 bytes of its file name).
    char comm[64] = {};
    FILE* file = std::fopen("/proc/self/comm", "r");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(std::fgets(comm, sizeof comm, file), nullptr);
    std::fclose(file);
    comm[std::strcspn(comm, "\n")] = '\0';
    EXPECT_TRUE(LIsProcessRunning(comm));
    EXPECT_FALSE(LIsProcessRunning("no-such-proc-x"));
    EXPECT_FALSE(LIsProcessRunning(""));
    // Longer than the kernel keeps: never a match, not even by its first part.
    EXPECT_FALSE(LIsProcessRunning((std::string(comm) + "-and-more-text").c_str()));
}

TEST(ProcessList, FindsProcessesByExecutable)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    pid_t pid = -1;
    EXPECT_TRUE(LFindProcessByExecutable(self, &pid));
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(LFindProcessByExecutable("/no/such/program", &pid));
}

} // namespace
