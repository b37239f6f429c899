// MP3 files with a long damaged stretch inside (a block of zeros or noise, an
// ID3 header whose size is damaged), and one whose stream goes on at another
// sample rate: read past the damage to the end as ffmpeg reads them, through
// the reader, its opening for facts, the "open any audio file" entry and
// qd-audio; what cannot be read is said. And long streams whose length is
// taken without walking every frame: what that costs, and that it never
// gives another length than the walk where the file is not plainly one rate.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>

#include "Mp3TestSupport.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/mp3/LMp3FrameHeader.h"
#include "support/TempHome.h"

namespace {

using namespace mp3test;
using quorin::test::BuildDir;
using quorin::test::CaptureCommand;
using quorin::test::RunCommand;
using quorin::test::TempDir;

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> noise(bytes);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    return noise;
}

// An ID3v2.4 header claiming `size` bytes of tag (synchsafe), and a little of its body.
std::vector<uint8_t> Id3Header(uint32_t size)
{
    std::vector<uint8_t> tag;
    for (const char c : std::string("ID3\x04\x00\x00", 6))
        tag.push_back(uint8_t(c));
    for (const int shift : {21, 14, 7, 0})
        tag.push_back(uint8_t((size >> shift) & 0x7F));
    for (const char c : std::string("TIT2\0\0\0\x05\0\0\x03Song", 15))
        tag.push_back(uint8_t(c));
    return tag;
}

// Sample frames ffmpeg decodes from the file (stereo, 16-bit).
int64_t FfmpegFrames(const std::string& path)
{
    const std::string pcm =
        CaptureCommand("ffmpeg -v quiet -i " + Quote(path) + " -f s16le -acodec pcm_s16le - 2>/dev/null");
    return int64_t(pcm.size() / 4);
}

// Sample frames mpg123 decodes from the file, whatever its channels.
int64_t Mpg123Frames(const std::string& path)
{
    const std::string pcm = CaptureCommand("mpg123 -q -m -s " + Quote(path) + " 2>/dev/null");
    return int64_t(pcm.size() / 2);
}

// Reads the whole stream (its length may be corrected while reading); returns the frames read.
int64_t DecodedFrames(LMp3SoundSource& source)
{
    std::vector<int32_t> buffer(size_t(8192) * source.GetChannels());
    int64_t read = 0;
    while (source.GetPosition() < source.GetLength()) {
        const int64_t n = std::min<int64_t>(8192, source.GetLength() - source.GetPosition());
        source.Read(buffer.data(), n);
        read += n;
    }
    return read;
}

int64_t FramesOfRawFile(const std::string& path, int channels)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? int64_t(in.tellg()) / (4 * channels) : -1;
}

std::unique_ptr<LMp3SoundSource> OpenForFacts(const std::string& path)
{
    return std::unique_ptr<LMp3SoundSource>(
        LMp3SoundSource::OpenForFacts(open(path.c_str(), O_RDONLY | O_CLOEXEC)));
}

