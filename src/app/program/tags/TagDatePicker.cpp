#include "app/program/tags/TagDatePicker.h"

#include "app/program/tags/TagEditing.h"
#include "gui/framework/LWindow.h"
#include "tags/LId3v2Tag.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool LocalParts(int64_t seconds, struct tm* local)
{
    const time_t t = static_cast<time_t>(seconds);
    *local = {};
    return localtime_r(&t, local) != nullptr;
}

// How many of year, month and day the date text names: "1965" 1,
// "1965-05" 2, "1965-05-01" 3; 0 for no date.
int DateParts(const char* date)
{
    int year = 0, month = 0, day = 0;
    const int parts = std::sscanf(date, "%d-%d-%d", &year, &month, &day);
    return parts < 0 ? 0 : parts;
}

// Whether the local day of shown is the day the date text names (a missing
// month or day counting as the first).
bool ShowsDay(const char* date, int64_t shown)
{
    int year = 0, month = 1, day = 1;
    if (std::sscanf(date, "%d-%d-%d", &year, &month, &day) < 1)
        return false;
    struct tm local;
    if (!LocalParts(shown, &local))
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
    whole_ = false;
    const char* date = tags.Get(dateKey_);
    // Date frames that say nothing readable are still the file's date: the
    // picker shows now for them, and an OK that did not touch it keeps them.
    const bool ownFrames = std::strcmp(dateKey_, "DATE") == 0 && Id3RecordHoldsUnreadDate(tags);
    hadDate_ = date[0] != '\0' || ownFrames;
    hadTime_ = tags.Get(timeKey_)[0] != '\0';
    dateParts_ = DateParts(date);
    window->SetDateTimeNow(picker_);
    if (const auto when = TagDateTimeSeconds(date, tags.Get(timeKey_)))
        window->SetDateTime(picker_, &*when);
    // Read back from the picker: it holds no day before its first one.
    shown_ = window->GetDateTime(picker_);
    showsOwnDay_ = hadDate_ && ShowsDay(date, shown_);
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
    if (!changed_ && (hadDate_ || !nowForNone))
        return;
    // The date written now takes the place of any the program could not read.
    if (std::strcmp(dateKey_, "DATE") == 0)
        Id3ForgetUnreadDate(tags);
    const int64_t value = window->GetDateTime(picker_);
    std::string date, time;
    TagDateTimeTexts(value, &date, &time);
    struct tm was, now;
    if (!changed_ || whole_ || !hadDate_ || !showsOwnDay_ || !LocalParts(shown_, &was) ||
        !LocalParts(value, &now)) {
        tags->Set(dateKey_, date.c_str());
        tags->Set(timeKey_, time.c_str());
        return;
    }
    // The user changed the record's own date: what the record named stays
    // named, and what the user set is added. A time belongs to a day.
    const bool timeSet = now.tm_hour != was.tm_hour || now.tm_min != was.tm_min || now.tm_sec != was.tm_sec;
    const bool writeTime = hadTime_ || timeSet;
    // A new month of a year alone takes the day shown with it: an MP3's tag
    // holds a year or a whole day, and a month alone would be lost.
    int parts = dateParts_;
    if (writeTime || now.tm_mday != was.tm_mday || (now.tm_mon != was.tm_mon && parts < 2))
        parts = 3;
    tags->Set(dateKey_, date.substr(0, parts >= 3 ? 10 : parts == 2 ? 7 : 4).c_str());
    if (writeTime)
        tags->Set(timeKey_, time.c_str());
}
