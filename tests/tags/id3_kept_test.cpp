// A tag write changes what it was asked to change and keeps the rest of a
// tag another program wrote: a version 2.2 tag's pictures, lists of several
// values, the main comment, a rating's owner and play count, a day without
// a year and a timestamp with a space. Each file is made by mutagen or by
// hand, rewritten as `qd-tags write` and the ID Tag window's OK rewrite it
// (UpdateAudioFileTags, WriteAudioFileTags), and read back by mutagen.

#include "tags/LAudioFileTags.h"
#include "tags/LId3v2Tag.h"
#include "tags/TagTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace tagtest;
using quorin::test::TempDir;

namespace {

// The fields the ID Tag window sets on OK, each to what it showed.
constexpr const char* kWindowKeys[] = {"TITLE",     "ARTIST",   "ALBUMARTIST", "ALBUM",   "TRACKNUMBER",
                                       "GENRE",     "COMPOSER", "CATEGORY",    "COMMENT", "COPYRIGHT",
                                       "ENCODEDBY", "PRODUCER", "URL",         "BPM",     "RATING"};

class Id3Kept : public quorin::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        TAGTEST_REQUIRE_MUTAGEN();
        mp3_ = dir_.Path("song.mp3");
        MakeMp3(mp3_);
        original_ = ReadFileBytes(mp3_);
    }

    void Reset() { WriteFileBytes(mp3_, original_); }

    void Mutagen(const std::string& body, std::vector<std::string> args = {})
    {
        args.insert(args.begin(), mp3_);
        RunPython(std::string(kMutagenPreamble) + "path = sys.argv[1]\n" + body, args);
    }

    void PutTagInFront(const Bytes& tag) { WriteFileBytes(mp3_, ToString(tag) + original_); }

    // A WAV file (song.wav) whose "id3 " chunk holds the tag.
    std::string WavWithTag(const Bytes& tag) { return WavWithTags({{"id3 ", tag}}); }

    // A WAV file (song.wav) with chunks of these ids holding these tags, in this order.
    std::string WavWithTags(const std::vector<std::pair<std::string, Bytes>>& tags)
    {
        const std::string wav = dir_.Path("song.wav");
        MakeWav(wav);
        std::string riff = ReadFileBytes(wav);
        for (const auto& [id, tag] : tags) {
            Bytes chunk(id.begin(), id.end());
            for (int i = 0; i < 4; ++i)
                chunk.push_back(static_cast<uint8_t>(tag.size() >> (8 * i)));
            riff += ToString(chunk) + ToString(tag) + std::string(tag.size() & 1, '\0');
        }
        for (int i = 0; i < 4; ++i)
            riff[4 + i] = static_cast<char>((riff.size() - 8) >> (8 * i));
        WriteFileBytes(wav, riff);
        return wav;
    }

    LAudioTagMap Read()
    {
        LAudioTagMap tags;
        EXPECT_EQ(ReadAudioFileTags(&tags, mp3_.c_str()), 1);
        return tags;
    }

    // What `qd-tags write FILE KEY=VALUE` does: read, edit, write as one update.
    void Update(const char* key, const char* value)
    {
        LTagFileError error = LTagFileError::kNone;
        const std::string k = key, v = value;
        ASSERT_EQ(UpdateAudioFileTags(
                      mp3_.c_str(),
                      [&](LAudioTagMap* tags) {
                          if (v.empty())
                              tags->Remove(k.c_str());
                          else
                              tags->Set(k.c_str(), v.c_str());
                      },
                      &error),
                  1)
            << LTagFileErrorText(error);
    }

    // The ID Tag window's OK with nothing changed: every field set to what it showed.
    void UntouchedOk()
    {
        LAudioTagMap tags = Read();
        for (const char* key : kWindowKeys)
            tags.Set(key, std::string(tags.Get(key)).c_str());
        LTagFileError error = LTagFileError::kNone;
        ASSERT_EQ(WriteAudioFileTags(&tags, mp3_.c_str(), &error), 1) << LTagFileErrorText(error);
    }

    // The frames as mutagen sees them (no translation between versions), in
    // the order of their hash keys, each with its text encoding.
    std::string Frames()
    {
        return RunPython(
            std::string(kMutagenPreamble) +
                "sys.stdout.reconfigure(encoding='utf-8')\n"
                "t = ID3(sys.argv[1], translate=False, load_v1=False)\n"
                "for f in sorted(t.values(), key=lambda f: f.HashKey):\n"
                "    i = f.FrameID\n"
                "    if i == 'APIC': v = '%d|%s|%s|%d' % (f.type, f.desc, f.mime, len(f.data))\n"
                "    elif i in ('COMM', 'USLT'): v = '%s|%s|%s' % (f.lang, f.desc, ''.join(f.text))\n"
                "    elif i == 'TXXX': v = '%s|%s' % (f.desc, '|'.join(f.text))\n"
                "    elif i == 'USER': v = '%s|%s' % (f.lang, f.text)\n"
                "    elif i == 'SYLT': v = '%s|%s' % (f.desc, ','.join('%s@%d' % x for x in f.text))\n"
                "    elif i == 'GEOB': v = '%s|%s|%s|%s' % (f.mime, f.filename, f.desc, f.data.decode())\n"
                "    elif i == 'POPM': v = '%s|%d|%d' % (f.email, f.rating, getattr(f, 'count', 0))\n"
                "    elif i == 'WXXX': v = '%s|%s' % (f.desc, f.url)\n"
                "    elif i in ('TMCL', 'TIPL', 'IPLS'): v = ','.join(':'.join(p) for p in f.people)\n"
                "    elif i in ('CHAP', 'CTOC'):\n"
                "        sub = lambda s: '%s:%s (%d)' % (s.FrameID, s.text[0], s.encoding)\n"
                "        v = f.element_id + '|' + ','.join(sub(s) for s in f.sub_frames.values())\n"
                "    else: v = '|'.join(str(x) for x in f.text)\n"
                "    e = getattr(f, 'encoding', None)\n"
                "    print('%s=%s%s' % (i, v, '' if e is None else ' (%d)' % e))\n",
            {mp3_});
    }

    TempDir dir_;
    std::string mp3_;
    std::string original_;
};

