#pragma once
// Root writes into any folder; without the override capability (dropped for
// the calling thread, and the threads it starts afterwards) a folder's mode
// holds for root as its owner too. Tests of a read-only folder hold one of
// these and skip when Holds() is false.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorin::test {

class WithoutWriteOverride
{
public:
    WithoutWriteOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutWriteOverride()
    {
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
    }
    WithoutWriteOverride(const WithoutWriteOverride&) = delete;
    WithoutWriteOverride& operator=(const WithoutWriteOverride&) = delete;
    bool Holds() const { return geteuid() != 0 || dropped_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

} // namespace quorin::test
