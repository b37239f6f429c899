// The tag dialogs on real files: the ID Tag dialog's fields, stars and
// artwork as mutagen reads them back, the pickers' dates written on OK,
// pictures that do not decode refused; the WAV editor keeping its chunks and
// its own genre; Edit Audio Tags reporting only what the user edited.
#include "TagEditorTestSupport.h"

#include "app/program/tags/AudioTagEditor.h"
#include "app/program/tags/EditAudioTagsDialog.h"
#include "app/program/tags/IdTagDialog.h"
#include "app/program/tags/TagEditing.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "online/RecordedOpener.h"
#include "tags/LAudioFileTags.h"

#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtComboBoxImpl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tagedit;
using quorin::test::GuiApp;
using quorin::test::PumpFor;
using quorin::test::PumpUntil;
using quorin::test::TempHome;

namespace {

class TestIdTagDialog : public IdTagDialog
{
public:
    using IdTagDialog::IdTagDialog;
    std::vector<std::string> messages;
    std::string pick;

protected:
    void ShowMessage(const char* text) override { messages.push_back(text); }
    bool ChooseArtworkFile(std::string* path) override
    {
        *path = pick;
        return !pick.empty();
    }
};

struct DialogTest : ::testing::Test
{
    void SetUp() override { GuiApp(); }
    std::unique_ptr<TestIdTagDialog> Open(LAudioTagMap* tags, const char* extension = ".mp3")
    {
        auto dialog = std::make_unique<TestIdTagDialog>(tags, extension);
        EXPECT_TRUE(dialog->CreateFromTemplate(IdTagDialog::Template()));
        EXPECT_TRUE(dialog->ShowModeless(nullptr, LPlacementCenterOnScreen));
        PumpFor(10);
        return dialog;
    }
    // Opens the dialog that edits the tags of a WAV (the Audio Tag Editor)
    // or of an MP3 (the ID3 tag dialog), hands its recording date picker to
    // `onDate` and takes OK.
    bool EditTheDate(LAudioTagMap* tags, bool wav, const std::function<void(QDateTimeEdit*)>& onDate);
    std::string Text(LWindow* window, int id)
    {
        std::string text;
        window->GetControlTextLong(id, text);
        return text;
    }
    TempHome home;
};

TEST_F(DialogTest, IdTagDialogEditsAnMp3AsTaggersReadIt)
{
    TAGTEST_REQUIRE_MUTAGEN();
    const std::string path = home.Path("song.mp3");
    const std::string oldCover = MakePicture(home.Root(), "old.png");
    MakeTaggedMp3(path, "Old Title", "2003-04-05", "old note", oldCover, "Rock", 64);
    const std::string audio = Mp3Audio(ReadFileBytes(path));
    const auto before = Dump(path);
    const std::string cover = home.Path("new.png");
    ASSERT_EQ(RunCommand("convert -size 16x12 xc:navy " + Quote(cover)), 0);

    LAudioTagMap tags;
    ReadAudioFileTags(&tags, path.c_str());
    auto dialog = Open(&tags);
    EXPECT_EQ(Text(dialog.get(), IdTagDialog::kTitle), "Old Title");
    EXPECT_EQ(dialog->Rating().GetRating(), 2);
    EXPECT_TRUE(dialog->Artwork().HasPicture());
    dialog->SetControlText(IdTagDialog::kTitle, "New Title");
    dialog->SetControlText(IdTagDialog::kArtist, "New Artist");
    dialog->SetControlText(IdTagDialog::kAlbum, "New Album");
    dialog->SetComboBoxText(IdTagDialog::kGenre, "Jazz");
    dialog->SetControlText(IdTagDialog::kComment, "line one\nline two");
    dialog->Rating().SetRating(5);
    dialog->pick = cover;
    dialog->SendCommand(IdTagDialog::kBrowse);
    EXPECT_EQ(dialog->ArtworkPath(), cover);
    char folder[260] = {};
    LSettingsGetString("Settings", "ImageSearchPath", "", folder);
    EXPECT_EQ(std::string(folder), home.Root());
    dialog->SendCommand(kCommandOK);
    PumpFor(10);
    ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));

    auto after = Dump(path);
    EXPECT_EQ(after["TIT2"], "New Title");
    EXPECT_EQ(after["TPE1"], "New Artist");
    EXPECT_EQ(after["TALB"], "New Album");
    EXPECT_EQ(after["TCON"], "Jazz");
    EXPECT_EQ(after["COMM"], "line one|line two");
    EXPECT_EQ(after["POPM"], "255");
    EXPECT_EQ(after["APIC"], CaptureCommand("sha1sum " + Quote(cover) + " | cut -c1-40 | tr -d '\\n'"));
    EXPECT_EQ(after["TDRC"], "2003-04-05") << "the file's date as it was: a day, no time";
    for (const char* kept : {"TXXX", "USLT", "PRIV"})
        EXPECT_EQ(after[kept], before.at(kept)) << kept;
    EXPECT_EQ(Mp3Audio(ReadFileBytes(path)), audio);
}