// A version 2.4 tag's frames, rewritten into version 2.3, keep their text
// in an encoding version 2.3 has (UTF-16, encoding 1). Only the comment the
// window showed was turned into UTF-16; the other comment, the user text,
// the picture, the terms of use, the synchronised lyrics, the object and
// the chapter's title stayed in UTF-8 (3), which id3lib shows empty.
TEST_F(Id3Kept, FramesOfAVersion24TagAreWrittenInEncodingsVersion23Has)
{
    const std::string png = MakePicture(dir_.Path(), "front.png");
    const std::string pngSize = std::to_string(ReadFileBytes(png).size());
    const std::string make =
        "png = open(sys.argv[2], 'rb').read()\n"
        "t = ID3()\n"
        "t.add(TIT2(encoding=3, text='Old'))\n"
        "t.add(COMM(encoding=3, lang='eng', desc='', text='main comment'))\n"
        "t.add(COMM(encoding=3, lang='deu', desc='Notiz', text='Hallo Welt'))\n"
        "t.add(TXXX(encoding=3, desc='MusicBrainz Album Id', text='abc-123'))\n"
        "t.add(APIC(encoding=3, mime='image/png', type=3, desc='Front \\u2713', data=png))\n"
        "t.add(USER(encoding=3, lang='eng', text='Terms \\u00e9'))\n"
        "t.add(SYLT(encoding=3, lang='eng', format=2, type=1, desc='Sync', text=[('la \\u00e9', 100), "
        "('lu', 2000)]))\n"
        "t.add(GEOB(encoding=3, mime='text/plain', filename='n\\u00f6te.txt', desc='Notes', data=b'hi'))\n"
        "t.add(CHAP(element_id='ch1', start_time=0, end_time=100, sub_frames=[TIT2(encoding=3, text='Kapitel "
        "\\u2713')]))\n"
        "t.save(path, v2_version=4)\n";
    const std::function<void()> writes[] = {[&] { Update("TITLE", "x"); }, [&] { UntouchedOk(); }};
    const char* const titles[] = {"x", "Old"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "TITLE=x" : "untouched OK");
        Reset();
        Mutagen(make, {png});
        writes[i]();
        EXPECT_EQ(Frames(), "APIC=3|Front \xE2\x9C\x93|image/png|" + pngSize +
                                " (1)\n"
                                "CHAP=ch1|TIT2:Kapitel \xE2\x9C\x93 (1)\n"
                                "COMM=eng||main comment (1)\n"
                                "COMM=deu|Notiz|Hallo Welt (1)\n"
                                "GEOB=text/plain|n\xC3\xB6te.txt|Notes|hi (1)\n"
                                "SYLT=Sync|la \xC3\xA9@100,lu@2000 (1)\n"
                                "TIT2=" +
                                titles[i] +
                                " (1)\n"
                                "TXXX=MusicBrainz Album Id|abc-123 (1)\n"
                                "USER=eng|Terms \xC3\xA9 (1)\n");
        ASSERT_TRUE(HaveTool("id3v2")) << "id3v2 is needed (make deps installs it)";
        int status = -1;
        const std::string id3lib = CaptureCommand("id3v2 -l " + Quote(mp3_) + " 2>&1", &status);
        EXPECT_NE(id3lib.find("COMM (Comments): ()[eng]: main comment\n"), std::string::npos) << id3lib;
        EXPECT_NE(id3lib.find("COMM (Comments): (Notiz)[deu]: Hallo Welt\n"), std::string::npos) << id3lib;
        EXPECT_NE(id3lib.find("(MusicBrainz Album Id): abc-123\n"), std::string::npos) << id3lib;
        EXPECT_NE(id3lib.find(": image/png, " + pngSize + " bytes\n"), std::string::npos) << id3lib;
    }
}

