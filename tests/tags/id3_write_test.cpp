// What we write into MP3 files, read back by mutagen, id3v2, exiftool and
// ffprobe; rewrites that keep the audio byte for byte, keep what other
// programs stored, and never harm the file when they fail.

#include "tags/LAudioFileTags.h"
#include "tags/LId3v1Tag.h"
#include "tags/LId3v2Tag.h"
#include "tags/TagTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tagtest;
using quorin::test::FolderEntries;
using quorin::test::TempDir;

namespace {

class Id3Write : public quorin::test::TempHomeTest
{
protected:
    // Each test starts from a fresh untagged MP3 made by MakeMp3 in its own temporary folder; the
    // untouched bytes are kept so that Reset can restore them and every later write can be checked
    // against the same audio.
    void SetUp() override
    {
        mp3_ = dir_.Path("song.mp3");
        MakeMp3(mp3_);
        original_ = ReadFileBytes(mp3_);
        audio_ = Mp3Audio(original_);
        // An empty audio slice would make every later "audio kept byte for byte" check pass
        // trivially, so the test stops here instead.
        ASSERT_FALSE(audio_.empty());
    }

    // Back to the untagged file (sox dithers: a new one would differ).
    void Reset() { WriteFileBytes(mp3_, original_); }

    // Each write is checked three ways: the call returns 1 (on failure the error code is printed
    // as text), the audio slice is unchanged, and the folder holds only song.mp3, so no temporary
    // copy outlived the write.
    void Write(const LAudioTagMap& tags)
    {
        LTagFileError error = LTagFileError::kNone;
        ASSERT_EQ(WriteAudioFileTags(&tags, mp3_.c_str(), &error), 1) << LTagFileErrorText(error);
        EXPECT_TRUE(Mp3Audio(ReadFileBytes(mp3_)) == audio_) << "the audio must come through byte for byte";
        EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"song.mp3"}) << "no copy left behind";
    }

    // Lists the file's ID3v2 frames as seen by mutagen, one "ID=value" line per frame, which
    // ParseLines turns into a map. translate=False keeps the frames as stored, so the 2.3 frames
    // TYER, TDAT and TIME stay visible, and load_v1=False keeps the ID3v1 record from being merged
    // in. COMM and USLT print as "lang|desc|text", APIC as "mime type length", genres are joined
    // with '/', and frames with no printable value fall back to their hash key.
    std::map<std::string, std::string> MutagenFrames()
    {
        return ParseLines(
            RunPython(std::string(kMutagenPreamble) +
                          "t = ID3(sys.argv[1], translate=False, load_v1=False)\n"
                          "print('VERSION=%d.%d' % t.version[:2])\n"
                          "for f in t.values():\n"
                          "    if f.FrameID == 'APIC':\n"
                          "        print('APIC=%s %d %d' % (f.mime, f.type, len(f.data)))\n"
                          "    elif f.FrameID in ('COMM', 'USLT'):\n"
                          "        print('%s=%s|%s|%s' % (f.FrameID, f.lang, f.desc, f.text[0] if "
                          "f.FrameID == 'COMM' else f.text))\n"
                          "    elif f.FrameID == 'POPM':\n"
                          "        print('POPM=%d' % f.rating)\n"
                          "    elif f.FrameID == 'PCNT':\n"
                          "        print('PCNT=%d' % f.count)\n"
                          "    elif hasattr(f, 'url'):\n"
                          "        print('%s=%s' % (f.FrameID, f.url))\n"
                          "    elif f.FrameID == 'TCON':\n"
                          "        print('TCON=%s' % '/'.join(f.genres))\n"
                          "    elif hasattr(f, 'text'):\n"
                          "        print('%s=%s' % (f.FrameID, '/'.join(str(x) for x in f.text)))\n"
                          "    else:\n"
                          "        print('%s=%s' % (f.FrameID, f.HashKey))\n",
                      {mp3_}));
    }

    // A record with every field the writer maps to a frame, plus two keys that must produce no
    // frame: MEDIA, which is only read, and CUTID, which has no ID3 frame. DATE and TIME are full
    // values so they can be split into the 2.3 year, day and time frames.
    LAudioTagMap FullRecord()
    {
        LAudioTagMap tags;
        tags.Set("TITLE", "T\xC3\xADtulo \xE2\x98\x83");
        tags.Set("ARTIST", "Art\xC3\xAFst");
        tags.Set("ALBUMARTIST", "Album Artist");
        tags.Set("ALBUM", "Alb\xC3\xBCm");
        tags.Set("TRACKNUMBER", "3/12");
        tags.Set("DISKNUMBER", "1/2");
        tags.Set("GENRE", "Rock");
        tags.Set("DATE", "1999-12-25");
        tags.Set("TIME", "13:30:00");
        tags.Set("COMMENT", "A comment \xE2\x82\xAC");
        tags.Set("COMPOSER", "Composer");
        tags.Set("CATEGORY", "Category");
        tags.Set("PRODUCER", "Label");
        tags.Set("COPYRIGHT", "(c) 1999");
        tags.Set("ENCODER", "Encoder");
        tags.Set("ENCODEDBY", "Encoded by");
        tags.Set("URL", "http://example.com/");
        tags.Set("BPM", "120");
        tags.Set("LENGTH", "300000");
        tags.Set("PLAYCOUNT", "42");
        tags.Set("RATING", "196");
        tags.Set("LYRICS", "La la la");
        tags.Set("ID3/TSRC", "GBAYE0000001");
        tags.Set("MEDIA", "read only: never written");
        tags.Set("CUTID", "a cart field: not an ID3 frame");
        return tags;
    }

    // Owns the test folder, so the file and any copies the writer leaves behind disappear with the
    // fixture.
    TempDir dir_;
    std::string mp3_;
    std::string original_;
    std::string audio_;
};

