#include "audio/formats/mp3/LMp3SoundSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/mp3/LMp3LayerIIIDecoder.h"

namespace {

// Reads of the file are this big: the headers opening walks (50 frames, up to
// 192 kbit/s) fit in one, and each read copies no more than that.
constexpr size_t kCacheBytes = 32 * 1024;
// The first frame is looked for this far into a file: one whose leading
// bytes hold no frame is no MP3 file. Once the stream is known its next frame
// is looked for as far as the audio goes.
constexpr int64_t kLeadingSearchBytes = 65535;
// Past bytes that are no frame, a header counts only when this many frames
// of the stream follow it one after the other: noise and the contents of a
// damaged stretch make single headers by chance, never such a run.
constexpr int kResyncFrames = 3;
// Streams shorter than this are walked whole even for their facts: the walk
// costs no more than the reads that would spare it.
constexpr int64_t kWalkAlwaysBytes = 512 * 1024;
// A run of another sample rate or MPEG version this many frames long or
// longer is the stream going on at that rate; a shorter one with the
// stream's own frames after it is damage, read past as other damage is.
// One damaged header makes one frame of another rate (a flipped version bit
// turns a 24000 Hz frame into a 12000 Hz one twice as long, a changed byte a
// 48000 Hz frame into a 32000 Hz one of the same size), and two or three in
// a row take damaged headers that each end where the next begins; a cut of
// another rate joined in as sound is seldom shorter than a fifth of a second
// (eight frames at 48000 Hz, three at 8000 Hz), four frames are 96 ms at
// 48000 Hz, so the line falls between the two.
constexpr int kChangeFrames = 4;
// At the start of a file a run of one rate shorter than this (about a
// second), with frames of another rate going on after it, is not the
// stream: the frames after it are. Taking it would read a file of minutes
// as the fraction of a second in front of it, a cut joined in front or a
// few damaged headers.
constexpr int kLeadingRunFrames = 32;
// The header and the least side information a frame of layer III has: no
// frame of another stream whose size is measured ends before them.
constexpr int32_t kLeastFrameStartBytes = 4 + 9;
// Points through a constant-rate stream where its frames must stand where the rate puts them.
constexpr int kRatePoints = 8;
// A stream without a frame count has no count to check the points against:
// more of them, so that a stretch of another rate (files of two rates joined
// byte-wise) is met by one unless it is short.
constexpr int kUntaggedRatePoints = 16;
// Points through a stream with a Xing or VBRI frame count where the sizes of
// the frames met are set against the count, and how far the count may stand
// from what they suggest: sampling a variable rate varies by far less, a
// count edited or made for another stream by far more.
constexpr int kCountCheckPoints = 16;
constexpr double kCountCheckSlack = 0.2;
// Reads at those points ask for this much: a few frames, not a cache full.
constexpr size_t kPointFillBytes = 8 * 1024;
// Frames before the estimated end from which the end of such a stream is walked.
constexpr int64_t kTailFrames = 4;
// How many frames a walk goes between looks at whether it is to stop.
constexpr int64_t kFramesBetweenStopChecks = 4096;
// Bytes a frame of the stream may stand away from where the rate puts it
// (padding spreads over the frames a byte at a time).
constexpr int64_t kGridSlack = 3;
constexpr int kScanFrames = 50;
constexpr int64_t kMaxIndexEntries = 7456540;
constexpr int64_t kInitialIndexEntries = 65536;
constexpr int64_t kSeekPreroll = 23;
// How far opening a stream decodes to learn whether it ends early.
constexpr int64_t kLengthProbeFrames = 22;
// Largest frame we read: header, CRC, side information and main data.
constexpr size_t kMaxFrameBytes = 4 + 2 + 32 + LMp3LayerIIIDecoder::kMaxMainDataBytes;
constexpr int64_t kEmptyFrame = -1;
// The peak limit the source reports (+30 dB over full scale): a real stream
// stays below it, and the absurd values of a damaged one are held there, so
// that no filter downstream meets samples its arithmetic was not made for.
constexpr uint32_t kMp3PeakLimit = 0x1000000;
constexpr float kSampleClamp = static_cast<float>(kMp3PeakLimit);

} // namespace

LMp3SoundSource::LMp3SoundSource(const char* path, bool indexNow, bool skipCodecDelays)
    : LSoundSource(44100, 1, kMp3PeakLimit), skipCodecDelays_(skipCodecDelays)
{
    uint8_t status = kSoundStatusCannotOpen;
    int error = 0;
    fd_ = LOpenAudioFileForReading(path, status, error);
    if (fd_ < 0) {
        ForceStatus(status);
        return;
    }
    dataStart_ = 0;
    Initialise(indexNow);
}

LMp3SoundSource::LMp3SoundSource(int fd, bool indexNow, bool skipCodecDelays)
    : LSoundSource(44100, 1, kMp3PeakLimit), skipCodecDelays_(skipCodecDelays)
{
    fd_ = fd;
    if (fd_ < 0) {
        ForceStatus(kSoundStatusCannotOpen);
        return;
    }
    dataStart_ = LDescriptorOffset(fd_);
    Initialise(indexNow);
}

LMp3SoundSource::LMp3SoundSource(int fd, ForFacts facts)
    : LSoundSource(44100, 1, kMp3PeakLimit), skipCodecDelays_(true)
{
    fd_ = fd;
    if (fd_ < 0) {
        ForceStatus(kSoundStatusCannotOpen);
        return;
    }
    dataStart_ = 0;
    fileSize_ = facts.fileSize;
    estimateAnyRate_ = facts.anyRate;
    Initialise(false, true);
}

LMp3SoundSource* LMp3SoundSource::OpenForFacts(int fd, int64_t fileSize, bool anyRate)
{
    return new LMp3SoundSource(fd, ForFacts{fileSize, anyRate});
}

LMp3SoundSource::~LMp3SoundSource()
{
    if (fd_ >= 0)
        close(fd_);
}

int64_t LMp3SoundSource::GetDamagedGranules() const
{
    return decoder_ ? decoder_->DamagedGranules() : 0;
}

std::string LMp3SoundSource::DescribeUnreadPart() const
{
    std::string said;
    char text[320];
    if (leadingUnreadFrom_ >= 0) {
        std::snprintf(text, sizeof text,
                      "bytes %lld to %lld are MP3 frames at %d Hz in front of the stream at %d Hz, which "
                      "this program does not read",
                      static_cast<long long>(leadingUnreadFrom_), static_cast<long long>(leadingUnreadTo_),
                      leadingUnreadRate_, rate_);
        said = text;
    }
    if (unreadOffset_ < 0)
        return said;
    std::string how;
    if (unreadFrame_.layer != 3)
        how = unreadFrame_.layer == 1 ? "as MPEG layer I frames" : "as MPEG layer II frames";
    else if (unreadFrame_.version == streamHeader_.version &&
             unreadFrame_.rateIndex == streamHeader_.rateIndex)
        how = "as free-format frames of another size";
    else
        how = "at " + std::to_string(unreadRate_) + " Hz after " + std::to_string(rate_) + " Hz";
    std::snprintf(text, sizeof text,
                  "from byte %lld on, the MP3 stream goes on %s, which this program does not read on into: "
                  "only the %.1f s before it are read",
                  static_cast<long long>(unreadOffset_), how.c_str(),
                  rate_ > 0 ? double(LengthInFrames()) / rate_ : 0.0);
    return said.empty() ? std::string(text) : said + "; " + text;
}

// ---- file access ----