// Every frame of a version 2.2 tag that has a later form is carried into
// the version 2.3 tag: both pictures with their types and descriptions, the
// compilation flag. The back cover was lost, the front one came back as a
// picture of type "other" without its description, and TCMP was lost.
TEST_F(Id3Kept, AVersion22TagKeepsItsPicturesAndEveryFrameWithALaterForm)
{
    const std::string png = ReadFileBytes(MakePicture(dir_.Path(), "front.png"));
    const std::string jpg = ReadFileBytes(MakePicture(dir_.Path(), "back.jpg"));
    const auto picture = [](const char* format, int type, const std::string& description,
                            const std::string& bytes) {
        Bytes pic{0, static_cast<uint8_t>(format[0]), static_cast<uint8_t>(format[1]),
                  static_cast<uint8_t>(format[2]), static_cast<uint8_t>(type)};
        pic.insert(pic.end(), description.begin(), description.end());
        pic.push_back(0);
        pic.insert(pic.end(), bytes.begin(), bytes.end());
        return Frame(2, "PIC", pic);
    };
    const Bytes tag = Tag(2, Concat({Frame(2, "TT2", Text(0, "Title22")),
                                     Frame(2, "TP1", Text(0, "Artist22")), Frame(2, "TCP", Text(0, "1")),
                                     picture("PNG", 3, "Front22", png), picture("JPG", 4, "Back22", jpg)}));
    const std::function<void()> writes[] = {[&] { Update("TITLE", "x"); }, [&] { UntouchedOk(); }};
    const char* const titles[] = {"x", "Title22"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "TITLE=x" : "untouched OK");
        PutTagInFront(tag);
        ASSERT_EQ(ReadFileBytes(Read().Get("IMAGE")), png) << "the front cover is the artwork shown";
        writes[i]();
        EXPECT_EQ(Frames(), "APIC=4|Back22|image/jpeg|" + std::to_string(jpg.size()) +
                                " (0)\n"
                                "APIC=3|Front22|image/png|" +
                                std::to_string(png.size()) +
                                " (0)\n"
                                "TCMP=1 (1)\n"
                                "TIT2=" +
                                titles[i] +
                                " (1)\n"
                                "TPE1=Artist22 (1)\n");
    }
}

// A frame of several values (a list of musicians and their instruments, of
// people and their roles, of artists) that the user did not touch keeps
// every value and pair. A version 2.4 list came back as one role
// "guitar/Joe/bass/Sam" without a name; in a version 2.3 tag only the first
// value was kept.
TEST_F(Id3Kept, FramesOfSeveralValuesTheUserLeftAloneStayWhole)
{
    for (const char* version : {"4", "3"}) {
        SCOPED_TRACE(std::string("version 2.") + version);
        Reset();
        Mutagen("t = ID3()\n"
                "t.add(TIT2(encoding=3, text='Old'))\n"
                "t.add(TPE1(encoding=3, text=['A', 'B']))\n"
                "t.add(TMCL(encoding=3, people=[['guitar', 'Joe'], ['bass', 'Sam']]))\n"
                "t.add(TIPL(encoding=3, people=[['producer', 'Ann'], ['engineer', 'Bo']]))\n"
                "t.save(path, v2_version=int(sys.argv[2]), v23_sep=None)\n",
                {version});
        EXPECT_STREQ(Read().Get("ARTIST"), "A/B") << "every value is shown";
        Update("TITLE", "x");
        EXPECT_EQ(Frames(), "TIPL=producer:Ann,engineer:Bo (1)\n"
                            "TIT2=x (1)\n"
                            "TMCL=guitar:Joe,bass:Sam (1)\n"
                            "TPE1=A|B (1)\n");
        // A value the user changes is written as the one text it then is.
        Update("ARTIST", "C/D");
        const std::string changed = Frames();
        EXPECT_NE(changed.find("TPE1=C/D (1)\n"), std::string::npos) << changed;
        EXPECT_NE(changed.find("TMCL=guitar:Joe,bass:Sam (1)\n"), std::string::npos) << changed;
    }
}

