#include "audio/formats/LAudioFileOpener.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/mp3/LMp3SoundSource.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWavHeaders.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void DescribeMp3(LSoundSourcePtr& out, LMp3SoundSource* mp3, LAudioFileInfo& found)
{
    out = mp3;
    if (mp3->GetStatus() != kSoundStatusOk) {
        LSetFailedSource(out, mp3->GetStatus());
        return;
    }
    found.formatTag = 85;
    found.sampleRate = static_cast<uint32_t>(mp3->GetRate());
    found.channels = mp3->GetChannels();
    found.bitsPerSample = 0;
    found.unreadPart = mp3->DescribeUnreadPart();
    found.lengthEstimated = mp3->IsLengthEstimated();
    found.lengthNotWalked = mp3->IsLengthTakenWithoutWalk();
}

void OpenMp3(LSoundSourcePtr& out, const char* path, LAudioFileInfo& found)
{
    DescribeMp3(out, LMp3SoundSource::Open(path), found);
}

// Chooses the reader by what the file at fd (opened from path) starts with;
// takes fd over. An MP3 stream is read from fd itself, with factsOnly for a
// caller that wants its facts rather than its samples.
void OpenByContents(LSoundSourcePtr& out, int fd, const char* path, LAudioFileInfo& found, bool factsOnly,
                    int64_t fileSize = -1, LFactsLength length = LFactsLength::kAsDecoded,
                    const std::atomic<bool>* stop = nullptr)
{
    uint8_t head[12] = {};
    const size_t got = LPreadFully(fd, head, sizeof head, 0);
    if (got == 0) {
        close(fd);
        LSetFailedSource(out, kSoundStatusNotAudio);
        return;
    }
    // Readers of other containers are chosen here, by what the file starts with.
    // Everything else goes to the WAV opener, which also finds a RIFF/WAVE
    // container behind a foreign leading chunk and reports anything else as damaged.
    // MP3: an ID3v2 tag or a layer III frame header first; a stream behind
    // other leading bytes is tried when the file is no WAV file after all.
    const bool id3 = got >= 3 && std::memcmp(head, "ID3", 3) == 0;
    const bool layer3Sync = got >= 2 && head[0] == 0xFF && (head[1] & 0xE6) == 0xE2;
    if (id3 || layer3Sync) {
        LMp3SoundSource* mp3 =
            factsOnly ? LMp3SoundSource::OpenForFacts(fd, fileSize, length == LFactsLength::kQuick)
                      : new LMp3SoundSource(fd, false, true);
        // The facts are shown, summed for a disc and kept for the next start:
        // a length the file does not bear out would stand for good, minutes
        // away from what plays and burns. A walk, once, settles it. A count
        // the file bears out at points through it can still be off (files
        // of two rates joined, the join's count for them all; damage in
        // place between the points): a caller that shows the length as the
        // file's walks it too, now or later.
        if (length == LFactsLength::kAsDecoded)
            mp3->WalkLength(stop);
        else if (length == LFactsLength::kCountTaken)
            mp3->ConfirmLength();
        DescribeMp3(out, mp3, found);
        return;
    }
    close(fd);
    LWavFileInfo wav;
    LOpenWavSoundSource(out, path, &wav);
    found.formatTag = wav.formatTag;
    found.sampleRate = wav.sampleRate;
    found.channels = wav.channels;
    found.bitsPerSample = wav.bitsPerSample;
    found.rateTooHigh = wav.rateTooHigh;
    const bool riffLike =
        got >= 4 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0 ||
                     std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "FORM", 4) == 0);
    if (out->GetStatus() == kSoundStatusBadParameters && !riffLike) {
        LSoundSourcePtr mp3;
        LAudioFileInfo mp3Info;
        OpenMp3(mp3, path, mp3Info);
        if (mp3->GetStatus() == kSoundStatusOk) {
            out = mp3;
            found = mp3Info;
        }
    }
    // Neither reader recognised anything: say so rather than call it damaged.
    const bool riffWave =
        got >= 4 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0 ||
                     std::memcmp(head, "RF64", 4) == 0);
    if (out->GetStatus() == kSoundStatusBadParameters && !riffWave && wav.formatTag == 0)
        LSetFailedSource(out, kSoundStatusNotAudio);
}

} // namespace

