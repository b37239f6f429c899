// The tag record's private artwork folder and the choice of format by
// extension and content.

#include "audio/formats/LAudioFileOpener.h"
#include "foundation/files/LWorkingFolder.h"
#include "tags/LAudioFileTags.h"
#include "tags/LAudioTagMap.h"
#include "tags/TagTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace tagtest;
using quorin::test::PathExists;
using quorin::test::TempDir;

namespace {

class TagRecord : public quorin::test::TempHomeTest
{
};

TEST_F(TagRecord, ArtworkCopiesLiveInAPrivateFolderThatGoesWithTheRecord)
{
    TempDir dir;
    const std::string picture = dir.Path("cover.PNG");
    WriteFileBytes(picture, "\x89PNG\r\n\x1A\nrest");
    std::string folder, copy;
    {
        LAudioTagMap tags;
        ASSERT_TRUE(LMakeTempCopy(&tags, "IMAGE", picture.c_str()));
        folder = tags.tempFolder;
        copy = tags.Get("IMAGE");
        EXPECT_EQ(copy.substr(0, folder.size()), folder);
        EXPECT_EQ(copy.substr(copy.size() - 4), ".PNG");
        EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(picture));
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A second copy goes into the same folder.
        ASSERT_TRUE(LMakeTempCopy(&tags, "OTHER", picture.c_str()));
        EXPECT_EQ(std::string(tags.Get("OTHER")).substr(0, folder.size()), folder);
    }
    EXPECT_FALSE(PathExists(copy));
    EXPECT_FALSE(PathExists(folder));
}

// A tag write killed while its record held picture copies (a cover read
// from the file, one chosen through Browse) leaves their folders in the
// caches folder; the next start's clean-up removes them, and never the
// folders of a record that is still in use.
TEST_F(TagRecord, PictureCopiesOfAKilledProcessGoAtTheNextStart)
{
    TempDir dir;
    const std::string picture = dir.Path("cover.jpg");
    WriteFileBytes(picture, "\xFF\xD8\xFF\xE0 a picture");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        LAudioTagMap read, chosen;
        const std::string bytes = "\xFF\xD8\xFF\xE0 the file's own cover";
        if (!LMakeTempFileFromBytes(&read, "IMAGE", bytes.data(), bytes.size(), ".jpg") ||
            !LMakeTempCopy(&chosen, "IMAGE", picture.c_str()))
            _exit(2);
        const std::string folders = std::string(read.tempFolder) + "\n" + chosen.tempFolder + "\n";
        if (write(ready[1], folders.data(), folders.size()) != static_cast<ssize_t>(folders.size()))
            _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    std::string folders;
    char buffer[4096];
    for (ssize_t n; std::count(folders.begin(), folders.end(), '\n') < 2 &&
                    (n = read(ready[0], buffer, sizeof buffer)) > 0;)
        folders.append(buffer, static_cast<size_t>(n));
    close(ready[0]);
    const std::string first = folders.substr(0, folders.find('\n'));
    const std::string second = folders.substr(first.size() + 1, folders.size() - first.size() - 2);
    ASSERT_TRUE(PathExists(first));
    ASSERT_TRUE(PathExists(second));

    LAudioTagMap mine;
    ASSERT_TRUE(LMakeTempCopy(&mine, "IMAGE", picture.c_str()));
    EXPECT_EQ(LRemoveDeadWorkingFolders(), 0) << "folders of live records were taken";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(LRemoveDeadWorkingFolders(), 2);
    EXPECT_FALSE(PathExists(first));
    EXPECT_FALSE(PathExists(second));
    EXPECT_TRUE(PathExists(mine.Get("IMAGE")));
}

