/*
 * Converts queue headers and job records between their structs and their bytes, field by field at
 * fixed offsets, checks that decoded bytes have the shape of a job, works out where a job writes,
 * and names the queue file. Encoding and decoding undo each other for texts that fit: PutText
 * keeps at most 259 bytes, and GetText accepts a field only when a NUL lies within its 260 bytes.
 */
#include "app/queue/ProcessQueueRecord.h"

#include "audio/formats/LAudioFileIo.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"

#include <cstring>

void EncodeQueueHeader(const ProcessQueueHeader& header, uint8_t* out)
{
    // Version at byte 0, crash counter at 2, record size at 4: kQueueHeaderSize bytes in all.
    LPutLe16(out, header.version);
    LPutLe16(out + 2, header.crashCounter);
    LPutLe32(out + 4, header.recordSize);
}

ProcessQueueHeader DecodeQueueHeader(const uint8_t* in)
{
    ProcessQueueHeader header;
    header.version = LGetLe16(in);
    header.crashCounter = LGetLe16(in + 2);
    header.recordSize = LGetLe32(in + 4);
    return header;
}

void ProcessQueueRecord::Reset()
{
    *this = ProcessQueueRecord();
}

bool SetQueueText(char* field, const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    // The NUL needs one of the 260 bytes, so a 259-byte text fits and a 260-byte one is refused.
    if (length >= kQueueTextSize) {
        field[0] = '\0';
        return false;
    }
    std::memset(field, 0, kQueueTextSize);
    if (length > 0)
        std::memcpy(field, text, length);
    return true;
}

namespace {

void PutText(uint8_t* out, const char* text)
{
    std::memset(out, 0, kQueueTextSize);
    // Copying at most 259 bytes into the zeroed field keeps byte 259 a NUL even when the text has
    // none within the field.
    std::memcpy(out, text, strnlen(text, kQueueTextSize - 1));
}

bool GetText(const uint8_t* in, char* text)
{
    const void* end = std::memchr(in, 0, kQueueTextSize);
    if (end == nullptr) {
        text[0] = '\0';
        return false;
    }
    // The copy includes the NUL (end - in + 1 bytes, up to 260), so `text` must hold a whole
    // field.
    std::memcpy(text, in, static_cast<const uint8_t*>(end) - in + 1);
    return true;
}

} // namespace

void EncodeQueueRecord(const ProcessQueueRecord& r, uint8_t* out)
{
    // Zeroing first leaves the reserved field at 1040 to 1299 all zeros, since no field write
    // reaches it.
    std::memset(out, 0, kQueueRecordSize);
    PutText(out + kQueueSourceOffset, r.sourcePath);
    PutText(out + kQueueOutputFolderOffset, r.outputFolder);
    PutText(out + kQueueExtensionOffset, r.outputExtension);
    PutText(out + kQueueDestinationOffset, r.destinationPath);
    PutText(out + kQueueDurationOffset, r.durationText);
    PutText(out + kQueueCopyFolderOffset, r.copyFolder);
    out[kQueueRestoreOffset] = r.restore;
    out[kQueueNotifyOffset] = r.notify;
    out[kQueueDeleteSourceOffset] = r.deleteSource;
    out[kQueueMakeCopyOffset] = r.makeCopy;
    out[kQueueTemporaryOffset] = r.temporaryOutput;
}

bool DecodeQueueRecord(const uint8_t* in, ProcessQueueRecord& r)
{
    r.Reset();
    bool ok = GetText(in + kQueueSourceOffset, r.sourcePath);
    // The call comes before `&& ok` so that every field is still read after one has failed.
    ok = GetText(in + kQueueOutputFolderOffset, r.outputFolder) && ok;
    ok = GetText(in + kQueueExtensionOffset, r.outputExtension) && ok;
    ok = GetText(in + kQueueDestinationOffset, r.destinationPath) && ok;
    ok = GetText(in + kQueueDurationOffset, r.durationText) && ok;
    ok = GetText(in + kQueueCopyFolderOffset, r.copyFolder) && ok;
    r.restore = in[kQueueRestoreOffset];
    r.notify = in[kQueueNotifyOffset];
    r.deleteSource = in[kQueueDeleteSourceOffset];
    r.makeCopy = in[kQueueMakeCopyOffset];
    r.temporaryOutput = in[kQueueTemporaryOffset];
    // Bytes that are not a record (a file of something else, a record cut
    // short and read out of step) are never taken for a job: every flag is
    // 0 or 1, and a job names its recording, its folder and its format.
    for (uint8_t flag : {r.restore, r.notify, r.deleteSource, r.makeCopy, r.temporaryOutput})
        ok = ok && flag <= 1;
    return ok && r.sourcePath[0] != '\0' && r.outputFolder[0] != '\0' && r.outputExtension[0] == '.';
}

bool QueueRecordDestination(const ProcessQueueRecord& record, char* out)
{
    if (record.destinationPath[0] != '\0') {
        // All 260 bytes are copied, NUL included, since a field always ends within its size.
        std::memcpy(out, record.destinationPath, kQueueTextSize);
        return true;
    }
    char title[kLPathSize];
    // Without an output folder, or when the title or the combined path does not fit, `out` is
    // emptied.
    if (record.outputFolder[0] != '\0' && LPathGetTitle(title, record.sourcePath) &&
        LPathCombine(out, record.outputFolder, title, record.outputExtension))
        return true;
    out[0] = '\0';
    return false;
}

bool GetProcessQueuePath(char* dest)
{
    char caches[kLPathSize];
    dest[0] = '\0';
    return LGetCachesFolder(caches) && LPathCombine(dest, caches, kProcessQueueFileName, "");
}
