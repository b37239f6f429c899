#pragma once
// Tag access for the files whose extension (compared without regard to case)
// is ".wav", ".mp1", ".mp2" or ".mp3"; other files are not handled here. The
// file's content chooses the kind of tag, as it chooses the reader: a RIFF/WAVE
// file keeps its tags in RIFF chunks, MPEG audio in ID3v1 and ID3v2, whatever
// the name says.

#include "tags/LAudioTagMap.h"
#include "tags/LTagFileError.h"
#include "tags/LTagFileReplace.h"

#include <functional>
#include <string>

// Reads the file's tags into the record. ".wav": the tag chunks, result 1 even
// when the file holds none or cannot be opened. MPEG audio: ID3v2, then ID3v1
// for the keys still missing; non-zero when either was found. Anything else: 0.
// ID3v2 values and those of a WAV "id3 " chunk replace what the record holds;
// the others only fill keys the record does not hold.
// refusal (optional) receives why a tag that is there was not read (larger
// than a tag reader takes in); "" otherwise.
int ReadAudioFileTags(LAudioTagMap* tags, const char* path, std::string* refusal = nullptr);

// Writes the record into the file's tags; non-zero on success. The file must
// exist; it is rewritten through a copy beside it, so a failure leaves it as
// it was. Any other extension gives 0.
int WriteAudioFileTags(const LAudioTagMap* tags, const char* path);
// The same, telling why it failed.
// detail, when given, receives the particulars of a damaged file (which chunk, where).
int WriteAudioFileTags(const LAudioTagMap* tags, const char* path, LTagFileError* error,
                       std::string* detail = nullptr);
// The same, written only over the version of the file the record was read
// from (readFrom, when given): a file another process rewrote since is left
// as it is, with kChangedMeanwhile.
int WriteAudioFileTags(const LAudioTagMap* tags, const char* path, LTagFileError* error, std::string* detail,
                       const LTagFileVersion* readFrom);

// Reads the file's tags, lets edit change the record and writes it back;
// non-zero on success, error and detail as above. A rewrite by another
// process that lands between the read and the write makes it read the file
// again and edit anew, so that neither write undoes the other.
int UpdateAudioFileTags(const char* path, const std::function<void(LAudioTagMap*)>& edit,
                        LTagFileError* error = nullptr, std::string* detail = nullptr);

// The kind of tag storage the extension stands for.
enum class LTagFileKind { kNone, kMpeg, kWave };
LTagFileKind LTagFileKindOfPath(const char* path);
// The kind the file's content calls for, among files of those extensions: a
// RIFF/RIFX/RF64 start is WAV, an ID3v2 tag or an MPEG layer I, II or III
// frame first (or an ID3v1 record alone) is MPEG. A file named as MPEG audio
// that holds none is kNone, refusal (when given) saying why; a file that
// cannot be read is taken by its name.
LTagFileKind LTagFileKindOfFile(const char* path, LTagFileError* refusal = nullptr);

// Whether a file of the kind keeps the record key when its tags are written.
// A key the kind has no place for is dropped by the writer: a caller that was
// asked for one can say so instead of reporting a write that did not happen.
bool LTagFileStoresKey(LTagFileKind kind, const char* key);