// Writes the full record plus a picture, then checks each frame in mutagen and reads the record
// back through our own reader.
TEST_F(Id3Write, EveryFieldReadsBackInMutagen)
{
    TAGTEST_REQUIRE_MUTAGEN();
    LAudioTagMap tags = FullRecord();
    const std::string png = MakePicture(dir_.Path(), "cover.PNG");
    // The picture is copied and the copy stored as IMAGE. Deleting the source next shows that the
    // write reads from that copy.
    ASSERT_TRUE(LMakeTempCopy(&tags, "IMAGE", png.c_str()));
    unlink(png.c_str());
    Write(tags);
    auto f = MutagenFrames();
    EXPECT_EQ(f["VERSION"], "2.3");
    EXPECT_EQ(f["TIT2"], "T\xC3\xADtulo \xE2\x98\x83");
    EXPECT_EQ(f["TPE1"], "Art\xC3\xAFst");
    EXPECT_EQ(f["TPE2"], "Album Artist");
    EXPECT_EQ(f["TALB"], "Alb\xC3\xBCm");
    EXPECT_EQ(f["TRCK"], "3/12");
    EXPECT_EQ(f["TPOS"], "1/2");
    EXPECT_EQ(f["TCON"], "Rock");
    // DATE "1999-12-25" is split for version 2.3: TYER takes "1999", and TDAT takes day then
    // month, giving "2512". TIME "13:30:00" keeps hours and minutes only, giving "1330".
    EXPECT_EQ(f["TYER"], "1999");
    EXPECT_EQ(f["TDAT"], "2512");
    EXPECT_EQ(f["TIME"], "1330");
    EXPECT_EQ(f["COMM"], "eng||A comment \xE2\x82\xAC");
    EXPECT_EQ(f["TCOM"], "Composer");
    EXPECT_EQ(f["TIT1"], "Category");
    EXPECT_EQ(f["TPUB"], "Label");
    EXPECT_EQ(f["TCOP"], "(c) 1999");
    EXPECT_EQ(f["TSSE"], "Encoder");
    EXPECT_EQ(f["TENC"], "Encoded by");
    EXPECT_EQ(f["WXXX"], "http://example.com/");
    EXPECT_EQ(f["TBPM"], "120");
    EXPECT_EQ(f["TLEN"], "300000");
    EXPECT_EQ(f["PCNT"], "42");
    EXPECT_EQ(f["POPM"], "196");
    EXPECT_EQ(f["USLT"], "eng||La la la");
    EXPECT_EQ(f["TSRC"], "GBAYE0000001");
    // Only the first twelve characters are compared, namely the mime type and picture type 0,
    // because the byte length that follows depends on the generated picture. The file was named
    // ".PNG" in capitals.
    EXPECT_EQ(f["APIC"].substr(0, 12), "image/png 0 ")
        << "the type comes from the bytes, whatever the extension";
    // MEDIA was set in the record, yet no TMED frame may appear.
    EXPECT_EQ(f.count("TMED"), 0u);

    // And our own reader gives the record back.
    LAudioTagMap back;
    ASSERT_EQ(ReadAudioFileTags(&back, mp3_.c_str()), 1);
    // MEDIA and CUTID are left out of this list because they are not written, and IMAGE is left
    // out because it comes back as a different file path, so its bytes are compared instead.
    for (const char* key :
         {"TITLE", "ARTIST",  "ALBUMARTIST", "ALBUM",     "TRACKNUMBER", "DISKNUMBER", "GENRE",   "DATE",
          "TIME",  "COMMENT", "COMPOSER",    "CATEGORY",  "PRODUCER",    "COPYRIGHT",  "ENCODER", "ENCODEDBY",
          "URL",   "BPM",     "LENGTH",      "PLAYCOUNT", "RATING",      "LYRICS",     "ID3/TSRC"})
        EXPECT_STREQ(back.Get(key), tags.Get(key)) << key;
    EXPECT_EQ(ReadFileBytes(back.Get("IMAGE")), ReadFileBytes(tags.Get("IMAGE")));
}

