#pragma once
// The sound source of MP3 files: finds the layer III stream in the file (ID3
// tags stepped over, frame synchronisation), learns its length (Xing, VBRI
// and Info headers, the encoder tag with its delay and padding, or a scan),
// decodes it with LMp3LayerIIIDecoder and seeks through a frame index.
//
// A damaged or missing stretch of any length inside the stream is read past
// to the next run of frames. A stream that goes on at another sample rate,
// in another layer or as free-format frames of another size cannot be read
// on: the part before the first change is the stream (frames of the first
// stream after a stretch of another are not read either, or the stretch
// would vanish unheard), and the source says what it left unread, as it
// does a run of another rate in front of the stream.
//
// Positions skip the decoder's own delay of 529 samples and, when asked, the
// encoder's delay and padding, so that a file written by an encoder that
// records them reads back sample-exact.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/core/LSoundSource.h"
#include "audio/formats/mp3/LMp3FrameHeader.h"

class LMp3LayerIIIDecoder;

// What the encoder tag says beyond delay and padding (kept, not used by the engine).
struct LMp3EncoderInfo
{
    int32_t bitrateKbps = 160;
    char version[10] = {}; // e.g. "LAME3.100"
    uint8_t quality = 0;
    uint8_t vbrMethod = 0;
    uint8_t lowpass = 0;
    uint8_t stereoMode = 0;
    uint16_t preset = 0;
};

class LMp3SoundSource : public LSoundSource
{
public:
    // The decoder's delay: the first output sample of a stream is decoded sample 529.
    static constexpr int64_t kDecoderDelay = 529;

    // Opens path read-only and walks every frame header (exact length and
    // seek table from the start). indexNow takes the frames walked as the
    // length even where a tag counts fewer; skipCodecDelays drops the
    // encoder's delay and padding that an encoder tag records.
    LMp3SoundSource(const char* path, bool indexNow, bool skipCodecDelays);
    // Takes over fd, whose current offset is the start of the MP3 data.
    LMp3SoundSource(int fd, bool indexNow, bool skipCodecDelays);
    ~LMp3SoundSource() override;

    static LMp3SoundSource* Open(const char* path) { return new LMp3SoundSource(path, false, true); }
    // As Open, on a descriptor it takes over whose MP3 data starts at offset
    // 0, for a reader that wants the stream's facts (rate, channels, length)
    // rather than its samples. Reading still works and decodes from the
    // start. fileSize, when the caller has just learnt it, spares asking again.
    //
    // A long stream's length is taken without walking all its frames where
    // the file says it: a Xing or VBRI frame count, or the Info count of a
    // constant-rate stream, whose byte count is the file's and whose last
    // frames end the audio; a constant-rate stream's frames must also stand
    // where its rate puts them at points through the file. A stream with no
    // such frame is counted from its bytes where it is plainly of one rate:
    // the frames at its start, at more points through it and at its end all
    // of one bitrate and channel mode and where the rate puts them. A stretch
    // damaged in place (the file's size unchanged) between those points, or
    // one of another rate that takes whole frames' room, is then counted as
    // the frames whose room it takes: such a length is only an estimate
    // (IsLengthEstimated) until ConfirmLength walks the frames; decoding, and
    // every full open (which walks every frame), gives the exact length.
    // anyRate: a stream of a variable rate that counts no frames is not
    // walked either, its length being what the bitrates of its opening frames
    // suggest (IsLengthEstimated), for a caller that walks it later.
    static LMp3SoundSource* OpenForFacts(int fd, int64_t fileSize = -1, bool anyRate = false);

    int64_t Read(int32_t* buffer, int64_t frames) override;
    int64_t GetPosition() override;
    int64_t GetLength() override;
    void Seek(int64_t frame) override;

