#pragma once
// Root reads and writes any file whatever its mode. A file left by another
// user is, for the user who meets it, a file whose mode shuts them out: with
// the override capabilities dropped, root meets its own files' modes the same
// way. For this thread (and the threads it starts afterwards), or for a
// command through CommandPrefix(). Tests hold one and skip when Holds() is
// false.

#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorin::test {

class WithoutFileOverrides
{
public:
    WithoutFileOverrides()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileOverrides()
    {
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileOverrides(const WithoutFileOverrides&) = delete;
    WithoutFileOverrides& operator=(const WithoutFileOverrides&) = delete;
    bool Holds() const { return geteuid() != 0 || dropped_; }

    // What runs a shell command without the overrides (empty for a user
    // other than root, who has none).
    static std::string CommandPrefix()
    {
        return geteuid() != 0 ? std::string()
                              : std::string("setpriv --inh-caps=-dac_override,-dac_read_search "
                                            "--bounding-set=-dac_override,-dac_read_search ");
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

} // namespace quorin::test