// Each outside tool is checked only when it is installed, so missing tools skip their part instead
// of failing the test.
TEST_F(Id3Write, Id3v2ToolExiftoolAndFfprobeShowTheTags)
{
    LAudioTagMap tags = FullRecord();
    Write(tags);
    if (HaveTool("id3v2")) {
        const std::string listing = CaptureCommand("id3v2 -l " + Quote(mp3_));
        EXPECT_NE(listing.find("TIT2 (Title/songname/content description): T\xC3\xADtulo \xE2\x98\x83"),
                  std::string::npos)
            << listing;
        EXPECT_NE(listing.find("TPE1 (Lead performer(s)/Soloist(s)): Art\xC3\xAFst"), std::string::npos)
            << listing;
        // The id3v2 tool prints the genre's list number after its name, so "Rock" must have been
        // matched to entry 17 of the list.
        EXPECT_NE(listing.find("TCON (Content type): Rock (17)"), std::string::npos) << listing;
        EXPECT_NE(listing.find("TYER (Year): 1999"), std::string::npos) << listing;
        EXPECT_NE(listing.find("COMM (Comments): ()[eng]: A comment \xE2\x82\xAC"), std::string::npos)
            << listing;
        // The ID3v1 record beside it.
        EXPECT_NE(listing.find("Year: 1999, Genre: Rock (17)"), std::string::npos) << listing;
        EXPECT_NE(listing.find("Track: 3"), std::string::npos) << listing;
    }
    if (HaveTool("exiftool")) {
        // The sed step puts "X=" before exiftool's single output line so ParseLines can return it
        // under key X. The expected ID3v1 title ends in '?' where the ID3v2 title does not.
        const auto exif =
            ParseLines(CaptureCommand("exiftool -s -s -s -G1 -a -f -p '$ID3v2_3:Title|$ID3v2_3:Artist|"
                                      "$ID3v2_3:Album|$ID3v2_3:Genre|$ID3v1:Title|$ID3v1:Genre' " +
                                      Quote(mp3_) + " | sed 's/^/X=/'"));
        EXPECT_EQ(exif.at("X"),
                  "T\xC3\xADtulo \xE2\x98\x83|Art\xC3\xAFst|Alb\xC3\xBCm|Rock|T\xC3\xADtulo ?|Rock");
    }
    if (HaveTool("ffprobe")) {
        const auto probe = ParseLines(CaptureCommand("ffprobe -v quiet -show_entries format_tags -of "
                                                     "default=noprint_wrappers=1 " +
                                                     Quote(mp3_)));
        EXPECT_EQ(probe.at("TAG:title"), "T\xC3\xADtulo \xE2\x98\x83");
        EXPECT_EQ(probe.at("TAG:artist"), "Art\xC3\xAFst");
        EXPECT_EQ(probe.at("TAG:album"), "Alb\xC3\xBCm");
        EXPECT_EQ(probe.at("TAG:genre"), "Rock");
        EXPECT_EQ(probe.at("TAG:track"), "3/12");
        EXPECT_EQ(probe.at("TAG:comment"), "A comment \xE2\x82\xAC");
    }
}

// Builds one ID3v1 record per case and checks its raw bytes at the fixed positions of the 128-byte
// layout: the year at 93, the comment at 97, and the zero byte, track and genre at 125 to 127.
TEST_F(Id3Write, Version1RecordFieldByField)
{
    TAGTEST_REQUIRE_MUTAGEN();
    struct Case
    {
        const char* track;
        const char* genre;
        int trackByte; // -1: a version 1.0 record
        int genreByte;
    };
    // "300" does not fit in the track byte and is expected to store 255. Track "0" or an empty
    // track gives a 1.0 record with no track byte. A genre given as a list number ("17") is used
    // as it is, "psychedelic" matches its list entry in lower case, and names not on the list, an
    // empty genre or a number past the list ("300") store 255.
    const Case cases[] = {
        {"3/12", "Rock", 3, 17},     {"300", "Jazz", 255, 8}, {"", "", -1, 255},
        {"0", "300", -1, 255},       {"5", "17", 5, 17},      {"", "My Genre", -1, 255},
        {"7", "psychedelic", 7, 67},
    };
    for (const Case& c : cases) {
        Reset();
        LAudioTagMap tags;
        tags.Set("TITLE", "Title");
        tags.Set("COMMENT", "This comment is longer than the thirty bytes of a record");
        tags.Set("DATE", "2001-05-06");
        tags.Set("TRACKNUMBER", c.track);
        tags.Set("GENRE", c.genre);
        Write(tags);
        const std::string bytes = ReadFileBytes(mp3_);
        // The ID3v1 record is always the last 128 bytes of the file.
        const std::string v1 = bytes.substr(bytes.size() - 128);
        ASSERT_EQ(v1.substr(0, 3), "TAG");
        EXPECT_EQ(v1.substr(93, 4), "2001");
        EXPECT_EQ(static_cast<uint8_t>(v1[127]), c.genreByte) << c.genre;
        // A 1.1 record gives up the last two comment bytes for a zero byte and the track, so only
        // 28 of the comment's bytes fit. A 1.0 record keeps all 30.
        if (c.trackByte >= 0) {
            EXPECT_EQ(v1[125], 0);
            EXPECT_EQ(static_cast<uint8_t>(v1[126]), c.trackByte) << c.track;
            EXPECT_EQ(v1.substr(97, 28), std::string("This comment is longer than ").substr(0, 28));
        } else {
            EXPECT_EQ(v1.substr(97, 30), "This comment is longer than th");
        }
        // This reads only the last 128 bytes with mutagen's ID3v1 parser, so what it sees comes
        // from the record alone and not from the ID3v2 tag.
        const auto v1Only =
            ParseLines(RunPython(std::string(kMutagenPreamble) + "from mutagen.id3._id3v1 import ParseID3v1\n"
                                                                 "d = open(sys.argv[1], 'rb').read()[-128:]\n"
                                                                 "f = ParseID3v1(d)\n"
                                                                 "for k in sorted(f):\n"
                                                                 "    print('%s=%s' % (k, f[k]))\n",
                                 {mp3_}));
        EXPECT_EQ(v1Only.at("TIT2"), "Title");
        // A genre byte of 255 must give mutagen no TCON at all.
        EXPECT_EQ(v1Only.count("TCON"), c.genreByte == 255 ? 0u : 1u) << c.genre;
    }
}

