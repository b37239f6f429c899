// `qd-tags read` and `qd-tags write` end to end.

#include "tags/LAudioFileTags.h"
#include "tags/LId3v2Tag.h"
#include "tags/TagTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tagtest;
using quorin::test::BuildDir;
using quorin::test::TempDir;

namespace {

std::string Tool()
{
    return Quote(BuildDir() + "/tools/qd-tags/qd-tags");
}

// A WAV or an MP3 file of that length, by the name's extension.
void MakeAudioFile(const std::string& path, double seconds)
{
    if (path.ends_with(".wav"))
        MakeWav(path, seconds);
    else
        MakeMp3(path, seconds);
}

class QdTags : public quorin::test::TempHomeTest
{
protected:
    std::string Run(const std::string& args, int* status)
    {
        return CaptureCommand(Tool() + " " + args + " 2>&1", status);
    }
    TempDir dir_;
};

TEST_F(QdTags, WriteThenReadInKeyOrder)
{
    for (const char* name : {"a.mp3", "a.wav"}) {
        const std::string file = dir_.Path(name);
        if (std::string(name) == "a.mp3")
            MakeMp3(file);
        else
            MakeWav(file);
        int status = -1;
        Run("read " + Quote(file), &status);
        EXPECT_EQ(status, 1) << name << ": no tag yet";
        const std::string png = MakePicture(dir_.Path(), "c.png");
        const size_t pngSize = ReadFileBytes(png).size();
        Run("write " + Quote(file) + " TITLE='Song t\xC3\xADtle' ARTIST=Band GENRE=Rock --image " +
                Quote(png),
            &status);
        ASSERT_EQ(status, 0) << name;
        const std::string out = Run("read " + Quote(file), &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_NE(out.find("ARTIST=Band\n"), std::string::npos) << out;
        EXPECT_NE(out.find("GENRE=Rock\n"), std::string::npos) << out;
        EXPECT_NE(out.find("IMAGE=image/png " + std::to_string(pngSize) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("TITLE=Song t\xC3\xADtle\n"), std::string::npos) << out;
        EXPECT_LT(out.find("ARTIST="), out.find("GENRE="));
        EXPECT_LT(out.find("IMAGE="), out.find("TITLE="));

        // An empty value removes a key; --clear starts from nothing.
        Run("write " + Quote(file) + " ARTIST=", &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(Run("read " + Quote(file), &status).find("ARTIST="), std::string::npos);
        Run("write " + Quote(file) + " --clear ALBUM=Only", &status);
        ASSERT_EQ(status, 0);
        const std::string only = Run("read " + Quote(file), &status);
        EXPECT_EQ(only.find("TITLE="), std::string::npos) << only;
        EXPECT_NE(only.find("ALBUM=Only\n"), std::string::npos) << only;

        // Keys are taken in any case.
        Run("write " + Quote(file) + " title=Lower Album=Mixed", &status);
        ASSERT_EQ(status, 0);
        const std::string cased = Run("read " + Quote(file), &status);
        EXPECT_NE(cased.find("TITLE=Lower\n"), std::string::npos) << cased;
        EXPECT_NE(cased.find("ALBUM=Mixed\n"), std::string::npos) << cased;
    }
}

TEST_F(QdTags, ErrorsSayWhatWentWrong)
{
    int status = -1;
    std::string out = Run("read " + Quote(dir_.Path("missing.mp3")), &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("missing.mp3"), std::string::npos);
    out = Run("write " + Quote(dir_.Path("missing.wav")) + " TITLE=x", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("cannot be opened"), std::string::npos) << out;
    EXPECT_FALSE(quorin::test::PathExists(dir_.Path("missing.wav")));
    WriteFileBytes(dir_.Path("a.flac"), "fLaC");
    out = Run("read " + Quote(dir_.Path("a.flac")), &status);
    EXPECT_EQ(status, 2);
    Run("write " + Quote(dir_.Path("a.flac")) + " nonsense", &status);
    EXPECT_EQ(status, 2);
    Run("frobnicate", &status);
    EXPECT_EQ(status, 2);
}

// A key the file has no place for is refused before the file is touched,
// where the writer would drop it and the tool report success; every key the
// file does keep reads back under the name it was written with.
TEST_F(QdTags, AKeyTheFileCannotKeepIsRefusedAndTheFileLeftAsItWas)
{
    struct Case
    {
        const char* name;
        const char* setting;
        bool kept;
        const char* readBack;
    };
    const Case cases[] = {
        {"a.mp3", "FOO=bar", false, nullptr},
        {"a.mp3", "YEAR=1979", false, nullptr},         // the key is DATE
        {"a.mp3", "ENCODINGTIME=2020", false, nullptr}, // read, never written
        {"a.mp3", "CLIENTID=x", false, nullptr},        // a cart field: WAV only
        {"a.mp3", "TSRC=GBAYE0000001", true, "ID3/TSRC=GBAYE0000001"},
        {"a.mp3", "ID3/TSRC=GBAYE0000001", true, "ID3/TSRC=GBAYE0000001"},
        {"a.mp3", "LYRICS=la", true, "LYRICS=la"},
        {"a.wav", "FOO=bar", false, nullptr},
        {"a.wav", "TRACK=3", false, nullptr}, // the key is TRACKNUMBER
        {"a.wav", "CLIENTID=x", true, "CLIENTID=x"},
        {"a.wav", "TRACKNUMBER=3", true, "TRACKNUMBER=3"},
    };
    for (const Case& c : cases) {
        const std::string file = dir_.Path(c.name);
        if (std::string(c.name) == "a.mp3")
            MakeMp3(file);
        else
            MakeWav(file);
        int status = -1;
        Run("write " + Quote(file) + " TITLE=Before", &status);
        ASSERT_EQ(status, 0) << c.setting;
        const std::string before = ReadFileBytes(file);
        int written = -1;
        const std::string out = Run("write " + Quote(file) + " TITLE=After " + Quote(c.setting), &written);
        const std::string read = Run("read " + Quote(file), &status);
        if (c.kept) {
            EXPECT_EQ(written, 0) << c.name << " " << c.setting << ": " << out;
            EXPECT_NE(read.find(std::string(c.readBack) + "\n"), std::string::npos)
                << c.setting << ": " << read;
            EXPECT_NE(read.find("TITLE=After\n"), std::string::npos) << read;
        } else {
            const std::string key(c.setting, std::strchr(c.setting, '='));
            EXPECT_EQ(written, 2) << c.name << " " << c.setting;
            EXPECT_NE(out.find(key + " is not a tag this kind of file keeps"), std::string::npos)
                << c.name << " " << c.setting << ": " << out;
            EXPECT_TRUE(ReadFileBytes(file) == before) << c.name << " " << c.setting;
            EXPECT_NE(read.find("TITLE=Before\n"), std::string::npos) << read;
        }
    }
    int status = -1;
    Run("write " + Quote(dir_.Path("a.wav")) + " FOO=", &status);
    EXPECT_EQ(status, 2) << "removing a key the file cannot hold changes nothing either";
}

// A value whose bytes are no UTF-8 text (typed in a Latin-1 terminal, taken
// from a file name in another encoding) is refused with the key named and
// the file left as it was: the tags hold UTF-8, and such a value was written
// with U+FFFD in place of each byte it could not read, the user's text gone
// while the write ended as done.
TEST_F(QdTags, AValueThatIsNotUtf8IsRefusedAndTheFileLeftAsItWas)
{
    for (const char* name : {"a.mp3", "a.wav"}) {
        const std::string file = dir_.Path(name);
        MakeAudioFile(file, 1.0);
        int status = -1;
        Run("write " + Quote(file) + " TITLE=Before", &status);
        ASSERT_EQ(status, 0) << name;
        const std::string before = ReadFileBytes(file);
        for (const char* value : {"Caf\xe9", "\xc3(", "ok\xed\xa0\x80"}) {
            const std::string out =
                Run("write " + Quote(file) + " ARTIST=Fine " + Quote(std::string("TITLE=") + value), &status);
            EXPECT_EQ(status, 2) << name << " " << value << ": " << out;
            EXPECT_NE(out.find("TITLE: the value is not UTF-8 text"), std::string::npos)
                << name << ": " << out;
            EXPECT_TRUE(ReadFileBytes(file) == before) << name << " " << value;
        }
        const std::string read = Run("read " + Quote(file), &status);
        EXPECT_NE(read.find("TITLE=Before\n"), std::string::npos) << read;
        Run("write " + Quote(file) + " TITLE=Caf\u00e9", &status);
        EXPECT_EQ(status, 0) << "UTF-8 text is taken";
        EXPECT_NE(Run("read " + Quote(file), &status).find("TITLE=Caf\u00e9\n"), std::string::npos);
    }
}

// A missing MP3 file is made to hold the tags written to it.
// A write that names nothing to write (no KEY=VALUE, no picture, no
// --clear) is refused with the reason and touches nothing, nor makes a
// missing file: an MP3 without tags was given an empty ID3v1 record, and one
// with tags was left as it was, each as a write done.
TEST_F(QdTags, AWriteOfNothingIsRefusedAndTouchesNothing)
{
    const std::string plain = dir_.Path("plain.mp3"), tagged = dir_.Path("tagged.mp3"),
                      wav = dir_.Path("plain.wav");
    MakeMp3(plain);
    MakeMp3(tagged);
    MakeWav(wav);
    int status = -1;
    ASSERT_EQ(Run("write " + Quote(tagged) + " TITLE=Kept", &status), "");
    for (const std::string& file : {plain, tagged, wav, dir_.Path("missing.mp3")}) {
        SCOPED_TRACE(file);
        const bool there = quorin::test::PathExists(file);
        const std::string before = there ? ReadFileBytes(file) : "";
        const std::string out = Run("write " + Quote(file), &status);
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("there are no tags to write"), std::string::npos) << out;
        EXPECT_EQ(quorin::test::PathExists(file), there);
        if (there) {
            EXPECT_TRUE(ReadFileBytes(file) == before) << "the file was written";
        }
    }
}

TEST_F(QdTags, WritingToAMissingMp3FileCreatesIt)
{
    int status = -1;
    const std::string path = dir_.Path("new.mp3");
    const std::string out = Run("write " + Quote(path) + " TITLE=Fresh", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(Run("read " + Quote(path), &status), "TITLE=Fresh\n");
    EXPECT_EQ(status, 0);
}

// What mutagen reads of a file's ID3 tags (version 2 first, then the
// version 1 record): one FRAME=text line each.
std::map<std::string, std::string> MutagenTags(const std::string& path)
{
    return ParseLines(RunPython(std::string(kMutagenPreamble) +
                                    "t = ID3(sys.argv[1])\n"
                                    "for f in t.values():\n"
                                    "    if hasattr(f, 'text'): print(f.FrameID + '=' + str(f.text[0]))\n",
                                {path}));
}

// A file of tags alone (its ID3v1 record, with no frame for an ID3v2 tag:
// what a date and a time alone make of a missing file, or --clear of a file
// that held only tags) is an MPEG file of ours: it reads, and takes tags again.
TEST_F(QdTags, AFileOfTagsAloneReadsAndTakesTagsAgain)
{
    TAGTEST_REQUIRE_MUTAGEN();
    int status = -1;
    const std::string dated = dir_.Path("new.mp3");
    std::string out = Run("write " + Quote(dated) + " DATE=2020-05-06 TIME=07:08:09", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(ReadFileBytes(dated).size(), 128u) << "the ID3v1 record alone";
    EXPECT_EQ(Run("read " + Quote(dated), &status), "DATE=2020\n");
    EXPECT_EQ(status, 0);
    out = Run("write " + Quote(dated) + " ARTIST=Q", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Run("read " + Quote(dated), &status), "ARTIST=Q\nDATE=2020\n");
    auto frames = MutagenTags(dated);
    EXPECT_EQ(frames["TPE1"], "Q");
    EXPECT_EQ(frames["TDRC"], "2020");

    const std::string cleared = dir_.Path("cleared.mp3");
    out = Run("write " + Quote(cleared) + " TITLE=Gone ARTIST=Gone", &status);
    ASSERT_EQ(status, 0) << out;
    out = Run("write " + Quote(cleared) + " --clear", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(ReadFileBytes(cleared).size(), 128u) << "an empty ID3v1 record alone";
    EXPECT_EQ(Run("read " + Quote(cleared), &status), "") << "an empty record holds nothing";
    out = Run("write " + Quote(cleared) + " TITLE=Again", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Run("read " + Quote(cleared), &status), "TITLE=Again\n");
    EXPECT_EQ(status, 0);
    frames = MutagenTags(cleared);
    EXPECT_EQ(frames["TIT2"], "Again");
    EXPECT_EQ(frames.count("TPE1"), 0u);
}

// --clear with a date and a time clears every other field: the record of
// a date and a time alone that a write leaves a file's tag with is not
// what the user asked for. The old tag stayed whole.
TEST_F(QdTags, AClearWithADateAndATimeClearsTheRest)
{
    for (const char* name : {"c.mp3", "c.wav"}) {
        SCOPED_TRACE(name);
        const std::string file = dir_.Path(name);
        MakeAudioFile(file, 0.2);
        int status = -1;
        std::string out = Run("write " + Quote(file) + " TITLE=Old ARTIST=Band DATE=1999-01-02", &status);
        ASSERT_EQ(status, 0) << out;
        out = Run("write " + Quote(file) + " --clear DATE=2001-02-03 TIME=10:11", &status);
        ASSERT_EQ(status, 0) << out;
        out = Run("read " + Quote(file), &status);
        EXPECT_EQ(out.find("TITLE="), std::string::npos) << out;
        EXPECT_EQ(out.find("ARTIST="), std::string::npos) << out;
        EXPECT_EQ(out.find("1999"), std::string::npos) << out;
    }
}

// MPEG audio of layers I and II (".mp1", ".mp2") takes tags as layer III
// does: other programs read the tags, and the audio decodes as before.
TEST_F(QdTags, Mp1AndMp2FilesTakeTags)
{
    TAGTEST_REQUIRE_MUTAGEN();
    ASSERT_TRUE(HaveTool("ffmpeg") && HaveTool("ffprobe")) << "ffmpeg is needed (make deps installs it)";
    const std::string stereo = dir_.Path("x.mp2"), lowRate = dir_.Path("lsf.MP2"),
                      layer1 = dir_.Path("x.mp1");
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5 -ac 2 -c:a mp2 " +
                         Quote(stereo)),
              0);
    // MPEG-2 at 24 kHz: the low sampling rates' frame header.
    ASSERT_EQ(RunCommand(
                  "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5 -ar 24000 -c:a mp2 -b:a 64k " +
                  Quote(lowRate)),
              0);
    // No encoder at hand writes layer I: silent frames, made by hand (MPEG-1,
    // 44.1 kHz, 32 kbit/s, mono; every allocation zero), 32 bytes each.
    std::string frames;
    for (int i = 0; i < 200; ++i)
        frames += std::string("\xFF\xFF\x10\xC0", 4) + std::string(28, '\0');
    WriteFileBytes(layer1, frames);
    const struct
    {
        std::string path;
        const char* codec;
    } cases[] = {{stereo, "mp2"}, {lowRate, "mp2"}, {layer1, "mp1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto decoded = [&] { return CaptureCommand("ffmpeg -v error -i " + Quote(c.path) + " -f md5 -"); };
        const std::string audio = decoded();
        ASSERT_NE(audio.find("MD5="), std::string::npos) << audio;
        int status = -1;
        const std::string out = Run("write " + Quote(c.path) + " ARTIST=Q TITLE=Layered", &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(Run("read " + Quote(c.path), &status), "ARTIST=Q\nTITLE=Layered\n");
        const auto tags = MutagenTags(c.path);
        EXPECT_EQ(tags.count("TPE1") ? tags.at("TPE1") : "", "Q");
        EXPECT_EQ(tags.count("TIT2") ? tags.at("TIT2") : "", "Layered");
        const auto probed =
            ParseLines(CaptureCommand("ffprobe -v error -show_entries stream=codec_name:format_tags="
                                      "artist -of default=noprint_wrappers=1 " +
                                      Quote(c.path) + " | sed 's/^TAG://'"));
        EXPECT_EQ(probed.count("codec_name") ? probed.at("codec_name") : "", c.codec);
        EXPECT_EQ(probed.count("artist") ? probed.at("artist") : "", "Q");
        EXPECT_EQ(decoded(), audio) << "the audio is the same";
    }
    // mutagen's own MPEG reader finds the layer II streams behind the tag.
    const auto info = ParseLines(
        RunPython("import mutagen.mp3, sys\n"
                  "for p in sys.argv[1:]:\n"
                  "    f = mutagen.mp3.MP3(p)\n"
                  "    print(p.rsplit('/', 1)[1] + '=%d %d' % (f.info.layer, f.info.sample_rate))\n",
                  {stereo, lowRate}));
    EXPECT_EQ(info.count("x.mp2") ? info.at("x.mp2") : "", "2 44100");
    EXPECT_EQ(info.count("lsf.MP2") ? info.at("lsf.MP2") : "", "2 24000");
}

// Under a file-size limit the write fails with its message, which names the
// limit, instead of the tool dying of the signal, and no copy is left
// beside the file.
TEST_F(QdTags, AFileSizeLimitIsAWriteErrorWithAMessage)
{
    for (const auto& [name, seconds] : {std::pair{"big.wav", 2.0}, {"big.mp3", 15.0}}) {
        SCOPED_TRACE(name);
        quorin::test::TempDir dir;
        const std::string file = dir.Path(name);
        MakeAudioFile(file, seconds);
        const std::string before = ReadFileBytes(file);
        ASSERT_GT(before.size(), 100u * 1024);
        int status = -1;
        const std::string out =
            CaptureCommand("ulimit -f 64; " + Tool() + " write " + Quote(file) + " TITLE=x 2>&1", &status);
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("could not be written: it would pass the file-size limit"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("disk full"), std::string::npos) << out;
        EXPECT_TRUE(ReadFileBytes(file) == before);
        EXPECT_EQ(quorin::test::FolderEntries(dir.Path()), std::vector<std::string>{name});
    }
}

TEST_F(QdTags, ADamagedWavFileIsRefusedWithTheDamageNamed)
{
    const std::string file = dir_.Path("damaged.wav");
    MakeWav(file);
    std::string bytes = ReadFileBytes(file);
    // A list after "fmt " whose size runs 5000 bytes into the audio.
    const size_t second = 12 + 8 + (bytes[16] & 0xFF);
    bytes.insert(second, std::string("LIST\x88\x13\0\0INFO", 12));
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>(riff >> (8 * i));
    WriteFileBytes(file, bytes);
    int status = -1;
    const std::string out = Run("write " + Quote(file) + " TITLE=x", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("chunk layout is damaged"), std::string::npos) << out;
    EXPECT_NE(out.find("at byte " + std::to_string(second)), std::string::npos) << out;
    EXPECT_TRUE(ReadFileBytes(file) == bytes);
}

// A recorder that never filled in the RIFF size leaves 0 there, with its
// INFO list after the audio: the tool reads that list and writes new tags,
// and the file then holds a RIFF size that other programs read it by.
TEST_F(QdTags, AWavWhoseRiffSizeWasNeverFilledInReadsAndTakesTags)
{
    const std::string file = dir_.Path("unfilled.wav");
    MakeWav(file);
    PatchWavHeader(file, "0", "keep", "list");
    int status = -1;
    std::string out = Run("read " + Quote(file), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ARTIST=Some Artist\nTITLE=Old title\n");
    out = Run("write " + Quote(file) + " TITLE=New", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    out = Run("read " + Quote(file), &status);
    EXPECT_NE(out.find("ARTIST=Some Artist\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TITLE=New\n"), std::string::npos) << out;
    const std::string bytes = ReadFileBytes(file);
    const auto* size = reinterpret_cast<const uint8_t*>(bytes.data() + 4);
    EXPECT_EQ(size[0] | size[1] << 8 | size[2] << 16 | int64_t{size[3]} << 24,
              static_cast<int64_t>(bytes.size()) - 8);
    if (HaveTool("ffprobe")) {
        EXPECT_EQ(CaptureCommand("ffprobe -v quiet -show_entries format_tags=title,artist -of "
                                 "default=noprint_wrappers=1 " +
                                 Quote(file)),
                  "TAG:title=New\nTAG:artist=Some Artist\n");
    }

    // Sizes that cannot be made sense of are named, never "no data chunk".
    PatchWavHeader(file, "fmt", "keep", "id3v1");
    const std::string before = ReadFileBytes(file);
    out = Run("write " + Quote(file) + " TITLE=x", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("chunk layout is damaged"), std::string::npos) << out;
    EXPECT_NE(out.find("RIFF size"), std::string::npos) << out;
    EXPECT_EQ(out.find("no \"data\" chunk"), std::string::npos) << out;
    EXPECT_TRUE(ReadFileBytes(file) == before);
}

// Another program's version 2.4 tag and a write of one field: every frame
// comes through in an encoding version 2.3 has, so id3lib shows the
// comments, the user text and the picture; the comment shown is the main
// one, and one clear clears it. The frames not shown stayed in UTF-8, which
// id3lib showed empty, and a clear brought back the other comment.
TEST_F(QdTags, AVersion24TagOfAnotherProgramComesThroughAWriteOfOneField)
{
    ASSERT_TRUE(HaveMutagen() && HaveTool("id3v2"))
        << "mutagen and id3v2 are needed (make deps installs them)";
    const std::string file = dir_.Path("a.mp3");
    MakeMp3(file);
    const std::string png = MakePicture(dir_.Path(), "front.png");
    RunPython(std::string(kMutagenPreamble) +
                  "t = ID3()\n"
                  "t.add(TIT2(encoding=3, text='Old'))\n"
                  "t.add(COMM(encoding=3, lang='eng', desc='', text='main comment'))\n"
                  "t.add(COMM(encoding=3, lang='deu', desc='Notiz', text='Hallo Welt'))\n"
                  "t.add(TXXX(encoding=3, desc='MusicBrainz Album Id', text='abc-123'))\n"
                  "t.add(APIC(encoding=3, mime='image/png', type=3, desc='Front \\u2713', "
                  "data=open(sys.argv[2], 'rb').read()))\n"
                  "t.save(sys.argv[1], v2_version=4)\n",
              {file, png});
    int status = -1;
    EXPECT_NE(Run("read " + Quote(file), &status).find("COMMENT=main comment\n"), std::string::npos);
    Run("write " + Quote(file) + " TITLE=x", &status);
    ASSERT_EQ(status, 0);
    const std::string id3lib = CaptureCommand("id3v2 -l " + Quote(file) + " 2>&1", &status);
    EXPECT_NE(id3lib.find("TIT2 (Title/songname/content description): x\n"), std::string::npos) << id3lib;
    EXPECT_NE(id3lib.find("COMM (Comments): ()[eng]: main comment\n"), std::string::npos) << id3lib;
    EXPECT_NE(id3lib.find("COMM (Comments): (Notiz)[deu]: Hallo Welt\n"), std::string::npos) << id3lib;
    EXPECT_NE(id3lib.find("TXXX (User defined text information): (MusicBrainz Album Id): abc-123\n"),
              std::string::npos)
        << id3lib;
    EXPECT_NE(id3lib.find("[, 3]: image/png, " + std::to_string(ReadFileBytes(png).size()) + " bytes\n"),
              std::string::npos)
        << id3lib;
    Run("write " + Quote(file) + " COMMENT=", &status);
    ASSERT_EQ(status, 0);
    const std::string read = Run("read " + Quote(file), &status);
    EXPECT_NE(read.find("COMMENT=\n"), std::string::npos) << read;
    EXPECT_NE(read.find("TITLE=x\n"), std::string::npos) << read;
    EXPECT_NE(CaptureCommand("id3v2 -l " + Quote(file) + " 2>&1", &status).find("(Notiz)[deu]: Hallo Welt\n"),
              std::string::npos)
        << "the other program's note stays";
}

// A WAV whose ID3v2 tag stands in an upper-case "ID3 " chunk, as some
// writers name it: read, and replaced by a write, the one tag chunk after
// it holding the old fields and the new one. It read nothing, and a write
// left that chunk and added one that held the new field alone.
TEST_F(QdTags, AWavTagInAnUpperCaseId3ChunkIsReadAndReplaced)
{
    const std::string file = dir_.Path("upper.wav");
    MakeWav(file);
    const Bytes tag =
        Tag(3, Concat({Frame(3, "TIT2", Text(0, "Old title")), Frame(3, "TPE1", Text(0, "Old artist"))}));
    std::string bytes = ReadFileBytes(file);
    std::string chunk = "ID3 ";
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<char>((tag.size() >> (8 * i)) & 0xFF));
    chunk += ToString(tag) + (tag.size() % 2 ? std::string(1, '\0') : "");
    bytes += chunk;
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    WriteFileBytes(file, bytes);
    int status = -1;
    EXPECT_EQ(Run("read " + Quote(file), &status), "ARTIST=Old artist\nTITLE=Old title\n");
    EXPECT_EQ(status, 0);
    Run("write " + Quote(file) + " ALBUM='New album'", &status);
    ASSERT_EQ(status, 0);
    const std::string out = Run("read " + Quote(file), &status);
    EXPECT_NE(out.find("ALBUM=New album\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ARTIST=Old artist\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TITLE=Old title\n"), std::string::npos) << out;
    int tagChunks = 0;
    for (const std::string& id : RiffChunkIds(ReadFileBytes(file)))
        tagChunks += id == "id3 " || id == "ID3 ";
    EXPECT_EQ(tagChunks, 1);
    ASSERT_TRUE(HaveTool("ffprobe")) << "ffprobe is needed (make deps installs it)";
    const std::string probe =
        CaptureCommand("ffprobe -v quiet -show_entries format_tags=title,artist,album -of "
                       "default=noprint_wrappers=1 " +
                       Quote(file));
    for (const char* line : {"TAG:title=Old title\n", "TAG:artist=Old artist\n", "TAG:album=New album\n"})
        EXPECT_NE(probe.find(line), std::string::npos) << probe;
}

// The largest memory (MB) a run of the tool took, with its output and status.
std::string RunMeasured(const std::string& args, int* status, long* peakMB)
{
    const std::string out =
        CaptureCommand("/usr/bin/time -f 'peak %M' " + Tool() + " " + args + " 2>&1", status);
    const size_t at = out.rfind("peak ");
    *peakMB = at == std::string::npos ? -1 : std::stol(out.substr(at + 5)) / 1024;
    return out.substr(0, at == std::string::npos ? out.size() : at);
}

// A large cover is read once and kept once; a tag larger than a reader takes
// in is refused with the reason, read or written, and the file keeps it.
TEST_F(QdTags, ALargePictureIsHeldOnceAndATooLargeTagIsRefused)
{
    if (!quorin::test::HaveTool("/usr/bin/time"))
        GTEST_SKIP() << "GNU time is not installed (make deps installs it)";
    MakeMp3(dir_.Path("audio.mp3"));
    const std::string audio = ReadFileBytes(dir_.Path("audio.mp3"));

    // A 40 MB picture.
    const size_t pictureBytes = 40u << 20;
    Bytes apic = ToBytes(std::string("\0image/png\0\x03\0", 13));
    const Bytes png = ToBytes("\x89PNG\r\n\x1A\n");
    apic.insert(apic.end(), png.begin(), png.end());
    apic.resize(apic.size() + pictureBytes - png.size(), 0x5A);
    const std::string large = dir_.Path("large.mp3");
    WriteFileBytes(large,
                   ToString(Tag(3, Concat({Frame(3, "TIT2", Text(0, "Cover")), Frame(3, "APIC", apic)}))) +
                       audio);
    int status = -1;
    long peak = 0;
    std::string out = RunMeasured("read " + Quote(large), &status, &peak);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("IMAGE=image/png " + std::to_string(pictureBytes) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TITLE=Cover\n"), std::string::npos) << out;
    EXPECT_LT(peak, 40 + 40) << "MB for a 40 MB picture";

    // A tag of 200 MB (sparse: only its header is written).
    const std::string huge = dir_.Path("huge.mp3");
    Bytes header = Tag(3, Frame(3, "TIT2", Text(0, "Huge")), 0, 200 << 20);
    WriteFileBytes(huge, ToString(header));
    ASSERT_EQ(truncate(huge.c_str(), 10 + (200 << 20)), 0);
    {
        std::FILE* file = std::fopen(huge.c_str(), "ab");
        std::fwrite(audio.data(), 1, audio.size(), file);
        std::fclose(file);
    }
    const std::string before = ReadFileBytes(huge);
    out = RunMeasured("read " + Quote(huge), &status, &peak);
    EXPECT_NE(out.find("qd-tags: " + huge + ": its ID3v2 tag is larger than 128 MB, so it is not read\n"),
              std::string::npos)
        << out;
    EXPECT_LT(peak, 40);
    out = RunMeasured("write " + Quote(huge) + " TITLE=New", &status, &peak);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("the tag is larger than 128 MB"), std::string::npos) << out;
    EXPECT_TRUE(ReadFileBytes(huge) == before) << "the file keeps its tag";
}

// A picture larger than a tag is given refuses the write with the reason,
// and the file keeps its tags and cover. The write reported success, and
// the file had lost its cover. The picture is sparse.
TEST_F(QdTags, APictureTooLargeForATagIsRefusedWithItsReason)
{
    const std::string cover = MakePicture(dir_.Path(), "cover.png");
    const std::string huge = dir_.Path("huge.png");
    WriteFileBytes(huge, ReadFileBytes(cover));
    ASSERT_EQ(truncate(huge.c_str(), kId3v2MaxPictureBytes + 1), 0);
    for (const std::string name : {"song.mp3", "song.wav"}) {
        SCOPED_TRACE(name);
        const std::string file = dir_.Path(name);
        if (name == "song.wav")
            MakeWav(file);
        else
            MakeMp3(file);
        int status = -1;
        std::string out = Run("write " + Quote(file) + " TITLE=Old --image " + Quote(cover), &status);
        ASSERT_EQ(status, 0) << out;
        const std::string before = ReadFileBytes(file);
        out = Run("write " + Quote(file) + " TITLE=New --image " + Quote(huge), &status);
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("the new picture is larger than 64 MB"), std::string::npos) << out;
        EXPECT_TRUE(ReadFileBytes(file) == before) << "the file keeps its tags and cover";
    }
}

} // namespace

// A WAV 1 KB below 4 GiB (sparse: only its header is written) and tags that
// would take it past the largest size a RIFF header can give: the write is
// refused with the reason, and the file is left byte for byte as it was
// (its size, and the header that still tells the truth).
TEST_F(QdTags, AWavTagWriteThatWouldPassFourGiBIsRefusedAndTheFileKept)
{
    const std::string file = dir_.Path("near4g.wav");
    const int64_t size = 4294966296;
    uint8_t header[44] = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                          't',  ' ',  16,  0,   0, 0, 1,  0, 2,   0,   0x44, 0xAC, 0,   0,
                          0x10, 0xB1, 2,   0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
    const auto put32 = [](uint8_t* at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put32(header + 4, static_cast<uint32_t>(size - 8));
    put32(header + 40, static_cast<uint32_t>(size - 44));
    WriteFileBytes(file, std::string(reinterpret_cast<const char*>(header), sizeof header));
    ASSERT_EQ(truncate(file.c_str(), size), 0);

    int status = -1;
    const std::string out = Run("write " + Quote(file) + " TITLE=Big ARTIST=Near", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("4 GiB"), std::string::npos) << out;
    struct stat info
    {
    };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, size);
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << "the audio was written out";
    std::string head(44, '\0');
    {
        std::ifstream in(file, std::ios::binary);
        in.read(head.data(), 44);
    }
    EXPECT_EQ(head, std::string(reinterpret_cast<const char*>(header), sizeof header));
    EXPECT_EQ(quorin::test::FolderEntries(dir_.Path()), std::vector<std::string>{"near4g.wav"});

    // The same tags on a file far below the limit are written as ever.
    const std::string small = dir_.Path("small.wav");
    MakeWav(small);
    Run("write " + Quote(small) + " TITLE=Big ARTIST=Near", &status);
    EXPECT_EQ(status, 0);
    unlink(file.c_str());
}

namespace {

// Starts the tool with its output in a file; the process id.
pid_t StartTool(const std::vector<std::string>& args, const std::string& output)
{
    const std::string tool = BuildDir() + "/tools/qd-tags/qd-tags";
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ExitStatus(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the process has the file open (by its name, as /proc tells it).
bool HoldsOpen(pid_t pid, const std::string& path)
{
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr)
        return false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        char target[PATH_MAX] = {};
        const ssize_t length = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        found = found || (length > 0 && std::strcmp(target, real) == 0);
    }
    closedir(dir);
    return found;
}

std::string Tags(const std::string& file)
{
    int status = -1;
    return CaptureCommand(Tool() + " read " + Quote(file) + " 2>&1", &status);
}

} // namespace

// Two writes on one WAV at once, as from two terminals: both have read the
// file's tags and wait for its lock (held here as a recording or a third
// write would hold it); the one that gets it second finds the file replaced
// by the first and must take that file's tags in, not write its copy of the
// old one over them.
TEST_F(QdTags, TwoWritesAtOnceKeepBothChanges)
{
    const std::string file = dir_.Path("t.wav");
    MakeWav(file, 1.0);
    int status = -1;
    Run("write " + Quote(file) + " ALBUM=Kept", &status);
    ASSERT_EQ(status, 0);
    // A shared lock lets both read and keeps both from writing.
    const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    const pid_t artist = StartTool({"write", file, "ARTIST=A"}, dir_.Path("artist.out"));
    usleep(20 * 1000);
    const pid_t title = StartTool({"write", file, "TITLE=B"}, dir_.Path("title.out"));
    ASSERT_GT(artist, 0);
    ASSERT_GT(title, 0);
    // Both wait for the lock with the file open: a reading holds it for a
    // moment only, a write waiting for its lock for up to a second.
    int steady = 0;
    for (int i = 0; i < 300 && steady < 15; ++i) {
        steady = HoldsOpen(artist, file) && HoldsOpen(title, file) ? steady + 1 : 0;
        usleep(10 * 1000);
    }
    EXPECT_EQ(steady, 15) << "both writes wait for the lock";
    close(held);
    EXPECT_EQ(ExitStatus(artist), 0) << ReadFileBytes(dir_.Path("artist.out"));
    EXPECT_EQ(ExitStatus(title), 0) << ReadFileBytes(dir_.Path("title.out"));
    const std::string tags = Tags(file);
    EXPECT_NE(tags.find("ARTIST=A\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TITLE=B\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("ALBUM=Kept\n"), std::string::npos) << tags;
}

// The other order of the same race: a write that read the tags before
// another write replaced the file, and reaches the lock only after it, reads
// the file again instead of writing what it read over the other's change.
TEST_F(QdTags, AnUpdateReadsAgainWhenAnotherWriteCameBetween)
{
    for (const char* name : {"u.wav", "u.mp3"}) {
        SCOPED_TRACE(name);
        const std::string file = dir_.Path(name);
        MakeAudioFile(file, 0.3);
        int rounds = 0;
        LTagFileError error = LTagFileError::kNone;
        EXPECT_NE(UpdateAudioFileTags(
                      file.c_str(),
                      [&](LAudioTagMap* tags) {
                          if (++rounds == 1) {
                              int status = -1;
                              CaptureCommand(Tool() + " write " + Quote(file) + " ARTIST=A", &status);
                              EXPECT_EQ(status, 0);
                          }
                          tags->Set("TITLE", "B");
                      },
                      &error),
                  0)
            << LTagFileErrorText(error);
        EXPECT_EQ(rounds, 2);
        const std::string tags = Tags(file);
        EXPECT_NE(tags.find("ARTIST=A\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("TITLE=B\n"), std::string::npos) << tags;
    }
}

// A FIFO (or a folder) under an audio file's name is refused at once with
// what it is, where the open for its content waited for a writer for ever.
TEST_F(QdTags, AFifoIsRefusedAndNotWaitedOn)
{
    for (const char* name : {"pipe.wav", "pipe.mp3"}) {
        SCOPED_TRACE(name);
        const std::string fifo = dir_.Path(name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        for (const std::string& command : {"read " + Quote(fifo), "write " + Quote(fifo) + " TITLE=x"}) {
            int status = -1;
            const std::string out = CaptureCommand("timeout 10 " + Tool() + " " + command + " 2>&1", &status);
            EXPECT_EQ(status, 2) << command << ": " << out;
            EXPECT_NE(out.find("not a regular file (a FIFO"), std::string::npos) << command << ": " << out;
        }
        // The library's own readers and writer do not wait on it either.
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, fifo.c_str());
        EXPECT_TRUE(tags.fields.IsEmpty());
        LTagFileError error = LTagFileError::kNone;
        tags.Set("TITLE", "x");
        EXPECT_EQ(WriteAudioFileTags(&tags, fifo.c_str(), &error), 0);
        EXPECT_EQ(error, LTagFileError::kNotRegular) << LTagFileErrorText(error);
    }
}

namespace {

// Tags the MP3 with the date frames given as "ID=text" (TYER, TDAT, TIME,
// TDRC) and a title, in an ID3v2 tag of that version, as mid3v2 does.
void TagDateFrames(const std::string& path, int version, const std::vector<std::string>& frames)
{
    std::vector<std::string> args{path, std::to_string(version)};
    args.insert(args.end(), frames.begin(), frames.end());
    RunPython(std::string(kMutagenPreamble) + R"(
t = ID3()
t.add(TIT2(encoding=3, text='Old'))
for frame in sys.argv[3:]:
    fid, text = frame.split('=', 1)
    t.add(globals()[fid](encoding=3, text=text))
t.save(sys.argv[1], v2_version=int(sys.argv[2]))
)",
              args);
}

// The date frames of the file's ID3v2 tag as they stand ("TDRC=1987-10
// TYER=1987"; the ID3v1 year, which mutagen would add as a TYER, aside),
// then what mutagen makes of the file's date ("=1987-10", its timestamp).
std::string MutagenDates(const std::string& path)
{
    return RunPython(std::string(kMutagenPreamble) + R"(
raw = ID3(sys.argv[1], translate=False, load_v1=False)
out = ['%s=%s' % (k, raw[k].text[0]) for k in sorted(raw.keys()) if k in ('TYER', 'TDAT', 'TIME', 'TDRC')]
read = ID3(sys.argv[1])
out.append('=' + (str(read['TDRC'].text[0]) if 'TDRC' in read else ''))
print(' '.join(out), end='')
)",
                     {path});
}

// What `qd-tags read` says of the date: its DATE, TIME and date frame lines.
std::string ReadDates(const std::string& tool, const std::string& path)
{
    int status = -1;
    const std::string out = CaptureCommand(tool + " read " + Quote(path), &status);
    std::string dates;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        for (const char* key : {"DATE=", "TIME=", "ID3/TYER=", "ID3/TDAT=", "ID3/TIME=", "ID3/TDRC="})
            if (line.starts_with(key))
                dates += (dates.empty() ? "" : " ") + line;
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return dates;
}

} // namespace

// A date keeps what it says through a write that does not give one: a year
// and month (mid3v2 --TDRC 1987-10, from a tag of either version), which a
// version 2.3 day frame cannot hold, stays whole for mutagen, ffprobe and
// our own reads; date frames that say nothing readable stay as they were.
// A date the user gives takes the place of them all.
TEST_F(QdTags, AWriteKeepsTheFilesDateAsItWasUnlessOneIsGiven)
{
    TAGTEST_REQUIRE_MUTAGEN();
    ASSERT_TRUE(HaveTool("ffprobe"));
    const struct
    {
        const char* what;
        int version;
        std::vector<std::string> frames;
        const char* write;   // what qd-tags writes
        const char* read;    // what qd-tags reads after it
        const char* frames2; // the date frames after it, then mutagen's timestamp
        const char* probed;  // ffprobe's date
    } cases[] = {
        {"a month", 4, {"TDRC=1987-10"}, "TITLE=X", "DATE=1987-10", "TDRC=1987-10 =1987-10", "1987-10"},
        {"a month, version 2.3",
         3,
         {"TDRC=1987-10"},
         "TITLE=X",
         "DATE=1987-10",
         "TDRC=1987-10 =1987-10",
         "1987-10"},
        {"a month beside the year, as an earlier write left it",
         3,
         {"TYER=1987", "TDRC=1987-10"},
         "TITLE=X",
         "DATE=1987-10",
         "TDRC=1987-10 =1987-10",
         "1987-10"},
        {"a year", 4, {"TDRC=1987"}, "TITLE=X", "DATE=1987", "TYER=1987 =1987", "1987"},
        {"a day and a time",
         4,
         {"TDRC=1987-10-12T10:20"},
         "TITLE=X",
         "DATE=1987-10-12 TIME=10:20:00",
         "TDAT=1210 TIME=1020 TYER=1987 =1987-10-12 10:20:00",
         "1987-10-12 10:20"},
        {"a day and a time to the second, which a version 2.3 time frame cannot hold",
         4,
         {"TDRC=1987-10-12T10:20:30"},
         "TITLE=X",
         "DATE=1987-10-12 TIME=10:20:30",
         "TDAT=1210 TDRC=1987-10-12 10:20:30 TIME=1020 TYER=1987 =1987-10-12 10:20:30",
         "1987-10-12 10:20"}, // ffprobe takes the version 2.3 frames of a version 2.3 tag
        {"a month, version 2.3 beside the year",
         3,
         {"TYER=1987"},
         "DATE=1987-10",
         "DATE=1987-10",
         "TDRC=1987-10 =1987-10",
         "1987-10"},
        {"a year that does not read", 3, {"TYER=1"}, "TITLE=X", "ID3/TYER=1", "TYER=1 =0001", ""},
        {"a day that does not read",
         3,
         {"TYER=1987", "TDAT=xx12"},
         "TITLE=X",
         "DATE=1987 ID3/TDAT=xx12",
         "TDAT=xx12 TYER=1987 =1987",
         "1987"},
        {"a time that does not read",
         3,
         {"TYER=1987", "TDAT=1210", "TIME=25:99"},
         "TITLE=X",
         "DATE=1987-10-12 ID3/TIME=25:99",
         "TDAT=1210 TIME=25:99 TYER=1987 =1987-10-12",
         "1987-10-12"},
        {"a date given over frames that do not read",
         3,
         {"TYER=1", "TDAT=xx12", "TIME=25:99"},
         "DATE=1990-05-06 TIME=07:08:00",
         "DATE=1990-05-06 TIME=07:08:00",
         "TDAT=0605 TIME=0708 TYER=1990 =1990-05-06 07:08:00",
         "1990-05-06 07:08"},
        {"a date given over a month",
         4,
         {"TDRC=1987-10"},
         "DATE=1990",
         "DATE=1990",
         "TYER=1990 =1990",
         "1990"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir_.Path("d" + std::to_string(++n) + ".mp3");
        MakeMp3(file);
        TagDateFrames(file, c.version, c.frames);
        const std::string audio = Mp3Audio(ReadFileBytes(file));
        int status = -1;
        const std::string out = Run("write " + Quote(file) + " " + c.write, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(ReadDates(Tool(), file), c.read);
        EXPECT_EQ(MutagenDates(file), c.frames2);
        EXPECT_EQ(CaptureCommand("ffprobe -v error -show_entries format_tags=date -of default=nw=1:nk=1 " +
                                 Quote(file) + " | tr -d '\\n'"),
                  c.probed);
        EXPECT_TRUE(Mp3Audio(ReadFileBytes(file)) == audio) << "the audio must come through byte for byte";
    }
}

// A WAV extended by gigabytes of zeros (truncate -s 20G; sparse, so nothing
// is written): reading its tags walked the zeros as chunks of 8 bytes for
// hours. The tags before the zeros are read at once; the zeros are no
// chunk. Run under `timeout` so that a walk through them shows as 124.
TEST_F(QdTags, ZerosFillingAWavToTwentyGigabytesAreNoChunks)
{
    const struct
    {
        const char* what;
        const char* write; // tags written before the file is extended
        int status;
    } cases[] = {
        {"tags before the zeros", "TITLE=Before", 0},
        {"no tags", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir_.Path("long.wav");
        MakeWav(file, 1);
        int status = -1;
        if (c.write) {
            Run("write " + Quote(file) + " " + c.write, &status);
            ASSERT_EQ(status, 0);
        }
        if (truncate(file.c_str(), int64_t{20} << 30) != 0)
            GTEST_SKIP() << "the temporary folder's file system cannot hold a sparse 20 GB file";
        const std::string out =
            CaptureCommand("timeout 60 " + Tool() + " read " + Quote(file) + " 2>&1", &status);
        EXPECT_EQ(status, c.status) << out;
        EXPECT_EQ(out.find("TITLE=Before\n") != std::string::npos, c.write != nullptr) << out;
        unlink(file.c_str());
    }
}

// A WAV of 4 GiB or more, laid out as this program records one: the RIFF
// size cannot say how long it is (its largest value, or the true size less
// 4 GiB as some writers leave it), the audio runs on in a second "data"
// chunk, and the title stands after it. Its tags are read, and new ones
// written after the audio as the file's own chunks: the sound is kept byte
// for byte, the RIFF size is the largest (as the program's own recordings
// carry it), and the file stays as sparse as it was, where the write was
// refused and such a recording could never take a tag. The file is sparse:
// no gigabytes are written.
TEST_F(QdTags, TheTagsAfterTheAudioOfAWavOfFourGiBOrMoreAreReadAndWritten)
{
    constexpr int64_t kFirstData = 0xFFFFFFD8;
    const std::string list("LIST\x16\0\0\0INFOINAM\x0a\0\0\0Big Title\0", 30);
    const std::string more = std::string("data\xe8\x03\0\0", 8) + std::string(1000, '\x11');
    const int64_t size = 44 + kFirstData + int64_t(more.size() + list.size());
    ASSERT_EQ(size, 4294968338);
    // Sound at the start and the end of the first chunk; holes between.
    const std::string sound(4096, '\x5a');
    const int64_t lastSound = 44 + kFirstData - int64_t(sound.size());
    const struct
    {
        const char* what;
        uint32_t riffSize;
    } cases[] = {{"the largest RIFF size", 0xFFFFFFFE}, {"the size past 4 GiB", uint32_t(size - 8)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir_.Path("big.wav");
        uint8_t header[44] = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                              't',  ' ',  16,  0,   0, 0, 1,  0, 2,   0,   0x44, 0xAC, 0,   0,
                              0x10, 0xB1, 2,   0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
        for (int i = 0; i < 4; ++i) {
            header[4 + i] = static_cast<uint8_t>(c.riffSize >> (8 * i));
            header[40 + i] = static_cast<uint8_t>(kFirstData >> (8 * i));
        }
        const std::string tail = more + list;
        {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, header, sizeof header, 0), ssize_t(sizeof header));
            ASSERT_EQ(pwrite(fd, sound.data(), sound.size(), 44), ssize_t(sound.size()));
            ASSERT_EQ(pwrite(fd, sound.data(), sound.size(), lastSound), ssize_t(sound.size()));
            ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), 44 + kFirstData), ssize_t(tail.size()));
            close(fd);
        }
        struct stat info
        {
        };
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        const int64_t blocksBefore = info.st_blocks;

        int status = -1;
        const std::string out = Run("read " + Quote(file), &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, "TITLE=Big Title\n");

        const std::string written = Run("write " + Quote(file) + " TITLE=New ARTIST=Someone", &status);
        EXPECT_EQ(status, 0) << written;
        const std::string after = Run("read " + Quote(file), &status);
        EXPECT_NE(after.find("TITLE=New\n"), std::string::npos) << after;
        EXPECT_NE(after.find("ARTIST=Someone\n"), std::string::npos) << after;
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_GE(info.st_size, 44 + kFirstData + int64_t(more.size()));
        EXPECT_LT(info.st_size, size + 4096) << "the file grew by more than its tags";
        EXPECT_LT(info.st_blocks, blocksBefore + 64) << "the holes of the audio were written out";
        std::string head(sizeof header, '\0'), first(sound.size(), '\0'), last(sound.size(), '\0'),
            next(more.size(), '\0');
        {
            const int fd = open(file.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(pread(fd, head.data(), head.size(), 0), ssize_t(head.size()));
            EXPECT_EQ(pread(fd, first.data(), first.size(), 44), ssize_t(first.size()));
            EXPECT_EQ(pread(fd, last.data(), last.size(), lastSound), ssize_t(last.size()));
            EXPECT_EQ(pread(fd, next.data(), next.size(), 44 + kFirstData), ssize_t(next.size()));
            close(fd);
        }
        for (int i = 0; i < 4; ++i)
            header[4 + i] = 0xFF;
        header[4] = 0xFE;
        EXPECT_EQ(head, std::string(reinterpret_cast<const char*>(header), sizeof header));
        EXPECT_EQ(first, sound);
        EXPECT_EQ(last, sound);
        EXPECT_EQ(next, more) << "the sound after the first 4 GiB";
        if (HaveTool("ffprobe")) {
            EXPECT_EQ(CaptureCommand("ffprobe -v quiet -show_entries format_tags=title,artist -of "
                                     "default=noprint_wrappers=1 " +
                                     Quote(file)),
                      "TAG:title=New\nTAG:artist=Someone\n");
        }
        EXPECT_EQ(quorin::test::FolderEntries(dir_.Path()), std::vector<std::string>{"big.wav"});
        unlink(file.c_str());
    }
}

// A file whose path is so long that no work file's path beside it fits in
// what the system takes: the write is refused saying so, not blamed on the
// folder's permissions, and the file stays as it was.
TEST_F(QdTags, AFileWhosePathLeavesNoRoomBesideItIsToldSo)
{
    std::string folder = dir_.Path("");
    while (folder.size() < PATH_MAX - 300) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    for (const char* extension : {".mp3", ".wav"}) {
        SCOPED_TRACE(extension);
        const std::string name = std::string("a") + extension;
        // The file's own path is PATH_MAX - 10 bytes long, its work file's
        // would be longer than PATH_MAX - 1.
        const std::string deepest =
            folder + "/" + std::string(PATH_MAX - 10 - folder.size() - 2 - name.size(), 'e');
        ASSERT_TRUE(mkdir(deepest.c_str(), 0755) == 0 || errno == EEXIST);
        const std::string file = deepest + "/" + name;
        ASSERT_EQ(file.size(), static_cast<size_t>(PATH_MAX - 10));
        MakeAudioFile(dir_.Path(name), 1);
        ASSERT_EQ(rename(dir_.Path(name).c_str(), file.c_str()), 0);
        const std::string before = ReadFileBytes(file);
        int status = -1;
        const std::string out = Run("write " + Quote(file) + " TITLE=Deep", &status);
        EXPECT_NE(status, 0);
        EXPECT_NE(out.find("path is too long"), std::string::npos) << out.substr(out.size() - 200);
        EXPECT_TRUE(ReadFileBytes(file) == before);
    }
}
