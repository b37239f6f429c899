#pragma once
// The lines the program logs while an object of this class lives, to look
// for what a test expects to be logged.

#include "foundation/log/LLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace quorin::test {

class LogLines : public LLogObserver
{
public:
    LogLines() { LGetGlobalLog()->SetObserver(this); }
    ~LogLines() override { LGetGlobalLog()->SetObserver(nullptr); }
    void OnLogLine(const char*, const char* text, int) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(text);
    }
    bool Has(const std::string& part)
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& line : lines_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace quorin::test