TEST_F(Id3Write, NoDateLeavesTheVersion1YearEmpty)
{
    LAudioTagMap tags;
    tags.Set("TITLE", "No date");
    Write(tags);
    const std::string bytes = ReadFileBytes(mp3_);
    // Without a date the four year bytes stay zero, not spaces or "0000".
    EXPECT_EQ(bytes.substr(bytes.size() - 128 + 93, 4), std::string(4, '\0'));
    LAudioTagMap back;
    ASSERT_EQ(ReadAudioFileTags(&back, mp3_.c_str()), 1);
    EXPECT_FALSE(back.Has("DATE")) << "what was not there does not come back as a year";
    EXPECT_FALSE(back.Has("GENRE")) << "no genre is written as none, not as a genre of the list";
}

// "99" is not a whole year and "1" not a full time, so neither can make a version 2.3 frame. The
// ID3v1 year still takes the two characters written, followed by two zero bytes.
TEST_F(Id3Write, ShortDatesAndTimesWriteWhatTheyHold)
{
    LAudioTagMap tags;
    tags.Set("DATE", "99");
    tags.Set("TIME", "1");
    Write(tags);
    const std::string bytes = ReadFileBytes(mp3_);
    EXPECT_NE(bytes.substr(0, 3), "ID3") << "no whole year, no time: no frame to write";
    EXPECT_EQ(bytes.substr(bytes.size() - 128 + 93, 4), std::string("99\0\0", 4)) << "padded, not read past";
}

// A date and a time alone do not replace the ID3v2 tag: the file keeps the
// one it has (or stays without); the ID3v1 record takes the year.
TEST_F(Id3Write, ADateAndTimeAloneLeaveTheVersion2TagAsItIs)
{
    TAGTEST_REQUIRE_MUTAGEN();
    // A map holding only a date and a time.
    LAudioTagMap dated;
    dated.Set("DATE", "2010-07-08");
    dated.Set("TIME", "09:10:11");
    Write(dated);
    std::string bytes = ReadFileBytes(mp3_);
    EXPECT_NE(bytes.substr(0, 3), "ID3") << "no tag is made for them";
    EXPECT_EQ(bytes.substr(bytes.size() - 128 + 93, 4), "2010");

    LAudioTagMap titled;
    titled.Set("TITLE", "Old title");
    titled.Set("DATE", "1999-12-25");
    Write(titled);
    bytes = ReadFileBytes(mp3_);
    // This takes everything before the audio and the ID3v1 record, so the slice is the ID3v2 tag
    // together with its padding.
    const std::string tag = bytes.substr(0, bytes.size() - audio_.size() - 128);
    ASSERT_EQ(tag.substr(0, 3), "ID3");
    // The same date-only write now meets an existing tag. That tag must stay exactly as it was, so
    // its TYER still says 1999, while the ID3v1 year below changes to 2010.
    Write(dated);
    EXPECT_EQ(ReadFileBytes(mp3_).substr(0, tag.size()), tag) << "the tag stays byte for byte";
    auto f = MutagenFrames();
    EXPECT_EQ(f["TIT2"], "Old title");
    EXPECT_EQ(f["TYER"], "1999");
    EXPECT_EQ(f["TDAT"], "2512");
    EXPECT_EQ(f.count("TIME"), 0u);
    bytes = ReadFileBytes(mp3_);
    EXPECT_EQ(bytes.substr(bytes.size() - 128 + 93, 4), "2010");
}

// Keys held empty beside the date and time are fields the user emptied: the
// tag is replaced, and the emptied values leave the file.
TEST_F(Id3Write, EmptiedFieldsBesideADateReplaceTheVersion2Tag)
{
    TAGTEST_REQUIRE_MUTAGEN();
    Write(FullRecord());
    // Setting a key to "" marks a field the user cleared. This differs from leaving the key out,
    // which keeps the tag as it was.
    LAudioTagMap emptied;
    for (const char* key : {"TITLE", "ARTIST", "ALBUM", "GENRE", "COMMENT", "RATING", "IMAGE"})
        emptied.Set(key, "");
    emptied.Set("DATE", "2010-07-08");
    emptied.Set("TIME", "09:10:11");
    Write(emptied);
    auto f = MutagenFrames();
    // USLT and TSRC were never named in the map, yet they must go as well: once the tag is
    // replaced, it holds only what the new map has.
    for (const char* gone : {"TIT2", "TPE1", "TALB", "TCON", "COMM", "POPM", "USLT", "TSRC"})
        EXPECT_EQ(f.count(gone), 0u) << gone << "=" << f[gone];
    EXPECT_EQ(f["TYER"], "2010");
    // "2010-07-08" gives TDAT "0807" (day, then month), and "09:10:11" gives TIME "0910".
    EXPECT_EQ(f["TDAT"], "0807");
    EXPECT_EQ(f["TIME"], "0910");
    LAudioTagMap back;
    ReadAudioFileTags(&back, mp3_.c_str());
    EXPECT_FALSE(back.Has("TITLE"));
    EXPECT_STREQ(back.Get("DATE"), "2010-07-08");
}

