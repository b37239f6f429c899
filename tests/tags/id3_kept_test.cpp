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
#include <functional>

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
                "    elif i in ('TMCL', 'TIPL', 'IPLS'): v = ','.join(':'.join(p) for p in f.people)\n"
                "    else: v = '|'.join(str(x) for x in f.text)\n"
                "    e = getattr(f, 'encoding', None)\n"
                "    print('%s=%s%s' % (i, v, '' if e is None else ' (%d)' % e))\n",
            {mp3_});
    }

    TempDir dir_;
    std::string mp3_;
    std::string original_;
};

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

} // namespace
