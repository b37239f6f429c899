#pragma once
// The "ID Tag" dialog: every field of one file's tags, its artwork and its
// star rating. OK writes the controls back into the record; the caller
// writes the file.

#include "app/program/tags/TagDatePicker.h"
#include "gui/controls/LArtworkView.h"
#include "gui/controls/LRatingControl.h"
#include "gui/framework/LWindow.h"
#include "tags/LAudioTagMap.h"

#include <map>
#include <string>

class IdTagDialog : public LWindow, public LArtworkViewListener
{
public:
    enum : int {
        kTitle = 103,
        kArtist = 105,
        kAlbumArtist = 107,
        kAlbum = 109,
        kTrackNumber = 111,
        kDiscNumber = 113,
        kGenre = 115,
        kCategory = 117,
        kComposer = 119,
        kDate = 121,
        kComment = 123,
        kArtwork = 127,
        kBrowse = 128,
        kRemove = 129,
        kRating = 133,
        kPlayCount = 135,
        kBpm = 137,
        kProducer = 139,
        kCopyright = 141,
        kEncoder = 143,
        kEncodedBy = 145,
        kUrl = 147,
        kClear = 150,
    };
    // What the date picker sends when the user changes it.
    enum : int { kDateChanged = 1121 };

    IdTagDialog(LAudioTagMap* tags, const char* extension);
    ~IdTagDialog() override;

    static const LDialogTemplate* Template();
    void Layout();

    void OnCreate() override;
    void UpdateControls() override;
    void OnCommand(int command, int extra) override;
    bool CanOK() override;
    void OnHelp() override;
    void OnDestroy() override;

    void OnArtworkBrowse() override;
    void OnArtworkRemove() override;

    // Takes the picture file as the artwork when it decodes; otherwise says
    // why and keeps the artwork shown before. True when taken.
    bool UseArtworkFile(const char* path);
    const std::string& ArtworkPath() const { return artworkPath_; }
    LRatingControl& Rating() { return rating_; }
    LArtworkView& Artwork() { return artwork_; }

protected:
    // The picture file the user picks; false when none.
    virtual bool ChooseArtworkFile(std::string* path);
    virtual void ShowMessage(const char* text);

private:
    void ClearAll();
    void ShowCategory(const char* category);
    // Whether the control holds what the dialog showed of the record's value.
    bool Untouched(int id, const std::string& text) const;
    // The control's text into the key, unless it is untouched: the record's
    // value then stays as it stood.
    void StoreText(int id, const char* key);

    LAudioTagMap* tags_;
    std::string extension_;
    std::string artworkPath_;
    LArtworkView artwork_;
    LRatingControl rating_;
    LGuiImage starFilled_, starEmpty_, starHover_;
    TagDatePicker date_{kDate, kDateChanged, "DATE", "TIME"};
    bool cleared_ = false;
    // Control id -> the text it showed of the record's value when opened.
    std::map<int, std::string> shown_;
};

// Runs the dialog modally over parent; true when closed with OK.
bool ShowIdTagDialog(LWindow* parent, LAudioTagMap* tags, const char* extension);

// The one-line text the "Encoded By" field starts with.
std::string TagVanityText();