class Mp3DamagedStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"sox", "lame", "ffmpeg"})
            if (!quorin::test::HaveTool(tool))
                GTEST_SKIP() << "sox, lame and ffmpeg are needed to make and measure damaged MP3 files "
                                "(make deps installs them)";
    }

    // A signal of `seconds` at `rate` Hz in stereo, made by sox's effects.
    std::string Sox(const std::string& name, int rate, const std::string& effects)
    {
        const std::string path = dir_.Path(name);
        EXPECT_EQ(RunCommand("sox -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(path) + " " +
                             effects + " 2>/dev/null"),
                  0);
        return path;
    }

    std::string Lame(const std::string& wav, const std::string& name, const std::string& options)
    {
        const std::string path = dir_.Path(name);
        EXPECT_EQ(RunCommand("lame --quiet " + options + " " + Quote(wav) + " " + Quote(path)), 0);
        return path;
    }

    std::string QdAudio() const { return BuildDir() + "/tools/qd-audio/qd-audio"; }

    // qd-audio info gives the length read and warns of the part left unread.
    void ExpectInfoTells(const std::string& path, int64_t frames, const std::string& unreadPart)
    {
        int status = -1;
        const std::string said = CaptureCommand(QdAudio() + " info " + Quote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(said.find("frames=" + std::to_string(frames) + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find("warning: " + unreadPart), std::string::npos) << said;
    }

    TempDir dir_;
};

// A 16 s stream at 128 kbit/s with a stretch of more than 64 KiB that holds
// no frame put into its middle: everything after the stretch is read too.
TEST_F(Mp3DamagedStream, LongDamagedStretchesAreReadPast)
{
    const std::string wav = Sox("music.wav", 44100,
                                "synth 16 sine 100-3000 sine 440 synth pinknoise "
                                "mix gain -6");
    const std::vector<uint8_t> clean = ReadBytes(Lame(wav, "clean.mp3", "-b 128"));
    const std::vector<size_t> frames = FrameOffsets(clean);
    ASSERT_GT(frames.size(), 500u);

    struct Damage
    {
        const char* name;
        std::vector<uint8_t> inserted; // put in at the middle
        size_t overwritten;            // bytes of the stream it replaces
        bool betweenFrames;            // put in where a frame starts, not inside one
    };
    const std::vector<Damage> damages = {
        {"zeros of 70,000 bytes inside a frame", std::vector<uint8_t>(70000, 0), 0, false},
        {"noise of 70,000 bytes between frames", Noise(70000, 1), 0, true},
        {"noise of 100,000 bytes over the stream", Noise(100000, 2), 100000, false},
        {"an ID3 header claiming 256 MB", Id3Header(0x0FFFFFFF), 0, true},
        {"an ID3 header claiming 100 KB inside the stream", Id3Header(100000), 0, true},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const size_t middle = damage.betweenFrames ? frames[frames.size() / 2] : clean.size() / 2;
        std::vector<uint8_t> bytes(clean.begin(), clean.begin() + int64_t(middle));
        bytes.insert(bytes.end(), damage.inserted.begin(), damage.inserted.end());
        bytes.insert(bytes.end(), clean.begin() + int64_t(middle + damage.overwritten), clean.end());
        const std::string path = dir_.Path("damaged.mp3");
        WriteBytes(path, bytes);
        const double reference = double(FfmpegFrames(path));
        ASSERT_GT(reference, 44100.0 * 9);
        const double tolerance = reference * 0.03;

        LMp3SoundSource source(path.c_str(), false, true);
        ASSERT_EQ(source.GetStatus(), 0);
        EXPECT_NEAR(double(source.GetLength()), reference, tolerance) << "length at opening";
        EXPECT_EQ(source.GetUnreadStreamOffset(), -1);
        EXPECT_NEAR(double(DecodedFrames(source)), reference, tolerance) << "decoded";
        // The list's opening and qd-audio decode, which every other reader shares.
        EXPECT_NEAR(double(OpenForFacts(path)->GetLength()), reference, tolerance) << "opened for facts";
        const std::string raw = dir_.Path("damaged.raw");
        int status = -1;
        CaptureCommand(QdAudio() + " decode " + Quote(path) + " " + Quote(raw) + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(double(FramesOfRawFile(raw, 2)), reference, tolerance) << "qd-audio decode";
    }
}

// 20 s at 44100 Hz followed by 10 s at 48000 Hz (two files joined byte-wise):
// the first part is the stream, and every reader says what is not read.
TEST_F(Mp3DamagedStream, AStreamThatChangesItsRateSaysWhatIsNotRead)
{
    const std::vector<uint8_t> first =
        ReadBytes(Lame(Sox("first.wav", 44100, "synth 20 sine 440 gain -6"), "first.mp3", "-b 128"));
    const std::vector<uint8_t> second =
        ReadBytes(Lame(Sox("second.wav", 48000, "synth 10 sine 660 gain -6"), "second.mp3", "-b 128"));
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    const std::string path = dir_.Path("joined.mp3");
    WriteBytes(path, joined);
    LMp3SoundSource alone(dir_.Path("first.mp3").c_str(), false, true);

    LMp3SoundSource source(path.c_str(), false, true);
    ASSERT_EQ(source.GetStatus(), 0);
    EXPECT_EQ(source.GetLength(), alone.GetLength());
    EXPECT_EQ(source.GetUnreadStreamOffset(), int64_t(first.size()));
    EXPECT_EQ(source.GetUnreadStreamRate(), 48000);
    EXPECT_EQ(DecodeAll(source).length, alone.GetLength());
    EXPECT_EQ(OpenForFacts(path)->GetUnreadStreamOffset(), int64_t(first.size()));

    LSoundSourcePtr opened;
    LAudioFileInfo info;
    LOpenAudioFileSource(opened, path.c_str(), &info);
    ASSERT_EQ(opened->GetStatus(), 0);
    EXPECT_NE(info.unreadPart.find("48000 Hz"), std::string::npos) << info.unreadPart;
    EXPECT_NE(info.unreadPart.find(std::to_string(first.size())), std::string::npos) << info.unreadPart;
    LMp3SoundSource clean(dir_.Path("first.mp3").c_str(), false, true);
    EXPECT_EQ(clean.DescribeUnreadPart(), "");

    int status = -1;
    const std::string said = CaptureCommand(QdAudio() + " info " + Quote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("frames=" + std::to_string(alone.GetLength())), std::string::npos) << said;
    EXPECT_NE(said.find("warning: " + info.unreadPart), std::string::npos) << said;
    const std::string decodeSaid = CaptureCommand(
        QdAudio() + " decode " + Quote(path) + " " + Quote(dir_.Path("out.raw")) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(decodeSaid.find("48000 Hz"), std::string::npos) << decodeSaid;
}

// The facts the list, the play window and qd-audio info read, through the
// one entry that opens any audio file for them.
struct OpenedFacts
{
    int64_t length = -1;
    std::string unreadPart;
};

OpenedFacts OpenFactsAsTheListDoes(const std::string& path)
{
    LSoundSourcePtr source;
    LAudioFileInfo info;
    LOpenAudioFileFacts(source, open(path.c_str(), O_RDONLY | O_CLOEXEC), path.c_str(), &info);
    EXPECT_EQ(source->GetStatus(), 0) << path;
    return {source->GetLength(), info.unreadPart};
}

// A file whose stream goes on at 48000 Hz after `firstBytes` of 44100 Hz:
// walked, decoded and opened for the list, it holds the first part's
// `alone` frames and says what is left unread. Returns what the list says.
std::string ExpectReadUpToTheChange(const std::string& path, int64_t alone, size_t firstBytes)
{
    LMp3SoundSource source(path.c_str(), false, true);
    EXPECT_EQ(source.GetStatus(), 0);
    EXPECT_EQ(source.GetLength(), alone) << "walked";
    EXPECT_EQ(source.GetUnreadStreamOffset(), int64_t(firstBytes));
    EXPECT_EQ(source.GetUnreadStreamRate(), 48000);
    EXPECT_EQ(DecodeAll(source).length, alone) << "decoded";
    const OpenedFacts facts = OpenFactsAsTheListDoes(path);
    EXPECT_EQ(facts.length, alone) << "opened for facts";
    EXPECT_NE(facts.unreadPart.find("48000 Hz after 44100 Hz"), std::string::npos) << facts.unreadPart;
    return facts.unreadPart;
}

// Files of 44100 Hz and 48000 Hz joined byte-wise with the change in the
// middle (20 s, 3 s, 20 s, as a byte-wise join of three recordings makes
// it), and going back and forth: the first rate's frames after a stretch of
// the other are not the stream going on, and reading on into them would drop
// the stretch unheard. Every reader stops at the first change and says so:
// the walk, decoding, the facts the list reads and qd-audio, with and
// without the Info frame that counts the first file's frames.
TEST_F(Mp3DamagedStream, AStreamThatChangesItsRateMidwayIsReadUpToTheFirstChange)
{
    const std::string firstWav = Sox("first.wav", 44100, "synth 20 sine 440 gain -6");
    const std::string otherWav = Sox("other.wav", 48000, "synth 3 sine 660 gain -6");
    const std::string lastWav = Sox("last.wav", 44100, "synth 20 sine 330 gain -6");
    for (const std::string options : {"-b 128", "-b 128 -t"}) {
        const std::string firstPath = Lame(firstWav, "first.mp3", options);
        const std::vector<uint8_t> first = ReadBytes(firstPath);
        const std::vector<uint8_t> other = ReadBytes(Lame(otherWav, "other.mp3", options));
        const std::vector<uint8_t> last = ReadBytes(Lame(lastWav, "last.mp3", options));
        const int64_t alone = LMp3SoundSource(firstPath.c_str(), false, true).GetLength();
        const struct
        {
            const char* name;
            std::vector<const std::vector<uint8_t>*> parts;
        } joins[] = {
            {"44100, 48000 and 44100 Hz", {&first, &other, &last}},
            {"44100 and 48000 Hz back and forth", {&first, &other, &last, &other, &last}},
        };
        for (const auto& join : joins) {
            SCOPED_TRACE(options + ", " + join.name);
            std::vector<uint8_t> joined;
            for (const std::vector<uint8_t>* part : join.parts)
                joined.insert(joined.end(), part->begin(), part->end());
            const std::string path = dir_.Path("joined.mp3");
            WriteBytes(path, joined);

            const std::string unreadPart = ExpectReadUpToTheChange(path, alone, first.size());
            EXPECT_NE(unreadPart.find("byte " + std::to_string(first.size()) + " "), std::string::npos)
                << unreadPart;

            int status = -1;
            const std::string said = CaptureCommand(QdAudio() + " info " + Quote(path) + " 2>&1", &status);
            EXPECT_EQ(status, 0);
            EXPECT_NE(said.find("frames=" + std::to_string(alone) + "\n"), std::string::npos) << said;
            EXPECT_NE(said.find("warning: " + unreadPart), std::string::npos) << said;
            const std::string raw = dir_.Path("joined.raw");
            const std::string decodeSaid =
                CaptureCommand(QdAudio() + " decode " + Quote(path) + " " + Quote(raw) + " 2>&1", &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(FramesOfRawFile(raw, 2), alone) << "qd-audio decode";
            EXPECT_NE(decodeSaid.find("warning: " + unreadPart), std::string::npos) << decodeSaid;
        }
    }
}

// The stream goes on in a form the reader does not read on into, though at
// the stream's own rate: a piece of layer II (ffmpeg's mp2) between two of
// layer III, and two free-format files of one rate but another frame size
// joined. Its frames were stepped over as junk: the file was read as its
// first and last parts, or its first alone, without a word, and a job that
// was to delete it did. Every reader now stops at the change, and says what
// it left unread.
TEST_F(Mp3DamagedStream, AStretchOfAnotherLayerOrFrameSizeEndsWhatIsReadAndIsTold)
{
    const std::string firstWav = Sox("first.wav", 44100, "synth 6 sine 440 gain -6");
    const std::string otherWav = Sox("other.wav", 44100, "synth 5 sine 660 gain -6");
    const std::string layerII = dir_.Path("other.mp2");
    ASSERT_EQ(RunCommand("ffmpeg -v quiet -y -i " + Quote(otherWav) + " -c:a mp2 -f mp2 " + Quote(layerII)),
              0);
    const struct
    {
        const char* name;
        std::string first;
        std::string other;
        const char* told;
    } cases[] = {
        {"layer II between layer III", Lame(firstWav, "first.mp3", "-b 128"), layerII,
         "goes on as MPEG layer II frames"},
        {"free-format files of two sizes", Lame(firstWav, "free200.mp3", "--freeformat -b 200"),
         Lame(otherWav, "free256.mp3", "--freeformat -b 256"),
         "goes on as free-format frames of another size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> first = ReadBytes(c.first);
        const std::vector<uint8_t> other = ReadBytes(c.other);
        std::vector<uint8_t> joined = first;
        joined.insert(joined.end(), other.begin(), other.end());
        joined.insert(joined.end(), first.begin(), first.end());
        const std::string path = dir_.Path("joined.mp3");
        WriteBytes(path, joined);
        const int64_t alone = LMp3SoundSource(c.first.c_str(), false, true).GetLength();
        ASSERT_GT(alone, 44100 * 5);
        if (quorin::test::HaveTool("mpg123")) {
            EXPECT_GT(Mpg123Frames(path), 2 * alone + 44100 * 4) << "mpg123 reads every part";
        }

        LMp3SoundSource source(path.c_str(), false, true);
        ASSERT_EQ(source.GetStatus(), 0);
        EXPECT_EQ(source.GetLength(), alone) << "walked";
        EXPECT_EQ(source.GetUnreadStreamOffset(), int64_t(first.size()));
        EXPECT_TRUE(source.IsReadInPart());
        EXPECT_EQ(DecodeAll(source).length, alone) << "decoded";
        const OpenedFacts facts = OpenFactsAsTheListDoes(path);
        EXPECT_EQ(facts.length, alone) << "opened for facts";
        EXPECT_NE(facts.unreadPart.find(c.told), std::string::npos) << facts.unreadPart;
        EXPECT_NE(facts.unreadPart.find("byte " + std::to_string(first.size()) + " "), std::string::npos)
            << facts.unreadPart;
        ExpectInfoTells(path, alone, facts.unreadPart);
    }
}

// A stream read only up to its change of rate, written over itself by
// qd-audio (encode, resample, restore, decode and join, each given the file
// as its output as well): the result would take the file's place and what
// was never read would be gone for good. Each is refused before anything is
// written, and the file stays byte for byte, where each wrote the part it
// read over the whole file and ended as done.
TEST_F(Mp3DamagedStream, AStreamReadInPartIsNeverWrittenOverItself)
{
    const std::vector<uint8_t> first =
        ReadBytes(Lame(Sox("first.wav", 44100, "synth 3 sine 440 gain -6"), "first.mp3", "-b 128"));
    const std::vector<uint8_t> other =
        ReadBytes(Lame(Sox("other.wav", 48000, "synth 2 sine 660 gain -6"), "other.mp3", "-b 128"));
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), other.begin(), other.end());
    joined.insert(joined.end(), first.begin(), first.end());
    const std::string path = dir_.Path("joined.mp3");
    const std::string whole = dir_.Path("first.mp3");
    for (const char* command : {"encode F F --bitrate 128", "encode F F --tag 1", "resample F F --rate 22050",
                                "restore F F --dc", "decode F F", "join F F W"}) {
        SCOPED_TRACE(command);
        WriteBytes(path, joined);
        // Word by word: a temporary folder's name may hold an F or a W.
        std::string line;
        std::istringstream words(command);
        for (std::string word; words >> word;)
            line += (line.empty() ? "" : " ") + (word == "F"   ? Quote(path)
                                                 : word == "W" ? Quote(whole)
                                                               : word);
        int status = -1;
        const std::string said = CaptureCommand(QdAudio() + " " + line + " 2>&1", &status);
        EXPECT_EQ(status, 2) << said;
        EXPECT_NE(said.find("read only in part"), std::string::npos) << said;
        EXPECT_TRUE(ReadBytes(path) == joined) << "the file was written over";
    }
}

// A few frames of the other rate (one to three) between frames of the first
// rate are damaged headers of the stream as far as the reader can tell, and
// are read past as other damage is: the file is read to its end, where one
// such run cut it there. A stretch of eight frames (a cut of a fifth of a
// second joined in) is a change of rate and is told; so is a run of one to
// three frames that ends the file, with nothing of the stream after it.
TEST_F(Mp3DamagedStream, AFewFramesOfAnotherRateBetweenFramesOfTheStreamAreReadPast)
{
    const std::string firstPath =
        Lame(Sox("first.wav", 44100, "synth 5 sine 440 gain -6"), "first.mp3", "-b 128");
    const std::vector<uint8_t> first = ReadBytes(firstPath);
    const std::vector<uint8_t> last =
        ReadBytes(Lame(Sox("last.wav", 44100, "synth 5 sine 330 gain -6"), "last.mp3", "-b 128 -t"));
    const std::vector<uint8_t> other =
        ReadBytes(Lame(Sox("other.wav", 48000, "synth 2 sine 660 gain -6"), "other.mp3", "-b 128 -t"));
    const std::vector<size_t> otherFrames = FrameOffsets(other);
    ASSERT_GT(otherFrames.size(), 20u);
    const int64_t alone = LMp3SoundSource(firstPath.c_str(), false, true).GetLength();
    // The first file's frames and the last file's, the other rate's dropped.
    std::vector<uint8_t> both = first;
    both.insert(both.end(), last.begin(), last.end());
    WriteBytes(dir_.Path("both.mp3"), both);
    const int64_t whole = LMp3SoundSource(dir_.Path("both.mp3").c_str(), false, true).GetLength();
    ASSERT_GT(whole, alone + 44100 * 4);
    for (const size_t count : {1u, 2u, 3u, 8u}) {
        for (const bool atTheEnd : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + " frames" + (atTheEnd ? " ending the file" : " between"));
            std::vector<uint8_t> joined = first;
            joined.insert(joined.end(), other.begin() + int64_t(otherFrames[10]),
                          other.begin() + int64_t(otherFrames[10 + count]));
            if (!atTheEnd)
                joined.insert(joined.end(), last.begin(), last.end());
            const std::string path = dir_.Path("joined.mp3");
            WriteBytes(path, joined);

            if (atTheEnd || count == 8) {
                ExpectReadUpToTheChange(path, alone, first.size());
                continue;
            }
            LMp3SoundSource source(path.c_str(), false, true);
            EXPECT_EQ(source.GetUnreadStreamOffset(), -1);
            EXPECT_EQ(source.GetLength(), whole) << "walked";
            EXPECT_EQ(DecodeAll(source).length, whole) << "decoded";
            const OpenedFacts facts = OpenFactsAsTheListDoes(path);
            EXPECT_EQ(facts.length, whole) << "opened for facts";
            EXPECT_EQ(facts.unreadPart, "");
        }
    }
}

// A constant-rate stream that counts none of its frames, in which frames of
// half its bitrate take the room of some of its frames between two of the
// points its length is checked at (3/16 and 4/16 of the way): every frame
// still stands where the rate puts one, so the bytes do not tell the count.
// The length the list, the play window and qd-audio info read is the one
// that decoding, the walk and mpg123 give, not the one the bytes suggest.
TEST_F(Mp3DamagedStream, AStretchOfHalfTheBitrateBetweenTheCheckedPointsIsCounted)
{
    const std::string music = Sox("music.wav", 44100, "synth 40 sine 100-5000 synth pinknoise mix gain -4");
    const std::vector<uint8_t> stream = ReadBytes(Lame(music, "a.mp3", "-f -b 128 -t"));
    const std::string speech = Sox("speech.wav", 44100, "synth 8 sine 300 gain -6");
    const std::vector<uint8_t> half = ReadBytes(Lame(speech, "half.mp3", "-f --resample 44.1 -b 64 -t"));
    const size_t frames = FrameOffsets(stream).size();
    ASSERT_GT(frames, 1500u);
    const size_t from = frames * 3 / 16 + 8;
    const size_t count = 60;
    ASSERT_LT(from + count, frames * 4 / 16);
    const std::vector<uint8_t> mixed = WithHalfRateStretch(stream, from, count, half);
    ASSERT_EQ(mixed.size(), stream.size());
    const std::string path = dir_.Path("mixed.mp3");
    WriteBytes(path, mixed);

    LMp3SoundSource full(path.c_str(), false, true);
    ASSERT_EQ(full.GetStatus(), 0);
    EXPECT_EQ(full.GetTotalFrames(), int64_t(frames + count));
    const int64_t length = full.GetLength();
    EXPECT_EQ(DecodeAll(full).length, length) << "decoded";
    EXPECT_NEAR(double(Mpg123Frames(path)), double(length), full.GetSamplesPerFrame()) << "mpg123";
    EXPECT_EQ(OpenFactsAsTheListDoes(path).length, length) << "opened for facts";
    const auto estimated = OpenForFacts(path);
    EXPECT_TRUE(estimated->IsLengthEstimated());
    const int64_t guess = estimated->GetLength();
    estimated->ConfirmLength();
    EXPECT_FALSE(estimated->IsLengthEstimated());
    EXPECT_EQ(estimated->GetLength(), length) << "confirmed";

    ASSERT_NE(guess, length) << "the bytes do not misstate the length: the case proves nothing";

    int status = -1;
    const std::string said = CaptureCommand(QdAudio() + " info " + Quote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said, "format=85 rate=44100 channels=2 frames=" + std::to_string(length) + "\n")
        << "the length the bytes suggest is " << guess;
    const std::string raw = dir_.Path("mixed.raw");
    CaptureCommand(QdAudio() + " decode " + Quote(path) + " " + Quote(raw) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FramesOfRawFile(raw, 2), length) << "qd-audio decode";
    // Where the file counts its frames (an Info frame), or a short file's are walked, nothing is estimated.
    for (const std::string& counted : {Lame(music, "counted.mp3", "-f -b 128"), dir_.Path("half.mp3")}) {
        const std::string line = CaptureCommand(QdAudio() + " info " + Quote(counted) + " 2>&1", &status);
        EXPECT_EQ(line.find("estimated"), std::string::npos) << line;
    }
}

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A long stream opened for its facts (as the list and qd-audio info open
// it) reads about what a ten-second one reads where its file says its length
// (an Info or Xing frame count whose byte count is the file's), and gets the
// length a walk over every frame gets. Where the file does not bear its
// count out (a stretch added, frames of another bitrate, a cut, damage where
// a frame should stand) the frames are walked and the length is the same as
// ever; a stream of one rate that counts nothing is counted from its bytes.
TEST_F(Mp3DamagedStream, LongStreamsAreMeasuredWithoutWalkingEveryFrame)
{
    // 10 s at 48000 Hz and 128 kbit/s: every frame 384 bytes, no padding, so
    // that the frames repeated make a stream of one rate of any length, behind
    // LAME's Info frame counting them.
    const std::string wav = Sox("ten.wav", 48000, "synth 10 sine 200-2000 synth pinknoise mix gain -6");
    const std::string tenPath = Lame(wav, "ten.mp3", "-b 128");
    const std::vector<uint8_t> ten = ReadBytes(tenPath);
    ASSERT_EQ(ten.size() % 384, 0u);
    ASSERT_EQ(std::string(ten.begin() + 36, ten.begin() + 40), "Info");
    std::vector<uint8_t> long10(ten.begin(), ten.begin() + 384);
    for (int i = 0; i < 60; ++i)
        long10.insert(long10.end(), ten.begin() + 384, ten.end());
    const int64_t longFrames = int64_t(long10.size() / 384 - 1);
    PutBe32(long10, 36 + 8, uint32_t(longFrames));
    PutBe32(long10, 36 + 12, uint32_t(long10.size()));
    const std::string longPath = dir_.Path("ten-minutes.mp3");
    WriteBytes(longPath, long10);

    const auto shortFacts = OpenForFacts(tenPath);
    const auto longFacts = OpenForFacts(longPath);
    ASSERT_EQ(longFacts->GetStatus(), 0);
    EXPECT_TRUE(longFacts->IsLengthTakenWithoutWalk());
    EXPECT_LE(longFacts->GetBytesRead(), shortFacts->GetBytesRead() * 5 / 4)
        << "ten minutes read " << longFacts->GetBytesRead() << " bytes, ten seconds "
        << shortFacts->GetBytesRead();
    LMp3SoundSource longFull(longPath.c_str(), false, true);
    EXPECT_EQ(longFacts->GetLength(), longFull.GetLength());
    EXPECT_EQ(longFull.GetTotalFrames(), longFrames);

    // Files LAME writes whole: constant rate at 44100 Hz (padded frames)
    // behind an Info frame, and a variable rate with a Xing frame count.
    const std::string music = Sox("music.wav", 44100, "synth 36 sine 100-5000 synth pinknoise mix gain -4");
    const std::string cbr = Lame(music, "cbr.mp3", "-b 128");
    const std::string vbr = Lame(music, "vbr.mp3", "-V 0");
    ASSERT_GT(ReadBytes(vbr).size(), 600000u);

    // Changes in places the points through the stream do not fall on.
    const std::vector<size_t> frames = FrameOffsets(long10);
    ASSERT_EQ(int64_t(frames.size()), longFrames + 1);
    const size_t at3of16 = frames[frames.size() * 3 / 16 + 5];
    const size_t at5of16 = frames[frames.size() * 5 / 16 + 5];
    std::vector<uint8_t> added = long10;
    added.insert(added.begin() + int64_t(at3of16), 70000, uint8_t(0));
    WriteBytes(dir_.Path("added.mp3"), added);
    // Twenty frames of 320 kbit/s in place of twenty of 128 kbit/s: thirty
    // frames' bytes more, so every frame after them stands where the rate
    // puts a frame.
    const std::vector<uint8_t> loud = ReadBytes(Lame(wav, "loud.mp3", "-b 320 -t"));
    const std::vector<size_t> loudFrames = FrameOffsets(loud);
    std::vector<uint8_t> mixed(long10.begin(), long10.begin() + int64_t(at5of16));
    mixed.insert(mixed.end(), loud.begin() + int64_t(loudFrames[40]), loud.begin() + int64_t(loudFrames[60]));
    mixed.insert(mixed.end(), long10.begin() + int64_t(frames[frames.size() * 5 / 16 + 25]), long10.end());
    WriteBytes(dir_.Path("mixed.mp3"), mixed);
    WriteBytes(dir_.Path("cut.mp3"), std::vector<uint8_t>(long10.begin(), long10.end() - 100));
    WriteBytes(dir_.Path("untagged.mp3"), std::vector<uint8_t>(long10.begin() + 384, long10.end()));
    // Zeros over frames in the middle, where a point falls: the size is unchanged.
    std::vector<uint8_t> zeroed = long10;
    std::fill(zeroed.begin() + int64_t(frames[frames.size() / 2 - 10]),
              zeroed.begin() + int64_t(frames[frames.size() / 2 + 10]), uint8_t(0));
    WriteBytes(dir_.Path("zeroed.mp3"), zeroed);
    const std::vector<uint8_t> vbrBytes = ReadBytes(vbr);
    WriteBytes(dir_.Path("vbr-cut.mp3"),
               std::vector<uint8_t>(vbrBytes.begin(), vbrBytes.begin() + int64_t(vbrBytes.size() * 7 / 10)));
    std::vector<uint8_t> vbrAdded = vbrBytes;
    vbrAdded.insert(vbrAdded.begin() + int64_t(vbrBytes.size() / 3), 70000, uint8_t(0));
    WriteBytes(dir_.Path("vbr-added.mp3"), vbrAdded);
    // A Xing frame count that says half or half as much again as the frames
    // there, its byte count the file's: the bytes are right, the count is not.
    const size_t xing =
        size_t(std::search(vbrBytes.begin(), vbrBytes.begin() + 200, "Xing", "Xing" + 4) - vbrBytes.begin());
    ASSERT_LT(xing, 200u);
    const uint32_t count = uint32_t(vbrBytes[xing + 8]) << 24 | uint32_t(vbrBytes[xing + 9]) << 16 |
                           uint32_t(vbrBytes[xing + 10]) << 8 | vbrBytes[xing + 11];
    for (const auto& [name, lie] :
         {std::pair{"vbr-half-count.mp3", count / 2}, {"vbr-more-count.mp3", count * 3 / 2}}) {
        std::vector<uint8_t> lying = vbrBytes;
        PutBe32(lying, xing + 8, lie);
        WriteBytes(dir_.Path(name), lying);
    }

    const struct
    {
        std::string path;
        bool withoutWalk;
    } cases[] = {
        {cbr, true},
        {vbr, true},
        {dir_.Path("added.mp3"), false},
        {dir_.Path("mixed.mp3"), false},
        {dir_.Path("cut.mp3"), false},
        {dir_.Path("untagged.mp3"), true},
        {dir_.Path("zeroed.mp3"), false},
        {dir_.Path("vbr-cut.mp3"), false},
        {dir_.Path("vbr-added.mp3"), false},
        {dir_.Path("vbr-half-count.mp3"), false},
        {dir_.Path("vbr-more-count.mp3"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto facts = OpenForFacts(c.path);
        LMp3SoundSource full(c.path.c_str(), false, true);
        ASSERT_EQ(facts->GetStatus(), 0);
        EXPECT_EQ(facts->IsLengthTakenWithoutWalk(), c.withoutWalk);
        EXPECT_EQ(facts->GetLength(), full.GetLength());
        EXPECT_EQ(facts->GetTotalFrames(), full.GetTotalFrames());
        EXPECT_FALSE(full.IsLengthTakenWithoutWalk());
    }
    // Decoded, the stream measured without a walk is the one the walk measures.
    const auto facts = OpenForFacts(cbr);
    LMp3SoundSource full(cbr.c_str(), false, true);
    const Decoded a = DecodeAll(*facts);
    const Decoded b = DecodeAll(full);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.samples, b.samples);
}

// Constant-rate streams with no frame count in them (LAME's -t, ffmpeg with
// its Xing frame turned off), as encoders write them at several rates and
// bitrates, in mono and stereo, behind an ID3v2 tag and before an ID3v1 one:
// opened for their facts their length is counted from their bytes, reading a
// fraction of the file, and it is the length the walk over every frame gets,
// within a frame of what decoding and mpg123 give. A stream that is not
// plainly of one rate (a variable rate, two rates joined, a damaged or cut
// stream) is walked as ever.
TEST_F(Mp3DamagedStream, ConstantRateStreamsWithoutAFrameCountAreCountedFromTheirBytes)
{
    const std::string tags = "--add-id3v2 --tt Title --ta Artist";
    const struct
    {
        const char* name;
        int rate;
        int seconds;
        std::string encode; // LAME's options, or an ffmpeg command with IN and OUT
    } encodings[] = {
        {"44100 Hz stereo 128 kbit/s", 44100, 36, "-b 128 -t"},
        {"44100 Hz mono 96 kbit/s, ID3v2 and ID3v1", 44100, 48, "-m m -b 96 -t " + tags},
        {"48000 Hz stereo 192 kbit/s, ID3v2 and ID3v1", 48000, 26, "-b 192 -t " + tags},
        {"48000 Hz mono 160 kbit/s", 48000, 28, "-m m -b 160 -t"},
        {"32000 Hz stereo 112 kbit/s", 32000, 40, "-b 112 -t"},
        {"32000 Hz mono 128 kbit/s, ID3v2 and ID3v1", 32000, 36, "-m m -b 128 -t " + tags},
        {"22050 Hz stereo 128 kbit/s", 22050, 36, "-b 128 -t"},
        {"44100 Hz stereo 320 kbit/s from ffmpeg", 44100, 15,
         "ffmpeg -v quiet -i IN -c:a libmp3lame -b:a 320k -write_xing 0 OUT"},
    };
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.name);
        const std::string wav =
            Sox("in.wav", e.rate, "synth " + std::to_string(e.seconds) + " whitenoise gain -12");
        std::string path = dir_.Path("cbr.mp3");
        std::remove(path.c_str());
        if (e.encode.rfind("ffmpeg", 0) == 0) {
            std::string command = e.encode;
            command.replace(command.find("IN"), 2, Quote(wav));
            command.replace(command.find("OUT"), 3, Quote(path));
            ASSERT_EQ(RunCommand(command), 0);
        } else {
            path = Lame(wav, "cbr.mp3", "-f --resample " + std::to_string(e.rate / 1000.0) + " " + e.encode);
        }
        const std::vector<uint8_t> bytes = ReadBytes(path);
        ASSERT_GT(bytes.size(), 560000u);
        ASSERT_EQ(bytes.end() - bytes.begin() >= 128 &&
                      std::string(bytes.end() - 128, bytes.end() - 125) == "TAG",
                  e.encode.find("--tt") != std::string::npos);

        const auto facts = OpenForFacts(path);
        LMp3SoundSource full(path.c_str(), false, true);
        ASSERT_EQ(facts->GetStatus(), 0);
        ASSERT_FALSE(facts->IsHeaderCountKnown());
        EXPECT_TRUE(facts->IsLengthTakenWithoutWalk());
        EXPECT_EQ(facts->GetTotalFrames(), full.GetTotalFrames());
        EXPECT_EQ(facts->GetLength(), full.GetLength());
        EXPECT_LT(facts->GetBytesRead(), int64_t(bytes.size()) / 2);
        const int64_t length = facts->GetLength();
        EXPECT_NEAR(double(DecodedFrames(*facts)), double(length), facts->GetSamplesPerFrame()) << "decoded";
        EXPECT_NEAR(double(Mpg123Frames(path)), double(length), facts->GetSamplesPerFrame()) << "mpg123";

        // qd-audio info says the length that decodes, with nothing to add.
        int status = -1;
        const std::string said = CaptureCommand(QdAudio() + " info " + Quote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(said.find(" frames=" + std::to_string(full.GetLength()) + "\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("estimated"), std::string::npos) << said;
    }

    // Streams that are not plainly of one rate, all without a frame count.
    const std::string music = Sox("music.wav", 44100, "synth 36 sine 100-5000 synth pinknoise mix gain -4");
    const std::vector<uint8_t> cbr = ReadBytes(Lame(music, "a.mp3", "-f -b 128 -t"));
    const std::string other = Sox("other.wav", 44100, "synth 20 sine 300 gain -6");
    const std::vector<uint8_t> low = ReadBytes(Lame(other, "b.mp3", "-f --resample 44.1 -b 64 -t"));
    const std::vector<uint8_t> high = ReadBytes(Lame(other, "c.mp3", "-f -b 192 -t"));
    const std::string vbr = Lame(music, "vbr.mp3", "-f -V 0 -t");
    ASSERT_GT(ReadBytes(vbr).size(), 560000u);
    const std::vector<size_t> frames = FrameOffsets(cbr);
    ASSERT_GT(frames.size(), 1000u);

    std::vector<uint8_t> joined = cbr;
    joined.insert(joined.end(), high.begin(), high.end());
    WriteBytes(dir_.Path("joined.mp3"), joined);
    // 700 frames of 64 kbit/s in the middle of 128 kbit/s: two of them take
    // the room of one, so every frame after them stands where the rate puts
    // one, and only the points through the stream that fall on them see them.
    const std::vector<size_t> lowFrames = FrameOffsets(low);
    ASSERT_GT(lowFrames.size(), 700u);
    std::vector<uint8_t> between(cbr.begin(), cbr.begin() + int64_t(frames[frames.size() / 2]));
    between.insert(between.end(), low.begin(), low.begin() + int64_t(lowFrames[700]));
    between.insert(between.end(), cbr.begin() + int64_t(frames[frames.size() / 2]), cbr.end());
    WriteBytes(dir_.Path("between.mp3"), between);
    std::vector<uint8_t> zeroed = cbr;
    std::fill(zeroed.begin() + int64_t(frames[frames.size() / 2 - 10]),
              zeroed.begin() + int64_t(frames[frames.size() / 2 + 10]), uint8_t(0));
    WriteBytes(dir_.Path("zeroed.mp3"), zeroed);
    std::vector<uint8_t> lost = cbr;
    lost.erase(lost.begin() + int64_t(frames[frames.size() / 3] + 100),
               lost.begin() + int64_t(frames[frames.size() / 3] + 1100));
    WriteBytes(dir_.Path("lost.mp3"), lost);
    WriteBytes(dir_.Path("cut.mp3"), std::vector<uint8_t>(cbr.begin(), cbr.end() - 100));

    for (const std::string& path : {vbr, dir_.Path("joined.mp3"), dir_.Path("between.mp3"),
                                    dir_.Path("zeroed.mp3"), dir_.Path("lost.mp3"), dir_.Path("cut.mp3")}) {
        SCOPED_TRACE(path);
        const auto facts = OpenForFacts(path);
        LMp3SoundSource full(path.c_str(), false, true);
        ASSERT_EQ(facts->GetStatus(), 0);
        EXPECT_FALSE(facts->IsLengthTakenWithoutWalk());
        EXPECT_EQ(facts->GetTotalFrames(), full.GetTotalFrames());
        EXPECT_EQ(facts->GetLength(), full.GetLength());
    }
}

// One header of a constant-rate stream damaged in place: the version bit
// of an MPEG-2 frame flipped (read as MPEG-2.5 at half the rate, a frame
// twice as long that ends where a frame of the stream starts), and a byte
// of a 48000 Hz 192 kbit/s frame changed into a 32000 Hz 128 kbit/s one of
// the same size. The file is read to its end, as ffmpeg and mpg123 read it,
// where it was cut at the damaged frame as a change of rate.
TEST_F(Mp3DamagedStream, OneDamagedHeaderIsReadPastToTheEndOfTheFile)
{
    const struct
    {
        int rate;
        const char* encode;
        int byte;
        uint8_t mask;
        uint8_t value;
    } cases[] = {
        {16000, "-b 64", 1, 0x18, 0x00},
        {22050, "-b 64", 1, 0x18, 0x00},
        {24000, "-b 64", 1, 0x18, 0x00},
        {48000, "-b 192", 2, 0xFC, 0x98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + c.encode);
        const std::string intactPath =
            Lame(Sox("tone.wav", c.rate, "synth 20 sine 200-2000 gain -6"), "intact.mp3", c.encode);
        std::vector<uint8_t> bytes = ReadBytes(intactPath);
        const std::vector<size_t> frames = FrameOffsets(bytes);
        ASSERT_GT(frames.size(), 300u);
        const size_t at = frames[frames.size() / 2] + size_t(c.byte);
        bytes[at] = uint8_t((bytes[at] & ~c.mask) | c.value);
        LMp3FrameHeader damaged;
        ASSERT_TRUE(LMp3ParseHeader(LMp3ReadBe32(&bytes[frames[frames.size() / 2]]), &damaged));
        ASSERT_NE(damaged.sampleRate, c.rate) << "the damage made no frame of another rate";
        const std::string path = dir_.Path("damaged.mp3");
        WriteBytes(path, bytes);

        const int64_t intact = LMp3SoundSource(intactPath.c_str(), false, true).GetLength();
        LMp3SoundSource source(path.c_str(), false, true);
        ASSERT_EQ(source.GetStatus(), 0);
        EXPECT_EQ(source.GetUnreadStreamOffset(), -1) << source.DescribeUnreadPart();
        const int64_t length = source.GetLength();
        EXPECT_NEAR(double(length), double(intact), 2.0 * source.GetSamplesPerFrame()) << "one frame lost";
        EXPECT_EQ(DecodeAll(source).length, length) << "decoded";
        const OpenedFacts facts = OpenFactsAsTheListDoes(path);
        EXPECT_EQ(facts.length, length) << "opened for facts";
        EXPECT_EQ(facts.unreadPart, "");
        if (quorin::test::HaveTool("mpg123")) {
            EXPECT_NEAR(double(Mpg123Frames(path)), double(length), c.rate / 2.0) << "mpg123";
        }
    }
}

// A few frames of another rate before the stream (one to three, as a
// damaged header or two would make them) are read past as they are inside
// it: the file is read whole, where two of them made the stream and the
// file was read as nothing. Four to eight (a fifth of a second, as a cut
// joined in front makes) are read past too, where the file was read as
// them alone, and are told as left unread. Forty frames are a stream of
// their own, and the file is read up to where it goes on at the other
// rate, and says so.
TEST_F(Mp3DamagedStream, AFewFramesOfAnotherRateBeforeTheStreamAreReadPast)
{
    const std::string streamPath =
        Lame(Sox("song.wav", 44100, "synth 20 sine 440 gain -6"), "song.mp3", "-b 128 -t");
    const std::vector<uint8_t> stream = ReadBytes(streamPath);
    const std::vector<uint8_t> other =
        ReadBytes(Lame(Sox("other.wav", 48000, "synth 2 sine 660 gain -6"), "other.mp3", "-b 128 -t"));
    const std::vector<size_t> otherFrames = FrameOffsets(other);
    ASSERT_GT(otherFrames.size(), 20u);
    const int64_t whole = LMp3SoundSource(streamPath.c_str(), false, true).GetLength();
    for (const size_t count : {1u, 2u, 3u, 4u, 8u, 40u}) {
        SCOPED_TRACE(std::to_string(count) + " frames first");
        std::vector<uint8_t> joined(other.begin() + int64_t(otherFrames[10]),
                                    other.begin() + int64_t(otherFrames[10 + count]));
        const size_t leading = joined.size();
        joined.insert(joined.end(), stream.begin(), stream.end());
        const std::string path = dir_.Path("joined.mp3");
        WriteBytes(path, joined);

        LMp3SoundSource source(path.c_str(), false, true);
        ASSERT_EQ(source.GetStatus(), 0);
        const OpenedFacts facts = OpenFactsAsTheListDoes(path);
        if (count == 40) {
            EXPECT_EQ(source.GetRate(), 48000);
            EXPECT_EQ(source.GetUnreadStreamOffset(), int64_t(leading));
            EXPECT_NE(facts.unreadPart.find("goes on at 44100 Hz after 48000 Hz"), std::string::npos)
                << facts.unreadPart;
            continue;
        }
        EXPECT_EQ(source.GetRate(), 44100);
        EXPECT_EQ(source.GetUnreadStreamOffset(), -1) << source.DescribeUnreadPart();
        EXPECT_EQ(source.GetLength(), whole) << "walked";
        EXPECT_EQ(DecodeAll(source).length, whole) << "decoded";
        EXPECT_EQ(facts.length, whole) << "opened for facts";
        EXPECT_NEAR(double(FfmpegFrames(path)), double(whole), 44100 / 2.0) << "ffmpeg";
        if (count < 4) {
            EXPECT_EQ(facts.unreadPart, "");
            continue;
        }
        EXPECT_TRUE(source.IsReadInPart());
        EXPECT_EQ(facts.unreadPart,
                  "bytes 0 to " + std::to_string(leading) +
                      " are MP3 frames at 48000 Hz in front of the stream at 44100 Hz, which "
                      "this program does not read");
    }
}

// A free-format stream with a file of the same rate at a bitrate of the
// table joined to it, and the two the other way round: the frames of the
// second file are the stream going on (its own size carried in each frame,
// or learnt where the free-format file starts), read to the end as mpg123
// reads them, where they were stepped over as junk and the file read as
// its first part alone, without a word.
TEST_F(Mp3DamagedStream, AFreeFormatFileAndAFileOfTheSameRateJoinedAreReadWhole)
{
    const std::string wav = Sox("tone.wav", 44100, "synth 5 sine 440 gain -6");
    const std::string freePath = Lame(wav, "free.mp3", "--freeformat -b 200");
    const std::string normalPath = Lame(wav, "normal.mp3", "-b 128 -t");
    const int64_t free = LMp3SoundSource(freePath.c_str(), false, true).GetLength();
    const int64_t normal = LMp3SoundSource(normalPath.c_str(), false, true).GetLength();
    ASSERT_GT(free, 5 * 44100 - 2000);
    for (const bool freeFirst : {true, false}) {
        SCOPED_TRACE(freeFirst ? "free format first" : "free format second");
        std::vector<uint8_t> joined = ReadBytes(freeFirst ? freePath : normalPath);
        const std::vector<uint8_t> second = ReadBytes(freeFirst ? normalPath : freePath);
        joined.insert(joined.end(), second.begin(), second.end());
        const std::string path = dir_.Path("joined.mp3");
        WriteBytes(path, joined);

        LMp3SoundSource source(path.c_str(), false, true);
        ASSERT_EQ(source.GetStatus(), 0);
        EXPECT_EQ(source.GetUnreadStreamOffset(), -1);
        const int64_t length = source.GetLength();
        EXPECT_NEAR(double(length), double(free + normal), 3.0 * 1152) << "both files";
        EXPECT_EQ(DecodeAll(source).length, length) << "decoded";
        EXPECT_EQ(OpenFactsAsTheListDoes(path).length, length) << "opened for facts";
        if (quorin::test::HaveTool("mpg123")) {
            EXPECT_NEAR(double(Mpg123Frames(path)), double(length), 44100 / 2.0) << "mpg123";
        }
    }
}

// Free-format frames of another rate are that rate's stream as any are: a
// free-format file at 48000 Hz joined after one at 44100 Hz of the table's
// bitrates is a change, told, where it was read as the first file with no
// word. And a few frames of another rate (or one of the stream's rate with
// a table bitrate) in front of a free-format stream are read past: the file
// was read as those frames alone, or as damaged.
TEST_F(Mp3DamagedStream, FreeFormatFramesOfAnotherRateAreAChangeAndAFewInFrontAreReadPast)
{
    const std::string firstPath =
        Lame(Sox("first.wav", 44100, "synth 6 sine 440 gain -6"), "first.mp3", "-b 128 -t");
    const std::vector<uint8_t> first = ReadBytes(firstPath);
    const std::vector<uint8_t> free48 = ReadBytes(
        Lame(Sox("free48.wav", 48000, "synth 6 sine 660 gain -6"), "free48.mp3", "--freeformat -b 200"));
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), free48.begin(), free48.end());
    const std::string path = dir_.Path("joined.mp3");
    WriteBytes(path, joined);
    {
        SCOPED_TRACE("free format at 48000 Hz after 44100 Hz");
        ExpectReadUpToTheChange(path, LMp3SoundSource(firstPath.c_str(), false, true).GetLength(),
                                first.size());
    }

    const std::string freePath =
        Lame(Sox("free.wav", 44100, "synth 6 sine 330 gain -6"), "free.mp3", "--freeformat -b 200");
    const std::vector<uint8_t> free = ReadBytes(freePath);
    const int64_t alone = LMp3SoundSource(freePath.c_str(), false, true).GetLength();
    const struct
    {
        int rate;
        const char* encode;
        size_t count;
        int64_t added; // frames of sound the leading frames add
        int64_t
            slack; // the free-format file's first frame, no longer the file's, has its delays read as sound
    } leads[] = {{22050, "-b 64", 2, 0, 0}, {48000, "-b 128", 3, 0, 0}, {44100, "-b 128", 1, 1152, 2 * 1152}};
    for (const auto& lead : leads) {
        SCOPED_TRACE(std::to_string(lead.count) + " frames at " + std::to_string(lead.rate) + " Hz first");
        const std::vector<uint8_t> other =
            ReadBytes(Lame(Sox("lead.wav", lead.rate, "synth 2 sine 550 gain -6"), "lead.mp3",
                           std::string(lead.encode) + " -t"));
        const std::vector<size_t> frames = FrameOffsets(other);
        ASSERT_GT(frames.size(), 20u);
        std::vector<uint8_t> bytes(other.begin() + int64_t(frames[10]),
                                   other.begin() + int64_t(frames[10 + lead.count]));
        bytes.insert(bytes.end(), free.begin(), free.end());
        WriteBytes(path, bytes);

        LMp3SoundSource source(path.c_str(), false, true);
        ASSERT_EQ(source.GetStatus(), 0);
        EXPECT_EQ(source.GetRate(), 44100);
        const int64_t length = source.GetLength();
        EXPECT_NEAR(double(length), double(alone + lead.added), double(lead.slack)) << "walked";
        EXPECT_EQ(DecodeAll(source).length, length) << "decoded";
        const OpenedFacts facts = OpenFactsAsTheListDoes(path);
        EXPECT_EQ(facts.length, length) << "opened for facts";
        EXPECT_EQ(facts.unreadPart, "");
    }
}

// Files joined as users join them: a song, a short jingle at 48000 Hz and
// the song again, by ffmpeg's concat copying the frames, which writes one
// frame count (a Xing frame for VBR, an Info frame for CBR) for the whole
// file. The count stands borne out at the points the file is checked at,
// which a short stretch between them never meets: the frames are walked
// for the facts qd-audio info and the play window show, and the length is
// the part decoding reads, with what is left unread told, where they gave
// the count's length without a word.
TEST_F(Mp3DamagedStream, FilesOfTwoRatesJoinedWithOneCountForAllAreReadUpToTheChangeAndSaySo)
{
    const std::string song = Sox("song.wav", 44100, "synth 60 sine 100-5000 synth pinknoise mix gain -4");
    const std::string jingle = Sox("jingle.wav", 48000, "synth 0.5 sine 660 gain -6");
    for (const std::string options : {"-V 2", "-b 128"}) {
        SCOPED_TRACE(options);
        const std::string songPath = Lame(song, "song.mp3", options);
        const std::string jinglePath = Lame(jingle, "jingle.mp3", options);
        const std::string list = dir_.Path("list.txt");
        std::ofstream(list) << "file '" << songPath << "'\nfile '" << jinglePath << "'\nfile '" << songPath
                            << "'\n";
        const std::string path = dir_.Path("joined.mp3");
        ASSERT_EQ(
            RunCommand("ffmpeg -v quiet -y -f concat -safe 0 -i " + Quote(list) + " -c copy " + Quote(path)),
            0);

        LMp3SoundSource full(path.c_str(), false, true);
        ASSERT_EQ(full.GetStatus(), 0);
        const int64_t decoded = DecodeAll(full).length;
        EXPECT_NEAR(double(decoded), 60.0 * 44100, 0.1 * 44100) << "the song, up to the jingle";
        EXPECT_EQ(full.GetUnreadStreamRate(), 48000);

        const auto quick = OpenForFacts(path);
        ASSERT_EQ(quick->GetStatus(), 0);
        if (options == "-V 2") {
            ASSERT_TRUE(quick->IsLengthTakenWithoutWalk())
                << "the count was not taken: the case proves nothing";
        }
        if (quick->IsLengthTakenWithoutWalk()) {
            const int64_t counted = quick->GetLength();
            EXPECT_GT(counted, decoded + 50 * 44100) << "the count's length";
            // A walk stopped (the program quitting) leaves the source as it
            // was: neither the length nor the change of rate it met is told.
            const std::atomic<bool> stop{true};
            quick->WalkLength(&stop);
            EXPECT_TRUE(quick->IsLengthTakenWithoutWalk()) << "stopped";
            EXPECT_EQ(quick->GetLength(), counted) << "stopped";
            EXPECT_EQ(quick->DescribeUnreadPart(), "") << "stopped";
            quick->WalkLength();
            EXPECT_FALSE(quick->IsLengthTakenWithoutWalk());
            EXPECT_EQ(quick->GetLength(), decoded) << "walked";
            EXPECT_EQ(quick->GetUnreadStreamRate(), 48000);
        }
        const OpenedFacts facts = OpenFactsAsTheListDoes(path);
        EXPECT_EQ(facts.length, decoded) << "opened for facts";
        EXPECT_NE(facts.unreadPart.find("goes on at 48000 Hz after 44100 Hz"), std::string::npos)
            << facts.unreadPart;
        ExpectInfoTells(path, decoded, facts.unreadPart);
    }
}

// Long streams damaged in place, the file's size unchanged: a CBR file with
// an Info count and a stretch zeroed between two of the points its frames
// are checked at, and a VBR file with a Xing count and 64 KiB zeroed. The
// count still stands borne out; the facts walked (qd-audio info, the play
// window, the list once its walk settles) give the length that decodes, as
// ffmpeg decodes it, where they gave the count's.
TEST_F(Mp3DamagedStream, AStreamDamagedInPlaceHasTheLengthThatDecodesOnceWalked)
{
    const std::string music = Sox("music.wav", 44100, "synth 60 sine 100-5000 synth pinknoise mix gain -4");
    const struct
    {
        const char* encode;
        double from; // of the way through the frames
        size_t bytes;
    } cases[] = {{"-b 128", 0.55, 56001}, {"-V 2", 0.5, 64 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encode);
        std::vector<uint8_t> bytes = ReadBytes(Lame(music, "music.mp3", c.encode));
        const std::vector<size_t> frames = FrameOffsets(bytes);
        ASSERT_GT(frames.size(), 2000u);
        const size_t from = frames[size_t(double(frames.size()) * c.from)] + 100;
        std::fill(bytes.begin() + int64_t(from), bytes.begin() + int64_t(from + c.bytes), uint8_t(0));
        const std::string path = dir_.Path("zeroed.mp3");
        WriteBytes(path, bytes);

        const auto quick = OpenForFacts(path);
        ASSERT_EQ(quick->GetStatus(), 0);
        ASSERT_TRUE(quick->IsLengthTakenWithoutWalk()) << "the count was not taken: the case proves nothing";
        LMp3SoundSource full(path.c_str(), false, true);
        const int64_t decoded = DecodeAll(full).length;
        EXPECT_LT(decoded, quick->GetLength() - 2 * 44100) << "the damage takes seconds";
        EXPECT_EQ(OpenFactsAsTheListDoes(path).length, decoded) << "opened for facts";
        quick->WalkLength();
        EXPECT_EQ(quick->GetLength(), decoded) << "walked";
        EXPECT_NEAR(double(FfmpegFrames(path)), double(decoded), 44100 / 2.0) << "ffmpeg";
        int status = -1;
        const std::string said = CaptureCommand(QdAudio() + " info " + Quote(path) + " 2>&1", &status);
        EXPECT_NE(said.find("frames=" + std::to_string(decoded) + "\n"), std::string::npos) << said;
    }
}

} // namespace
