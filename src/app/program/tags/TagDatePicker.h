#pragma once
// A date picker of a tag dialog with the record's date and time it stands
// for. The record's date stays as it is, in its own precision, unless the
// user changed the picker: a picker shows a day and a time, so a year alone
// ("1965") or a day without a time would come back with a first of January
// and a midnight nobody gave. It cannot show a year before 1000 (nor "0000",
// the common "unknown year"), a text that is no date, or no date at all,
// and writing what it shows instead would put a date into the file that
// neither the file nor the user gave.

#include "tags/LAudioTagMap.h"

#include <cstdint>

class LWindow;

class TagDatePicker
{
public:
    // picker: the control; changedCommand: what the user's changes of it send.
    TagDatePicker(int picker, int changedCommand, const char* dateKey, const char* timeKey);

    // Sets the picker to the record's date, or to now when it has none that
    // reads, and from then on hears the user's changes.
    void Show(LWindow* window, const LAudioTagMap& tags);
    // True when the command is the user's change of this picker.
    bool Hear(int command);
    // Writes the picker's date into the record when the user changed it:
    // as precise as the record's own date and as much finer as the user's
    // change reaches (a new day of a year-only date gives the day, a new
    // time the time), or whole where the picker did not show the record's
    // day. With nowForNone a record without a date gets the picker's now.
    // Otherwise the record keeps what it holds.
    void Store(const LWindow* window, LAudioTagMap* tags, bool nowForNone) const;
    // From now on the picker's value counts as the user's, whole (a dialog's
    // "Clear" that sets it to now on the user's request).
    void TakeAsChanged()
    {
        changed_ = true;
        whole_ = true;
    }

private:
    int picker_;
    int changedCommand_;
    const char* dateKey_;
    const char* timeKey_;
    bool changed_ = false;
    bool whole_ = false;
    bool hadDate_ = false;
    bool hadTime_ = false;
    bool showsOwnDay_ = false;
    // How many of year, month and day the record's date names.
    int dateParts_ = 0;
    // What the picker showed of the record's date, to tell what the user
    // changed.
    int64_t shown_ = 0;
};