TEST_F(DialogTest, StarsFollowTheRatingTableAndNoneRemovesIt)
{
    TAGTEST_REQUIRE_MUTAGEN();
    const struct
    {
        int stored;
        int shown;
        int set;          // -1: left as shown
        const char* popm; // what mutagen reads after OK, "" for no frame
    } cases[] = {{64, 2, -1, "64"}, {200, 4, -1, "196"}, {128, 3, 0, ""}, {0, 0, 1, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string path = home.Path("r" + std::to_string(c.stored) + ".mp3");
        MakeTaggedMp3(path, "T", "", "c", "", "", c.stored);
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        auto dialog = Open(&tags);
        EXPECT_EQ(dialog->Rating().GetRating(), c.shown);
        if (c.set >= 0)
            dialog->Rating().SetRating(c.set);
        dialog->SendCommand(kCommandOK);
        ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
        auto after = Dump(path);
        if (c.popm[0] == '\0')
            EXPECT_EQ(after.count("POPM"), 0u);
        else
            EXPECT_EQ(after["POPM"], c.popm);
    }
}

// OK writes the picker's date and time whatever happened to it: a file
// without a date gets now, as does Clear (which also leaves only the keys OK
// writes).
TEST_F(DialogTest, OkWritesThePickersDateAndTime)
{
    const struct
    {
        const char* what;
        const char* date; // the record's
        bool clear;
        bool userSets;
        const char* want; // "DATE" and "TIME" after OK; null: now
    } cases[] = {
        {"no date, untouched", nullptr, false, false, nullptr},
        {"no date, cleared", nullptr, true, false, nullptr},
        {"a date, untouched", "1987-06-05", false, false, "1987-06-05 10:11:12"},
        {"a date, cleared", "1987-06-05", true, false, nullptr},
        {"no date, set by the user", nullptr, false, true, "2010-01-02 03:04:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LAudioTagMap tags;
        tags.Set("TITLE", "T");
        tags.Set("LYRICS", "words");
        if (c.date) {
            tags.Set("DATE", c.date);
            tags.Set("TIME", "10:11:12");
        }
        const int64_t before = time(nullptr);
        auto dialog = Open(&tags);
        if (c.clear)
            dialog->SendCommand(IdTagDialog::kClear);
        if (c.userSets) {
            const int64_t when = *TagDateTimeSeconds("2010-01-02", "03:04:05");
            dialog->SetDateTime(IdTagDialog::kDate, &when);
            dialog->SendCommand(IdTagDialog::kDate); // as the picker reports the user's change
        }
        dialog->SendCommand(kCommandOK);
        const int64_t after = time(nullptr);
        if (c.want != nullptr) {
            EXPECT_EQ(std::string(tags.Get("DATE")) + " " + tags.Get("TIME"), c.want);
        } else {
            const int64_t written = TagDateTimeSeconds(tags.Get("DATE"), tags.Get("TIME")).value_or(0);
            EXPECT_GE(written, before - 1) << tags.Get("DATE") << " " << tags.Get("TIME");
            EXPECT_LE(written, after);
        }
        EXPECT_STREQ(tags.Get("TITLE"), c.clear ? "" : "T");
        EXPECT_EQ(tags.Has("LYRICS"), !c.clear) << "Clear leaves only the keys OK writes";
        if (c.clear) {
            EXPECT_TRUE(tags.Has("IMAGE") && tags.Get("IMAGE")[0] == '\0');
        }
    }
}

TEST_F(DialogTest, APictureThatDoesNotDecodeIsRefused)
{
    const std::string good = MakePicture(home.Root(), "good.png");
    const std::string bad = home.Path("broken.jpg");
    WriteFileBytes(bad, "\xFF\xD8\xFF\xE0 not really a picture");
    LAudioTagMap tags;
    tags.Set("TITLE", "T");
    auto dialog = Open(&tags);
    EXPECT_FALSE(dialog->IsControlEnabled(IdTagDialog::kRemove));
    ASSERT_TRUE(dialog->UseArtworkFile(good.c_str()));
    EXPECT_TRUE(dialog->IsControlEnabled(IdTagDialog::kRemove));
    dialog->pick = bad;
    dialog->SendCommand(IdTagDialog::kBrowse);
    ASSERT_EQ(dialog->messages.size(), 1u);
    EXPECT_NE(dialog->messages[0].find(bad), std::string::npos) << dialog->messages[0];
    EXPECT_EQ(dialog->ArtworkPath(), good);
    EXPECT_TRUE(dialog->Artwork().HasPicture());
    dialog->SendCommand(kCommandOK);
    EXPECT_EQ(ReadFileBytes(tags.Get("IMAGE")), ReadFileBytes(good));
}

// An MP3 whose own picture the dialog cannot decode (the JPEG or PNG magic
// followed by random bytes): opened, left as it was and confirmed, the file
// keeps its picture; the view is empty and Remove still takes it out.
TEST_F(DialogTest, AnUndecodablePictureOfTheFileSurvivesAnOkThatDidNotTouchIt)
{
    TAGTEST_REQUIRE_MUTAGEN();
    const struct
    {
        const char* name;
        std::string magic;
    } pictures[] = {
        {"cover.jpg", std::string("\xFF\xD8\xFF\xE0", 4)},
        {"cover.png", std::string("\x89PNG\r\n\x1A\n", 8)},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const std::string cover = home.Path(picture.name);
        ASSERT_EQ(RunCommand("head -c 20000 /dev/urandom > " + Quote(home.Path("noise"))), 0);
        WriteFileBytes(cover, picture.magic + ReadFileBytes(home.Path("noise")));
        const std::string coverSum =
            CaptureCommand("sha1sum " + Quote(cover) + " | cut -c1-40 | tr -d '\\n'");
        for (const bool remove : {false, true}) {
            const std::string path = home.Path(remove ? "removed.mp3" : "kept.mp3");
            MakeTaggedMp3(path, "Title", "2003-04-05", "note", cover);
            ASSERT_EQ(Dump(path)["APIC"], coverSum);

            LAudioTagMap tags;
            ReadAudioFileTags(&tags, path.c_str());
            auto dialog = Open(&tags);
            EXPECT_FALSE(dialog->Artwork().HasPicture());
            EXPECT_TRUE(dialog->IsControlEnabled(IdTagDialog::kRemove));
            if (remove)
                dialog->SendCommand(IdTagDialog::kRemove);
            dialog->SendCommand(kCommandOK);
            PumpFor(10);
            ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
            const auto after = Dump(path);
            EXPECT_EQ(after.count("APIC") != 0 ? after.at("APIC") : "", remove ? "" : coverSum);
            EXPECT_EQ(after.at("TIT2"), "Title");
        }
    }
}

// The sheet runs modally: its page is filled and confirmed from inside the loop.
bool RunWavEditor(LAudioTagMap* tags, const std::function<void(AudioTagBasicPage&)>& edit)
{
    AudioTagEditorSheet sheet(tags, ".wav");
    bool ran = false;
    QTimer::singleShot(50, [&] {
        ran = true;
        edit(sheet.Basic());
        sheet.SendCommand(kCommandOK);
    });
    const bool ok = sheet.DoModal(nullptr, "Audio Tag Editor", 0);
    EXPECT_TRUE(ran);
    return ok;
}

std::string Samples(const std::string& path)
{
    return CaptureCommand("sox " + Quote(path) + " -t raw - 2>/dev/null | sha1sum | cut -c1-40");
}

TEST_F(DialogTest, WavEditorChangesInfoAndKeepsTheRest)
{
    const std::string path = home.Path("take.wav");
    MakeWav(path);
    {
        LAudioTagMap seed;
        seed.Set("TITLE", "Take One");
        seed.Set("ARTIST", "Band");
        seed.Set("GENRE", "Porch Stomp");
        seed.Set("ORIGINATOR", "Deck A");
        seed.Set("CUTID", "CUT42");
        seed.Set("DATE", "2019-08-07");
        seed.Set("TIME", "06:05:04");
        ASSERT_TRUE(WriteAudioFileTags(&seed, path.c_str()));
    }
    const std::string bytes = ReadFileBytes(path);
    const std::string bext = RiffChunk(bytes, "bext"), cart = RiffChunk(bytes, "cart");
    ASSERT_FALSE(bext.empty());
    ASSERT_FALSE(cart.empty());
    const std::string samples = Samples(path);

    LAudioTagMap tags;
    ReadAudioFileTags(&tags, path.c_str());
    ASSERT_TRUE(RunWavEditor(&tags, [&](AudioTagBasicPage& page) {
        char genre[260] = {};
        page.GetPullDownSelectedText(AudioTagBasicPage::kGenre, genre);
        EXPECT_STREQ(genre, "Porch Stomp");
        page.SetControlText(AudioTagBasicPage::kTitle, "Take Two");
    }));
    EXPECT_STREQ(tags.Get("GENRE"), "Porch Stomp");
    EXPECT_STREQ(tags.Get("DATE"), "2019-08-07");
    EXPECT_STREQ(tags.Get("TIME"), "06:05:04");
    // A file without an end date: its picker showed now, which is no date
    // of the file's, and OK writes none.
    EXPECT_FALSE(tags.Has("ENDDATE"));
    ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));

    const std::string now = ReadFileBytes(path);
    EXPECT_NE(RiffChunk(now, "LIST").find("Take Two"), std::string::npos);
    EXPECT_EQ(Samples(path), samples);
    LAudioTagMap back;
    ReadAudioFileTags(&back, path.c_str());
    EXPECT_STREQ(back.Get("TITLE"), "Take Two");
    EXPECT_STREQ(back.Get("ORIGINATOR"), "Deck A");
    EXPECT_STREQ(back.Get("CUTID"), "CUT42");
    EXPECT_STREQ(back.Get("GENRE"), "Porch Stomp");
    EXPECT_STREQ(back.Get("DATE"), "2019-08-07");
    if (HaveTool("exiftool")) {
        const std::string exif = CaptureCommand("exiftool -s -Title -Originator " + Quote(path));
        EXPECT_NE(exif.find("Take Two"), std::string::npos) << exif;
        EXPECT_NE(exif.find("Deck A"), std::string::npos) << exif;
    }

    // Clear Data empties the texts and the genre; the dates stay, and the
    // written file keeps them while the emptied fields leave it.
    const std::string endDate = back.Get("ENDDATE"), endTime = back.Get("ENDTIME");
    ASSERT_TRUE(RunWavEditor(
        &back, [](AudioTagBasicPage& page) { page.SendCommand(AudioTagBasicPage::kClearData); }));
    EXPECT_STREQ(back.Get("TITLE"), "");
    EXPECT_STREQ(back.Get("GENRE"), "");
    EXPECT_STREQ(back.Get("DATE"), "2019-08-07");
    EXPECT_STREQ(back.Get("TIME"), "06:05:04");
    EXPECT_EQ(back.Get("ENDDATE"), endDate);
    EXPECT_EQ(back.Get("ENDTIME"), endTime);
    ASSERT_TRUE(WriteEditedTags(&back, path.c_str(), nullptr));
    LAudioTagMap cleared;
    ReadAudioFileTags(&cleared, path.c_str());
    EXPECT_FALSE(cleared.Has("TITLE"));
    EXPECT_FALSE(cleared.Has("ARTIST"));
    EXPECT_STREQ(cleared.Get("DATE"), "2019-08-07");
    EXPECT_STREQ(cleared.Get("TIME"), "06:05:04");
    EXPECT_EQ(cleared.Get("ENDDATE"), endDate);
    EXPECT_EQ(Samples(path), samples);
}