TEST_F(TagRecord, MovingARecordMovesItsFolder)
{
    TempDir dir;
    const std::string picture = dir.Path("c.jpg");
    WriteFileBytes(picture, "\xFF\xD8\xFF\xE0 jpeg");
    LAudioTagMap moved;
    std::string folder;
    {
        LAudioTagMap tags;
        ASSERT_TRUE(LMakeTempCopy(&tags, "IMAGE", picture.c_str()));
        folder = tags.tempFolder;
        moved = std::move(tags);
    }
    EXPECT_TRUE(PathExists(folder)) << "the moved-from record must not remove the folder";
    EXPECT_TRUE(PathExists(moved.Get("IMAGE")));
    moved.Clear();
    EXPECT_FALSE(PathExists(folder));
    EXPECT_TRUE(moved.fields.IsEmpty());
}

TEST_F(TagRecord, AMissingSourceMakesNoCopy)
{
    LAudioTagMap tags;
    EXPECT_FALSE(LMakeTempCopy(&tags, "IMAGE", "/nonexistent/cover.jpg"));
    EXPECT_FALSE(tags.Has("IMAGE"));
}

TEST_F(TagRecord, ExtensionsChooseTheFormatWithoutRegardToCase)
{
    struct Case
    {
        const char* path;
        LTagFileKind kind;
    };
    const Case cases[] = {
        {"a.wav", LTagFileKind::kWave},     {"a.WAV", LTagFileKind::kWave},
        {"a.Wav", LTagFileKind::kWave},     {"a.mp3", LTagFileKind::kMpeg},
        {"a.MP3", LTagFileKind::kMpeg},     {"a.mp2", LTagFileKind::kMpeg},
        {"a.Mp1", LTagFileKind::kMpeg},     {"a.flac", LTagFileKind::kNone},
        {"a.ogg", LTagFileKind::kNone},     {"a.wma", LTagFileKind::kNone},
        {"a.m4a", LTagFileKind::kNone},     {"a.mp4", LTagFileKind::kNone},
        {"mp3", LTagFileKind::kNone},       {"dir.mp3/a", LTagFileKind::kNone},
        {"a.wav.bak", LTagFileKind::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LTagFileKindOfPath(c.path), c.kind) << c.path;
}

TEST_F(TagRecord, OtherFormatsReadAndWriteNothing)
{
    TempDir dir;
    for (const char* name : {"a.flac", "a.ogg", "a.m4a", "a.m4r", "a.m4b", "noextension"}) {
        const std::string path = dir.Path(name);
        // ID3 bytes in a file of another type are not ours to read or change.
        WriteFileBytes(path, ToString(Tag(3, Frame(3, "TIT2", Text(0, "x")))));
        const std::string before = ReadFileBytes(path);
        LAudioTagMap tags;
        EXPECT_EQ(ReadAudioFileTags(&tags, path.c_str()), 0) << name;
        EXPECT_TRUE(tags.fields.IsEmpty()) << name;
        tags.Set("TITLE", "t");
        LTagFileError error = LTagFileError::kNone;
        EXPECT_EQ(WriteAudioFileTags(&tags, path.c_str(), &error), 0) << name;
        EXPECT_EQ(error, LTagFileError::kUnsupportedExtension);
        EXPECT_EQ(ReadFileBytes(path), before) << name;
    }
}

// Missing files read as empty. Writing makes a missing MPEG file (its tags
// are a file of their own), never a WAV file (it would have no header).
TEST_F(TagRecord, MissingFilesReadEmptyAndOnlyAnMpegFileIsCreated)
{
    TempDir dir;
    LAudioTagMap tags;
    EXPECT_EQ(ReadAudioFileTags(&tags, dir.Path("none.mp3").c_str()), 0);
    EXPECT_EQ(ReadAudioFileTags(&tags, dir.Path("none.wav").c_str()), 1);
    EXPECT_TRUE(tags.fields.IsEmpty());
    tags.Set("TITLE", "t");
    LTagFileError error = LTagFileError::kNone;
    EXPECT_EQ(WriteAudioFileTags(&tags, dir.Path("none.WAV").c_str(), &error), 0);
    EXPECT_EQ(error, LTagFileError::kCannotOpen);
    EXPECT_EQ(WriteAudioFileTags(&tags, dir.Path("none.mp3").c_str(), &error), 1) << LTagFileErrorText(error);
    EXPECT_EQ(quorin::test::FolderEntries(dir.Path()), std::vector<std::string>{"none.mp3"});
    LAudioTagMap back;
    EXPECT_EQ(ReadAudioFileTags(&back, dir.Path("none.mp3").c_str()), 1);
    EXPECT_STREQ(back.Get("TITLE"), "t");
}

// A file under the other format's name gets the tags its content can hold, as
// the program reads it by its content; a file named as MP3 that holds
// something else is refused and left as it was. Either way it stays readable.
TEST_F(TagRecord, TheFileContentChoosesTheTagFormat)
{
    TempDir dir;
    const std::string wav = dir.Path("w.wav"), mp3 = dir.Path("m.mp3");
    MakeWav(wav);
    MakeMp3(mp3);
    const struct
    {
        const char* name;
        std::string content;
        LTagFileError error; // kNone: written
        const char* starts;  // what the file starts with afterwards
    } cases[] = {
        {"wave.mp3", ReadFileBytes(wav), LTagFileError::kNone, "RIFF"},
        {"wave.MP2", ReadFileBytes(wav), LTagFileError::kNone, "RIFF"},
        {"mpeg.wav", ReadFileBytes(mp3), LTagFileError::kNone, "ID3"},
        {"text.mp3", "just some text, no audio at all", LTagFileError::kNotMpeg, "just"},
        {"ogg.mp3", std::string("OggS\0\x02", 6) + std::string(200, '\0'), LTagFileError::kNotMpeg, "OggS"},
        // The sync of an AAC ADTS header, whose layer bits are 00, is no MPEG audio frame.
        {"adts.mp2", std::string("\xFF\xF1\x50\x80\x2E\x7F\xFC", 7) + std::string(200, '\0'),
         LTagFileError::kNotMpeg, "\xFF\xF1"},
        // An ID3v1 record after something else is no file of tags alone.
        {"text-and-record.mp3", "some text" + std::string("TAG") + std::string(125, '\0'),
         LTagFileError::kNotMpeg, "some"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.name);
        WriteFileBytes(path, c.content);
        LSoundSourcePtr before;
        LOpenAudioFileSource(before, path.c_str());
        const uint8_t readable = before->GetStatus();
        before = nullptr;

        LAudioTagMap tags;
        tags.Set("TITLE", "Song");
        LTagFileError error = LTagFileError::kNone;
        EXPECT_EQ(WriteAudioFileTags(&tags, path.c_str(), &error), c.error == LTagFileError::kNone ? 1 : 0);
        EXPECT_EQ(error, c.error) << LTagFileErrorText(error);
        const std::string after = ReadFileBytes(path);
        EXPECT_EQ(after.rfind(c.starts, 0), 0u) << after.substr(0, 8);
        if (c.error != LTagFileError::kNone) {
            EXPECT_EQ(after, c.content);
            continue;
        }
        LSoundSourcePtr source;
        LOpenAudioFileSource(source, path.c_str());
        EXPECT_EQ(readable, kSoundStatusOk);
        EXPECT_EQ(source->GetStatus(), kSoundStatusOk) << LSoundStatusText(source->GetStatus());
        LAudioTagMap read;
        EXPECT_NE(ReadAudioFileTags(&read, path.c_str()), 0);
        EXPECT_STREQ(read.Get("TITLE"), "Song");
        EXPECT_EQ(LTagFileKindOfFile(path.c_str()),
                  std::string(c.starts) == "RIFF" ? LTagFileKind::kWave : LTagFileKind::kMpeg);
    }
    // sox still reads the WAV file under its MP3 name.
    EXPECT_EQ(RunCommand("sox -t wav " + Quote(dir.Path("wave.mp3")) + " -n stat 2>/dev/null"), 0);
}

} // namespace