// A missing MP3 file is made to hold the tags: the ID3v2 tag, then the
// ID3v1 record, and nothing between.
TEST_F(Id3Write, AMissingFileIsCreatedWithBothTags)
{
    const std::string missing = dir_.Path("new.mp3");
    LAudioTagMap tags;
    tags.Set("TITLE", "Fresh");
    tags.Set("ARTIST", "Someone");
    LTagFileError error = LTagFileError::kNone;
    // The path does not exist yet. The ".mp3" name is what lets the writer create it.
    ASSERT_EQ(WriteAudioFileTags(&tags, missing.c_str(), &error), 1) << LTagFileErrorText(error);
    const std::string bytes = ReadFileBytes(missing);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(0, 3), "ID3");
    // The title follows straight after the three-byte "TAG" marker.
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 8), "TAGFresh");
    LAudioTagMap back;
    ASSERT_EQ(ReadAudioFileTags(&back, missing.c_str()), 1);
    EXPECT_STREQ(back.Get("TITLE"), "Fresh");
    EXPECT_STREQ(back.Get("ARTIST"), "Someone");
    if (HaveTool("exiftool")) {
        const auto exif = ParseLines(CaptureCommand("exiftool -s -s -s -G1 -a -f -p "
                                                    "'$ID3v2_3:Title|$ID3v2_3:Artist|$ID3v1:Title' " +
                                                    Quote(missing) + " | sed 's/^/X=/'"));
        EXPECT_EQ(exif.at("X"), "Fresh|Someone|Fresh");
    }
    // Only an MPEG file is made: a missing WAV file has no header to hold tags.
    const std::string wav = dir_.Path("new.wav");
    // The same call for a missing ".wav" path returns 0 and must not leave an empty file behind.
    EXPECT_EQ(WriteAudioFileTags(&tags, wav.c_str(), &error), 0);
    EXPECT_FALSE(quorin::test::PathExists(wav));
}

// A version 1 record names a year only: rewriting the tags must not turn it
// into a day of the year in version 2.
TEST_F(Id3Write, AVersion1YearStaysAYear)
{
    TAGTEST_REQUIRE_MUTAGEN();
    std::string bytes = original_;
    // The ID3v1 record is built by hand with a title, the year "1999", and genre 255 for no genre,
    // then appended to the untagged file.
    std::string v1(128, '\0');
    v1.replace(0, 3, "TAG");
    v1.replace(3, 5, "Title");
    v1.replace(93, 4, "1999");
    v1[127] = static_cast<char>(255);
    WriteFileBytes(mp3_, bytes + v1);
    LAudioTagMap tags;
    ASSERT_EQ(ReadAudioFileTags(&tags, mp3_.c_str()), 1);
    // The reader gives back only the year, with no month or day.
    EXPECT_STREQ(tags.Get("DATE"), "1999");
    Write(tags);
    auto f = MutagenFrames();
    EXPECT_EQ(f["TYER"], "1999");
    // With only a year, nothing may be written as TDAT. A made-up day and month here would change
    // the date.
    EXPECT_EQ(f.count("TDAT"), 0u) << f["TDAT"];
}

// Clearing every field takes the ID3v2 tag away and leaves an empty ID3v1
// record: "TAG", then nothing but the byte for no genre.
TEST_F(Id3Write, ClearingEveryFieldLeavesAnEmptyVersion1Record)
{
    LAudioTagMap tags = FullRecord();
    Write(tags);
    ASSERT_EQ(ReadFileBytes(mp3_).substr(0, 3), "ID3");
    LAudioTagMap empty;
    Write(empty);
    const std::string bytes = ReadFileBytes(mp3_);
    std::string record(128, '\0');
    record.replace(0, 3, "TAG");
    record[127] = static_cast<char>(255);
    // The expected file is exactly the audio followed by the empty record, so no ID3v2 header or
    // padding is left at the front.
    EXPECT_TRUE(bytes == audio_ + record) << "no ID3v2 tag, the empty record at the end";
    LAudioTagMap back;
    ReadAudioFileTags(&back, mp3_.c_str());
    // The zero year and the no-genre byte must not come back as fields.
    EXPECT_TRUE(back.fields.IsEmpty());
    if (HaveMutagen()) {
        const auto v1Only = ParseLines(RunPython(std::string(kMutagenPreamble) +
                                                     "from mutagen.id3._id3v1 import ParseID3v1\n"
                                                     "f = ParseID3v1(open(sys.argv[1], 'rb').read()[-128:])\n"
                                                     "print('KEYS=' + ','.join(sorted(f)))\n",
                                                 {mp3_}));
        EXPECT_EQ(v1Only.at("KEYS"), "") << "mutagen sees nothing in it";
    }
}

TEST_F(Id3Write, GrowingShrinkingAndRemovingKeepTheAudio)
{
    TAGTEST_REQUIRE_MUTAGEN();
    // With padding (mutagen's default) and without.
    for (const char* padding : {"None", "lambda info: 0"}) {
        Reset();
        RunPython(std::string(kMutagenPreamble) +
                      "t = ID3()\nt.add(TIT2(encoding=3, text='x'))\nt.save(sys.argv[1], v1=2, padding=" +
                      padding + ")\n",
                  {mp3_});
        ASSERT_TRUE(Mp3Audio(ReadFileBytes(mp3_)) == audio_);
        LAudioTagMap tags = FullRecord();
        // 20000 bytes of lyrics exceed any padding, so the tag must grow into the space before the
        // audio. Removing them then shrinks it, and a one-frame map shrinks it further.
        tags.Set("LYRICS", std::string(20000, 'l').c_str());
        Write(tags); // grows
        tags.Remove("LYRICS");
        Write(tags); // shrinks
        LAudioTagMap one;
        one.Set("TITLE", "t");
        Write(one);
        EXPECT_EQ(MutagenFrames()["TIT2"], "t");
    }
}