// An OK in the Audio Tag Editor that leaves a field keeps the record's value
// of it as it stood, also where the control shows it otherwise: a genre in
// the list's other capitals, one longer than 259 bytes, a comment with a
// CR LF line end. They were written as the controls showed them. A field
// the user changes is written, and the rest still kept.
TEST_F(DialogTest, AnUntouchedWavEditorFieldIsCarriedAsItStood)
{
    const std::string longGenre = "Field recording " + std::string(290, 'x');
    const std::map<std::string, std::string> fields = {
        {"TITLE", "Take One"},
        {"GENRE", "rock"},
        {"COMMENT", "line one\r\nline two"},
        {"ENCODEDBY", "  Studio B  "},
    };
    for (const std::string& genre : {std::string("rock"), longGenre}) {
        for (const bool changeTitle : {false, true}) {
            SCOPED_TRACE(genre.substr(0, 20) + (changeTitle ? " (title changed)" : " (untouched)"));
            LAudioTagMap tags;
            for (const auto& [key, value] : fields)
                tags.Set(key.c_str(), key == "GENRE" ? genre.c_str() : value.c_str());
            ASSERT_TRUE(RunWavEditor(&tags, [&](AudioTagBasicPage& page) {
                if (changeTitle)
                    page.SetControlText(AudioTagBasicPage::kTitle, "Take Two");
            }));
            EXPECT_STREQ(tags.Get("TITLE"), changeTitle ? "Take Two" : "Take One");
            EXPECT_EQ(tags.Get("GENRE"), genre);
            EXPECT_STREQ(tags.Get("COMMENT"), fields.at("COMMENT").c_str());
            EXPECT_STREQ(tags.Get("ENCODEDBY"), fields.at("ENCODEDBY").c_str());
            EXPECT_FALSE(tags.Has("URL")) << "a field the file lacks stays out";
        }
    }
    // A genre the user picks is written.
    LAudioTagMap tags;
    tags.Set("GENRE", "rock");
    ASSERT_TRUE(RunWavEditor(
        &tags, [](AudioTagBasicPage& page) { page.SelectPullDownText(AudioTagBasicPage::kGenre, "Blues"); }));
    EXPECT_STREQ(tags.Get("GENRE"), "Blues");
}

// What ffprobe reads of a file's tags: one KEY=VALUE line each.
std::map<std::string, std::string> ProbeTags(const std::string& path)
{
    return ParseLines(CaptureCommand("ffprobe -v error -show_entries format_tags -of "
                                     "default=noprint_wrappers=1:nokey=0 " +
                                     Quote(path) + " | sed 's/^TAG://'"));
}

// Records of the 1950s and 1960s carry dates before 1970 (negative times),
// cylinders of the 1890s dates before 1900:
// an OK that touches nothing writes back the file's own date and time in
// every dialog that shows them, never today's.
TEST_F(DialogTest, AnUntouchedOkKeepsADateBefore1970)
{
    TAGTEST_REQUIRE_MUTAGEN();
    ASSERT_TRUE(HaveTool("ffprobe"));
    // The Audio Tag Editor: both pickers.
    const std::string wav = home.Path("side.wav");
    MakeWav(wav);
    {
        LAudioTagMap seed;
        seed.Set("TITLE", "Side A");
        seed.Set("DATE", "1965-05-01");
        seed.Set("TIME", "10:00:00");
        seed.Set("ENDDATE", "1899-12-31");
        seed.Set("ENDTIME", "23:59:59");
        ASSERT_TRUE(WriteAudioFileTags(&seed, wav.c_str()));
    }
    LAudioTagMap tags;
    ReadAudioFileTags(&tags, wav.c_str());
    ASSERT_TRUE(RunWavEditor(&tags, [](AudioTagBasicPage&) {}));
    ASSERT_TRUE(WriteEditedTags(&tags, wav.c_str(), nullptr));
    LAudioTagMap back;
    ReadAudioFileTags(&back, wav.c_str());
    EXPECT_STREQ(back.Get("DATE"), "1965-05-01");
    EXPECT_STREQ(back.Get("TIME"), "10:00:00");
    EXPECT_STREQ(back.Get("ENDDATE"), "1899-12-31");
    EXPECT_STREQ(back.Get("ENDTIME"), "23:59:59");
    auto probed = ProbeTags(wav);
    EXPECT_EQ(probed["date"], "1965-05-01");
    EXPECT_EQ(probed["creation_time"], "10:00:00") << "the broadcast-wave time";

    // The ID Tag dialog.
    const std::string mp3 = home.Path("side.mp3");
    MakeTaggedMp3(mp3, "Side B", "1965-05-01", "mono", "");
    LAudioTagMap mp3Tags;
    ReadAudioFileTags(&mp3Tags, mp3.c_str());
    auto dialog = Open(&mp3Tags);
    dialog->SendCommand(kCommandOK);
    ASSERT_TRUE(WriteEditedTags(&mp3Tags, mp3.c_str(), nullptr));
    EXPECT_EQ(Dump(mp3)["TDRC"], "1965-05-01");
}