size_t LMp3SoundSource::ReadAt(int64_t offset, void* dst, size_t count)
{
    if (offset < 0 || count == 0)
        return 0;
    if (offset >= cacheOffset_ && offset + int64_t(count) <= cacheOffset_ + int64_t(cacheBytes_)) {
        std::memcpy(dst, cache_.get() + (offset - cacheOffset_), count);
        return count;
    }
    // The file is read as it was measured at opening: asking past its end
    // would only cost a call that reads nothing.
    if (fileSize_ > 0 && offset >= fileSize_)
        return 0;
    if (count > kCacheBytes) {
        const size_t got = LPreadFully(fd_, dst, count, offset);
        bytesRead_ += int64_t(got);
        return got;
    }
    cacheOffset_ = offset;
    const size_t want = std::max(fillBytes_, count);
    const size_t fill = fileSize_ > 0 ? size_t(std::min<int64_t>(int64_t(want), fileSize_ - offset)) : want;
    cacheBytes_ = LPreadFully(fd_, cache_.get(), fill, offset);
    bytesRead_ += int64_t(cacheBytes_);
    const size_t got = std::min(count, cacheBytes_);
    std::memcpy(dst, cache_.get(), got);
    return got;
}

int64_t LMp3SoundSource::SkipId3v2(int64_t offset, bool atFileStart)
{
    for (;;) {
        uint8_t h[10];
        if (ReadAt(offset, h, 10) < 10 || std::memcmp(h, "ID3", 3) != 0)
            return offset;
        if (h[4] == 0xFF || h[5] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80))
            return offset;
        int64_t size = (int64_t(h[6]) << 21) | (int64_t(h[7]) << 14) | (int64_t(h[8]) << 7) | h[9];
        if (atFileStart && size >= fileSize_)
            return offset;
        if (h[5] & 0x10)
            size += 10; // footer
        offset += 10 + size;
        atFileStart = false;
    }
}

bool LMp3SoundSource::CompleteHeader(LMp3FrameHeader* header) const
{
    if (header->bitrateIndex == 0) {
        if (freeFormatBytes_ == 0)
            return false;
        header->frameBytes = freeFormatBytes_ + header->padding;
    }
    if (header->frameBytes < 4 + (header->hasCrc ? 2 : 0) + header->sideInfoBytes)
        return false;
    return header->MainDataBytes() <= LMp3LayerIIIDecoder::kMaxMainDataBytes;
}

int32_t LMp3SoundSource::MeasureFreeFormatFrame(int64_t at, int32_t minimum)
{
    // The next header with the same fixed fields ends the frame.
    const uint32_t fixedMask = 0xFFFEFC00u; // sync, version, layer, bitrate and rate indices
    uint8_t word[4];
    if (ReadAt(at, word, 4) < 4)
        return 0;
    const uint32_t fixed = LMp3ReadBe32(word) & fixedMask;
    const int64_t limit = minimum + LMp3LayerIIIDecoder::kMaxMainDataBytes + 2;
    for (int64_t d = minimum; d <= limit; ++d) {
        if (ReadAt(at + d, word, 4) < 4)
            return 0;
        if ((LMp3ReadBe32(word) & fixedMask) == fixed)
            return int32_t(d);
        // A header starts with a byte of sync bits: step over the bytes read that do not.
        d = SkipToCandidate(at + d + 1, at + limit + 1, false) - at - 1;
    }
    return 0;
}

bool LMp3SoundSource::LearnFreeFormatSize(const FrameRef& first)
{
    const int32_t bytes = MeasureFreeFormatFrame(first.offset, 4 + first.header.sideInfoBytes);
    if (bytes == 0)
        return false;
    freeFormatBytes_ = bytes - first.header.padding;
    return true;
}

bool LMp3SoundSource::MatchesStream(const LMp3FrameHeader& h) const
{
    // A free-format stream may go on at a bitrate of the table (a file of
    // the same rate joined to it): such a frame carries its own size. A
    // free-format frame in a stream of the table's bitrates has no size the
    // reader knows.
    return h.version == streamHeader_.version && h.rateIndex == streamHeader_.rateIndex &&
           (h.bitrateIndex != 0 || freeFormatBytes_ != 0);
}

bool LMp3SoundSource::FreeFormatGoesOnAt(const LMp3FrameHeader& header, int64_t at, bool atFrameEnd)
{
    // A free-format file of the stream's rate joined after frames of the
    // table's bitrates: its frames carry no size, learnt where the first
    // of them starts, right where a frame of the stream ended and with a
    // run of them following. Anywhere else such a header is junk.
    if (!atFrameEnd || header.bitrateIndex != 0 || freeFormatBytes_ != 0 ||
        header.version != streamHeader_.version || header.rateIndex != streamHeader_.rateIndex ||
        !LearnFreeFormatSize(FrameRef{header, at}))
        return false;
    LMp3FrameHeader h = header;
    if (CompleteHeader(&h) && RunFollows(h, at, kResyncFrames))
        return true;
    freeFormatBytes_ = 0;
    return false;
}

bool LMp3SoundSource::RunFollows(const LMp3FrameHeader& header, int64_t at, int frames)
{
    LMp3FrameHeader h = header;
    for (int i = 0; i < frames; ++i) {
        const int64_t next = at + h.frameBytes;
        if (next == audioEnd_)
            return true;
        if (next + 4 > audioEnd_) {
            // What is left after it is too short for a frame: a tag or the end.
            return next <= audioEnd_;
        }
        uint8_t b[4];
        if (ReadAt(next, b, 4) < 4)
            return false;
        if (b[0] == 'I' && b[1] == 'D' && b[2] == '3')
            return true; // an ID3 tag between frames or at the end
        LMp3FrameHeader n;
        if (!LMp3ParseHeader(LMp3ReadBe32(b), &n) || !MatchesStream(n) || !CompleteHeader(&n))
            return false;
        at = next;
        h = n;
    }
    return true;
}

bool LMp3SoundSource::TagEndsWhereStreamGoesOn(int64_t after)
{
    if (after == audioEnd_)
        return true;
    uint8_t b[4];
    if (after > audioEnd_ || ReadAt(after, b, 4) < 4)
        return false;
    LMp3FrameHeader h;
    return (b[0] == 'I' && b[1] == 'D' && b[2] == '3') || std::memcmp(b, "APET", 4) == 0 ||
           (LMp3ParseHeader(LMp3ReadBe32(b), &h) && MatchesStream(h));
}

int64_t LMp3SoundSource::SkipToCandidate(int64_t from, int64_t end, bool tags) const
{
    // Only whole four-byte reads from the cache are stepped over, so the
    // search reads where it stops just as it would have.
    const int64_t cacheEnd = cacheOffset_ + int64_t(cacheBytes_) - 3;
    const int64_t stop = std::min(end, cacheEnd);
    if (from < cacheOffset_ || from >= stop)
        return from;
    const uint8_t* begin = cache_.get() + (from - cacheOffset_);
    const size_t count = size_t(stop - from);
    const void* sync = std::memchr(begin, 0xFF, count);
    const void* tag =
        !tags ? nullptr
              : std::memchr(begin, 'I', sync ? size_t(static_cast<const uint8_t*>(sync) - begin) : count);
    const void* hit = tag ? tag : sync;
    return hit ? from + (static_cast<const uint8_t*>(hit) - begin) : stop;
}