    // Facts about the stream (for tools and tests).
    int32_t GetSamplesPerFrame() const { return samplesPerFrame_; }
    int64_t GetTotalFrames() const { return totalFrames_; }
    int64_t GetLeadingFramesLost() const { return leadingLost_; }
    int32_t GetEncoderDelay() const { return encoderDelay_; }
    int32_t GetEncoderPadding() const { return encoderPadding_; }
    bool IsVariableBitrate() const { return vbr_; }
    bool IsHeaderCountKnown() const { return headerCountKnown_; }
    const LMp3EncoderInfo& GetEncoderInfo() const { return encoderInfo_; }
    // Granules decoded as silence because the stream was damaged there.
    int64_t GetDamagedGranules() const;
    // Whether the length was taken without walking every frame (a long stream opened for its facts).
    bool IsLengthTakenWithoutWalk() const { return lengthWithoutWalk_; }
    // Whether the length is only what the bytes of a constant-rate stream
    // that counts none of its frames suggest: frames of another bitrate that
    // take whole frames' room between the points looked at leave every frame
    // where the rate puts one, so nothing in the file has borne the count out.
    bool IsLengthEstimated() const { return lengthEstimated_; }
    // Walks every frame of a stream whose length is estimated, making the
    // length the one decoding gives (and finding any change of rate in it).
    void ConfirmLength();
    // Walks every frame of a stream whose length was taken without a walk
    // (a count the file bears out at the points looked at, or an estimate):
    // the length becomes the one decoding gives, with any change of rate
    // or damage between those points found. A walk of a long file reads all
    // of it: stop (optional), once set, ends it within a few thousand frames
    // or a few kilobytes of junk, and the source is left as it was, its length
    // still the one taken without a walk (IsLengthTakenWithoutWalk).
    void WalkLength(const std::atomic<bool>* stop = nullptr);
    // Bytes read from the file so far (what opening costs, for tools and tests).
    int64_t GetBytesRead() const { return bytesRead_; }
    // Where frames of another stream (another sample rate, MPEG version or
    // layer, or free-format frames of another size) take over, which the
    // source does not read: -1 when there are none.
    int64_t GetUnreadStreamOffset() const { return unreadOffset_; }
    int32_t GetUnreadStreamRate() const { return unreadRate_; }
    // For the user: what of the file is not read and why; empty when all of it is read.
    std::string DescribeUnreadPart() const;
    // Whether any of the stream is left unread: after the part read, or
    // frames of another rate in front of it.
    bool IsReadInPart() const { return unreadOffset_ >= 0 || leadingUnreadFrom_ >= 0; }

private:
    struct FrameRef
    {
        LMp3FrameHeader header;
        int64_t offset = 0;
    };
    struct IndexEntry
    {
        int64_t frame;
        int64_t offset;
    };
    enum class DecodeStatus { kDecoded, kLost, kEnd };
    struct ForFacts
    {
        int64_t fileSize;
        bool anyRate;
    };
    LMp3SoundSource(int fd, ForFacts);
    // Frame header fields a run of frames of one stream shares.
    bool MatchesStream(const LMp3FrameHeader& h) const;
    // What walking the frame headers after the first frame saw.
    struct FrameWalk
    {
        int walked = 0;           // frames walked
        int64_t bytes = 0;        // the bytes they take
        int64_t bitrateSum = 0;   // kbit/s
        int32_t firstBitrate = 0; // of the first frame walked
        bool stereoSeen = false;  // any stereo frame, the first frame included
        bool oneForm = true;      // every frame walked has the first walked one's bitrate and mode
    };