// Types the date and time into the picker section by section, as the user
// does, and leaves it with Tab.
void TypeDateTime(QDateTimeEdit* picker, const std::string& date, const std::string& time)
{
    picker->window()->activateWindow();
    picker->setFocus();
    const std::pair<QDateTimeEdit::Section, std::string> typed[] = {
        {QDateTimeEdit::YearSection, date.substr(0, 4)},   {QDateTimeEdit::MonthSection, date.substr(5, 2)},
        {QDateTimeEdit::DaySection, date.substr(8, 2)},    {QDateTimeEdit::HourSection, time.substr(0, 2)},
        {QDateTimeEdit::MinuteSection, time.substr(3, 2)}, {QDateTimeEdit::SecondSection, time.substr(6, 2)},
    };
    for (const auto& [section, digits] : typed) {
        picker->setSelectedSection(section);
        QTest::keyClicks(picker, QString::fromStdString(digits));
    }
    QTest::keyClick(picker, Qt::Key_Tab);
    ASSERT_EQ(picker->dateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString(), date + " " + time);
}

QDateTimeEdit* Picker(LWindow& window, int id)
{
    return qobject_cast<QDateTimeEdit*>(LQtFindControl(LQtWidget(window.GetView()), id));
}

bool DialogTest::EditTheDate(LAudioTagMap* tags, bool wav, const std::function<void(QDateTimeEdit*)>& onDate)
{
    if (wav)
        return RunWavEditor(
            tags, [&](AudioTagBasicPage& page) { onDate(Picker(page, AudioTagBasicPage::kStartDate)); });
    auto dialog = Open(tags);
    onDate(Picker(*dialog, IdTagDialog::kDate));
    dialog->SendCommand(kCommandOK);
    return true;
}