// The comment and the web page shown are the ones without a description,
// as other readers take them, and one clear clears them; of ratings, the
// one without an e-mail (this program's own) or else the first, and a new
// rating changes only the rating byte, leaving whose it is and the play
// count, as a new comment or lyrics keep their language. The window showed the comment under a description
// and the last web page, a clear brought back the other one, and a new rating dropped the e-mail and the
// count.
TEST_F(Id3Kept, TheCommentWebPageAndRatingShownAreTheMainOnesAndAClearClearsThem)
{
    const char* const kComments = "t.add(COMM(encoding=3, lang='eng', desc='', text='main comment'))\n"
                                  "t.add(COMM(encoding=3, lang='deu', desc='Notiz', text='Hallo Welt'))\n";
    // mutagen puts the web page without a description first, a shop's after it.
    const char* const kPages = "t.add(WXXX(desc='', url='http://main.example'))\n"
                               "t.add(WXXX(desc='shop', url='http://shop.example'))\n";
    struct Case
    {
        const char* what;
        const char* frames; // mutagen adds after the title
        const char* key;
        const char* shown; // the value read before the edit
        const char* value; // the edit
        const char* after; // the value read after it
        std::string expected;
    };
    const Case cases[] = {
        {"comment kept", kComments, "COMMENT", "main comment", "main comment", "main comment",
         "COMM=eng||main comment (1)\nCOMM=deu|Notiz|Hallo Welt (1)\n"},
        {"comment cleared", kComments, "COMMENT", "main comment", "", "",
         "COMM=eng|| (1)\nCOMM=deu|Notiz|Hallo Welt (1)\n"},
        {"only comment cleared", "t.add(COMM(encoding=3, lang='eng', desc='', text='main comment'))\n",
         "COMMENT", "main comment", "", "", ""},
        {"new rating", "t.add(POPM(email='rater@example.com', rating=196, count=12))\n", "RATING", "196",
         "255", "255", "POPM=rater@example.com|255|12\n"},
        {"rating cleared", "t.add(POPM(email='rater@example.com', rating=196, count=12))\n", "RATING", "196",
         "", "", "POPM=rater@example.com|0|12\n"},
        {"first of two ratings cleared",
         "t.add(POPM(email='a@example.com', rating=64, count=3))\n"
         "t.add(POPM(email='b@example.com', rating=196, count=7))\n",
         "RATING", "64", "", "", "POPM=a@example.com|0|3\nPOPM=b@example.com|196|7\n"},
        {"own rating among others",
         "t.add(POPM(email='b@example.com', rating=196, count=7))\n"
         "t.add(POPM(email='', rating=128))\n",
         "RATING", "128", "", "", "POPM=|0|0\nPOPM=b@example.com|196|7\n"},
        {"own rating changed beside another",
         "t.add(POPM(email='b@example.com', rating=196, count=7))\n"
         "t.add(POPM(email='', rating=128))\n",
         "RATING", "128", "64", "64", "POPM=|64|0\nPOPM=b@example.com|196|7\n"},
        {"web page kept", kPages, "URL", "http://main.example", "http://main.example", "http://main.example",
         "WXXX=|http://main.example (1)\nWXXX=shop|http://shop.example (1)\n"},
        {"web page changed", kPages, "URL", "http://main.example", "http://new.example", "http://new.example",
         "WXXX=|http://new.example (0)\nWXXX=shop|http://shop.example (1)\n"},
        // The cleared page stays as a frame of no address, which mutagen leaves out.
        {"web page cleared", kPages, "URL", "http://main.example", "", "",
         "WXXX=shop|http://shop.example (1)\n"},
        {"only web page cleared", "t.add(WXXX(desc='', url='http://main.example'))\n", "URL",
         "http://main.example", "", "", ""},
        // A new text keeps the language of the frame it replaces; it was written as English.
        {"German comment changed", "t.add(COMM(encoding=3, lang='deu', desc='', text='Hallo'))\n", "COMMENT",
         "Hallo", "Neu", "Neu", "COMM=deu||Neu (1)\n"},
        {"German lyrics changed", "t.add(USLT(encoding=3, lang='deu', desc='', text='Hallo'))\n", "LYRICS",
         "Hallo", "Neu", "Neu", "USLT=deu||Neu (1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Mutagen(std::string("t = ID3()\nt.add(TIT2(encoding=3, text='Old'))\n") + c.frames +
                "t.save(path, v2_version=4)\n");
        EXPECT_STREQ(Read().Get(c.key), c.shown);
        Update(c.key, c.value);
        EXPECT_STREQ(Read().Get(c.key), c.after) << "one write shows what was written";
        // The frames beside the title, which stays.
        std::string frames = Frames();
        const size_t title = frames.find("TIT2=Old ");
        ASSERT_NE(title, std::string::npos) << frames;
        EXPECT_EQ(frames.erase(title, frames.find('\n', title) + 1 - title), c.expected);
    }
    // The shop's web page comes through the clear byte for byte.
    Reset();
    Mutagen(std::string("t = ID3()\nt.add(TIT2(encoding=3, text='Old'))\n") + kPages +
            "t.save(path, v2_version=4)\n");
    const std::string before = ReadFileBytes(mp3_);
    const size_t shopAt = before.find("http://shop.example");
    ASSERT_NE(shopAt, std::string::npos);
    const size_t shopEnd = shopAt + std::strlen("http://shop.example");
    const size_t shopBody = before.rfind("WXXX", shopAt) + 10;
    ASSERT_LT(shopBody, shopAt);
    Update("URL", "");
    EXPECT_NE(ReadFileBytes(mp3_).find(before.substr(shopBody, shopEnd - shopBody)), std::string::npos);
    // ffprobe's comment is the main one too.
    ASSERT_TRUE(HaveTool("ffprobe")) << "ffprobe is needed (make deps installs it)";
    Reset();
    Mutagen(std::string("t = ID3()\n") + kComments + "t.save(path, v2_version=4)\n");
    EXPECT_STREQ(Read().Get("COMMENT"), "main comment");
    int status = -1;
    EXPECT_EQ(CaptureCommand("ffprobe -v error -show_entries format_tags=comment -of "
                             "default=nw=1:nk=1 " +
                                 Quote(mp3_),
                             &status),
              "main comment\n");
}

