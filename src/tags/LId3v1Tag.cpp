#include "tags/LId3v1Tag.h"

#include "audio/formats/LAudioFileIo.h"
#include "foundation/files/LFileSystem.h"
#include "tags/LId3Genres.h"
#include "tags/LId3v2Tag.h"
#include "tags/LTagFileReplace.h"
#include "tags/LTagText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

void SetText(LAudioTagMap* tags, const char* key, const uint8_t* field, size_t width)
{
    // An empty field is no value: it must not hide a value a later reader finds.
    if (!tags->Has(key) && field[0] != 0)
        tags->Set(key, LTagWindows1252ToUtf8(field, width).c_str());
}

void PutText(uint8_t* field, size_t width, const char* value)
{
    std::memset(field, 0, width);
    const std::string latin1 = LTagUtf8ToLatin1(value);
    std::memcpy(field, latin1.data(), latin1.size() < width ? latin1.size() : width);
}

} // namespace

bool ParseId3v1Tag(LAudioTagMap* tags, const uint8_t block[128])
{
    if (!tags || std::memcmp(block, "TAG", 3) != 0)
        return false;
    SetText(tags, "TITLE", block + 3, 30);
    SetText(tags, "ARTIST", block + 33, 30);
    SetText(tags, "ALBUM", block + 63, 30);
    const bool v11 = block[125] == 0 && block[126] != 0;
    SetText(tags, "COMMENT", block + 97, v11 ? 28 : 30);
    if (!tags->Has("DATE") && block[93] != 0) {
        const size_t length = strnlen(reinterpret_cast<const char*>(block + 93), 4);
        // The record says a year and no more: no day is invented for it.
        tags->Set("DATE", LTagWindows1252ToUtf8(block + 93, length).c_str());
    }
    if (!tags->Has("GENRE")) {
        if (const char* name = Id3GenreName(block[127]))
            tags->Set("GENRE", name);
    }
    if (!tags->Has("TRACKNUMBER") && v11)
        tags->Set("TRACKNUMBER", std::to_string(block[126]).c_str());
    return true;
}

bool ReadId3v1Tag(LAudioTagMap* tags, int fd)
{
    const int64_t size = fd >= 0 ? LDescriptorSize(fd) : -1;
    uint8_t block[128];
    if (size < 128 || LPreadFully(fd, block, 128, size - 128) != 128)
        return false;
    return ParseId3v1Tag(tags, block);
}

bool ReadId3v1Tag(LAudioTagMap* tags, const char* path)
{
    // Regular files only: the open of a FIFO would wait for a writer.
    uint8_t status = 0;
    int error = 0;
    const int fd = LOpenAudioFileForReading(path, status, error);
    if (fd < 0)
        return false;
    LFileLockWait(fd, LOCK_SH | LOCK_NB, 1000);
    const bool found = ReadId3v1Tag(tags, fd);
    close(fd);
    return found;
}

bool BuildId3v1Tag(const LAudioTagMap* tags, uint8_t block[128])
{
    if (!tags)
        return false;
    const bool fresh = std::memcmp(block, "TAG", 3) != 0;
    if (fresh) {
        std::memset(block, 0, 128);
        block[127] = kId3NoGenre;
    }
    std::memcpy(block, "TAG", 3);
    PutText(block + 3, 30, tags->Get("TITLE"));
    PutText(block + 33, 30, tags->Get("ARTIST"));
    PutText(block + 63, 30, tags->Get("ALBUM"));
    // The year as it stands, a short one padded with zero bytes. No date
    // leaves the year empty rather than "0000": every other reader would
    // show that as the year of a record nobody dated.
    const char* date = tags->Get("DATE");
    std::memset(block + 93, 0, 4);
    std::memcpy(block + 93, date, strnlen(date, 4));
    const uint64_t track = LTagLeadingNumber(LTagUtf8ToLatin1(tags->Get("TRACKNUMBER")).c_str(), 255);
    if (track != 0) {
        PutText(block + 97, 28, tags->Get("COMMENT"));
        block[125] = 0;
        block[126] = static_cast<uint8_t>(track);
    } else {
        PutText(block + 97, 30, tags->Get("COMMENT"));
    }
    const char* genre = tags->Get("GENRE");
    if (!*genre) {
        block[127] = kId3NoGenre; // 255, not 148: see kId3NoGenre
    } else if (*genre >= '0' && *genre <= '9') {
        block[127] = static_cast<uint8_t>(LTagLeadingNumber(genre, 255));
    } else {
        const int index = Id3GenreIndex(genre);
        if (index >= 0)
            block[127] = static_cast<uint8_t>(index);
        // an unknown name keeps the byte the record had ("none" in a new one)
    }
    return true;
}

