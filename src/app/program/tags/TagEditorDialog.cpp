#include "app/program/tags/TagEditorDialog.h"

#include "app/program/tags/AudioTagEditor.h"
#include "app/program/tags/IdTagDialog.h"
#include "tags/LAudioFileTags.h"

#include <cctype>
#include <cstring>
#include <string>

bool ShowTagEditorDialog(LAudioTagMap* tags, LWindow* parent, const char* path)
{
    std::string extension;
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    if (dot != nullptr && (slash == nullptr || dot > slash))
        extension = dot;
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The editor of the tags the file can hold: a WAV file under another name
    // gets its chunks edited, as those are what is read and written.
    const LTagFileKind kind = LTagFileKindOfFile(path);
    if (kind == LTagFileKind::kWave)
        return ShowAudioTagEditor(parent, tags, path, ".wav");
    if (kind == LTagFileKind::kMpeg)
        extension = extension == ".wav" ? ".mp3" : extension;
    return ShowIdTagDialog(parent, tags, extension.c_str());
}