void LOpenAudioFileSource(LSoundSourcePtr& out, const char* path, LAudioFileInfo* info)
{
    LAudioFileInfo local;
    LAudioFileInfo& found = info ? *info : local;
    found = LAudioFileInfo{};
    uint8_t openStatus = kSoundStatusCannotOpen;
    const int fd = LOpenAudioFileForReading(path, openStatus, found.systemError);
    if (fd < 0) {
        LSetFailedSource(out, openStatus);
        return;
    }
    OpenByContents(out, fd, path, found, false);
}

void LOpenAudioFileFacts(LSoundSourcePtr& out, int fd, const char* path, LAudioFileInfo* info,
                         int64_t fileSize, LFactsLength length, const std::atomic<bool>* stop)
{
    LAudioFileInfo local;
    LAudioFileInfo& found = info ? *info : local;
    found = LAudioFileInfo{};
    if (fd < 0) {
        LSetFailedSource(out, kSoundStatusCannotOpen);
        return;
    }
    OpenByContents(out, fd, path, found, true, fileSize, length, stop);
}

const char* LSoundStatusText(uint8_t status)
{
    switch (status) {
    case kSoundStatusOk:
        return "ok";
    case kSoundStatusPlaceholder:
        return "no source";
    case kSoundStatusUpstreamFailed:
        return "an earlier step of the chain failed";
    case kSoundStatusBadParameters:
        return "damaged or invalid file (bad header, format or sizes)";
    case kSoundStatusCannotOpen:
        return "the file cannot be opened";
    case kSoundStatusUnsupported:
        return "unsupported audio coding";
    case kSoundStatusNotDecoded:
        return "this audio coding is recognised but cannot be decoded";
    case kSoundStatusIsFolder:
        return "is a folder";
    case kSoundStatusNotRegular:
        return "not a regular file (a device, pipe or socket)";
    case kSoundStatusNotAudio:
        return "not a WAV or MP3 file";
    default:
        return "unknown failure";
    }
}

namespace {

// Names of WAVE codings met in the wild that the readers do not read.
const char* CodingName(int32_t tag)
{
    switch (tag) {
    case kWavTagAdpcmMs:
        return "Microsoft ADPCM";
    case kWavTagFloat:
        return "floating point";
    case kWavTagImaAdpcm:
        return "IMA ADPCM";
    case kWavTagGsm610:
        return "GSM 6.10";
    case 0x50:
        return "MPEG layer I or II";
    case 0x161:
    case 0x162:
    case 0x163:
        return "Windows Media Audio";
    case 0x2000:
        return "Dolby AC-3";
    case 0x2001:
        return "DTS";
    default:
        return nullptr;
    }
}

} // namespace

std::string LUnreadableFileReason(uint8_t status, const LAudioFileInfo& info)
{
    char text[256];
    switch (status) {
    case kSoundStatusCannotOpen:
        if (info.systemError != 0) {
            std::snprintf(text, sizeof text, "the file cannot be opened: %s",
                          std::strerror(info.systemError));
            return text;
        }
        break;
    case kSoundStatusBadParameters:
        // A header that is whole but names a rate above what the readers
        // read: the file is fine, the program does not read it.
        if (info.rateTooHigh) {
            std::snprintf(text, sizeof text,
                          "its sample rate of %u Hz is above the highest this program reads (%u Hz)",
                          info.sampleRate, kWavMaxSampleRate);
            return text;
        }
        return "a damaged file (bad header, format or sizes)";
    case kSoundStatusUnsupported:
    case kSoundStatusNotDecoded: {
        const char* name = CodingName(info.formatTag);
        if (info.formatTag == kWavTagPcm)
            std::snprintf(text, sizeof text, "a sample size this program does not read (%u bits PCM)",
                          info.bitsPerSample);
        else if (name != nullptr)
            std::snprintf(text, sizeof text,
                          "an audio coding this program does not read (%s, format %d, %u %s)", name,
                          info.formatTag, info.channels, info.channels == 1 ? "channel" : "channels");
        else
            std::snprintf(text, sizeof text, "an audio coding this program does not read (format %d, %u %s)",
                          info.formatTag, info.channels, info.channels == 1 ? "channel" : "channels");
        return text;
    }
    default:
        break;
    }
    return LSoundStatusText(status);
}