TEST_F(Id3Write, FramesOtherProgramsStoredAreKept)
{
    TAGTEST_REQUIRE_MUTAGEN();
    const std::string jpg = MakePicture(dir_.Path(), "back.jpg");
    // The tag is written as version 2.4 with frames the record has no keys for, a comment with its
    // own description, and two pictures, one of which has a mime type the reader cannot show.
    RunPython(
        std::string(kMutagenPreamble) +
            "t = ID3()\n"
            "t.add(TIT2(encoding=3, text='Old title'))\n"
            "t.add(TXXX(encoding=3, desc='MusicBrainz Album Id', text='abc-123'))\n"
            "t.add(PRIV(owner='example.com', data=b'\\x00\\x01\\x02\\xff'))\n"
            "t.add(UFID(owner='http://musicbrainz.org', data=b'id-42'))\n"
            "t.add(COMM(encoding=3, lang='eng', desc='iTunNORM', text=' 000001'))\n"
            "t.add(WOAR(url='http://artist.example/'))\n"
            "t.add(TMED(encoding=3, text='CD'))\n"
            "t.add(TDEN(encoding=3, text='2004-05-06'))\n"
            "t.add(APIC(encoding=3, mime='image/jpeg', type=4, desc='back', data=open(sys.argv[2], "
            "'rb').read()))\n"
            "t.add(APIC(encoding=3, mime='image/x-unknown', type=3, desc='odd', data=b'not a picture'))\n"
            "t.save(sys.argv[1], v2_version=" +
            std::string("4") + ")\n",
        {mp3_, jpg});
    const std::string jpgCopy = ReadFileBytes(jpg);
    unlink(jpg.c_str());
    LAudioTagMap tags;
    ASSERT_EQ(ReadAudioFileTags(&tags, mp3_.c_str()), 1);
    EXPECT_EQ(tags.Get("TITLE"), std::string("Old title"));
    tags.Set("TITLE", "New title");
    // The artwork shown is the JPEG, so removing IMAGE must take away only that picture frame.
    tags.Remove("IMAGE"); // the user removed the artwork we showed
    Write(tags);
    auto f = MutagenFrames();
    EXPECT_EQ(f["TIT2"], "New title");
    EXPECT_EQ(f["TXXX"], "abc-123");
    // The PRIV hash key is "PRIV:" plus the owner followed by the data, so only its first sixteen
    // characters are fixed.
    EXPECT_EQ(f["PRIV"].substr(0, 16), "PRIV:example.com");
    EXPECT_EQ(f["UFID"], "UFID:http://musicbrainz.org");
    EXPECT_EQ(f["COMM"], "eng|iTunNORM| 000001");
    EXPECT_EQ(f["WOAR"], "http://artist.example/");
    // Frames the record shows but has no field of its own to write from.
    EXPECT_EQ(f["TMED"], "CD");
    EXPECT_EQ(f["TDEN"], "2004-05-06");
    // Thirteen is the length of b'not a picture'. This frame is kept and the JPEG frame is gone.
    EXPECT_EQ(f["APIC"], "image/x-unknown 3 13") << "a picture we cannot show is kept as it was";
}