bool LMp3SoundSource::FindFrame(int64_t offset, bool matchStream, FrameRef* found, bool afterFrame)
{
    // Inside the stream a damaged or missing stretch of any length is read
    // past: what follows it is as much the recording as what came before.
    const int64_t searchEnd = matchStream ? audioEnd_ : std::min(audioEnd_, offset + kLeadingSearchBytes);
    for (int64_t p = offset; p < searchEnd && p + 4 <= audioEnd_; ++p) {
        uint8_t b[4];
        if (ReadAt(p, b, 4) < 4)
            return false;
        if (b[0] != 0xFF && b[0] != 'I') {
            // A stretch of junk may run for gigabytes: a walk asked to stop
            // stops in it too.
            if (WalkStopped())
                return false;
            // Neither a header nor a tag starts here: step over the bytes of
            // junk that start neither, as far as they have been read.
            p = SkipToCandidate(p + 1, std::min(searchEnd, audioEnd_ - 3), true) - 1;
            continue;
        }
        if (b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
            // A tag inside the stream is stepped over only where the stream
            // goes on after it: one whose size is damaged would skip the
            // rest of the stream, so its bytes are searched as junk instead.
            const int64_t after = SkipId3v2(p, false);
            if (after > p && (!matchStream || TagEndsWhereStreamGoesOn(after))) {
                p = after - 1;
                continue;
            }
        }
        if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
            continue;
        LMp3FrameHeader h;
        const bool layerIII = LMp3ParseHeader(LMp3ReadBe32(b), &h);
        if (matchStream) {
            const bool atFrameEnd = afterFrame && p == offset;
            const bool own = layerIII && (MatchesStream(h) || FreeFormatGoesOnAt(h, p, atFrameEnd));
            // A single header of another stream (another rate, version or
            // layer, free-format frames of another size) in junk is junk; a
            // run of that stream's frames is the stream going on in it,
            // which a reader of one stream cannot follow. Reading on past it
            // to frames of the first would drop the whole stretch from the
            // length and the sound with nothing said: the stream ends here.
            if ((!own || FreeFormatSizeBreaksAt(h, p)) && OtherStreamStartsAt(p, atFrameEnd))
                return false;
            if (!own)
                continue;
        } else if (!layerIII) {
            continue;
        } else if (h.bitrateIndex == 0 && freeFormatBytes_ == 0) {
            FrameRef candidate{h, p};
            if (!LearnFreeFormatSize(candidate))
                continue;
        }
        if (!CompleteHeader(&h))
            continue;
        // Past junk, a sync word counts only when a run of the stream's
        // frames follows where it says (or the audio ends there): random
        // bytes that happen to look like a header are no frame.
        if (matchStream && p != offset && !RunFollows(h, p, kResyncFrames))
            continue;
        found->header = h;
        found->offset = p;
        return true;
    }
    return false;
}

void LMp3SoundSource::ReadEncoderTag(int64_t position)
{
    if (position < 120)
        return;
    uint8_t t[29] = {};
    const size_t got = ReadAt(position - 1, t, sizeof t);
    if (got < 5)
        return;
    const uint8_t* tag = t + 1;
    if (std::memcmp(tag, "LAME", 4) != 0 && std::memcmp(tag, "Lavf", 4) != 0 &&
        std::memcmp(tag, "Lavc", 4) != 0)
        return;
    const size_t have = got - 1; // bytes from the tag start
    encoderInfo_.quality = t[0];
    std::memcpy(encoderInfo_.version, tag, std::min<size_t>(9, have));
    if (have > 9)
        encoderInfo_.vbrMethod = tag[9] & 15;
    if (have > 10)
        encoderInfo_.lowpass = tag[10];
    if (have > 20 && tag[20] >= 1 && tag[20] <= 254)
        encoderInfo_.bitrateKbps = tag[20];
    if (have > 23) {
        encoderDelay_ = (tag[21] << 4) | (tag[22] >> 4);
        encoderPadding_ = ((tag[22] & 15) << 8) | tag[23];
    }
    if (have > 24)
        encoderInfo_.stereoMode = (tag[24] >> 2) & 7;
    if (have > 27)
        encoderInfo_.preset = uint16_t((tag[26] << 8) | tag[27]);
}

// ---- opening ----

void LMp3SoundSource::Initialise(bool indexNow, bool factsOnly)
{
    cache_.reset(new uint8_t[kCacheBytes]);
    fillBytes_ = kCacheBytes;
    frameBytes_.reset(new uint8_t[kMaxFrameBytes + 16]);
    decoded_.reset(new float[1152 * 2]);
    output_.reset(new int32_t[1152 * 2]);
    decoder_ = std::make_unique<LMp3LayerIIIDecoder>();

    int64_t start = 0;
    FrameRef first;
    if (!LocateAudio(&start) || !FindFirstFrame(start, &first)) {
        ForceStatus(kSoundStatusBadParameters);
        return;
    }
    streamHeader_ = first.header;
    samplesPerFrame_ = first.header.samplesPerFrame;
    rate_ = first.header.sampleRate;
    channels_ = first.header.channels;
    encoderInfo_.bitrateKbps = first.header.bitrate;

    const bool firstIsTag = ReadStreamTag(first);
    firstFrameOffset_ = firstIsTag ? first.offset + first.header.frameBytes : first.offset;

    const FrameWalk walk = WalkFrames(first);
    if (walk.walked == 0) {
        // A lone frame is believed only when it is exactly what the file holds.
        const bool lone = !firstIsTag && first.offset + first.header.frameBytes == audioEnd_;
        if (!lone) {
            ForceStatus(kSoundStatusBadParameters);
            return;
        }
    }
    // A stream that changes between mono and stereo is read as stereo throughout.
    channels_ = walk.stereoSeen ? 2 : 1;
    uniformStart_ = walk.walked == kScanFrames && walk.oneForm &&
                    (firstIsTag ||
                     (first.header.bitrate == walk.firstBitrate && first.header.mode == streamHeader_.mode));

    EstimateLength(first, firstIsTag, walk);
    if (!factsOnly || indexNow || !TakeLengthWithoutWalk())
        IndexFrames(indexNow);
    ProbeStart(firstIsTag ? walk.walked : walk.walked + 1);
}

bool LMp3SoundSource::LocateAudio(int64_t* start)
{
    if (fileSize_ < 0)
        fileSize_ = LDescriptorSize(fd_);
    if (fileSize_ <= dataStart_)
        return false;
    audioEnd_ = fileSize_;
    *start = SkipId3v2(dataStart_, true);
    uint8_t tag[3];
    // Read past the cache, which keeps the start of the file the frame walk reads next.
    const bool tagRead = fileSize_ - 128 >= *start && LPreadFully(fd_, tag, 3, fileSize_ - 128) == 3;
    bytesRead_ += tagRead ? 3 : 0;
    if (tagRead && std::memcmp(tag, "TAG", 3) == 0)
        audioEnd_ = fileSize_ - 128;
    return true;
}

bool LMp3SoundSource::FindFirstFrame(int64_t start, FrameRef* first)
{
    // The first frame is a header followed by another of the same stream (or
    // the one frame the file holds); a lone sync pattern in leading junk is not.
    int64_t searchStart = start;
    for (int64_t from = start;; from = first->offset + 1) {
        freeFormatBytes_ = 0;
        if (!FindFrame(from, false, first) || first->offset - searchStart > kLeadingSearchBytes)
            return false;
        const int64_t next = first->offset + first->header.frameBytes;
        uint8_t b[4];
        LMp3FrameHeader h;
        if (next == audioEnd_ ||
            (ReadAt(next, b, 4) == 4 && LMp3ParseHeader(LMp3ReadBe32(b), &h) &&
             h.version == first->header.version && h.rateIndex == first->header.rateIndex)) {
            // A short run of another rate before the stream is no stream
            // either: the stream starts after it.
            int64_t after = 0;
            if (!ShortRunBeforeOtherStream(*first, &after))
                return true;
            first->offset = after - 1;
            searchStart = after;
        }
    }
}

