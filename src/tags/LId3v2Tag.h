#pragma once
// ID3v2 tags: read in versions 2.2, 2.3 and 2.4, written as version 2.3 with
// its text in UTF-16. The same reader and writer serve the tag at the start
// of an MP3 file and the tag inside a WAV file's "id3 " chunk.
//
// Frames that the record cannot hold (private data, user-defined texts,
// encrypted frames, a second comment or picture, a text of several values
// kept apart) are collected as version 2.3 frames while reading, their
// strings in an encoding version 2.3 has, compressed ones inflated, and
// written back after the record's own frames, so a rewrite never drops
// what another program stored.

#include "tags/LAudioTagMap.h"
#include "tags/LTagFileError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LId3v2Header
{
    uint8_t version = 0;
    uint8_t revision = 0;
    uint8_t flags = 0;
    uint32_t size = 0;      // bytes after the 10-byte header (footer not included)
    int64_t dataOffset = 0; // the offset just past the header
};

// Tags this large are not believed: no tag holds that much, and reading one
// would take the memory of a damaged length field at its word.
inline constexpr uint32_t kId3v2MaxTagSize = 256u << 20;
// The largest new picture the writer stores: anything larger is not
// artwork. A larger one a file already held stays while it is unchanged.
inline constexpr int64_t kId3v2MaxPictureBytes = 64 << 20;
// The largest tag a reader takes in (a few pictures of the largest size): a
// tag holds the whole of itself in memory while it is read, so a larger one
// is refused with its reason rather than read, and a rewrite, which would
// have to drop what it could not read, is refused too. The writer makes no
// larger tag.
inline constexpr uint32_t kId3v2MaxReadTagSize = 128u << 20;
// The reason given for a tag beyond that bound.
inline constexpr const char* kId3v2TagTooLargeText = "its ID3v2 tag is larger than 128 MB, so it is not read";
// The reason given for a tag whose frames cannot be found.
inline constexpr const char* kId3v2TagUnreadableText =
    "its ID3v2 tag is damaged where its frames begin, so it is not read";

// Complete version 2.3 frames (headers included), back to back.
using LId3v2CarriedFrames = std::vector<uint8_t>;

// The record key of a frame id ("TIT2" -> "TITLE"); any other id is its own key.
const char* Id3FrameIdToKey(const char* id);
// The frame id of a record key ("TITLE" -> "TIT2", "DATE" -> "TDAT"); any other key is its own id.
const char* KeyToId3FrameId(const char* key);
// Whether the writer stores the key in a frame of its own.
bool IsId3WritableKey(const char* key);
// Date frames whose text says no date or time the reader can take ("1",
// "xx12", "25:99") come into the record under their own id ("ID3/TYER") and
// are written back as they stood, unless the record's "DATE" or "TIME" gives
// a frame of that id. Whether the record holds such a frame: the file has a
// date, though none that reads.
bool Id3RecordHoldsUnreadDate(const LAudioTagMap& tags);
// Takes those frames out of the record: the user gave a date of their own.
void Id3ForgetUnreadDate(LAudioTagMap* tags);

// Reads the tag whose header starts at `tag` (length bytes available) into the
// record; ID3v2 values replace what the record holds. True when a valid
// header was there, also for a tag without frames. carried, when given,
// receives the frames the record cannot hold. Without keepArtwork the
// picture is chosen but not saved (for a rewrite that only needs to know
// which frames to carry). unreadable, when given, says whether the header
// was there but the frames behind it could not be found (an extended header
// that leads nowhere, a version 2.2 tag compressed): a rewrite would lose
// them.
bool ParseId3v2Tag(LAudioTagMap* tags, const uint8_t* tag, size_t length, LId3v2CarriedFrames* carried,
                   bool keepArtwork = true, bool* unreadable = nullptr);
// The same for the tag at offset in an open file. A tag beyond
// kId3v2MaxReadTagSize is not read (false).
bool ReadId3v2Tag(LAudioTagMap* tags, int fd, int64_t offset, LId3v2CarriedFrames* carried = nullptr,
                  bool keepArtwork = true, bool* unreadable = nullptr);

// Sets the record's comment, lyrics, web page and rating to those the
// frames show, as a read of one tag holding them all does: what a write of
// those frames as one tag compares the record with.
void Id3ShowChosenFrames(LAudioTagMap* tags, const LId3v2CarriedFrames& frames);

// What BuildId3v2Tag returns, output empty, when it makes no tag: the tag
// would be larger than kId3v2MaxReadTagSize; the record's new picture is
// larger than kId3v2MaxPictureBytes.
inline constexpr int kId3v2TagTooLargeToBuild = -1;
inline constexpr int kId3v2PictureTooLargeToBuild = -2;
// Why a write of the tag BuildId3v2Tag refused (built below zero) is refused.
LTagFileError Id3v2BuildRefusal(int built);

// The complete version 2.3 tag for the record (and the carried frames after
// its own), header included. Returns the number of frames; with none the
// output is empty, because an empty tag is no tag. Below zero (see above)
// when it makes no tag. onlyDateAndTime, when
// given, says whether the record's own frames are only a date and a time
// (TYER, TDAT, TIME, TDRC): too little to replace a file's tag with. "DATE"
// is written as TYER and, for a day, TDAT, "TIME" as TIME; a year and
// month, which TDAT cannot say, as a TDRC timestamp alone, and so a day and
// a time to the second, which TIME cannot say.
int BuildId3v2Tag(const LAudioTagMap* tags, const LId3v2CarriedFrames* carried, std::vector<uint8_t>* out,
                  bool* onlyDateAndTime = nullptr);
// Writes the tag for the record at offset; header receives what was written.
// False when there was nothing to write (no frame, or only a date and a time)
// or the write failed.
bool WriteId3v2Tag(int fd, int64_t offset, LId3v2Header* header, const LAudioTagMap* tags,
                   const LId3v2CarriedFrames* carried = nullptr);

// The strict check of the tag at the start of a file, used to decide how many
// bytes of an old tag a rewrite leaves out: "ID3", version and revision not
// FF, each size byte below 80 hex, and the tag not larger than the file.
bool ReadId3v2Header(int fd, LId3v2Header* header);
// How many bytes the tag at the start of the file spans (a footer included);
// 0 when the strict check finds none.
int64_t Id3v2TagSpan(int fd);

// Replaces the ID3v2 tag at the start of the file with the record's, through
// a copy beside the file that is renamed over it. A record without frames
// removes the tag.
bool RewriteId3v2Tag(const LAudioTagMap* tags, const char* path);

// Whether the tag whose header is at offset is a well-formed one larger than
// a reader takes in.
bool LId3v2TagTooLargeToRead(int fd, int64_t offset);

// ID3v2 at the start of the file, then ID3v1 for the keys still missing.
// Non-zero when either tag was found. refusal (optional) receives why a tag
// that is there was not read ("" when none was refused).
int ReadId3Tags(LAudioTagMap* tags, const char* path, std::string* refusal = nullptr);
