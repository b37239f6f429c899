#pragma once
// A date picker of a tag dialog with the record's date and time it stands
// for. What the picker shows goes back into the record only when the user
// changed it or when it shows the record's own day: a picker cannot show a
// year before 1000 (nor "0000", the common "unknown year"), a text that is
// no date, or no date at all, and writing what it shows instead would put a
// date into the file that neither the file nor the user gave.

#include "tags/LAudioTagMap.h"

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
    // Writes the picker's date and time into the record when the user
    // changed it or it shows the record's own day (or, with nowForNone, when
    // the record had no date: the picker's now); otherwise the record keeps
    // what it holds.
    void Store(const LWindow* window, LAudioTagMap* tags, bool nowForNone) const;
    // From now on the picker's value counts as the user's (a dialog's
    // "Clear" that sets it to now on the user's request).
    void TakeAsChanged() { changed_ = true; }

private:
    int picker_;
    int changedCommand_;
    const char* dateKey_;
    const char* timeKey_;
    bool changed_ = false;
    bool hadDate_ = false;
    bool showsOwnDay_ = false;
};