bool LMp3SoundSource::ShortRunBeforeOtherStream(const FrameRef& first, int64_t* after)
{
    LMp3FrameHeader h = first.header;
    int64_t at = first.offset;
    for (int frames = 1; frames < kLeadingRunFrames; ++frames) {
        at += h.frameBytes;
        uint8_t b[4];
        LMp3FrameHeader n;
        if (at + 4 > audioEnd_ || ReadAt(at, b, 4) < 4 || !LMp3ParseHeader(LMp3ReadBe32(b), &n))
            return false;
        if (n.version == first.header.version && n.rateIndex == first.header.rateIndex) {
            // Free-format frames of the run are of the size learnt for the first.
            if (!CompleteHeader(&n))
                return false;
            h = n;
            continue;
        }
        if (!OtherRunFollows(at, n))
            return false;
        // A few frames are damaged headers, read past as they are inside
        // the stream; a longer run is sound left out, and told.
        if (frames >= kChangeFrames && leadingUnreadFrom_ < 0) {
            leadingUnreadFrom_ = first.offset;
            leadingUnreadRate_ = first.header.sampleRate;
        }
        leadingUnreadTo_ = at;
        *after = at;
        return true;
    }
    return false;
}

bool LMp3SoundSource::OtherRunFollows(int64_t at, const LMp3FrameHeader& header)
{
    // The run ends where frames of another rate start and go on: a run of
    // those as long as one that makes the stream after junk. A free-format
    // one's frames are all of the size its first one has.
    int32_t freeBytes = 0;
    if (header.bitrateIndex == 0) {
        const int32_t bytes = MeasureFreeFormatFrame(at, 4 + header.sideInfoBytes);
        freeBytes = bytes - header.padding;
        if (freeBytes <= 0)
            return false;
    }
    LMp3FrameHeader o = header;
    int64_t next = at;
    for (int other = 0; other < kResyncFrames; ++other) {
        next += o.bitrateIndex == 0 ? freeBytes + o.padding : o.frameBytes;
        if (next == audioEnd_)
            return true;
        uint8_t b[4];
        if (next + 4 > audioEnd_ || ReadAt(next, b, 4) < 4 || !LMp3ParseHeader(LMp3ReadBe32(b), &o) ||
            o.version != header.version || o.rateIndex != header.rateIndex ||
            (o.bitrateIndex == 0) != (header.bitrateIndex == 0))
            return false;
    }
    return true;
}

bool LMp3SoundSource::PlausibleFrameCount(uint32_t count, int64_t from) const
{
    // A frame count is believed only when it is at least 1 and gives an
    // average between 8 and 360 kbit/s for the bytes that follow.
    // The limits are computed without cutting the byte count first, so a
    // stream that averages exactly 8 kbit/s is still believed.
    const int64_t bytesAfter = std::max<int64_t>(0, audioEnd_ - from);
    const int64_t scaled = bytesAfter * rate_;
    const int64_t low = scaled / (45000 * int64_t(samplesPerFrame_));
    const int64_t high = (scaled + 1000 * int64_t(samplesPerFrame_) - 1) / (1000 * int64_t(samplesPerFrame_));
    return count >= 1 && int64_t(count) >= low && int64_t(count) <= high;
}

bool LMp3SoundSource::ReadStreamTag(const FrameRef& first)
{
    // The side information of the first frame, and what follows it. Encoders
    // put their tag where the side information of a frame without CRC would
    // end, so with a CRC the two bytes it takes are not read as side information.
    const int crcBytes = first.header.hasCrc ? 2 : 0;
    const int64_t tagPosition = first.offset + 4 + first.header.sideInfoBytes;
    uint8_t side[32] = {};
    const int sideBytes = first.header.sideInfoBytes - crcBytes;
    ReadAt(first.offset + 4 + crcBytes, side, size_t(sideBytes));
    bool sideAllZero = true;
    for (int i = 0; i < sideBytes; ++i)
        sideAllZero = sideAllZero && side[i] == 0;
    uint8_t id[16] = {};
    ReadAt(tagPosition, id, sizeof id);

    bool firstIsTag = false;
    tagFrameOffset_ = first.offset;
    if (std::memcmp(id, "Xing", 4) == 0) {
        streamTagSeen_ = true;
        const uint32_t flags = LMp3ReadBe32(id + 4);
        if (flags & 1) {
            const uint32_t count = LMp3ReadBe32(id + 8);
            if (PlausibleFrameCount(count, tagPosition)) {
                vbr_ = true;
                headerCountKnown_ = true;
                totalFrames_ = count;
                if (flags & 2)
                    tagStreamBytes_ = LMp3ReadBe32(id + 12);
                firstIsTag = true;
                encoderTagPosition_ = tagPosition + 120;
                ReadEncoderTag(encoderTagPosition_);
            }
        } else {
            encoderTagPosition_ = tagPosition + 120;
            ReadEncoderTag(encoderTagPosition_);
        }
    } else if (std::memcmp(id, "Info", 4) == 0) {
        // The counts of a constant-rate stream: its length is still measured
        // as such a stream's, and the counts only spare the walk where its
        // frames bear them out (opening for facts).
        streamTagSeen_ = true;
        const uint32_t flags = LMp3ReadBe32(id + 4);
        if ((flags & 3) == 3) {
            tagFrameCount_ = LMp3ReadBe32(id + 8);
            tagStreamBytes_ = LMp3ReadBe32(id + 12);
        }
        encoderTagPosition_ = tagPosition + 120;
        ReadEncoderTag(encoderTagPosition_);
    } else {
        // The VBRI header sits 32 bytes after the frame header whatever the side information.
        uint8_t vbri[18] = {};
        ReadAt(first.offset + 36, vbri, sizeof vbri);
        if (std::memcmp(vbri, "VBRI", 4) == 0) {
            streamTagSeen_ = true;
            const uint32_t count = LMp3ReadBe32(vbri + 14);
            if (PlausibleFrameCount(count, first.offset + 36)) {
                vbr_ = true;
                headerCountKnown_ = true;
                totalFrames_ = count;
                tagStreamBytes_ = LMp3ReadBe32(vbri + 10);
                firstIsTag = true;
            }
        }
    }
    return firstIsTag || sideAllZero;
}

LMp3SoundSource::FrameWalk LMp3SoundSource::WalkFrames(const FrameRef& first)
{
    FrameWalk walk;
    int32_t previousBitrate = 0;
    uint8_t firstMode = 0;
    walk.stereoSeen = first.header.channels == 2;
    const int64_t walkStart = first.offset + first.header.frameBytes;
    int64_t offset = walkStart;
    while (walk.walked < kScanFrames) {
        uint8_t b[4];
        LMp3FrameHeader h;
        if (ReadAt(offset, b, 4) < 4 || !LMp3ParseHeader(LMp3ReadBe32(b), &h))
            break;
        // A free-format file of the stream's rate may follow its first frames.
        if ((!MatchesStream(h) && !FreeFormatGoesOnAt(h, offset, true)) || !CompleteHeader(&h) ||
            offset + h.frameBytes > audioEnd_)
            break;
        if (++walk.walked == 1) {
            walk.firstBitrate = h.bitrate;
            firstMode = h.mode;
        }
        walk.oneForm = walk.oneForm && h.bitrate == walk.firstBitrate && h.mode == firstMode;
        if (walk.walked >= 5 && h.bitrate != previousBitrate)
            vbr_ = true;
        previousBitrate = h.bitrate;
        paddedFrameSeen_ = paddedFrameSeen_ || h.padding;
        walk.stereoSeen = walk.stereoSeen || h.channels == 2;
        walk.bitrateSum += h.bitrate;
        offset += h.frameBytes;
    }
    walk.bytes = offset - walkStart;
    return walk;
}