// A date and time typed into the picker are written to the second, also
// before 1970 (where a picker that kept the milliseconds of the moment it
// opened once wrote the second after).
TEST_F(DialogTest, ATypedDateBefore1970IsWrittenToTheSecond)
{
    const struct
    {
        const char* date;
        const char* time;
    } cases[] = {{"1965-05-01", "10:00:00"}, {"1969-12-31", "23:59:59"}, {"1999-12-31", "23:59:59"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        LAudioTagMap tags;
        tags.Set("TITLE", "No date yet");
        // The picker opens at now: a moment well inside its second, so that
        // milliseconds left under the typed time would count.
        ASSERT_TRUE(PumpUntil([] {
            const int ms = QDateTime::currentDateTime().time().msec();
            return ms >= 200 && ms <= 700;
        }));
        auto dialog = Open(&tags);
        auto* picker = Picker(*dialog, IdTagDialog::kDate);
        ASSERT_NE(picker, nullptr);
        TypeDateTime(picker, c.date, c.time);
        dialog->SendCommand(kCommandOK);
        EXPECT_STREQ(tags.Get("DATE"), c.date);
        EXPECT_STREQ(tags.Get("TIME"), c.time);
    }
}

// A date the picker cannot show ("0000", the common "unknown year", and
// years before 1000) stays in the file as it was through an OK that did not
// touch the picker, in both dialogs; a date the user types over it is
// written.
TEST_F(DialogTest, ADateThePickerCannotShowIsKeptUnlessTheUserChangesIt)
{
    const struct
    {
        const char* file;
        const char* date;
        bool typed; // a new date typed into the picker
    } cases[] = {
        {"t.mp3", "0000", false}, {"t.mp3", "0500-01-01", false}, {"t.mp3", "0070-01-01", false},
        {"t.wav", "0000", false}, {"t.wav", "0500-01-01", false}, {"t.wav", "0070-01-01", false},
        {"t.mp3", "0000", true},  {"t.wav", "0500-01-01", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.date + (c.typed ? " typed over" : " untouched"));
        const std::string path = home.Path(std::to_string(++n) + c.file);
        const bool wav = path.ends_with(".wav");
        if (wav)
            MakeWav(path);
        else
            MakeMp3(path);
        {
            LAudioTagMap seed;
            seed.Set("TITLE", "Old Tune");
            seed.Set("DATE", c.date);
            ASSERT_TRUE(WriteAudioFileTags(&seed, path.c_str()));
        }
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        ASSERT_STREQ(tags.Get("DATE"), c.date);
        const std::string time = tags.Get("TIME");
        ASSERT_TRUE(EditTheDate(&tags, wav, [&](QDateTimeEdit* picker) {
            if (c.typed)
                TypeDateTime(picker, "1958-03-04", "05:06:07");
        }));
        ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
        LAudioTagMap back;
        ReadAudioFileTags(&back, path.c_str());
        EXPECT_STREQ(back.Get("DATE"), c.typed ? "1958-03-04" : c.date);
        // The seconds too: ID3v2.3's time frame holds the minute, the timestamp beside it the rest.
        EXPECT_EQ(std::string(back.Get("TIME")), c.typed ? "05:06:07" : time);
    }
}

// Types into some sections of the picker only, as a user who changes the
// year alone does, and leaves it with Tab.
void TypeSections(QDateTimeEdit* picker,
                  const std::vector<std::pair<QDateTimeEdit::Section, std::string>>& typed)
{
    picker->window()->activateWindow();
    picker->setFocus();
    for (const auto& [section, digits] : typed) {
        picker->setSelectedSection(section);
        QTest::keyClicks(picker, QString::fromStdString(digits));
    }
    QTest::keyClick(picker, Qt::Key_Tab);
}

// A date keeps the precision the file gave it: an OK that did not touch the
// picker leaves a year alone a year, a year and month (which an MP3 keeps
// beside its year) a month, and a day without a time without one, in both
// dialogs; a change writes what the user set and no finer (a new year of a
// year alone stays a year, a new month of a month stays a month, a new day
// adds no time, a new time adds the day it belongs to).
TEST_F(DialogTest, ADateKeepsThePrecisionTheFileGaveIt)
{
    using Section = QDateTimeEdit::Section;
    const std::vector<std::pair<Section, std::string>> untouched;
    const std::vector<std::pair<Section, std::string>> year = {{QDateTimeEdit::YearSection, "1990"}};
    const std::vector<std::pair<Section, std::string>> day = {{QDateTimeEdit::YearSection, "1990"},
                                                              {QDateTimeEdit::MonthSection, "03"},
                                                              {QDateTimeEdit::DaySection, "04"}};
    const std::vector<std::pair<Section, std::string>> month = {{QDateTimeEdit::MonthSection, "03"}};
    const std::vector<std::pair<Section, std::string>> time = {{QDateTimeEdit::HourSection, "05"},
                                                               {QDateTimeEdit::MinuteSection, "06"},
                                                               {QDateTimeEdit::SecondSection, "07"}};
    const struct
    {
        const char* what;
        const char* extension;
        const char* date; // the file's
        const char* time;
        const std::vector<std::pair<Section, std::string>>& typed;
        const char* wantDate;
        const char* wantTime; // "" for none
    } cases[] = {
        {"MP3, a year, untouched", ".mp3", "1987", "", untouched, "1987", ""},
        {"MP3, a day, untouched", ".mp3", "1987-06-05", "", untouched, "1987-06-05", ""},
        {"WAV, a year, untouched", ".wav", "1987", "", untouched, "1987", ""},
        {"WAV, a day, untouched", ".wav", "1987-06-05", "", untouched, "1987-06-05", ""},
        {"MP3, a month, untouched", ".mp3", "1987-10", "", untouched, "1987-10", ""},
        {"WAV, a month, untouched", ".wav", "1987-10", "", untouched, "1987-10", ""},
        {"MP3, a month, the month changed", ".mp3", "1987-10", "", month, "1987-03", ""},
        {"WAV, a month, the day changed", ".wav", "1987-10", "", day, "1990-03-04", ""},
        {"MP3, a year, the year changed", ".mp3", "1987", "", year, "1990", ""},
        {"WAV, a year, the year changed", ".wav", "1987", "", year, "1990", ""},
        {"MP3, a year, the day changed", ".mp3", "1987", "", day, "1990-03-04", ""},
        {"WAV, a day, the time changed", ".wav", "1987-06-05", "", time, "1987-06-05", "05:06:07"},
        {"MP3, a year, the time changed", ".mp3", "1987", "", time, "1987-01-01", "05:06:07"},
        {"MP3, a day and time, the year changed", ".mp3", "1987-06-05", "10:11:00", year, "1990-06-05",
         "10:11:00"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = home.Path("p" + std::to_string(++n) + c.extension);
        const bool wav = std::string(c.extension) == ".wav";
        if (wav)
            MakeWav(path);
        else
            MakeMp3(path);
        {
            LAudioTagMap seed;
            seed.Set("TITLE", "Dated");
            seed.Set("DATE", c.date);
            if (c.time[0] != '\0')
                seed.Set("TIME", c.time);
            ASSERT_TRUE(WriteAudioFileTags(&seed, path.c_str()));
        }
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        ASSERT_STREQ(tags.Get("DATE"), c.date);
        ASSERT_STREQ(tags.Get("TIME"), c.time);
        ASSERT_TRUE(EditTheDate(&tags, wav, [&](QDateTimeEdit* picker) {
            if (!c.typed.empty())
                TypeSections(picker, c.typed);
        }));
        ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
        LAudioTagMap back;
        ReadAudioFileTags(&back, path.c_str());
        EXPECT_STREQ(back.Get("DATE"), c.wantDate);
        EXPECT_STREQ(back.Get("TIME"), c.wantTime);
        EXPECT_FALSE(back.Has("ENDDATE")) << back.Get("ENDDATE");
    }
}

// Tags an MP3 (or a WAV's "id3 " chunk) with a title and the date frames
// given as "ID=text", in an ID3v2 tag of that version, as mid3v2 does.
void TagDateFrames(const std::string& path, int version, const std::vector<std::string>& frames)
{
    std::vector<std::string> args{path, std::to_string(version)};
    args.insert(args.end(), frames.begin(), frames.end());
    RunPython(std::string(kMutagenPreamble) + R"(
from mutagen.wave import WAVE
wav = sys.argv[1].endswith('.wav')
f = WAVE(sys.argv[1]) if wav else None
if wav:
    f.add_tags()
t = f.tags if wav else ID3()
t.add(TIT2(encoding=3, text='Old'))
for frame in sys.argv[3:]:
    fid, text = frame.split('=', 1)
    t.add(globals()[fid](encoding=3, text=text))
if wav:
    f.save(v2_version=int(sys.argv[2]))
else:
    t.save(sys.argv[1], v2_version=int(sys.argv[2]))
)",
              args);
}

// The file's date frames as they stand, by id ("TDRC=1987-10 TYER=1987"),
// from an MP3's tag or a WAV's "id3 " chunk.
std::string DateFrames(const std::string& path)
{
    return RunPython(std::string(kMutagenPreamble) + R"(
import io, struct
source = sys.argv[1]
if source.endswith('.wav'):
    data = open(source, 'rb').read()
    at = 12
    while at + 8 <= len(data):
        size = struct.unpack('<I', data[at + 4:at + 8])[0]
        if data[at:at + 4] == b'id3 ':
            source = io.BytesIO(data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
t = ID3(source, translate=False, load_v1=False)
print(' '.join('%s=%s' % (k, t[k].text[0]) for k in sorted(t.keys()) if k in ('TYER', 'TDAT', 'TIME', 'TDRC')), end='')
)",
                     {path});
}

// An OK that did not touch the date leaves the file's date frames as they
// were, in both dialogs: a year and month that mid3v2 stored in a tag of
// either version (kept as its timestamp, which ffprobe and mutagen read
// whole) and frames that say no date the program reads ("1", "xx12",
// "25:99"), which the ID Tag dialog does not take for a file without a date
// either. A date typed into the picker takes the place of them all.
TEST_F(DialogTest, AnUntouchedOkKeepsTheFilesDateFrames)
{
    TAGTEST_REQUIRE_MUTAGEN();
    // The typed time's seconds stand in the timestamp beside the minute's frames.
    const char* const kTyped = "TDAT=0403 TDRC=1958-03-04 05:06:07 TIME=0506 TYER=1958";
    const struct
    {
        const char* file;
        int version;
        std::vector<std::string> frames;
        bool typed; // 1958-03-04 05:06:07 typed into the picker
        const char* want;
    } cases[] = {
        {"m.mp3", 4, {"TDRC=1987-10"}, false, "TDRC=1987-10"},
        {"m3.mp3", 3, {"TDRC=1987-10"}, false, "TDRC=1987-10"},
        {"y.mp3", 3, {"TYER=1"}, false, "TYER=1"},
        {"d.mp3", 3, {"TYER=1987", "TDAT=xx12"}, false, "TDAT=xx12 TYER=1987"},
        {"t.mp3", 3, {"TYER=1987", "TDAT=1210", "TIME=25:99"}, false, "TDAT=1210 TIME=25:99 TYER=1987"},
        {"all.mp3", 3, {"TYER=1", "TDAT=xx12", "TIME=25:99"}, false, "TDAT=xx12 TIME=25:99 TYER=1"},
        {"typed.mp3", 3, {"TYER=1", "TDAT=xx12", "TIME=25:99"}, true, kTyped},
        {"typed-m.mp3", 4, {"TDRC=1987-10", "TIME=25:99"}, true, kTyped},
        {"m.wav", 3, {"TYER=1987", "TDRC=1987-10"}, false, "TDRC=1987-10"},
        {"y.wav", 3, {"TYER=1"}, false, "TYER=1"},
        {"typed.wav", 3, {"TYER=1", "TDAT=xx12"}, true, kTyped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.typed ? " typed over" : " untouched"));
        const std::string path = home.Path(c.file);
        const bool wav = path.ends_with(".wav");
        if (wav)
            MakeWav(path);
        else
            MakeMp3(path);
        TagDateFrames(path, c.version, c.frames);
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        ASSERT_STREQ(tags.Get("TITLE"), "Old");
        ASSERT_TRUE(EditTheDate(&tags, wav, [&](QDateTimeEdit* picker) {
            if (c.typed)
                TypeDateTime(picker, "1958-03-04", "05:06:07");
        }));
        ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
        EXPECT_EQ(DateFrames(path), c.want);
    }
}

