#pragma once
// Opening any audio file the program reads, by its contents: the one place
// that decides which reader a path gets.

#include "audio/core/LSoundSource.h"

#include <atomic>
#include <cstdint>
#include <string>

struct LAudioFileInfo
{
    int32_t formatTag = 0; // the WAVE format tag of the coding (85 for MPEG layer III)
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    int systemError = 0;      // errno of a file that could not be opened
    bool rateTooHigh = false; // a whole WAV header whose rate is above what the readers read
    // A file that opened but is not read whole (an MP3 stream that goes on at
    // another sample rate): what is left unread and why, for the caller to
    // tell or log. Empty when the whole file is read.
    std::string unreadPart;
    // An MP3 stream that counts none of its frames, opened for its facts
    // without confirming its length: the length is what its bytes suggest,
    // which a stretch of another bitrate can put minutes off.
    bool lengthEstimated = false;
    // An MP3 stream whose length was taken from what its file says (a frame
    // count borne out at a few points, or an estimate) without walking
    // every frame: a stretch of another rate, or damage, between the points
    // looked at would make decoding give another length. Walking it
    // (LFactsLength::kAsDecoded) settles it.
    bool lengthNotWalked = false;
};

// How an MP3 stream's length is learnt when its facts are asked for.
enum class LFactsLength {
    // Every frame walked: the length decoding, conversion and a burn give,
    // with any change of rate in the stream found and told.
    kAsDecoded,
    // A frame count the file bears out at points through it is taken as it
    // stands; a stream that counts nothing is walked (its bytes alone can
    // be minutes off). For a list of many long files that shows lengths at
    // once and walks them later (info->lengthNotWalked).
    kCountTaken,
    // Nothing walked: an estimate stays one (info->lengthEstimated), a
    // stream of a variable rate that counts nothing included.
    kQuick,
};

// Fills out with a reader for the file at path, or with a null source whose
// status tells why not (4 cannot open, 3 damaged, 5 unsupported coding, 7 a
// coding recognised but not decoded, 8 a folder, 9 not a regular file, 10 not
// a WAV or MP3 file). info (optional) describes the coding.
void LOpenAudioFileSource(LSoundSourcePtr& out, const char* path, LAudioFileInfo* info = nullptr);

// The same for a caller that wants the file's facts (rate, channels,
// length) rather than its samples, on fd, a descriptor of path from
// LOpenAudioFileForReading that it takes over. The facts are those
// LOpenAudioFileSource gives; an MP3 file's costs much less to learn.
// fileSize is the size the caller has just learnt of fd, or -1. `length`
// says how far a long MP3's length is taken from what its file says rather
// than by walking its frames. stop (optional), once set, cuts a walk of
// kAsDecoded short: the facts are then those of a length not walked
// (info->lengthNotWalked).
void LOpenAudioFileFacts(LSoundSourcePtr& out, int fd, const char* path, LAudioFileInfo* info = nullptr,
                         int64_t fileSize = -1, LFactsLength length = LFactsLength::kAsDecoded,
                         const std::atomic<bool>* stop = nullptr);

// A short English description of a source status, for messages.
const char* LSoundStatusText(uint8_t status);

// Why a file did not open, for the user: the status's description, made
// exact by what was read of the file (a sample rate above what the readers
// read, the coding they do not read, the system's reason for a file that
// cannot be opened).
std::string LUnreadableFileReason(uint8_t status, const LAudioFileInfo& info);
