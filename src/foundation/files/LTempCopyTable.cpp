#include "foundation/files/LTempCopyTable.h"

#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LWorkingFolder.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool LMakeTempCopy(LTempCopyTable* table, const char* key, const char* source)
{
    char extension[kLPathSize];
    if (!LPathGetExtension(extension, source))
        return false;
    if (!table->tempFolder[0]) {
        // Private (0700), and marked as this process's while it lives.
        table->tempMarker = LMakeWorkingFolder(table->tempFolder, sizeof table->tempFolder);
        if (table->tempMarker < 0)
            return false;
    }
    char path[kLPathSize];
    if (!LPathCombine(path, table->tempFolder, "0XXXXXX", extension))
        return false;
    const int fd = mkostemps(path, static_cast<int>(std::strlen(extension)), O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    // A picture chosen through a link is the picture, not a link that
    // leads nowhere from the private folder.
    if (!LFileCopy(source, path, LSourceLink::kCopyWhatItLeadsTo)) {
        unlink(path);
        return false;
    }
    table->copies.Set(key, path);
    return true;
}