// The Audio Tag Editor writes no recording date the file did not have and
// the user did not give: Title and Artist filled in an untagged WAV leave it
// without DATE, TIME, ENDDATE and ENDTIME; a start date the user types is
// written, the end date still left out.
TEST_F(DialogTest, TheWavEditorWritesNoDateNobodyGave)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "a start date typed" : "no date touched");
        const std::string path = home.Path(typed ? "typed.wav" : "untagged.wav");
        MakeWav(path);
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        ASSERT_FALSE(tags.Has("DATE"));
        ASSERT_TRUE(RunWavEditor(&tags, [&](AudioTagBasicPage& page) {
            page.SetControlText(AudioTagBasicPage::kTitle, "Title");
            page.SetControlText(AudioTagBasicPage::kArtist, "Artist");
            if (typed)
                TypeDateTime(Picker(page, AudioTagBasicPage::kStartDate), "1961-07-08", "09:10:11");
        }));
        ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
        LAudioTagMap back;
        ReadAudioFileTags(&back, path.c_str());
        EXPECT_STREQ(back.Get("TITLE"), "Title");
        EXPECT_STREQ(back.Get("ARTIST"), "Artist");
        EXPECT_STREQ(back.Get("DATE"), typed ? "1961-07-08" : "");
        EXPECT_STREQ(back.Get("TIME"), typed ? "09:10:11" : "");
        EXPECT_FALSE(back.Has("ENDDATE")) << back.Get("ENDDATE");
        EXPECT_FALSE(back.Has("ENDTIME")) << back.Get("ENDTIME");
    }
}

// A Genre or Category the user types and leaves with Tab stays in its field
// and goes into the file: over the file's own value, after a row was
// picked from the list, and after Clear (which picks the empty category).
TEST_F(DialogTest, ATypedGenreOrCategoryStaysThroughOk)
{
    TAGTEST_REQUIRE_MUTAGEN();
    const struct
    {
        const char* what;
        int box;
        int pickRow; // a row picked from the list first; -1 none
        bool clear;
        const char* typed;
        const char* frame; // what mutagen reads
    } cases[] = {
        {"category over the file's", IdTagDialog::kCategory, -1, false, "MyOwnCat", "TIT1"},
        {"category after a row was picked", IdTagDialog::kCategory, 16, false, "MyOwnCat", "TIT1"},
        {"category after Clear", IdTagDialog::kCategory, -1, true, "MyOwnCat", "TIT1"},
        {"genre over the file's", IdTagDialog::kGenre, -1, false, "MyGenre", "TCON"},
        {"genre after a row was picked", IdTagDialog::kGenre, 0, false, "MyGenre", "TCON"},
        {"genre after Clear", IdTagDialog::kGenre, -1, true, "MyGenre", "TCON"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = home.Path("t" + std::to_string(++n) + ".mp3");
        MakeMp3(path);
        {
            LAudioTagMap seed;
            seed.Set("TITLE", "Tune");
            seed.Set("CATEGORY", "Rock");
            seed.Set("GENRE", "Jazz");
            ASSERT_TRUE(WriteAudioFileTags(&seed, path.c_str()));
        }
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        auto dialog = Open(&tags);
        LQtWidget(dialog->GetView())->window()->activateWindow();
        if (c.clear)
            dialog->SendCommand(IdTagDialog::kClear);
        auto* box = qobject_cast<LQtComboBoxImpl*>(LQtFindControl(LQtWidget(dialog->GetView()), c.box));
        ASSERT_NE(box, nullptr);
        if (c.pickRow >= 0)
            emit box->activated(c.pickRow); // as a click on the row in the drop-down list
        box->Field()->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return box->Field()->hasFocus(); }));
        box->Field()->selectAll();
        QTest::keyClicks(box->Field(), c.typed);
        QTest::keyClick(box->Field(), Qt::Key_Tab);
        ASSERT_TRUE(PumpUntil([&] { return !box->Field()->hasFocus(); })) << "Tab leaves the box";
        EXPECT_EQ(Text(dialog.get(), c.box), c.typed) << "the field keeps what was typed";
        dialog->SendCommand(kCommandOK);
        EXPECT_STREQ(tags.Get(c.box == IdTagDialog::kGenre ? "GENRE" : "CATEGORY"), c.typed);
        ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
        const auto frames = ParseLines(RunPython(std::string(kMutagenPreamble) +
                                                     "t = ID3(sys.argv[1])\n"
                                                     "for k in ('TIT1', 'TCON'):\n"
                                                     "    if k in t: print(k + '=' + str(t[k].text[0]))\n",
                                                 {path}));
        EXPECT_EQ(frames.count(c.frame) ? frames.at(c.frame) : "", c.typed);
        if (!c.clear) {
            const char* other = std::string(c.frame) == "TIT1" ? "TCON" : "TIT1";
            EXPECT_EQ(frames.count(other) ? frames.at(other) : "",
                      std::string(other) == "TIT1" ? "Rock" : "Jazz")
                << "the other box keeps the file's value";
        }
    }
}

// Clear then OK takes the user's values out of the file, though the picker
// still gives a date: the old ID3v2 tag must not stay behind to bring them
// back. Only what other programs stored, which the dialog never showed, stays.
TEST_F(DialogTest, ClearAndOkTakeTheValuesOutOfTheFile)
{
    TAGTEST_REQUIRE_MUTAGEN();
    const std::string path = home.Path("cleared.mp3");
    MakeTaggedMp3(path, "Old Title", "2003-04-05", "old note", "", "Rock", 64);
    const auto before = Dump(path);
    LAudioTagMap tags;
    ReadAudioFileTags(&tags, path.c_str());
    auto dialog = Open(&tags);
    dialog->SendCommand(IdTagDialog::kClear);
    dialog->SendCommand(kCommandOK);
    ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
    auto after = Dump(path);
    for (const char* gone : {"TIT2", "TPE1", "TALB", "TCON", "COMM", "POPM", "USLT"})
        EXPECT_EQ(after.count(gone), 0u) << gone << "=" << after[gone];
    EXPECT_EQ(after["TDRC"].substr(0, 10), std::string(tags.Get("DATE"))) << "the picker's date";
    for (const char* kept : {"TXXX", "PRIV"})
        EXPECT_EQ(after[kept], before.at(kept)) << kept;
    LAudioTagMap back;
    ReadAudioFileTags(&back, path.c_str());
    EXPECT_FALSE(back.Has("TITLE"));
    EXPECT_FALSE(back.Has("ARTIST"));
    EXPECT_FALSE(back.Has("GENRE"));
}