void LMp3SoundSource::EstimateLength(const FrameRef& first, bool firstIsTag, const FrameWalk& walk)
{
    const double bytes = double(audioEnd_ - firstFrameOffset_);
    const double perKbit = (first.header.IsLowSamplingFrequency() ? 72000.0 : 144000.0) / rate_;
    if (headerCountKnown_) {
        averageFrameBytes_ = bytes / double(totalFrames_);
        lengthFinal_ = true; // a believed count is not extended past
    } else if (freeFormatBytes_ != 0) {
        averageFrameBytes_ = walk.walked > 0 ? double(walk.bytes) / walk.walked : first.header.frameBytes;
        totalFrames_ = std::llround(bytes / averageFrameBytes_);
    } else if (!vbr_) {
        // The audio frames' rate: a tag frame may have been made bigger to hold its tag.
        const int32_t bitrate = firstIsTag && walk.walked > 0 ? walk.firstBitrate : first.header.bitrate;
        constantBitrate_ = bitrate;
        averageFrameBytes_ = bitrate * perKbit;
        if (!paddedFrameSeen_)
            averageFrameBytes_ = std::floor(averageFrameBytes_);
        totalFrames_ = std::llround(bytes / averageFrameBytes_);
    } else {
        const double bitrate = walk.walked > 0 ? double(walk.bitrateSum) / walk.walked : first.header.bitrate;
        averageFrameBytes_ = bitrate * perKbit;
        totalFrames_ = int64_t(bytes / averageFrameBytes_);
    }
    if (totalFrames_ < 1)
        totalFrames_ = 1;
}

void LMp3SoundSource::PrepareIndex()
{
    const int64_t wanted = headerCountKnown_ ? totalFrames_ : 2 * totalFrames_;
    indexSpacing_ = totalFrames_ > kMaxIndexEntries ? totalFrames_ / kMaxIndexEntries + 1 : 1;
    AllocateIndex(std::min({wanted / indexSpacing_ + 1, kMaxIndexEntries, kInitialIndexEntries}));
}

bool LMp3SoundSource::IndexFrames(bool indexNow)
{
    PrepareIndex();

    // Every frame header is walked at opening, which costs little next to
    // decoding: a stream without a frame count (a variable rate without its
    // header, files joined byte-wise) is as long as its frames, not as the
    // first few frames suggest, and every reader of the length (the list,
    // the play window, a split, a burn's total) gets the length that
    // decoding gives. A frame count from a tag is believed only as far as
    // the frames are there: a damaged or cut file must not report a length
    // the decoder never delivers. The walk also fills the index that seeks use.
    int64_t frame = 0;
    int64_t at = firstFrameOffset_;
    FrameRef fr;
    while (FindFrame(at, true, &fr, true) && fr.offset + fr.header.frameBytes <= audioEnd_) {
        RecordIndex(frame++, fr.offset);
        at = fr.offset + fr.header.frameBytes;
        if (frame % kFramesBetweenStopChecks == 0 && WalkStopped())
            break;
    }
    // A walk stopped part way knows nothing of the length.
    if (WalkStopped())
        return false;
    // A count that falls short of the frames there is no count of this
    // stream: a count edited, or the first file's in files joined byte-wise.
    // The frames past it decode and other players play them, so they are
    // the stream's as much as those before.
    if (headerCountKnown_ && frame > totalFrames_)
        headerCountKnown_ = false;
    totalFrames_ = headerCountKnown_ && !indexNow ? std::max<int64_t>(std::min(totalFrames_, frame), 1)
                                                  : std::max<int64_t>(frame, 1);
    lengthFinal_ = true;
    return true;
}

bool LMp3SoundSource::EndsTheAudio(int64_t at)
{
    if (at == audioEnd_)
        return true;
    uint8_t b[4];
    return at < audioEnd_ && ReadAt(at, b, 4) == 4 &&
           ((b[0] == 'I' && b[1] == 'D' && b[2] == '3') || std::memcmp(b, "APET", 4) == 0);
}

bool LMp3SoundSource::WalkToEnd(FrameRef from, int32_t bitrate, int64_t* count, int64_t* end)
{
    *count = 0;
    FrameRef fr = from;
    for (;;) {
        if (fr.offset + fr.header.frameBytes > audioEnd_) {
            // A last frame cut short ends the stream, as it ends the walk.
            *end = audioEnd_;
            return true;
        }
        if (bitrate != 0 && fr.header.bitrate != bitrate)
            return false;
        ++*count;
        *end = fr.offset + fr.header.frameBytes;
        if (!FindFrame(*end, true, &fr, true))
            return true;
    }
}

bool LMp3SoundSource::TakeLengthWithoutWalk()
{
    // A short stream is walked: the reads that would spare the walk cost as much.
    if (audioEnd_ - firstFrameOffset_ < kWalkAlwaysBytes || freeFormatBytes_ != 0)
        return false;
    fillBytes_ = kPointFillBytes;
    bool taken = false;
    if (headerCountKnown_)
        taken = TakeTagCountWithoutWalk();
    else if (!vbr_ && tagFrameCount_ > 0)
        taken = TakeConstantRateLength();
    else if (!vbr_ && !streamTagSeen_)
        taken = lengthEstimated_ = TakeUntaggedConstantRateLength();
    else if (vbr_ && estimateAnyRate_)
        // Nothing counts the frames of a variable rate, and no point of the
        // stream can be checked against a rate: the length is what the
        // bitrates of its opening frames suggest, an estimate a walk settles.
        taken = lengthEstimated_ = true;
    fillBytes_ = kCacheBytes;
    if (!taken)
        return false;
    // Decoding corrects the length should the stream end elsewhere after all.
    lengthWithoutWalk_ = true;
    lengthFinal_ = false;
    PrepareIndex();
    return true;
}

void LMp3SoundSource::ConfirmLength()
{
    if (!lengthEstimated_ || GetStatus() != kSoundStatusOk)
        return;
    WalkLength();
}

void LMp3SoundSource::WalkLength(const std::atomic<bool>* stop)
{
    if (!lengthWithoutWalk_ || GetStatus() != kSoundStatusOk)
        return;
    // A change of rate met by a walk that does not finish is not told: the
    // length stays the one taken, and the two must go together.
    const int64_t unreadOffset = unreadOffset_;
    const int32_t unreadRate = unreadRate_;
    const LMpegFrameSketch unreadFrame = unreadFrame_;
    stopWalk_ = stop;
    const bool walked = IndexFrames(false);
    stopWalk_ = nullptr;
    if (!walked) {
        unreadOffset_ = unreadOffset;
        unreadRate_ = unreadRate;
        unreadFrame_ = unreadFrame;
        return;
    }
    lengthEstimated_ = false;
    lengthWithoutWalk_ = false;
}

bool LMp3SoundSource::TakeTagCountWithoutWalk()
{
    // The tag's count is the stream's when the tag's byte count is what the
    // file holds from the tag's frame on (a cut file or one with a stretch
    // added holds another) and the stream's last frame ends the audio.
    if (tagStreamBytes_ <= 0 || tagFrameOffset_ + tagStreamBytes_ != audioEnd_)
        return false;
    const int64_t averageBytes = (audioEnd_ - firstFrameOffset_) / std::max<int64_t>(totalFrames_, 1);
    const int64_t tailFrom =
        std::max(firstFrameOffset_, audioEnd_ - (kTailFrames + 1) * (averageBytes + 1441));
    FrameRef fr;
    int64_t walked = 0;
    int64_t end = 0;
    // From a place inside a frame the search finds the next run of frames, as after damage.
    return FindFrame(tailFrom, true, &fr) && WalkToEnd(fr, 0, &walked, &end) && EndsTheAudio(end) &&
           FrameSizesBearOutCount();
}