bool WriteId3v1Tag(const LAudioTagMap* tags, const char* path)
{
    return LWriteMp3Tags(tags, path, false, true, nullptr);
}

namespace {

// Whether the record holds no key but "DATE" and "TIME" (not even an empty one).
bool HoldsOnlyDateAndTime(const LAudioTagMap* tags)
{
    for (LStringMap::Iterator it = tags->fields.Begin(); !it.AtEnd(); it.Next())
        if (std::strcmp(it.Key(), "DATE") != 0 && std::strcmp(it.Key(), "TIME") != 0)
            return false;
    return true;
}

LTagFileError WriteMp3Tags(const LAudioTagMap* tags, LTagFileReplace& file, bool replaceV2, bool replaceV1)
{
    const int fd = file.Source();
    const int64_t size = file.SourceSize();

    uint8_t v1[128] = {};
    const bool hadV1 =
        size >= 128 && LPreadFully(fd, v1, 128, size - 128) == 128 && std::memcmp(v1, "TAG", 3) == 0;
    if (!hadV1)
        std::memset(v1, 0, sizeof v1);

    int64_t audioStart = 0;
    std::vector<uint8_t> v2;
    if (replaceV2) {
        // The frames of a tag too large to read could not be carried over:
        // the file keeps it, and the write is refused.
        if (LId3v2TagTooLargeToRead(fd, 0))
            return LTagFileError::kTagTooLarge;
        audioStart = Id3v2TagSpan(fd);
        LId3v2CarriedFrames carried;
        bool unreadable = false;
        if (audioStart > 0) {
            LAudioTagMap old;
            ReadId3v2Tag(&old, fd, 0, &carried, false, &unreadable);
        }
        // Nor are those of a tag whose frames could not be found.
        if (unreadable)
            return LTagFileError::kTagUnreadable;
        bool onlyDateAndTime = false;
        const int built = BuildId3v2Tag(tags, &carried, &v2, &onlyDateAndTime);
        if (built < 0)
            return Id3v2BuildRefusal(built);
        // A record of a date and a time alone does not replace the tag: the
        // old one stays in front of the audio as it was. A record that also
        // holds keys with empty values is another matter: those are fields
        // the user emptied (the ID Tag dialog's Clear leaves every field
        // empty and the picker's date), and keeping the old tag would bring
        // back on the next read every value the write reported as gone.
        if (onlyDateAndTime && HoldsOnlyDateAndTime(tags)) {
            v2.clear();
            audioStart = 0;
        }
        // With no frame at all (every field empty, nothing of other programs
        // to carry), v2 is empty and the old tag is left out: the file ends
        // up without one. Keeping the old tag for want of a new one would
        // again undo the user's clearing while reporting success.
    }
    int64_t audioEnd = size;
    if (replaceV1) {
        if (hadV1)
            audioEnd = size - 128;
        BuildId3v1Tag(tags, v1);
    }
    if (audioEnd < audioStart)
        audioEnd = audioStart;

    if (file.Begin() < 0)
        return LTagCopyFailure(errno);
    errno = 0; // errno after a failure says why; one left from before must not
    if ((!v2.empty() && !file.WriteTemp(v2.data(), v2.size())) ||
        !file.CopyFromSource(audioStart, audioEnd - audioStart) ||
        (replaceV1 && !file.WriteTemp(v1, sizeof v1))) {
        const int why = errno;
        file.Abandon();
        return LTagWriteFailure(why);
    }
    return file.Commit();
}

} // namespace

bool LWriteMp3Tags(const LAudioTagMap* tags, const char* path, bool replaceV2, bool replaceV1,
                   LTagFileError* error, const LTagFileVersion* readFrom)
{
    LTagFileError scratch;
    LTagFileError& result = error ? *error : scratch;
    result = LTagFileError::kNone;
    if (!tags) {
        result = LTagFileError::kNothingToWrite;
        return false;
    }
    // The ID3v1 record makes an MPEG file of its own: a missing one is
    // created to hold it (and the ID3v2 tag in front). Only a file this
    // write created is taken away again when the write fails.
    bool created = false;
    if (replaceV1 && path && *path) {
        const int fresh = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fresh >= 0) {
            close(fresh);
            created = true;
        }
    }
    {
        LTagFileReplace file;
        result = file.Open(path, 1000, readFrom);
        if (result == LTagFileError::kNone)
            result = WriteMp3Tags(tags, file, replaceV2, replaceV1);
    }
    if (result != LTagFileError::kNone && created)
        unlink(path);
    return result == LTagFileError::kNone;
}