// An OK that leaves a field alone keeps its value as the file held it, though
// the field shows it a little changed: a genre longer than 259 bytes whole,
// a category's outer blanks, a German comment of CR LF lines in its language
// and its line ends, also when another field changed. They were cut, trimmed
// and written back as an English comment of LF lines.
TEST_F(DialogTest, AnUntouchedOkKeepsWhatTheFieldsShowAsTheFileHeldIt)
{
    TAGTEST_REQUIRE_MUTAGEN();
    std::string genre;
    while (genre.size() < 287)
        genre += "Gamelan-Trance ";
    genre.resize(287);
    const std::string kDump = std::string(kMutagenPreamble) + R"(
t = ID3(sys.argv[1], load_v1=False)
for k in ['TIT2', 'TCON', 'TIT1']:
    print(k + '=' + (t[k].text[0].encode('unicode_escape').decode() if k in t else '(none)'))
print('COMM=' + ' '.join(f.lang + ':' + f.desc + ':' + f.text[0].encode('unicode_escape').decode()
                         for f in t.getall('COMM')))
print('POPM=' + ' '.join(str(f.rating) for f in t.getall('POPM')))
)";
    const struct
    {
        const char* what;
        std::function<void(TestIdTagDialog&)> edit;
        const char* title; // what mutagen reads after OK
        const char* rating;
    } cases[] = {
        {"untouched", [](TestIdTagDialog&) {}, "Tune", "64"},
        {"the rating changed", [](TestIdTagDialog& d) { d.Rating().SetRating(5); }, "Tune", "255"},
        {"the title changed", [](TestIdTagDialog& d) { d.SetControlText(IdTagDialog::kTitle, "New Tune"); },
         "New Tune", "64"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = home.Path("kept" + std::to_string(++n) + ".mp3");
        MakeMp3(path);
        RunPython(std::string(kMutagenPreamble) + R"(
t = ID3()
t.add(TIT2(encoding=3, text='Tune'))
t.add(TCON(encoding=3, text=sys.argv[2]))
t.add(TIT1(encoding=3, text='  My Cat  '))
t.add(COMM(encoding=3, lang='deu', desc='', text='Zeile eins\r\nZeile zwei\r\n'))
t.add(POPM(email='', rating=64))
t.save(sys.argv[1], v2_version=3)
)",
                  {path, genre});
        const auto before = ParseLines(RunPython(kDump, {path}));
        ASSERT_EQ(before.at("TCON").size(), 287u);
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        auto dialog = Open(&tags);
        c.edit(*dialog);
        dialog->SendCommand(kCommandOK);
        ASSERT_TRUE(WriteEditedTags(&tags, path.c_str(), nullptr));
        const auto after = ParseLines(RunPython(kDump, {path}));
        EXPECT_EQ(after.at("TIT2"), c.title);
        EXPECT_EQ(after.at("POPM"), c.rating);
        for (const char* kept : {"TCON", "TIT1", "COMM"})
            EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
    }
}

// A long comment opens and closes in about the time a comment of words of
// the same length takes: one run of 256 Ki letters with no place to break a
// line took seconds, a MiB of them most of a minute, as the comment box
// searched the rest of the run again for each line it wrapped.
TEST_F(DialogTest, ACommentOfOneLongRunOpensAsFastAsOneOfWords)
{
    const int kLetters = 256 * 1024;
    std::string words;
    while (words.size() < 2 * kLetters)
        words += "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4 "; // seven ä and a blank
    std::string run;
    for (int i = 0; i < kLetters; ++i)
        run += "\xC3\xA4";
    auto openAndClose = [&](const std::string& comment) {
        LAudioTagMap tags;
        tags.Set("TITLE", "Long");
        tags.Set("COMMENT", comment.c_str());
        QElapsedTimer timer;
        timer.start();
        auto dialog = Open(&tags);
        auto* box =
            qobject_cast<QTextEdit*>(LQtFindControl(LQtWidget(dialog->GetView()), IdTagDialog::kComment));
        EXPECT_NE(box, nullptr);
        if (box != nullptr)
            box->document()->size(); // the whole comment laid out, as scrolling to its end needs
        dialog->SendCommand(kCommandOK);
        EXPECT_STREQ(tags.Get("COMMENT"), comment.c_str());
        return timer.elapsed();
    };
    const qint64 ofWords = openAndClose(words);
    const qint64 ofRun = openAndClose(run);
    EXPECT_LT(ofRun, 3 * ofWords + 1000) << "words " << ofWords << " ms, one run " << ofRun << " ms";
}

// What the user does in a field of Edit Audio Tags, as the toolkit hears it.
void TypeInto(LWindow& window, int id, const char* text)
{
    QWidget* field = LQtFindControl(LQtWidget(window.GetView()), id);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    if (auto* edit = qobject_cast<QTextEdit*>(field))
        edit->selectAll();
    QTest::keyClicks(field, text);
    PumpFor(10); // the posted reports of the typing land
}

void PickGenre(LWindow& window, const char* genre)
{
    auto* list =
        qobject_cast<QComboBox*>(LQtFindControl(LQtWidget(window.GetView()), EditAudioTagsDialog::kGenre));
    ASSERT_NE(list, nullptr);
    const int row = list->findText(genre);
    ASSERT_GE(row, 0) << genre;
    list->setCurrentIndex(row);
    emit list->activated(row); // as a click on the row in the drop-down list
}

// Opens Edit Audio Tags on the first file's tags, lets edit act as the user
// and presses OK: the changes the dialog hands on.
TagChanges RunEditAudioTags(const LAudioTagMap& first, const std::function<void(LWindow&)>& edit)
{
    EditAudioTagsDialog dialog(&first);
    EXPECT_TRUE(dialog.CreateFromTemplate(EditAudioTagsDialog::Template()));
    EXPECT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
    LQtWidget(dialog.GetView())->window()->activateWindow();
    PumpFor(10);
    edit(dialog);
    dialog.SendCommand(kCommandOK);
    return dialog.Changes();
}