// A day without a year is no date: it stays as it stood, and neither tag
// gains the year 0000. A timestamp whose date and time a space parts keeps
// its time.
TEST_F(Id3Kept, ADayWithoutAYearAndATimestampWithASpaceComeThroughAWrite)
{
    struct Case
    {
        const char* what;
        Bytes tag;
        const char* read;   // the date keys read, before and after the write
        const char* frames; // the date frames mutagen sees after it
        const char* v1Year; // the ID3v1 year after it
    };
    const Case cases[] = {
        {"TDAT alone", Tag(3, Concat({Frame(3, "TIT2", Text(0, "T")), Frame(3, "TDAT", Text(0, "1210"))})),
         "ID3/TDAT=1210", "TDAT=1210 (1)", ""},
        {"TDRC with a space",
         Tag(4, Concat({Frame(4, "TIT2", Text(0, "T")), Frame(4, "TDRC", Text(3, "1987-10-12 10:20:30"))})),
         "DATE=1987-10-12 TIME=10:20:30",
         "TDAT=1210 (1) TDRC=1987-10-12 10:20:30 (1) TIME=1020 (1) TYER=1987 (1)", "1987"},
    };
    const auto dates = [](const LAudioTagMap& tags) {
        std::string out;
        for (LStringMap::Iterator it = tags.fields.Begin(); !it.AtEnd(); it.Next()) {
            const std::string key = it.Key();
            if (*it.Value() && (key == "DATE" || key == "TIME" || key.starts_with("ID3/")))
                out += (out.empty() ? "" : " ") + key + "=" + it.Value();
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutTagInFront(c.tag);
        EXPECT_EQ(dates(Read()), c.read);
        UntouchedOk();
        EXPECT_EQ(dates(Read()), c.read);
        std::string frames;
        for (const auto& [id, line] : ParseLines(Frames()))
            if (id == "TYER" || id == "TDAT" || id == "TIME" || id == "TDRC")
                frames += (frames.empty() ? "" : " ") + id + "=" + line;
        EXPECT_EQ(frames, c.frames);
        const std::string file = ReadFileBytes(mp3_);
        ASSERT_EQ(file.compare(file.size() - 128, 3, "TAG"), 0);
        EXPECT_EQ(file.substr(file.size() - 128 + 93, 4),
                  std::string(c.v1Year) + std::string(4 - std::strlen(c.v1Year), '\0'));
    }
}

// A tag whose extended header flag is set with no extended header after it
// (as a byte patched by hand leaves it), or whose version 2.3 extended
// header counts its own size field as version 2.4 does, is read as other
// readers read it, and a write keeps every frame. A tag whose frames cannot
// be found at all is not replaced: the write is refused and says why. The
// whole tag was read as empty, and a write of the title left only the
// title.
TEST_F(Id3Kept, ATagWhoseExtendedHeaderLeadsNowhereIsReadOrLeftAlone)
{
    const char* const kFrames = "COMM=eng||kommentar (1)\n"
                                "TIT2=%s (1)\n"
                                "TPE1=\xC3\x86gir \xC3\x9E\xC3\xB3r (1)\n"
                                "TXXX=KEEP|keep me (1)\n";
    const auto expected = [&](const char* title) {
        std::string out = kFrames;
        return out.replace(out.find("%s"), 2, title);
    };
    Mutagen("t = ID3()\n"
            "t.add(TIT2(encoding=3, text='Sang om havet'))\n"
            "t.add(TPE1(encoding=3, text='\\u00c6gir \\u00de\\u00f3r'))\n"
            "t.add(COMM(encoding=3, lang='eng', desc='', text='kommentar'))\n"
            "t.add(TXXX(encoding=3, desc='KEEP', text='keep me'))\n"
            "t.save(path, v2_version=4)\n");
    std::string flagged = ReadFileBytes(mp3_);
    flagged[5] = 0x40;
    Bytes header23;
    PutBe32(header23, 10); // counting itself, as version 2.4 counts
    header23.insert(header23.end(), {0, 0, 0, 0, 0, 0});
    const Bytes selfCounted = Tag(3,
                                  Concat({header23, Frame(3, "TIT2", Text(0, "Sang om havet")),
                                          Frame(3, "TXXX", Text(0, std::string("KEEP\0keep me", 12)))}),
                                  0x40);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "TITLE=Neu" : "untouched OK");
        WriteFileBytes(mp3_, flagged);
        EXPECT_STREQ(Read().Get("TITLE"), "Sang om havet");
        i == 0 ? Update("TITLE", "Neu") : UntouchedOk();
        EXPECT_EQ(Frames(), expected(i == 0 ? "Neu" : "Sang om havet"));
    }
    PutTagInFront(selfCounted);
    EXPECT_STREQ(Read().Get("TITLE"), "Sang om havet");
    Update("ARTIST", "Neu");
    EXPECT_EQ(Frames(), "TIT2=Sang om havet (1)\nTPE1=Neu (1)\nTXXX=KEEP|keep me (0)\n");

    // An extended header whose size leads to no frame in either reading.
    Bytes damaged;
    PutBe32(damaged, 3);
    damaged.insert(damaged.end(), {'x', 'y', 'z', 0, 0, 0, 0, 0});
    const Bytes unreadable = Tag(3, Concat({damaged, Frame(3, "TIT2", Text(0, "Old"))}), 0x40);
    PutTagInFront(unreadable);
    // The same tag in a WAV file's "id3 " chunk.
    const std::string wav = WavWithTag(unreadable);
    for (const std::string& path : {mp3_, wav}) {
        SCOPED_TRACE(path);
        const std::string before = ReadFileBytes(path);
        LAudioTagMap tags;
        std::string refusal;
        ReadAudioFileTags(&tags, path.c_str(), &refusal);
        EXPECT_EQ(refusal, kId3v2TagUnreadableText);
        LTagFileError error = LTagFileError::kNone;
        EXPECT_EQ(UpdateAudioFileTags(
                      path.c_str(), [](LAudioTagMap* t) { t->Set("TITLE", "New"); }, &error),
                  0);
        EXPECT_EQ(error, LTagFileError::kTagUnreadable);
        EXPECT_EQ(ReadFileBytes(path), before) << "the file is left as it was";
    }
}