bool LMp3SoundSource::FrameSizesBearOutCount()
{
    // The bytes a count spans say nothing of the count itself: one edited,
    // or the first file's in files joined byte-wise and the byte count
    // mended, would stand for good, minutes from what decoding gives. The
    // frames that follow points spread evenly through the bytes are met in
    // proportion to the size of the frame before them: where neighbouring
    // frames are alike, the mean of their reciprocal sizes gives the frames
    // a byte holds, where they are not, the reciprocal of their mean size.
    // The count must lie between the two, within what sampling a few of
    // them varies by.
    const int64_t bytes = audioEnd_ - firstFrameOffset_;
    double reciprocals = 0.0;
    double sizes = 0.0;
    for (int i = 0; i < kCountCheckPoints; ++i) {
        FrameRef fr;
        if (!FindFrame(firstFrameOffset_ + bytes * (2 * i + 1) / (2 * kCountCheckPoints), true, &fr))
            return false;
        reciprocals += 1.0 / fr.header.frameBytes;
        sizes += fr.header.frameBytes;
    }
    const double most = double(bytes) * reciprocals / kCountCheckPoints;
    const double least = double(bytes) * kCountCheckPoints / sizes;
    const double count = double(totalFrames_);
    return count >= least * (1.0 - kCountCheckSlack) && count <= most * (1.0 + kCountCheckSlack);
}

bool LMp3SoundSource::FrameWhereRatePutsIt(int64_t n, FrameRef* found)
{
    const int64_t place = firstFrameOffset_ + int64_t(double(n) * averageFrameBytes_);
    const int64_t from = std::max(firstFrameOffset_, place - kGridSlack);
    if (!FindFrame(from, true, found) || found->offset > place + kGridSlack)
        return false;
    // A run of frames of the stream's one bitrate starts there (or runs to the end of the audio).
    LMp3FrameHeader h = found->header;
    int64_t at = found->offset;
    for (int i = 0;; ++i) {
        if (h.bitrate != constantBitrate_ || h.mode != streamHeader_.mode)
            return false;
        at += h.frameBytes;
        if (i == kResyncFrames || EndsTheAudio(at))
            return true;
        uint8_t b[4];
        if (at + 4 > audioEnd_ || ReadAt(at, b, 4) < 4 || !LMp3ParseHeader(LMp3ReadBe32(b), &h) ||
            !MatchesStream(h))
            return false;
    }
}

bool LMp3SoundSource::TakeConstantRateLength()
{
    // A constant-rate stream's Info frame counts its frames and bytes. The
    // count is taken when the bytes are what the file holds from that frame
    // on, the count is what the rate makes of them, frames of the one bitrate
    // stand where the rate puts them at points through the stream, and its
    // last frames, walked to the end, end at the count. A stretch whose size
    // is a whole number of frames (frames of another bitrate, junk) moves no
    // frame off the places the rate gives, so the points alone would not see
    // it where it falls between them: the count sees it.
    if (tagStreamBytes_ <= 0 || tagFrameOffset_ + tagStreamBytes_ != audioEnd_)
        return false;
    const int64_t framesInBytes = std::llround(double(audioEnd_ - firstFrameOffset_) / averageFrameBytes_);
    if (std::abs(framesInBytes - tagFrameCount_) > 1)
        return false;
    for (int i = 1; i < kRatePoints; ++i) {
        FrameRef fr;
        if (!FrameWhereRatePutsIt(tagFrameCount_ * i / kRatePoints, &fr))
            return false;
    }
    const int64_t tailFrame = std::max<int64_t>(tagFrameCount_ - kTailFrames, 0);
    FrameRef fr;
    int64_t walked = 0;
    int64_t end = 0;
    if (!FrameWhereRatePutsIt(tailFrame, &fr) || !WalkToEnd(fr, constantBitrate_, &walked, &end) ||
        !EndsTheAudio(end) || tailFrame + walked != tagFrameCount_)
        return false;
    totalFrames_ = tagFrameCount_;
    return true;
}

bool LMp3SoundSource::TakeUntaggedConstantRateLength()
{
    // Nothing in the file counts the frames, so nothing checks what the
    // bytes suggest: the stream is counted from its bytes only where every
    // frame looked at is of the one rate. The frames opening walked must all
    // be of one bitrate and channel mode, runs of them stand where the rate
    // puts them at points through the stream, and the last frames, walked
    // one after another to the end of the audio, end where the rate puts the
    // end of the last one. The count is then the number of the frame the
    // walk over the last frames started at and the frames it walked, so the
    // padding byte the frames of a rate like 44100 Hz carry now and then
    // makes no rounding error. Anything else (another bitrate or mode at any
    // of those places, damage there, a frame off its place, a cut last
    // frame, bytes after the last frame that are no tag) is walked.
    if (!uniformStart_ || averageFrameBytes_ <= 0.0)
        return false;
    const int64_t estimate = std::llround(double(audioEnd_ - firstFrameOffset_) / averageFrameBytes_);
    if (estimate <= kScanFrames + kTailFrames)
        return false;
    for (int i = 1; i < kUntaggedRatePoints; ++i) {
        FrameRef fr;
        if (!FrameWhereRatePutsIt(estimate * i / kUntaggedRatePoints, &fr))
            return false;
    }
    const int64_t tailFrame = estimate - kTailFrames;
    FrameRef tail;
    int64_t walked = 0;
    int64_t end = 0;
    if (!FrameWhereRatePutsIt(tailFrame, &tail) || !WalkRunToEnd(tail, &walked, &end))
        return false;
    const int64_t count = tailFrame + walked;
    // The walk ended at the end of the frame the rate numbers last.
    FrameRef last;
    if (!FrameWhereRatePutsIt(count - 1, &last) || last.offset + last.header.frameBytes != end)
        return false;
    totalFrames_ = count;
    return true;
}

bool LMp3SoundSource::WalkRunToEnd(FrameRef from, int64_t* count, int64_t* end)
{
    *count = 0;
    LMp3FrameHeader h = from.header;
    int64_t at = from.offset;
    for (;;) {
        if (h.bitrate != constantBitrate_ || h.mode != streamHeader_.mode || at + h.frameBytes > audioEnd_)
            return false;
        ++*count;
        at += h.frameBytes;
        if (EndsTheAudio(at)) {
            *end = at;
            return true;
        }
        uint8_t b[4];
        if (at + 4 > audioEnd_ || ReadAt(at, b, 4) < 4 || !LMp3ParseHeader(LMp3ReadBe32(b), &h) ||
            !MatchesStream(h) || !CompleteHeader(&h))
            return false;
    }
}

bool LMp3SoundSource::SketchAt(int64_t at, LMpegFrameSketch* sketch)
{
    uint8_t b[4];
    return at + 4 <= audioEnd_ && ReadAt(at, b, 4) == 4 && LMpegParseAnyHeader(LMp3ReadBe32(b), sketch);
}