    // Opening: the steps of reading the stream's facts; factsOnly lets a long
    // stream's length be taken without walking every frame.
    void Initialise(bool indexNow, bool factsOnly = false);
    // Finds where the audio starts (after ID3v2 tags) and ends (before an
    // ID3v1 tag). False for a file with no room for audio.
    bool LocateAudio(int64_t* start);
    // Finds the first frame from start; false when there is none.
    bool FindFirstFrame(int64_t start, FrameRef* first);
    // Whether `first` starts fewer than kLeadingRunFrames frames of its rate
    // that run into frames of another rate going on: *after is where those
    // start. A run of kChangeFrames or more is noted as left unread.
    bool ShortRunBeforeOtherStream(const FrameRef& first, int64_t* after);
    // Whether frames of header's rate (free-format ones included) follow one
    // another from `at` as a run after junk does.
    bool OtherRunFollows(int64_t at, const LMp3FrameHeader& header);
    // Reads a Xing, Info or VBRI tag in the first frame (frame count, encoder
    // facts). True when the first frame is such a tag rather than audio.
    bool ReadStreamTag(const FrameRef& first);
    bool PlausibleFrameCount(uint32_t count, int64_t from) const;
    // Walks the headers of the frames after the first (a bounded number).
    FrameWalk WalkFrames(const FrameRef& first);
    // The frame count and average frame size from the tag or the walk.
    void EstimateLength(const FrameRef& first, bool firstIsTag, const FrameWalk& walk);
    // Sizes the frame index for the frames the stream is thought to hold.
    void PrepareIndex();
    // Makes the frame index, counting every frame: the length of a stream
    // without a frame count, and the check of a tag's count. False, with the
    // length left alone, when the walk was stopped.
    bool IndexFrames(bool indexNow);
    // Whether the walk under way has been asked to stop.
    bool WalkStopped() const { return stopWalk_ != nullptr && stopWalk_->load(std::memory_order_relaxed); }
    // Takes the length of a long stream without walking its frames; false
    // when its file does not plainly say it (the frames are then walked).
    bool TakeLengthWithoutWalk();
    bool TakeTagCountWithoutWalk();
    // Whether the sizes of frames met through the stream bear out the frame
    // count a Xing or VBRI header gives (totalFrames_).
    bool FrameSizesBearOutCount();
    bool TakeConstantRateLength();
    // The length of a stream without a frame count (no Xing, Info or VBRI
    // frame) from its bytes, where every frame looked at bears out one rate.
    bool TakeUntaggedConstantRateLength();
    // Walks the frames from `from` one right after another to the end of the
    // audio; false when one is not of the stream's one bitrate and mode or
    // the run breaks off before the end.
    bool WalkRunToEnd(FrameRef from, int64_t* count, int64_t* end);
    // The frame of a constant-rate stream that its rate puts at frame number
    // n: a header of the stream's bitrate and mode within a few bytes of the
    // place, followed by frames of that bitrate and mode. False when none is there.
    bool FrameWhereRatePutsIt(int64_t n, FrameRef* found);
    // Walks the frames from `from` to the end of the stream; returns how many,
    // *end where the last ends, and false when one has another bitrate than
    // `bitrate` (0: any).
    bool WalkToEnd(FrameRef from, int32_t bitrate, int64_t* count, int64_t* end);
    // Whether the walk that ended at `at` stands at the end of the audio (or
    // at a tag after it).
    bool EndsTheAudio(int64_t at);
    // Whether frames of another stream (another sample rate, MPEG version or
    // layer, or free-format frames of another size), `header` the first,
    // follow one another from `at`: the stream goes on in a form the source
    // does not read on into. `afterFrame`: `at` is where a frame of the
    // stream ended, so one such frame with the stream going on after it is
    // one too.
    bool OtherStreamRunsFrom(int64_t at, const LMpegFrameSketch& header, bool afterFrame);
    // Whether the free-format frame of the stream at `at` is not followed
    // by another where the stream's frame size puts one.
    bool FreeFormatSizeBreaksAt(const LMp3FrameHeader& header, int64_t at);
    // OtherStreamRunsFrom for the header at `at`, noting the change when it does.
    bool OtherStreamStartsAt(int64_t at, bool afterFrame);
    // Whether the frame at `at` is of another stream than this one; the
    // unpadded size of a free-format one, measured, in *freeBytes.
    bool IsOtherStream(int64_t at, const LMpegFrameSketch& frame, int32_t* freeBytes);
    // Parses the header of any layer at `at`; false where there is none.
    bool SketchAt(int64_t at, LMpegFrameSketch* sketch);
    // Whether the audio ends at `at` or a run of the stream's own frames starts there.
    bool StreamGoesOnAt(int64_t at);
    // Notes that the stream changes to frame's stream at `at` (the first such place counts).
    void NoteStreamChange(int64_t at, const LMpegFrameSketch& frame);
    // Checks the first frames decode (without decoding them); framesSeen: whole frames the walk saw.
    void ProbeStart(int64_t framesSeen);
    // Buffered reads at absolute offsets; returns the bytes read.
    size_t ReadAt(int64_t offset, void* dst, size_t count);
    // Steps over ID3v2 tags found at offset; returns the offset after them.
    int64_t SkipId3v2(int64_t offset, bool atFileStart);
    // Whether `frames` more frames of the stream (or the end of the audio, or
    // an ID3 tag) follow one another from the frame at `at`.
    bool RunFollows(const LMp3FrameHeader& header, int64_t at, int frames);
    // Whether a free-format frame of the stream's rate at `at` (where a frame
    // of the stream ended: atFrameEnd) starts a run of such frames, whose
    // size it learns; a stream of the table's bitrates then reads on into it.
    bool FreeFormatGoesOnAt(const LMp3FrameHeader& header, int64_t at, bool atFrameEnd);
    // Whether an ID3 tag inside the stream that says it ends at `after` does:
    // the stream (or another tag, or the end of the audio) goes on there.
    bool TagEndsWhereStreamGoesOn(int64_t after);
    // Finds a header from offset. With matchStream only headers of this
    // stream count and the search goes on to the end of the audio; without,
    // it slides at most 65535 bytes (the leading bytes of a file).
    // `afterFrame`: offset is where a frame of the stream ended.
    bool FindFrame(int64_t offset, bool matchStream, FrameRef* found, bool afterFrame = false);
    // The first offset from `from` (before end) whose byte may start a header
    // (or, with tags, an ID3 tag), looking only at bytes the cache holds; where
    // the cached bytes end (or end) when none does, `from` when the cache does
    // not hold it.
    int64_t SkipToCandidate(int64_t from, int64_t end, bool tags) const;
    // Learns the size of a free-format stream from the distance to the next header.
    bool LearnFreeFormatSize(const FrameRef& first);
    // The size of the free-format frame at `at` (padding included): the
    // distance, at least `minimum`, to the next header of its fixed fields;
    // 0 when none is within a frame's reach.
    int32_t MeasureFreeFormatFrame(int64_t at, int32_t minimum);
    bool CompleteHeader(LMp3FrameHeader* header) const;
    void ReadEncoderTag(int64_t position);