// A cover larger than the largest picture the writer stores, which the
// reader takes in, stays through a write of another field (the ID Tag
// window's OK writes the artwork it read the same way). The file shrank to
// its audio and a title. The cover's bytes go to the file as they are
// made: a copy of 64 MiB takes its time.
TEST_F(Id3Kept, ACoverLargerThanArtworkIsKeptWhileTheUserLeavesIt)
{
    const std::string png = ReadFileBytes(MakePicture(dir_.Path(), "big.png"));
    const size_t coverSize = size_t{kId3v2MaxPictureBytes} + 1024;
    const std::string head = std::string("\0image/png\0\x03\0", 13) + png;
    Bytes apic{'A', 'P', 'I', 'C'};
    PutBe32(apic, static_cast<uint32_t>(13 + coverSize));
    apic.insert(apic.end(), {0, 0});
    const Bytes title = Frame(3, "TIT2", Text(0, "Old"));
    const size_t tagSize = title.size() + apic.size() + 13 + coverSize;
    {
        std::ofstream out(mp3_, std::ios::binary | std::ios::trunc);
        out << ToString(Tag(3, title, 0, static_cast<int64_t>(tagSize))) << ToString(apic) << head;
        const std::string zeros(1 << 20, '\0');
        for (size_t left = coverSize - png.size(); left > 0; left -= std::min(left, zeros.size()))
            out.write(zeros.data(), static_cast<std::streamsize>(std::min(left, zeros.size())));
        out << original_;
    }
    Update("TITLE", "Ny titel");
    const LAudioTagMap tags = Read();
    EXPECT_STREQ(tags.Get("TITLE"), "Ny titel");
    struct stat cover = {};
    ASSERT_EQ(stat(tags.Get("IMAGE"), &cover), 0) << "the cover is read";
    EXPECT_EQ(static_cast<size_t>(cover.st_size), coverSize);
    // The picture frame as it was, after the new title.
    std::ifstream in(mp3_, std::ios::binary);
    std::string start(10 + 64 + apic.size() + head.size(), '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    const size_t frame = start.find("APIC");
    ASSERT_NE(frame, std::string::npos);
    EXPECT_EQ(start.substr(frame, apic.size() + head.size()), ToString(apic) + head);
    struct stat file = {};
    ASSERT_EQ(stat(mp3_.c_str(), &file), 0);
    EXPECT_GT(static_cast<size_t>(file.st_size), tagSize + original_.size()) << "and all of it";
}

// A new picture larger than the largest the writer stores is refused with
// its reason, as `qd-tags write --image` and the ID Tag window's OK give it,
// and the file keeps its cover and everything else. The write left the new
// picture out, took the old cover away with it and reported success. The
// picture is sparse: only its PNG signature is written.
TEST_F(Id3Kept, ANewPictureTooLargeToStoreIsRefusedAndTheCoverKept)
{
    const std::string png = ReadFileBytes(MakePicture(dir_.Path(), "front.png"));
    const std::string huge = dir_.Path("huge.png");
    WriteFileBytes(huge, png);
    ASSERT_EQ(truncate(huge.c_str(), kId3v2MaxPictureBytes + 1), 0);
    const Bytes tag =
        Tag(3, Concat({Frame(3, "TIT2", Text(0, "Old")),
                       Frame(3, "APIC", ToBytes(std::string("\0image/png\0\x03\0", 13) + png))}));
    PutTagInFront(tag);
    for (const std::string& path : {mp3_, WavWithTag(tag)}) {
        SCOPED_TRACE(path);
        const std::string before = ReadFileBytes(path);
        LTagFileError error = LTagFileError::kNone;
        EXPECT_EQ(UpdateAudioFileTags(
                      path.c_str(),
                      [&](LAudioTagMap* t) {
                          t->Set("TITLE", "New");
                          t->Set("IMAGE", huge.c_str());
                      },
                      &error),
                  0);
        EXPECT_EQ(error, LTagFileError::kPictureTooLarge);
        LAudioTagMap tags;
        ASSERT_EQ(ReadAudioFileTags(&tags, path.c_str()), 1);
        tags.Set("IMAGE", huge.c_str());
        error = LTagFileError::kNone;
        EXPECT_EQ(WriteAudioFileTags(&tags, path.c_str(), &error), 0);
        EXPECT_EQ(error, LTagFileError::kPictureTooLarge);
        EXPECT_TRUE(ReadFileBytes(path) == before) << "the file is left as it was";
    }
}

// A WAV file's "id3 " chunk that a write would make larger than a reader
// takes in stays, and the write is refused with its reason, as it is for an
// MP3 file. The chunk was dropped and the write reported success. The tag's
// large frame is sparse: only the headers are written.
TEST_F(Id3Kept, AWavTagTooLargeToWriteIsRefusedAndItsChunkKept)
{
    const std::string wav = dir_.Path("song.wav");
    MakeWav(wav);
    const Bytes title = Frame(3, "TIT2", Text(0, "Old"));
    const uint32_t tagSize = kId3v2MaxReadTagSize - 64;
    Bytes priv{'P', 'R', 'I', 'V'};
    PutBe32(priv, static_cast<uint32_t>(tagSize - title.size() - 10));
    priv.insert(priv.end(), {0, 0});
    const std::string head = ToString(Tag(3, Concat({title, priv}), 0, tagSize));
    Bytes chunk{'i', 'd', '3', ' '};
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<uint8_t>((10 + tagSize) >> (8 * i)));
    std::string riff = ReadFileBytes(wav) + ToString(chunk) + head;
    const size_t total = riff.size() - head.size() + 10 + tagSize;
    for (int i = 0; i < 4; ++i)
        riff[4 + i] = static_cast<char>((total - 8) >> (8 * i));
    WriteFileBytes(wav, riff);
    ASSERT_EQ(truncate(wav.c_str(), static_cast<off_t>(total)), 0);
    struct stat before = {};
    ASSERT_EQ(stat(wav.c_str(), &before), 0);

    // The record of a write that changes the title alone (a read would take
    // the tag's 128 MB in again).
    LAudioTagMap tags;
    tags.Set("TITLE", std::string(100, 'N').c_str());
    LTagFileError error = LTagFileError::kNone;
    EXPECT_EQ(WriteAudioFileTags(&tags, wav.c_str(), &error), 0);
    EXPECT_EQ(error, LTagFileError::kTagTooLarge);
    // A write puts a new file in its place: the same file, unchanged, is the one it was.
    struct stat after = {};
    ASSERT_EQ(stat(wav.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file is left as it was";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::string start(riff.size(), '\0');
    std::ifstream(wav, std::ios::binary).read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_TRUE(start == riff) << "the chunks before the tag are as they were";
}

// A WAV file's two ID3 chunks, the first with a comment of no description,
// the second with one of a description, read as the one tag they are
// written as: the comment shown is the first's, and a write of the title
// keeps both as they were. The second's was shown, and the write put its
// text into the first's place. The other order and two comments with
// descriptions are shown and kept the same way.
TEST_F(Id3Kept, TheCommentShownOfSeveralWavChunksIsTheOneTheirWriteCompares)
{
    const auto comment = [](const std::string& description, const std::string& text) {
        return Frame(3, "COMM", ToBytes(std::string("\0eng", 4) + description + std::string(1, '\0') + text));
    };
    const struct
    {
        Bytes first, second;
        const char* shown;
    } cases[] = {
        {comment("", "main words"), comment("Notes", "later notes"), "main words"},
        {comment("Notes", "earlier notes"), comment("", "main words"), "main words"},
        {comment("A", "first notes"), comment("B", "second notes"), "first notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string wav =
            WavWithTags({{"ID3 ", Tag(3, Concat({Frame(3, "TIT2", Text(0, "Old")), c.first}))},
                         {"id3 ", Tag(3, Concat({Frame(3, "TIT2", Text(0, "Old")), c.second}))}});
        LAudioTagMap tags;
        ASSERT_EQ(ReadAudioFileTags(&tags, wav.c_str()), 1);
        EXPECT_STREQ(tags.Get("COMMENT"), c.shown);
        LTagFileError error = LTagFileError::kNone;
        ASSERT_EQ(UpdateAudioFileTags(
                      wav.c_str(), [](LAudioTagMap* t) { t->Set("TITLE", "New"); }, &error),
                  1)
            << LTagFileErrorText(error);
        const std::string comments =
            RunPython(std::string(kMutagenPreamble) +
                          "from mutagen.wave import WAVE\n"
                          "for f in sorted(WAVE(sys.argv[1]).tags.getall('COMM'), key=lambda f: f.desc):\n"
                          "    print('%s|%s' % (f.desc, f.text[0]))\n",
                      {wav});
        std::map<std::string, std::string> lines; // description -> line, as mutagen's are sorted
        for (const Bytes* frame : {&c.first, &c.second}) {
            const std::string body = ToString(*frame).substr(14);
            const std::string description = body.substr(0, body.find('\0'));
            lines[description] = description + "|" + body.substr(body.find('\0') + 1) + "\n";
        }
        std::string expected;
        for (const auto& [description, line] : lines)
            expected += line;
        EXPECT_EQ(comments, expected);
    }
}

// Frames of a version 2.4 tag compressed by zlib with their data length
// given (flags 0009), which mutagen and ffprobe read, are read, and written
// uncompressed. They were not read, and were written in a form after which
// ffprobe showed neither the artist nor the comment and id3lib crashed. A
// version 2.3 tag's compressed frames (flag 0080, the full size before the
// data) are read and written so too.
TEST_F(Id3Kept, CompressedFramesAreReadAndWrittenPlain)
{
    const auto compressed = [](int version, const std::string& id, const Bytes& data) {
        uLongf size = compressBound(data.size());
        Bytes packed(size);
        EXPECT_EQ(compress(packed.data(), &size, data.data(), data.size()), Z_OK);
        packed.resize(size);
        Bytes body;
        if (version == 4)
            PutSyncSafe(body, static_cast<uint32_t>(data.size()));
        else
            PutBe32(body, static_cast<uint32_t>(data.size()));
        body.insert(body.end(), packed.begin(), packed.end());
        return Frame(version, id, body, version == 4 ? 0x0009 : 0x0080);
    };
    for (int version : {4, 3}) {
        SCOPED_TRACE(version);
        const uint8_t encoding = version == 4 ? 3 : 0;
        Bytes comment{encoding, 'e', 'n', 'g', 0};
        const std::string words = "Packed words";
        comment.insert(comment.end(), words.begin(), words.end());
        PutTagInFront(Tag(version, Concat({Frame(version, "TIT2", Text(encoding, "Old")),
                                           compressed(version, "TPE1", Text(encoding, "Zlib Band")),
                                           compressed(version, "COMM", comment)})));
        EXPECT_STREQ(Read().Get("ARTIST"), "Zlib Band");
        EXPECT_STREQ(Read().Get("COMMENT"), "Packed words");
        Update("TITLE", "New");
        const std::string kept = std::to_string(version == 4 ? 1 : 0);
        EXPECT_EQ(Frames(), "COMM=eng||Packed words (" + kept + ")\nTIT2=New (1)\nTPE1=Zlib Band (1)\n");
        ASSERT_TRUE(HaveTool("ffprobe") && HaveTool("id3v2"))
            << "ffprobe and id3v2 are needed (make deps installs them)";
        int status = -1;
        const std::map<std::string, std::string> probed = ParseLines(CaptureCommand(
            "ffprobe -v error -show_entries format_tags -of default=nw=1 " + Quote(mp3_), &status));
        EXPECT_EQ(probed,
                  (std::map<std::string, std::string>{
                      {"TAG:artist", "Zlib Band"}, {"TAG:comment", "Packed words"}, {"TAG:title", "New"}}));
        const std::string id3lib = CaptureCommand("id3v2 -l " + Quote(mp3_) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << id3lib;
        EXPECT_NE(id3lib.find("): Zlib Band\n"), std::string::npos) << id3lib;
    }
}

// A genre of references and text stays as it was written while the user
// leaves it: two references, a reference and a refinement, a text that
// begins with "(" and one reference, and a version 2.4 list of a number
// and a name. The second part of the first two was lost, and the third was
// written back as "((Live) Cumbia". A genre the user clears or changes is
// cleared or changed.
TEST_F(Id3Kept, AGenreTheUserLeavesStaysAsItWasWritten)
{
    struct Case
    {
        int version;
        std::string text;  // the TCON frame's text, in Latin-1
        const char* shown; // the genre read
        const char* kept;  // the frame as mutagen sees it after a write
    };
    const Case cases[] = {
        {3, "(17)(80)", "Rock/Folk", "(17)(80) (0)"},
        {3, "(17)Hard", "Rock/Hard", "(17)Hard (0)"},
        {3, "(Live) Cumbia", "(Live) Cumbia", "(Live) Cumbia (0)"},
        {3, "(17)", "Rock", "(17) (0)"},
        {3, "((Live)) Cumbia", "(Live)) Cumbia", "((Live)) Cumbia (0)"},
        // Version 2.4's list goes in version 2.3's form, which id3lib reads.
        {4, std::string("17\0Hard", 7), "Rock/Hard", "(17)Hard (0)"},
        {4,
         std::string("17\0"
                     "80",
                     5),
         "Rock/Folk", "(17)(80) (0)"},
        {4,
         std::string("Hard\0"
                     "17",
                     7),
         "Hard/Rock", "Hard|17 (0)"},
    };
    const std::function<void()> writes[] = {[&] { Update("TITLE", "x"); }, [&] { UntouchedOk(); }};
    for (const Case& c : cases) {
        const Bytes tag = Tag(c.version, Concat({Frame(c.version, "TIT2", Text(0, "Old")),
                                                 Frame(c.version, "TCON", Text(0, c.text))}));
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(c.text + (i == 0 ? ", TITLE=x" : ", untouched OK"));
            PutTagInFront(tag);
            EXPECT_STREQ(Read().Get("GENRE"), c.shown);
            writes[i]();
            EXPECT_STREQ(Read().Get("GENRE"), c.shown);
            EXPECT_EQ(ParseLines(Frames())["TCON"], c.kept);
        }
        Update("GENRE", "Jazz");
        EXPECT_EQ(ParseLines(Frames())["TCON"], "(8) (1)");
        PutTagInFront(tag);
        Update("GENRE", "");
        EXPECT_EQ(ParseLines(Frames()).count("TCON"), 0u) << "a cleared genre is gone";
    }
}

// Frames that other readers read in a damaged tag come through a write: a
// picture and an album after a frame whose size has a high bit set, which
// mutagen reads as a version 2.4 size; a play counter of fewer than four
// bytes; a band in a text encoding no version defines, which id3lib
// shows. All three were dropped.
TEST_F(Id3Kept, FramesOtherReadersReadInADamagedTagComeThroughAWrite)
{
    const std::string png = ReadFileBytes(MakePicture(dir_.Path(), "front.png"));
    Bytes picture = ToBytes(std::string("\0image/png\0\x03\0", 13));
    picture.insert(picture.end(), png.begin(), png.end());
    Bytes highBit = Frame(4, "TXXX", ToBytes(std::string("\0a\0b", 4)));
    highBit[4] = 0x80;
    PutTagInFront(Tag(4, Concat({Frame(4, "TIT2", Text(0, "Old")), highBit, Frame(4, "APIC", picture),
                                 Frame(4, "TALB", Text(0, "Album"))})));
    ASSERT_EQ(ParseLines(Frames())["TALB"], "Album (0)") << "mutagen reads past it";
    EXPECT_STREQ(Read().Get("ALBUM"), "Album");
    Update("TITLE", "x");
    std::map<std::string, std::string> frames = ParseLines(Frames());
    EXPECT_EQ(frames["TALB"], "Album (1)");
    EXPECT_EQ(frames["APIC"], "3||image/png|" + std::to_string(png.size()) + " (0)");

    PutTagInFront(Tag(3, Concat({Frame(3, "TIT2", Text(0, "Old")), Frame(3, "PCNT", {1, 2}),
                                 Frame(3, "TPE2", Text(7, "Band"))})));
    EXPECT_STREQ(Read().Get("PLAYCOUNT"), "258");
    Update("TITLE", "x");
    ASSERT_TRUE(HaveTool("id3v2")) << "id3v2 is needed (make deps installs it)";
    int status = -1;
    const std::string id3lib = CaptureCommand("id3v2 -l " + Quote(mp3_) + " 2>&1", &status);
    EXPECT_NE(id3lib.find("TPE2 (Band/orchestra/accompaniment): Band\n"), std::string::npos) << id3lib;
    EXPECT_NE(id3lib.find("PCNT (Play counter): 258\n"), std::string::npos) << id3lib;
}

} // namespace
