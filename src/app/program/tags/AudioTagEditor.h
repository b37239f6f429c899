#pragma once
// The "Audio Tag Editor" for WAV files: a sheet with the "Basic" page of
// RIFF INFO and cart fields. OK writes the page back into the record; the
// caller writes the file.

#include "app/program/tags/TagDatePicker.h"
#include "gui/framework/LPropertySheet.h"
#include "tags/LAudioTagMap.h"

#include <map>
#include <string>

class AudioTagBasicPage : public LPropertyPage
{
public:
    enum : int {
        kTitle = 8600,
        kArtist = 8602,
        kAlbumArtist = 8604,
        kAlbum = 8606,
        kGenre = 8608,
        kTrackNumber = 8610,
        kComment = 8612,
        kClassification = 8614,
        kStartDate = 8616,
        kEndDate = 8618,
        kOutCue = 8620,
        kClientId = 8622,
        kProducer = 8624,
        kCopyright = 8626,
        kUrl = 8630,
        kClearData = 8632,
    };
    // What the date pickers send when the user changes them.
    enum : int {
        kStartDateChanged = 8634,
        kEndDateChanged = 8636,
    };

    AudioTagBasicPage(LAudioTagMap* tags, const char* extension);

    static const LDialogTemplate* Template();
    void Layout();

    void OnCreate() override;
    void OnCommand(int command, int extra) override;
    bool CanOK() override;
    void OnHelp() override;

private:
    // True when the control still shows what it showed of the record's
    // value when the page opened (never after Clear Data).
    bool Untouched(int id, const std::string& text) const;

    LAudioTagMap* tags_;
    std::string extension_;
    // Control id -> the text it showed of the record's value when opened.
    std::map<int, std::string> shown_;
    int shownGenre_ = -1; // the genre row selected when opened
    bool cleared_ = false;
    TagDatePicker startDate_{kStartDate, kStartDateChanged, "DATE", "TIME"};
    TagDatePicker endDate_{kEndDate, kEndDateChanged, "ENDDATE", "ENDTIME"};
};

class AudioTagEditorSheet : public LPropertySheet
{
public:
    AudioTagEditorSheet(LAudioTagMap* tags, const char* extension);
    AudioTagBasicPage& Basic() { return basic_; }

private:
    AudioTagBasicPage basic_;
};

// Runs the sheet modally over parent; true when closed with OK.
bool ShowAudioTagEditor(LWindow* parent, LAudioTagMap* tags, const char* path, const char* extension);