// The artwork the record shows is one picture frame of the file; other
// programs give it a picture type (front cover) and a description, and
// other pictures stand beside it. A write that leaves the artwork alone
// keeps that frame as it was; a new picture takes its place and its type;
// artwork removed takes that frame away and no other. The shown cover was
// written back as a picture of type "other" without its description, so
// players that look for the front cover no longer found it.
TEST_F(Id3Write, TheArtworkKeepsItsPictureTypeAndDescription)
{
    TAGTEST_REQUIRE_MUTAGEN();
    TempDir pictureDir;
    const std::string front = MakePicture(pictureDir.Path(), "front.png");
    const std::string back = MakePicture(pictureDir.Path(), "back.jpg");
    const std::string other = pictureDir.Path("other.png");
    // The replacement picture is made by ImageMagick's convert so that its size differs from the
    // other two pictures.
    ASSERT_EQ(RunCommand("convert -size 40x30 gradient:blue-yellow " + Quote(other) + " 2>/dev/null"), 0);
    const std::string frontBytes = ReadFileBytes(front);
    const std::string otherBytes = ReadFileBytes(other);
    // Prints each picture frame in file order as "type|description|mime|length", so the expected
    // strings below also check the order of the frames.
    const auto pictures = [&] {
        return RunPython(std::string(kMutagenPreamble) +
                             "t = ID3(sys.argv[1])\n"
                             "for f in t.getall('APIC'):\n"
                             "    print('%d|%s|%s|%d' % (f.type, f.desc, f.mime, len(f.data)))\n",
                         {mp3_});
    };
    struct Case
    {
        const char* what;
        const char* image; // "" keeps the artwork read, "-" removes it, else a new picture
        std::string expected;
    };
    const std::string backLine = "4|back|image/jpeg|" + std::to_string(ReadFileBytes(back).size()) + "\n";
    // When left alone, both frames stay in place. A replacement drops the front cover and appends
    // the new PNG as type 3 with no description after the back picture. Removal leaves only the
    // back picture.
    const Case cases[] = {
        {"left alone", "", "3|front|image/png|" + std::to_string(frontBytes.size()) + "\n" + backLine},
        {"replaced", "new", backLine + "3||image/png|" + std::to_string(otherBytes.size()) + "\n"},
        {"removed", "-", backLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        RunPython(std::string(kMutagenPreamble) +
                      "t = ID3()\n"
                      "t.add(TIT2(encoding=3, text='Old'))\n"
                      "t.add(APIC(encoding=3, mime='image/png', type=3, desc='front', data=open(sys.argv[2], "
                      "'rb').read()))\n"
                      "t.add(APIC(encoding=0, mime='image/jpeg', type=4, desc='back', data=open(sys.argv[3], "
                      "'rb').read()))\n"
                      "t.save(sys.argv[1], v2_version=3)\n",
                  {mp3_, front, back});
        LAudioTagMap tags;
        ASSERT_EQ(ReadAudioFileTags(&tags, mp3_.c_str()), 1);
        // Both pictures are present, but the type 3 front cover is the one the reader shows as
        // IMAGE.
        ASSERT_EQ(ReadFileBytes(tags.Get("IMAGE")), frontBytes) << "the front cover is the artwork shown";
        tags.Set("TITLE", "New");
        if (std::string(c.image) == "-")
            tags.Remove("IMAGE");
        else if (*c.image)
            tags.Set("IMAGE", other.c_str());
        Write(tags);
        EXPECT_EQ(pictures(), c.expected);
    }
}

// The comment, the lyrics, the rating and the web page the record shows
// are each one frame of the file, which other programs give a language, a
// description, or (a rating) the rating program's e-mail and a play count.
// A write that leaves the value alone keeps that frame as it was; a new
// value takes its place in the program's own form (a rating only changes
// the rating byte); a value removed takes it away (a rating's frame stays
// for its e-mail and play count, rated "unknown"). They were written back without those on every write, so
// the rating program no longer found its rating.
TEST_F(Id3Write, ValuesLeftAloneKeepTheFramesOtherProgramsGaveThem)
{
    TAGTEST_REQUIRE_MUTAGEN();
    // Prints the COMM, USLT, POPM and WXXX frames with their language, description, text and
    // encoding number, rating fields, and URL, each group in file order.
    const auto frames = [&] {
        return RunPython(
            std::string(kMutagenPreamble) +
                "t = ID3(sys.argv[1], load_v1=False)\n"
                "for f in t.getall('COMM') + t.getall('USLT'):\n"
                "    print('%s|%s|%s|%s|%d' % (f.FrameID, f.lang, f.desc, f.text if f.FrameID == "
                "'USLT' else f.text[0], f.encoding))\n"
                "for f in t.getall('POPM'):\n"
                "    print('POPM|%s|%d|%d' % (f.email, f.rating, getattr(f, 'count', 0)))\n"
                "for f in t.getall('WXXX'):\n"
                "    print('WXXX|%s|%s|%d' % (f.desc, f.url, f.encoding))\n",
            {mp3_});
    };
    // Encodings: 0 Latin-1, 1 UTF-16. A version 2.4 tag's UTF-8 (3), which
    // version 2.3 does not have, becomes UTF-16, the frame otherwise kept.
    const char* const kOthers = "COMM|eng|iTunNORM| 0001|0\n";
    // Each case runs once with the four keys COMMENT, LYRICS, RATING and URL all treated the same
    // way.
    const struct
    {
        const char* what;
        int version;
        const char* value; // for each of the four; nullptr: left alone, "": removed
        std::string expected;
    } cases[] = {
        {"left alone", 3, nullptr,
         std::string(kOthers) +
             "COMM|deu|Notiz|Aufgenommen 1977|1\nUSLT|fra|couplet|la la|1\n"
             "POPM|Windows Media Player 9 Series|196|5\nWXXX|homepage|http://a.example/|0\n"},
        {"left alone, UTF-8 of version 2.4", 4, nullptr,
         std::string(kOthers) +
             "COMM|deu|Notiz|Aufgenommen 1977|1\nUSLT|fra|couplet|la la|1\n"
             "POPM|Windows Media Player 9 Series|196|5\nWXXX|homepage|http://a.example/|1\n"},
        // A new rating is the rating program's still, with its play count; a
        // new comment and lyrics are in the language of those they replace.
        {"changed", 3, "2",
         std::string("COMM|deu||2|1\n") + kOthers +
             "USLT|fra||2|1\nPOPM|Windows Media Player 9 Series|2|5\nWXXX||2|0\n"},
        // A rating removed is "unknown" (0) in that frame, the play count kept.
        {"removed", 3, "", std::string(kOthers) + "POPM|Windows Media Player 9 Series|0|5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // The version number is passed as argv[2], so the comment, lyrics and web page frames
        // start in UTF-16 or Latin-1 under version 2.3 and in UTF-8 under version 2.4.
        RunPython(std::string(kMutagenPreamble) +
                      "t = ID3()\n"
                      "t.add(TIT2(encoding=3, text='Old'))\n"
                      "v = int(sys.argv[2])\n"
                      "t.add(COMM(encoding=1 if v == 3 else 3, lang='deu', desc='Notiz', text='Aufgenommen "
                      "1977'))\n"
                      "t.add(COMM(encoding=0, lang='eng', desc='iTunNORM', text=' 0001'))\n"
                      "t.add(USLT(encoding=1 if v == 3 else 3, lang='fra', desc='couplet', text='la la'))\n"
                      "t.add(POPM(email='Windows Media Player 9 Series', rating=196, count=5))\n"
                      "t.add(WXXX(encoding=0 if v == 3 else 3, desc='homepage', url='http://a.example/'))\n"
                      "t.save(sys.argv[1], v2_version=v)\n",
                  {mp3_, std::to_string(c.version)});
        LAudioTagMap tags;
        ASSERT_EQ(ReadAudioFileTags(&tags, mp3_.c_str()), 1);
        ASSERT_STREQ(tags.Get("COMMENT"), "Aufgenommen 1977");
        ASSERT_STREQ(tags.Get("LYRICS"), "la la");
        ASSERT_STREQ(tags.Get("RATING"), "196");
        ASSERT_STREQ(tags.Get("URL"), "http://a.example/");
        // The title changes in every case, so the ID3v2 tag is rewritten even when the four values
        // are left alone.
        tags.Set("TITLE", "New");
        if (c.value)
            for (const char* key : {"COMMENT", "LYRICS", "RATING", "URL"})
                tags.Set(key, c.value);
        Write(tags);
        EXPECT_EQ(frames(), c.expected);
    }
}

TEST_F(Id3Write, TheFileKeepsItsModeAndStaysALink)
{
    // The mode 0640 is set on the target file. The link holds a relative name, which resolves
    // inside the same folder.
    chmod(mp3_.c_str(), 0640);
    const std::string link = dir_.Path("link.mp3");
    ASSERT_EQ(symlink("song.mp3", link.c_str()), 0);
    LAudioTagMap tags;
    tags.Set("TITLE", "Linked");
    ASSERT_EQ(WriteAudioFileTags(&tags, link.c_str()), 1);
    struct stat info;
    // lstat checks the link itself, which must still be a link rather than replaced by a regular
    // file. stat checks the file it points to.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(mp3_.c_str(), &info), 0);
    // The mask keeps the permission bits together with the setuid, setgid and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    LAudioTagMap back;
    ReadAudioFileTags(&back, mp3_.c_str());
    EXPECT_STREQ(back.Get("TITLE"), "Linked");
}

TEST_F(Id3Write, AFileInUseIsLeftAlone)
{
    LAudioTagMap tags;
    tags.Set("TITLE", "t");
    const std::string before = ReadFileBytes(mp3_);
    // A shared lock taken through a separate open of the file conflicts with a lock the writer
    // takes through its own open, even inside this one process, because flock locks belong to the
    // open file description.
    const int holder = open(mp3_.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_SH), 0); // a recording or a player's reader
    LTagFileError error = LTagFileError::kNone;
    EXPECT_EQ(WriteAudioFileTags(&tags, mp3_.c_str(), &error), 0);
    EXPECT_EQ(error, LTagFileError::kBusy);
    close(holder);
    // The refused write must leave every byte of the file as it was.
    EXPECT_TRUE(ReadFileBytes(mp3_) == before);
}

// Runs a write in a child process whose file size limit stops it midway.
int WriteUnderSizeLimit(const LAudioTagMap& tags, const std::string& path, rlim_t limit)
{
    // The child gets its own copy of the map and the path, so it can lower its file size limit
    // without affecting the test process.
    const pid_t child = fork();
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error the writer can report,
        // instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit cap = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &cap);
        LTagFileError error = LTagFileError::kNone;
        const int ok = WriteAudioFileTags(&tags, path.c_str(), &error);
        // _exit skips the exit handlers copied from the parent. The exit code is 0 on success, or
        // 10 plus the error code, so kNone (0) cannot be confused with success.
        _exit(ok ? 0 : 10 + static_cast<int>(error));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child stopped by a signal returns -1, which matches no expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Id3Write, AWriteThatFailsMidwayLeavesTheFileUnchanged)
{
    LAudioTagMap old;
    old.Set("TITLE", "Old");
    Write(old);
    const std::string before = ReadFileBytes(mp3_);
    LAudioTagMap tags = FullRecord();
    tags.Set("LYRICS", std::string(100000, 'x').c_str());
    // The limit allows only 1000 bytes more than the current file, so a tag carrying 100000 bytes
    // of lyrics must hit it partway through.
    const int status = WriteUnderSizeLimit(tags, mp3_, before.size() + 1000);
    EXPECT_EQ(status, 10 + static_cast<int>(LTagFileError::kFileSizeLimit)) << "reported as the limit it is";
    EXPECT_TRUE(ReadFileBytes(mp3_) == before);
    // The partial copy made before the limit was hit must be gone too.
    EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"song.mp3"});
}

TEST_F(Id3Write, SeparateVersion1AndVersion2Writes)
{
    LAudioTagMap tags;
    tags.Set("TITLE", "One");
    // This writes only the ID3v1 record and must not add an ID3v2 tag in front.
    ASSERT_TRUE(WriteId3v1Tag(&tags, mp3_.c_str()));
    std::string bytes = ReadFileBytes(mp3_);
    EXPECT_NE(bytes.substr(0, 3), "ID3");
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 6), "TAGOne");
    tags.Set("TITLE", "Two");
    // This rewrites only the ID3v2 tag. The record written just before must stay at the end
    // unchanged, still holding "One" even though the map now says "Two".
    ASSERT_TRUE(RewriteId3v2Tag(&tags, mp3_.c_str()));
    bytes = ReadFileBytes(mp3_);
    EXPECT_EQ(bytes.substr(0, 3), "ID3");
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 6), "TAGOne") << "the version 1 record is carried along";
    EXPECT_TRUE(Mp3Audio(bytes) == audio_);
}

} // namespace