bool LMp3SoundSource::IsOtherStream(int64_t at, const LMpegFrameSketch& frame, int32_t* freeBytes)
{
    *freeBytes = 0;
    const bool streamsForm = frame.layer == 3 && frame.version == streamHeader_.version &&
                             frame.rateIndex == streamHeader_.rateIndex;
    // Frames of the stream's own form that carry their size are its own; a
    // free-format one is another stream's only beside a free-format stream
    // of another size (elsewhere it is junk, or the stream going on in it).
    if (streamsForm && (!frame.FreeFormat() || freeFormatBytes_ == 0))
        return false;
    if (!frame.FreeFormat())
        return true;
    const int32_t bytes = MeasureFreeFormatFrame(at, kLeastFrameStartBytes);
    *freeBytes = bytes > frame.paddingBytes ? bytes - frame.paddingBytes : 0;
    return *freeBytes != 0 && !(streamsForm && *freeBytes == freeFormatBytes_);
}

bool LMp3SoundSource::FreeFormatSizeBreaksAt(const LMp3FrameHeader& header, int64_t at)
{
    LMp3FrameHeader h = header;
    return h.bitrateIndex == 0 && CompleteHeader(&h) && !RunFollows(h, at, 1);
}

bool LMp3SoundSource::OtherStreamStartsAt(int64_t at, bool afterFrame)
{
    LMpegFrameSketch frame;
    if (!SketchAt(at, &frame) || !OtherStreamRunsFrom(at, frame, afterFrame))
        return false;
    NoteStreamChange(at, frame);
    return true;
}

bool LMp3SoundSource::OtherStreamRunsFrom(int64_t at, const LMpegFrameSketch& header, bool afterFrame)
{
    // Frames of another stream that follow one another from here,
    // kChangeFrames of them at the least: fewer with the stream's own frames
    // going on after them are damaged headers of the stream, and reading
    // on past them keeps the rest of the file (a single flipped bit cut
    // files in half). A header that junk makes by chance chains no run.
    // Free-format frames of the run are all of the size its first one has.
    int32_t freeBytes = 0;
    if (!IsOtherStream(at, header, &freeBytes))
        return false;
    LMpegFrameSketch run = header;
    int64_t next = at;
    for (int frames = 1;; ++frames) {
        next += run.FreeFormat() ? freeBytes + run.paddingBytes : run.frameBytes;
        if (frames >= kChangeFrames)
            return true;
        // A short run that ends the file is sound of the other stream, told
        // as the change it is: nothing of the stream comes after it to make
        // it damage. In junk it takes two frames, each where the one before
        // puts it; where a frame of the stream ended, one frame is a frame.
        if (EndsTheAudio(next))
            return frames > 1 || afterFrame;
        if (StreamGoesOnAt(next))
            return false;
        if (!SketchAt(next, &run) || !run.SameStream(header))
            return false;
    }
}

bool LMp3SoundSource::StreamGoesOnAt(int64_t at)
{
    if (EndsTheAudio(at))
        return true;
    uint8_t b[4];
    LMp3FrameHeader h;
    return at + 4 <= audioEnd_ && ReadAt(at, b, 4) == 4 && LMp3ParseHeader(LMp3ReadBe32(b), &h) &&
           MatchesStream(h) && CompleteHeader(&h) && RunFollows(h, at, kResyncFrames);
}

void LMp3SoundSource::NoteStreamChange(int64_t at, const LMpegFrameSketch& frame)
{
    // The first change is where the stream ends, whichever search met one first.
    if (unreadOffset_ >= 0 && unreadOffset_ <= at)
        return;
    unreadOffset_ = at;
    unreadRate_ = frame.sampleRate;
    unreadFrame_ = frame;
}

void LMp3SoundSource::ProbeStart(int64_t framesSeen)
{
    // Walking the first frames once finds the frames that cannot be decoded
    // at the start and shortens the length of a stream that ends early. The
    // frames are only admitted to the decoder, not decoded: whether a frame
    // decodes is settled before its samples are made, and the seek back to
    // the start that ends the probe throws every sample away again, so
    // decoding them would cost every open (the list of recordings opens
    // each file for its length) without changing anything it learns.
    probing_ = true;
    readSample_ = 0;
    Seek(0);
    if (!leadingKnown_ && GetStatus() == kSoundStatusOk)
        EnsureFrame(0);
    // The walk has already seen whole frames as far as the probe would
    // decode: such a stream cannot end early there, and walking the probe's
    // frames would only cost time (every file of the list of recordings is
    // opened for its length).
    const int64_t probeEnd = kLengthProbeFrames + leadingLost_;
    if (!leadingKnown_ || framesSeen <= probeEnd + 1 || totalFrames_ <= probeEnd) {
        Seek(kLengthProbeFrames * samplesPerFrame_);
        Seek(0);
    }
    // Nothing was decoded: no samples stand in the output buffer and the
    // filter banks never ran, so a read starts afresh, from the place the
    // seek back would have decoded from.
    probing_ = false;
    decoder_->Reset();
    readerValid_ = false;
    bufferedFrame_ = -1;
}

// ---- frame index ----

void LMp3SoundSource::AllocateIndex(int64_t capacity)
{
    if (capacity < 1)
        capacity = 1;
    IndexEntry* entries = new (std::nothrow) IndexEntry[size_t(capacity)];
    if (!entries) {
        index_.reset();
        indexSize_ = indexCapacity_ = 0;
        indexSpacing_ = 1;
        return;
    }
    for (int64_t i = 0; i < capacity; ++i)
        entries[i] = {kEmptyFrame, 0};
    const int64_t keep = std::min(indexSize_, capacity);
    if (index_)
        std::copy(index_.get(), index_.get() + keep, entries);
    index_.reset(entries);
    indexCapacity_ = capacity;
    indexSize_ = keep;
}

void LMp3SoundSource::RecordIndex(int64_t frame, int64_t offset)
{
    const int64_t e = frame / indexSpacing_;
    if (e >= kMaxIndexEntries)
        return;
    if (e >= indexSize_) {
        const int64_t size = std::min(std::max(2 * e, e + 1), kMaxIndexEntries);
        if (size > indexCapacity_) {
            AllocateIndex(std::min(std::max(size, 2 * indexCapacity_), kMaxIndexEntries));
            if (!index_)
                return;
        }
        indexSize_ = size;
    }
    IndexEntry& entry = index_[size_t(e)];
    if (entry.frame == kEmptyFrame) {
        entry = {frame, offset};
        indexHighest_ = std::max(indexHighest_, e);
    }
}

bool LMp3SoundSource::LookupIndex(int64_t frame, IndexEntry* entry) const
{
    if (!index_ || indexSize_ == 0 || indexHighest_ < 0)
        return false;
    int64_t e = std::min({frame / indexSpacing_, indexSize_ - 1, indexHighest_});
    for (; e >= 0; --e)
        if (index_[size_t(e)].frame != kEmptyFrame && index_[size_t(e)].frame <= frame) {
            *entry = index_[size_t(e)];
            return true;
        }
    return false;
}

// ---- decoding ----

void LMp3SoundSource::MarkEnd()
{
    totalFrames_ = nextStreamFrame_;
    lengthFinal_ = true;
}

bool LMp3SoundSource::Reposition(int64_t frame)
{
    decoder_->Reset();
    readerValid_ = true;
    runFromStart_ = frame == 0;
    bufferedFrame_ = -1;
    int64_t at = 0;
    int64_t offset = firstFrameOffset_;
    bool afterFrame = true;
    if (frame > 0) {
        IndexEntry entry;
        if (LookupIndex(frame, &entry)) {
            at = entry.frame;
            offset = entry.offset;
        } else if (!vbr_ && averageFrameBytes_ > 0.0) {
            // Constant bit rate: computed, one byte early so the sync finds the header.
            at = frame;
            offset = std::max(firstFrameOffset_, firstFrameOffset_ + int64_t(frame * averageFrameBytes_) - 1);
            afterFrame = false;
        }
    }
    while (at < frame) {
        FrameRef fr;
        if (!FindFrame(offset, true, &fr, true) || fr.offset + fr.header.frameBytes > audioEnd_) {
            nextStreamFrame_ = at;
            MarkEnd();
            return false;
        }
        RecordIndex(at, fr.offset);
        offset = fr.offset + fr.header.frameBytes;
        ++at;
    }
    nextStreamFrame_ = at;
    nextOffset_ = offset;
    nextOffsetAfterFrame_ = afterFrame;
    return true;
}