// A field counts as edited by what the user did in it, not by whether its
// text differs from the first file's: the program's own setting of a text is
// no edit, a comment shown with other line ends is no edit, and the first
// file's value typed on purpose is one.
TEST_F(DialogTest, EditAudioTagsReportsOnlyWhatTheUserEdited)
{
    static const std::string kLongGenreText = std::string(281, 'g') + " Stomp";
    static const char* const kLongGenre = kLongGenreText.c_str();
    const struct
    {
        const char* what;
        const char* genre;   // the first file's
        const char* comment; // the first file's
        std::function<void(LWindow&)> edit;
        TagChanges want;
    } cases[] = {
        {"untouched, no genre", nullptr, "first file's note", [](LWindow&) {}, {}},
        {"untouched, an own genre", "Porch Stomp", "first file's note", [](LWindow&) {}, {}},
        {"untouched, a comment of CR LF lines", nullptr, "line one\r\nline two\r\n", [](LWindow&) {}, {}},
        {"artist and album typed",
         "Rock",
         "first file's note",
         [](LWindow& w) {
             TypeInto(w, EditAudioTagsDialog::kArtist, "A");
             TypeInto(w, EditAudioTagsDialog::kAlbum, "B");
         },
         {{"ARTIST", "A"}, {"ALBUM", "B"}}},
        {"the first file's album typed again",
         nullptr,
         "first file's note",
         [](LWindow& w) { TypeInto(w, EditAudioTagsDialog::kAlbum, "Old Album"); },
         {{"ALBUM", "Old Album"}}},
        {"comment and copyright typed",
         nullptr,
         "line one\r\nline two",
         [](LWindow& w) {
             TypeInto(w, EditAudioTagsDialog::kComment, "one note");
             TypeInto(w, EditAudioTagsDialog::kCopyright, "(c) me");
         },
         {{"COPYRIGHT", "(c) me"}, {"COMMENT", "one note"}}},
        {"a genre picked",
         nullptr,
         "first file's note",
         [](LWindow& w) { PickGenre(w, "Jazz"); },
         {{"GENRE", "Jazz"}}},
        {"the first file's genre picked again",
         "Rock",
         "first file's note",
         [](LWindow& w) { PickGenre(w, "Rock"); },
         {{"GENRE", "Rock"}}},
        {"the first file's own genre of 287 bytes picked again",
         kLongGenre,
         "first file's note",
         [](LWindow& w) { PickGenre(w, kLongGenre); },
         {{"GENRE", kLongGenre}}},
        {"texts set by the program",
         nullptr,
         "first file's note",
         [](LWindow& w) {
             w.SetControlText(EditAudioTagsDialog::kArtist, "Set");
             w.SetControlText(EditAudioTagsDialog::kComment, "Set");
             PumpFor(10);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LAudioTagMap tags;
        tags.Set("ARTIST", "Old");
        tags.Set("ALBUM", "Old Album");
        tags.Set("COMMENT", c.comment);
        if (c.genre)
            tags.Set("GENRE", c.genre);
        EXPECT_EQ(RunEditAudioTags(tags,
                                   [&](LWindow& dialog) {
                                       std::string genre;
                                       dialog.GetPullDownItemTextLong(
                                           EditAudioTagsDialog::kGenre,
                                           dialog.GetPullDownSelection(EditAudioTagsDialog::kGenre), genre);
                                       EXPECT_EQ(genre, c.genre ? c.genre : "");
                                       EXPECT_EQ(Text(&dialog, EditAudioTagsDialog::kTrack), "%auto%");
                                       c.edit(dialog);
                                   }),
                  c.want);
    }
}

// Edit Selected Tags on two WAV files as the main window runs it: the first
// file's tags in the dialog, the user's edits written to both, every field
// the user left alone kept as each file has it.
TEST_F(DialogTest, EditSelectedTagsWritesOnlyTheEditedFieldsToEveryFile)
{
    const std::string a = home.Path("a.wav"), b = home.Path("b.wav");
    const std::string crlf = "first line\r\nsecond line\r\n";
    auto seed = [](const std::string& path, const char* comment, const char* album) {
        MakeWav(path);
        LAudioTagMap tags;
        tags.Set("COMMENT", comment);
        tags.Set("ALBUM", album);
        ASSERT_TRUE(WriteAudioFileTags(&tags, path.c_str()));
    };
    seed(a, crlf.c_str(), "AlbumA");
    seed(b, "other", "AlbumB");
    auto run = [&](const std::function<void(LWindow&)>& edit) {
        LAudioTagMap first;
        ReadAudioFileTags(&first, a.c_str());
        ASSERT_EQ(std::string(first.Get("COMMENT")), crlf);
        struct Reporter : TagCommandReporter
        {
            void Error(const char* text) override { errors.push_back(text); }
            void Info(const char* text) override { infos.push_back(text); }
            std::vector<std::string> errors, infos;
        } reporter;
        EXPECT_EQ(WriteChangesToFiles({a, b}, RunEditAudioTags(first, edit), &reporter), 2);
        EXPECT_TRUE(reporter.errors.empty());
        EXPECT_EQ(reporter.infos, (std::vector<std::string>{"Tags were written successfully to 2 files."}));
    };
    auto tag = [](const std::string& path, const char* key) {
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        return std::string(tags.Get(key));
    };

    // Only the artist changed: each file keeps its own comment and album.
    run([](LWindow& w) { TypeInto(w, EditAudioTagsDialog::kArtist, "Band"); });
    EXPECT_EQ(tag(a, "ARTIST"), "Band");
    EXPECT_EQ(tag(b, "ARTIST"), "Band");
    EXPECT_EQ(tag(a, "COMMENT"), crlf);
    EXPECT_EQ(tag(b, "COMMENT"), "other");
    EXPECT_EQ(tag(b, "ALBUM"), "AlbumB");

    // The first file's album typed into Album goes to the second file too.
    run([](LWindow& w) { TypeInto(w, EditAudioTagsDialog::kAlbum, "AlbumA"); });
    EXPECT_EQ(tag(a, "ALBUM"), "AlbumA");
    EXPECT_EQ(tag(b, "ALBUM"), "AlbumA");
    EXPECT_EQ(tag(a, "COMMENT"), crlf);
    EXPECT_EQ(tag(b, "COMMENT"), "other");
}

} // namespace

namespace {

TEST_F(DialogTest, ArtworkMenuOffersWhatFitsAndReachesTheDialog)
{
    const std::string picture = MakePicture(home.Root(), "p.png");
    LAudioTagMap tags;
    tags.Set("TITLE", "T");
    auto dialog = Open(&tags);
    int commands[2] = {}, count = 0;
    dialog->Artwork().MenuCommands(commands, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(commands[0], LArtworkView::kBrowseCommand);
    dialog->pick = picture;
    dialog->Artwork().OnMenuCommand(LArtworkView::kBrowseCommand, 0);
    EXPECT_EQ(dialog->ArtworkPath(), picture);
    dialog->Artwork().MenuCommands(commands, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(commands[1], LArtworkView::kRemoveCommand);
    dialog->Artwork().OnMenuCommand(LArtworkView::kRemoveCommand, 0);
    EXPECT_EQ(dialog->ArtworkPath(), "");
    EXPECT_FALSE(dialog->Artwork().HasPicture());
    EXPECT_TRUE(dialog->Artwork().MenuEnabled());

    // Formats whose tags hold no pictures here turn the picture off.
    auto flac = Open(&tags, ".flac");
    EXPECT_FALSE(flac->IsControlEnabled(IdTagDialog::kBrowse));
    EXPECT_FALSE(flac->Artwork().MenuEnabled());
    auto wma = Open(&tags, ".wma");
    EXPECT_FALSE(wma->IsControlEnabled(IdTagDialog::kPlayCount));
    EXPECT_TRUE(wma->IsControlEnabled(IdTagDialog::kBrowse));
}

} // namespace

// Help in each tag dialog hands the knowledge-base article to the browser
// (a recording xdg-open), at the site QUORIN_SITE names.
class TagDialogHelp : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        setenv("QUORIN_SITE", "https://127.0.0.1:9", 1);
    }
    void TearDown() override { unsetenv("QUORIN_SITE"); }
    quorin::test::RecordedOpener opener_{home.Root()};
};

TEST_F(TagDialogHelp, EveryTagDialogOpensTheTagEditingArticle)
{
    const std::string article = "https://127.0.0.1:9/kb/10061.html";
    LAudioTagMap tags;
    {
        auto dialog = Open(&tags);
        dialog->SendCommand(kCommandHelp);
        ASSERT_EQ(opener_.Opened(1), std::vector<std::string>{article}) << "ID Tag";
        EXPECT_TRUE(dialog->IsVisible());
        dialog->SendCommand(kCommandCancel);
    }
    {
        EditAudioTagsDialog dialog(&tags);
        ASSERT_TRUE(dialog.CreateFromTemplate(EditAudioTagsDialog::Template()));
        ASSERT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
        dialog.SendCommand(kCommandHelp);
        ASSERT_EQ(opener_.Opened(2), std::vector<std::string>(2, article)) << "Edit Audio Tags";
        dialog.SendCommand(kCommandCancel);
    }
    RunWavEditor(&tags, [](AudioTagBasicPage& page) { page.SendCommand(kCommandHelp); });
    EXPECT_EQ(opener_.Opened(3), std::vector<std::string>(3, article)) << "Audio Tag Editor";
    // The sheet's own ? button, under the page, as the user clicks it.
    RunWavEditor(&tags, [](AudioTagBasicPage& page) {
        auto* help = qobject_cast<QAbstractButton*>(
            LQtFindControl(LQtWidget(page.GetSheet()->GetView()), kCommandHelp));
        ASSERT_NE(help, nullptr);
        help->click();
    });
    EXPECT_EQ(opener_.Opened(4), std::vector<std::string>(4, article)) << "the Audio Tag Editor's ? button";
}