    // Frame index of stream frames (counted from the first audio frame).
    void RecordIndex(int64_t frame, int64_t offset);
    bool LookupIndex(int64_t frame, IndexEntry* entry) const;
    void AllocateIndex(int64_t capacity);

    // Moves the frame reader to stream frame `frame`, resetting the decoder.
    // False when the stream ends before it (the length is corrected).
    bool Reposition(int64_t frame);
    // Reads and decodes the next stream frame into the output buffer.
    DecodeStatus DecodeNext();
    // Makes the output buffer hold decoded frame `frame`; false past the end.
    bool EnsureFrame(int64_t frame);
    // Ends the stream at the frame reader's position.
    void MarkEnd();

    int64_t LengthInFrames() const;
    int64_t StartSample() const { return kDecoderDelay + (skipCodecDelays_ ? encoderDelay_ : 0); }

    // Stream facts.
    int64_t totalFrames_ = 0; // stream frames, leading lost ones included
    int64_t leadingLost_ = 0;
    bool lengthFinal_ = false; // the real end has been reached
    int32_t samplesPerFrame_ = 1152;
    bool skipCodecDelays_ = true;
    int32_t encoderDelay_ = 0;
    int32_t encoderPadding_ = 0;
    double averageFrameBytes_ = 0.0;
    bool vbr_ = false;
    bool headerCountKnown_ = false;
    bool paddedFrameSeen_ = false;
    bool streamTagSeen_ = false; // the first frame is a Xing, Info or VBRI frame, believed or not
    bool uniformStart_ = false;  // the frames opening walked are all of one bitrate and mode
    bool lengthWithoutWalk_ = false;
    bool lengthEstimated_ = false; // taken from the bytes alone, nothing counting the frames
    int32_t constantBitrate_ = 0;  // kbit/s of the audio frames of a stream read as constant-rate
    int64_t tagStreamBytes_ = 0;   // bytes a Xing, Info or VBRI header says the stream takes, 0 unknown
    int64_t tagFrameCount_ = 0;    // frames an Info header counts, 0 unknown
    int64_t tagFrameOffset_ = 0;   // where the frame holding that header starts
    int64_t unreadOffset_ = -1;
    int32_t unreadRate_ = 0;
    LMpegFrameSketch unreadFrame_; // the first frame of the stream not read on into
    // Frames of another rate in front of the stream, left unread: -1 when none.
    int64_t leadingUnreadFrom_ = -1;
    int64_t leadingUnreadTo_ = 0;
    int32_t leadingUnreadRate_ = 0;
    LMp3EncoderInfo encoderInfo_;
    LMp3FrameHeader streamHeader_; // the first frame: version, rate
    int32_t freeFormatBytes_ = 0;  // unpadded frame size of a free-format stream

    // The file.
    int fd_ = -1;
    int64_t fileSize_ = -1;        // unknown until opening measures it (or is told it)
    bool estimateAnyRate_ = false; // a variable rate without a count is estimated too (OpenForFacts)
    int64_t dataStart_ = 0;
    int64_t firstFrameOffset_ = 0;
    int64_t audioEnd_ = 0;
    int64_t encoderTagPosition_ = 0;
    std::unique_ptr<uint8_t[]> cache_;
    int64_t cacheOffset_ = 0;
    size_t cacheBytes_ = 0;
    size_t fillBytes_ = 0; // what a read into the cache asks for
    int64_t bytesRead_ = 0;

    // Frame reader and decoder.
    std::unique_ptr<LMp3LayerIIIDecoder> decoder_;
    int64_t nextStreamFrame_ = 0;
    int64_t nextOffset_ = 0;
    // Whether nextOffset_ is where a frame ended (not a place a seek computed).
    bool nextOffsetAfterFrame_ = true;
    bool readerValid_ = false;  // the decoder state follows the frames before nextStreamFrame_
    bool runFromStart_ = false; // ... every one of them from the first frame on
    bool leadingKnown_ = false;
    // Opening's probe: frames are checked to decode without decoding them.
    bool probing_ = false;
    // What stops the walk of WalkLength while it runs; null for none.
    const std::atomic<bool>* stopWalk_ = nullptr;
    std::unique_ptr<uint8_t[]> frameBytes_;
    std::unique_ptr<float[]> decoded_;  // one frame, interleaved floats
    std::unique_ptr<int32_t[]> output_; // one frame at the internal scale
    int64_t bufferedFrame_ = -1;        // decoded frame index the output buffer holds
    int64_t readSample_ = 0;            // read point in decoded samples

    // Frame index.
    std::unique_ptr<IndexEntry[]> index_;
    int64_t indexSize_ = 0;
    int64_t indexCapacity_ = 0;
    int64_t indexSpacing_ = 1;
    int64_t indexHighest_ = -1;
};
