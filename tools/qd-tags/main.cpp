// qd-tags read FILE
// qd-tags write FILE KEY=VALUE ... [--image PATH] [--clear]

#include "audio/formats/LAudioFileIo.h"
#include "foundation/text/LUtf8.h"
#include "tags/LAudioFileTags.h"
#include "tags/LId3v2Tag.h"
#include "tags/LTagImage.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int Usage()
{
    std::fputs("usage: qd-tags read FILE\n"
               "       qd-tags write FILE KEY=VALUE ... [--image PATH] [--clear]\n",
               stderr);
    return 2;
}

int Fail(const char* what, const char* path)
{
    std::fprintf(stderr, "qd-tags: %s: %s\n", path, what);
    return 2;
}

// The artwork's type and size instead of the path of a private copy.
std::string DescribeImage(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "missing";
    uint8_t head[32] = {};
    const size_t got = LReadFully(fd, head, sizeof head);
    const int64_t size = LDescriptorSize(fd);
    close(fd);
    const LTagImageType* type = LTagImageTypeOfBytes(head, got);
    return std::string(type ? type->mimeType : "application/octet-stream") + " " + std::to_string(size);
}

// A FIFO, a device or a folder under an audio file's name holds no tags: an
// open for its content would wait on a FIFO for ever.
bool NotRegular(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

// --clear: every field the file held emptied rather than taken out of the
// record. A record of nothing but a date and a time leaves a file's tag as
// it was; emptied fields say that the rest is gone.
void EmptyEveryField(LAudioTagMap* tags)
{
    std::vector<std::string> keys;
    for (LStringMap::Iterator it = tags->fields.Begin(); !it.AtEnd(); it.Next())
        keys.emplace_back(it.Key());
    for (const std::string& key : keys)
        tags->Set(key.c_str(), "");
}

int Read(const char* path)
{
    if (LTagFileKindOfPath(path) == LTagFileKind::kNone)
        return Fail("not an MP3 or WAV file", path);
    if (NotRegular(path))
        return Fail(LTagFileErrorText(LTagFileError::kNotRegular), path);
    if (access(path, R_OK) != 0)
        return Fail("cannot be read", path);
    LAudioTagMap tags;
    std::string refusal;
    ReadAudioFileTags(&tags, path, &refusal);
    if (!refusal.empty())
        std::fprintf(stderr, "qd-tags: %s: %s\n", path, refusal.c_str());
    for (LStringMap::Iterator it = tags.fields.Begin(); !it.AtEnd(); it.Next()) {
        if (std::strcmp(it.Key(), "IMAGE") == 0 && *it.Value())
            std::printf("IMAGE=%s\n", DescribeImage(it.Value()).c_str());
        else
            std::printf("%s=%s\n", it.Key(), it.Value());
    }
    // A WAV file answers "read" either way: what counts is whether anything came.
    return tags.fields.IsEmpty() ? 1 : 0;
}

int Write(int argc, char** argv)
{
    const char* path = argv[2];
    bool clear = false;
    const char* image = nullptr;
    std::vector<std::pair<std::string, std::string>> settings;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clear") == 0) {
            clear = true;
        } else if (std::strcmp(argv[i], "--image") == 0) {
            if (i + 1 >= argc)
                return Usage();
            image = argv[++i];
        } else if (const char* eq = std::strchr(argv[i], '='); eq && eq != argv[i]) {
            // The tag records are keyed in capitals; "title=" means TITLE.
            std::string key(argv[i], static_cast<size_t>(eq - argv[i]));
            for (char& c : key)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            settings.emplace_back(std::move(key), std::string(eq + 1));
        } else {
            return Usage();
        }
    }
    // A write that names nothing to write is not a write done: the file is
    // not touched (an MP3 without tags would take an empty record).
    if (settings.empty() && !clear && image == nullptr)
        return Fail(LTagFileErrorText(LTagFileError::kNothingToWrite), path);
    if (LTagFileKindOfPath(path) == LTagFileKind::kNone)
        return Fail("not an MP3 or WAV file", path);
    if (NotRegular(path))
        return Fail(LTagFileErrorText(LTagFileError::kNotRegular), path);
    // A key the file has no place for would be dropped by the writer: refuse
    // the whole command before the file is touched rather than report a
    // write that did not happen.
    LTagFileKind kind = LTagFileKindOfFile(path);
    if (kind == LTagFileKind::kNone)
        kind = LTagFileKindOfPath(path); // the writer names what is wrong with the file
    for (const auto& setting : settings)
        if (!LTagFileStoresKey(kind, setting.first.c_str())) {
            std::fprintf(stderr, "qd-tags: %s: %s is not a tag this kind of file keeps\n", path,
                         setting.first.c_str());
            return 2;
        }
    // The tags hold UTF-8 text: a value in another encoding would be
    // written with U+FFFD in place of each byte that is no UTF-8, the text
    // lost while the write reports done. It is refused before anything is
    // written, so that the user can give it again as UTF-8.
    for (const auto& setting : settings)
        if (!LUtf8IsValid(setting.second.data(), setting.second.size())) {
            std::fprintf(stderr, "qd-tags: %s: %s: the value is not UTF-8 text; nothing was written\n", path,
                         setting.first.c_str());
            return 2;
        }
    // The picture is copied once; each round of the update takes the copy.
    LAudioTagMap picture;
    if (image && !LMakeTempCopy(&picture, "IMAGE", image))
        return Fail("the picture cannot be read", image);
    // Read, edited and written as one update: a write by another process in
    // between is read in rather than undone.
    auto edit = [&](LAudioTagMap* tags) {
        if (clear)
            EmptyEveryField(tags);
        for (const auto& [key, value] : settings) {
            // A date given (or removed) takes the place of the file's date
            // frames that said nothing readable; a time, of its time frame.
            if (key == "DATE")
                Id3ForgetUnreadDate(tags);
            else if (key == "TIME")
                tags->Remove("ID3/TIME");
            if (value.empty())
                tags->Remove(key.c_str());
            else
                tags->Set(key.c_str(), value.c_str());
        }
        if (image)
            tags->Set("IMAGE", picture.Get("IMAGE"));
    };
    LTagFileError error = LTagFileError::kNone;
    std::string detail;
    if (!UpdateAudioFileTags(path, edit, &error, &detail))
        return Fail(detail.empty() ? LTagFileErrorText(error)
                                   : (std::string(LTagFileErrorText(error)) + ": " + detail).c_str(),
                    path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit then fails the write with its message instead of killing the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc >= 3 && std::strcmp(argv[1], "read") == 0 && argc == 3)
        return Read(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "write") == 0)
        return Write(argc, argv);
    return Usage();
}