LMp3SoundSource::DecodeStatus LMp3SoundSource::DecodeNext()
{
    bufferedFrame_ = -1;
    FrameRef fr;
    if (!FindFrame(nextOffset_, true, &fr, nextOffsetAfterFrame_))
        return DecodeStatus::kEnd;
    const int32_t size = fr.header.frameBytes;
    if (fr.offset + size > audioEnd_ || ReadAt(fr.offset, frameBytes_.get(), size_t(size)) < size_t(size))
        return DecodeStatus::kEnd; // a truncated last frame ends the stream
    std::memset(frameBytes_.get() + size, 0, 16);
    const int64_t streamFrame = nextStreamFrame_;
    RecordIndex(streamFrame, fr.offset);
    nextStreamFrame_ = streamFrame + 1;
    nextOffset_ = fr.offset + size;
    nextOffsetAfterFrame_ = true;

    const int headerBytes = 4 + (fr.header.hasCrc ? 2 : 0);
    if (probing_) {
        // Whether the frame decodes, with the bit reservoir kept as decoding
        // keeps it: all the length needs.
        const LMp3LayerIIIDecoder::Result result =
            decoder_->AdmitFrame(fr.header, frameBytes_.get() + headerBytes, size_t(size - headerBytes));
        const bool lost =
            result != LMp3LayerIIIDecoder::kDecoded && (!leadingKnown_ || streamFrame < leadingLost_);
        return lost ? DecodeStatus::kLost : DecodeStatus::kDecoded;
    }
    float* decoded = decoded_.get();
    const LMp3LayerIIIDecoder::Result result = decoder_->DecodeFrame(
        fr.header, frameBytes_.get() + headerBytes, size_t(size - headerBytes), decoded);
    if (result != LMp3LayerIIIDecoder::kDecoded) {
        if (!leadingKnown_ || streamFrame < leadingLost_)
            return DecodeStatus::kLost;
        // Inside the stream a frame that cannot be decoded lets the previous one fade out.
        decoder_->DecodeSilence(fr.header, decoded);
    }

    LMp3LayerIIIDecoder::ToSamples(decoded, samplesPerFrame_, fr.header.channels, channels_, kSampleClamp,
                                   output_.get());
    return DecodeStatus::kDecoded;
}

bool LMp3SoundSource::EnsureFrame(int64_t frame)
{
    if (frame < 0)
        return false;
    if (bufferedFrame_ == frame)
        return true;
    if (!leadingKnown_) {
        // The frames before the first decodable one do not count.
        if (!Reposition(0))
            return false;
        leadingLost_ = 0;
        for (;;) {
            const DecodeStatus st = DecodeNext();
            if (st == DecodeStatus::kEnd) {
                leadingKnown_ = true;
                leadingLost_ = nextStreamFrame_;
                MarkEnd();
                return false;
            }
            if (st == DecodeStatus::kDecoded)
                break;
            ++leadingLost_;
        }
        leadingKnown_ = true;
        bufferedFrame_ = 0;
        if (frame == 0)
            return true;
    }
    const int64_t target = frame + leadingLost_;
    if (lengthFinal_ && target >= totalFrames_)
        return false;
    if (!readerValid_ || target < nextStreamFrame_ || target > nextStreamFrame_ + kSeekPreroll) {
        if (!Reposition(std::max<int64_t>(target - kSeekPreroll, 0)))
            return false;
    }
    while (nextStreamFrame_ <= target) {
        if (DecodeNext() == DecodeStatus::kEnd) {
            MarkEnd();
            return false;
        }
    }
    bufferedFrame_ = frame;
    if (target >= totalFrames_)
        totalFrames_ = target + 1; // an estimated count was short
    return true;
}

// ---- source interface ----

int64_t LMp3SoundSource::GetPosition()
{
    return readSample_ - StartSample();
}

int64_t LMp3SoundSource::GetLength()
{
    return LengthInFrames();
}

int64_t LMp3SoundSource::LengthInFrames() const
{
    int64_t length = (totalFrames_ - leadingLost_) * samplesPerFrame_;
    if (skipCodecDelays_)
        length -= encoderDelay_ + encoderPadding_;
    return std::max<int64_t>(length, 0);
}

void LMp3SoundSource::Seek(int64_t frame)
{
    if (GetStatus() != kSoundStatusOk || frame == GetPosition() || totalFrames_ < 1)
        return;
    const int64_t readSample = frame + StartSample();
    const bool inStream = readSample >= 1 && readSample < (totalFrames_ - leadingLost_) * samplesPerFrame_;
    // A seek decodes its frame afresh from kSeekPreroll frames before it, and
    // near the start that is from the first frame. A reader that has decoded
    // every frame from the first since it last started, and has not passed
    // the place yet, is on that very way: it decodes on from where it stands
    // and gives the same samples, where starting again would decode its
    // frames a second time.
    const int64_t target = readSample / samplesPerFrame_ + leadingLost_;
    const bool onTheWay = inStream && readerValid_ && runFromStart_ && leadingKnown_ &&
                          target <= kSeekPreroll &&
                          (target >= nextStreamFrame_ || bufferedFrame_ == readSample / samplesPerFrame_);
    if (!onTheWay) {
        decoder_->Reset();
        readerValid_ = false;
        bufferedFrame_ = -1;
    }
    readSample_ = readSample;
    if (!inStream)
        return;
    EnsureFrame(readSample_ / samplesPerFrame_);
}

int64_t LMp3SoundSource::Read(int32_t* buffer, int64_t frames)
{
    const int channels = channels_;
    int64_t done = 0;
    int64_t delivered = 0;
    while (done < frames) {
        const int64_t position = readSample_ - StartSample();
        int64_t length = GetLength();
        int64_t count = frames - done;
        if (GetStatus() != kSoundStatusOk) {
            // nothing to decode: silence
        } else if (position < 0) {
            count = std::min(count, -position);
        } else if (position < length) {
            const int64_t frame = readSample_ / samplesPerFrame_;
            if (frame + leadingLost_ >= totalFrames_ && lengthFinal_) {
                // The decoder's delay reaches past the last frame: nothing was decoded there.
                count = std::min(count, length - position);
            } else if (!EnsureFrame(frame)) {
                continue; // the length has just been corrected (and is now final)
            } else {
                const int64_t offset = readSample_ - frame * samplesPerFrame_;
                count = std::min({count, samplesPerFrame_ - offset, length - position});
                std::memcpy(buffer + done * channels, output_.get() + offset * channels,
                            size_t(count * channels) * sizeof(int32_t));
                readSample_ += count;
                done += count;
                delivered += count;
                continue;
            }
        } else {
            // At the length: a count that was only estimated grows while frames follow.
            const int64_t frame = readSample_ / samplesPerFrame_;
            if (!lengthFinal_ && frame + leadingLost_ >= totalFrames_ && EnsureFrame(frame))
                continue;
        }
        std::memset(buffer + done * channels, 0, size_t(count * channels) * sizeof(int32_t));
        readSample_ += count;
        done += count;
    }
    return delivered;
}
