/*
 * Builds a one-page property sheet that edits an audio file's tag map: text fields from a table,
 * an ID3 genre pull-down, two date pickers and a Clear Data button. The template's builder calls
 * Layout to make the controls; OnCreate fills them from the map and records what each one shows.
 * CanOK writes back only what differs from that record, or everything after Clear Data or when the
 * map had no fields. ShowAudioTagEditor runs the sheet modally and returns DoModal's result.
 */
#include "app/program/tags/AudioTagEditor.h"

#include "app/program/online/PageOpener.h"
#include "app/program/tags/IdTagDialog.h"
#include "app/program/tags/TagEditing.h"
#include "foundation/settings/LSettings.h"
#include "gui/controls/LControlStyles.h"
#include "tags/LId3Genres.h"

#include <strings.h>

namespace {

// One text input: its control id, the label shown beside it, and the tag key it reads and writes.
struct TextField
{
    int id;
    const char* label;
    const char* key;
};

constexpr TextField kTexts[] = {
    {AudioTagBasicPage::kTitle, "Title:", "TITLE"},
    {AudioTagBasicPage::kArtist, "Artist:", "ARTIST"},
    {AudioTagBasicPage::kAlbumArtist, "Album Artist:", "ALBUMARTIST"},
    {AudioTagBasicPage::kAlbum, "Album:", "ALBUM"},
    {AudioTagBasicPage::kTrackNumber, "Track Number:", "TRACKNUMBER"},
    {AudioTagBasicPage::kComment, "Comment / Description:", "COMMENT"},
    {AudioTagBasicPage::kClassification, "Classification:", "CLASSIFICATION"},
    {AudioTagBasicPage::kOutCue, "Out Cue:", "OUTCUE"},
    {AudioTagBasicPage::kClientId, "Client ID:", "CLIENTID"},
    {AudioTagBasicPage::kProducer, "Producer:", "ENCODEDBY"},
    {AudioTagBasicPage::kCopyright, "Copyright:", "COPYRIGHT"},
    {AudioTagBasicPage::kUrl, "URL:", "URL"},
};

// The template's builder callback; the window it gets is taken to be the page itself.
void Builder(LWindow* window, int, int, int)
{
    static_cast<AudioTagBasicPage*>(window)->Layout();
}

} // namespace

AudioTagBasicPage::AudioTagBasicPage(LAudioTagMap* tags, const char* extension)
    : tags_(tags), extension_(extension != nullptr ? extension : "")
{
}

const LDialogTemplate* AudioTagBasicPage::Template()
{
    static const LDialogTemplate dialogTemplate{732, 524, "Basic", false, Builder};
    return &dialogTemplate;
}

void AudioTagBasicPage::Layout()
{
    // Design coordinates are scaled and truncated, so at a factor of 1.5 the input column at 190
    // lands at 285 pixels.
    const double s = GetScaleFactor();
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    // Each input's label takes the control id just after the input's.
    auto label = [&](int id, const char* text, double y) {
        AddStaticText(id, text);
        SetStaticTextStyle(id, 0, 2);
        place(id, 10, y + 3, 170, 20);
    };
    const LTextInputStyle plain;
    double y = 12;
    auto text = [&](int id) {
        // An id missing from kTexts makes no control, yet still advances y below, leaving a blank
        // row.
        for (const TextField& field : kTexts)
            if (field.id == id) {
                label(id + 1, field.label, y);
                AddTextInputNoRect(id, plain);
                place(id, 190, y, 520, 24);
            }
        y += 30;
    };
    text(kTitle);
    text(kArtist);
    text(kAlbumArtist);
    text(kAlbum);
    label(kGenre + 1, "Genre:", y);
    AddPullDownNoRect(kGenre);
    place(kGenre, 190, y, 260, 26);
    y += 30;
    text(kTrackNumber);
    text(kComment);
    text(kClassification);
    label(kStartDate + 1, "Start Date:", y);
    CreateDateTimePicker(kStartDate, 11, static_cast<int>(190 * s), static_cast<int>(y * s),
                         static_cast<int>(200 * s), static_cast<int>(24 * s));
    y += 30;
    label(kEndDate + 1, "End Date:", y);
    CreateDateTimePicker(kEndDate, 11, static_cast<int>(190 * s), static_cast<int>(y * s),
                         static_cast<int>(200 * s), static_cast<int>(24 * s));
    y += 30;
    text(kOutCue);
    text(kClientId);
    text(kProducer);
    text(kCopyright);
    text(kUrl);
    AddPushButtonNoRect(kClearData, "Clear Data");
    place(kClearData, 190, y + 4, 120, 28);
}

