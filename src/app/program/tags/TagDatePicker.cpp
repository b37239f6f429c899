#include "app/program/tags/TagDatePicker.h"

#include "app/program/tags/TagEditing.h"
#include "gui/framework/LWindow.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Whether the local day of shown is the day the date text names (a missing
// month or day counting as the first).
bool ShowsDay(const char* date, int64_t shown)
{
    int year = 0, month = 1, day = 1;
    if (std::sscanf(date, "%d-%d-%d", &year, &month, &day) < 1)
        return false;
    const time_t t = static_cast<time_t>(shown);
    struct tm local = {};
    if (localtime_r(&t, &local) == nullptr)
        return false;
    return local.tm_year + 1900 == year && local.tm_mon + 1 == month && local.tm_mday == day;
}

} // namespace

TagDatePicker::TagDatePicker(int picker, int changedCommand, const char* dateKey, const char* timeKey)
    : picker_(picker), changedCommand_(changedCommand), dateKey_(dateKey), timeKey_(timeKey)
{
}

void TagDatePicker::Show(LWindow* window, const LAudioTagMap& tags)
{
    changed_ = false;
    const char* date = tags.Get(dateKey_);
    hadDate_ = date[0] != '\0';
    window->SetDateTimeNow(picker_);
    if (const auto when = TagDateTimeSeconds(date, tags.Get(timeKey_)))
        window->SetDateTime(picker_, &*when);
    // Read back from the picker: it holds no day before its first one.
    showsOwnDay_ = hadDate_ && ShowsDay(date, window->GetDateTime(picker_));
    window->SetDateTimeCommand(picker_, changedCommand_);
}

bool TagDatePicker::Hear(int command)
{
    if (command != changedCommand_)
        return false;
    changed_ = true;
    return true;
}

void TagDatePicker::Store(const LWindow* window, LAudioTagMap* tags, bool nowForNone) const
{
    if (!changed_ && !showsOwnDay_ && (hadDate_ || !nowForNone))
        return;
    std::string date, time;
    TagDateTimeTexts(window->GetDateTime(picker_), &date, &time);
    tags->Set(dateKey_, date.c_str());
    tags->Set(timeKey_, time.c_str());
}