void AudioTagBasicPage::OnCreate()
{
    char vanity[260] = {};
    LSettingsGetString("Settings", "VanityTag", TagVanityText().c_str(), vanity);
    SetControlText(kProducer, vanity);
    // Producer first shows the VanityTag setting; a map with fields overwrites it with its
    // ENCODEDBY value.
    if (!tags_->fields.IsEmpty())
        for (const TextField& field : kTexts)
            SetControlText(field.id, tags_->Get(field.key));
    // A date that is missing or does not read leaves its picker at now.
    startDate_.Show(this, *tags_);
    endDate_.Show(this, *tags_);
    // Row 0 is the empty entry, so genre name i sits at row i + 1.
    AddPullDownItem(kGenre, "");
    for (int i = 0; i < kId3GenreCount; ++i)
        AddPullDownItem(kGenre, kId3GenreNames[i]);
    const char* genre = tags_->Get("GENRE");
    int selected = 0;
    // The loop does not stop at a match, so the last matching name wins; "rock" matching name 4
    // selects row 5.
    for (int i = 0; i < kId3GenreCount; ++i)
        if (strcasecmp(kId3GenreNames[i], genre) == 0)
            selected = i + 1;
    // A genre of the file's own stays an item of the list, so OK keeps it.
    if (selected == 0 && genre[0] != '\0')
        selected = AddPullDownItem(kGenre, genre);
    SelectPullDownItem(kGenre, selected);
    // What the controls make of the values (a genre's capitals, a line end)
    // is what OK compares with: a field still showing it keeps the record's
    // own value.
    if (!tags_->fields.IsEmpty()) {
        // With an empty map shown_ stays empty, so Untouched is false for every field and CanOK
        // writes them all, the vanity producer included.
        for (const TextField& field : kTexts)
            GetControlTextLong(field.id, shown_[field.id]);
        shownGenre_ = GetPullDownSelection(kGenre);
    }
}

void AudioTagBasicPage::OnCommand(int command, int extra)
{
    // Both date helpers see every command before Clear Data is handled.
    startDate_.Hear(command);
    endDate_.Hear(command);
    if (command == kClearData) {
        // The texts and the genre; the two dates keep what they show.
        for (const TextField& field : kTexts)
            SetControlText(field.id, "");
        SelectPullDownItem(kGenre, 0);
        cleared_ = true; // every field is the user's now, also one typed again as it was
    }
    LPropertyPage::OnCommand(command, extra);
}

bool AudioTagBasicPage::CanOK()
{
    // For a ".wav" extension, compared ignoring case, this fixed field is set before the other
    // fields are written.
    if (strcasecmp(extension_.c_str(), ".wav") == 0)
        tags_->Set("PRODUCERAPPVERSION", "3.00");
    for (const TextField& field : kTexts) {
        std::string text;
        GetControlTextLong(field.id, text);
        if (!Untouched(field.id, text))
            tags_->Set(field.key, text.c_str());
    }
    const int genreRow = GetPullDownSelection(kGenre);
    // The genre is written when it was cleared or its row changed; a row below 0 writes an empty
    // genre.
    if (cleared_ || genreRow != shownGenre_) {
        std::string genre;
        if (genreRow >= 0)
            GetPullDownItemTextLong(kGenre, genreRow, genre);
        tags_->Set("GENRE", genre.c_str());
    }
    // A recording date is the file's or the user's: a picker that only
    // shows now, for a file without that date, writes nothing.
    startDate_.Store(this, tags_, false);
    endDate_.Store(this, tags_, false);
    return true;
}

// Clear Data marks every field as changed, even one whose text is typed back to what was shown.
bool AudioTagBasicPage::Untouched(int id, const std::string& text) const
{
    const auto shown = shown_.find(id);
    return !cleared_ && shown != shown_.end() && shown->second == text;
}

void AudioTagBasicPage::OnHelp()
{
    LOpenKnowledgeBaseArticleOrTell(GetView(), kTagEditingArticle);
}

AudioTagEditorSheet::AudioTagEditorSheet(LAudioTagMap* tags, const char* extension) : basic_(tags, extension)
{
    AddPage(&basic_, AudioTagBasicPage::Template(), "Basic");
}

// path is not used; a null parent makes the sheet open with no owner view.
bool ShowAudioTagEditor(LWindow* parent, LAudioTagMap* tags, const char* path, const char* extension)
{
    (void)path;
    AudioTagEditorSheet sheet(tags, extension);
    return sheet.DoModal(parent != nullptr ? parent->GetView() : nullptr, "Audio Tag Editor", 0);
}
