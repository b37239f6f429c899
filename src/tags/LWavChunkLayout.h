#pragma once
// Whether the chunks of a RIFF/WAVE file add up, checked before its tags are
// rewritten. The rewrite blanks, fills and appends chunks where their sizes
// say they are; when a size is wrong those places lie inside other chunks,
// often inside the audio, so a file whose layout does not add up is refused
// instead of "repaired".

#include <cstdint>
#include <string>

// True when, from the first chunk to the end of the RIFF form (or of the file,
// when the RIFF size is plainly wrong: see LRiffFormEnd), every chunk header
// sits where the previous chunk's padded size puts it, every chunk ends within
// the file, and there is a "data" chunk. A "data" chunk that is the last and
// runs past the end of the file is a recording cut short, and one of size 0
// in a form of unknown size a stream's audio running to the end of the file:
// the rewrite writes their true sizes, and they pass. A RIFF size that ends
// the form before its "data" chunk is named as the damage.
// Otherwise false, with what is wrong in *damage (offsets in bytes from the
// start of the file).
bool LCheckWavChunkLayout(int fd, int64_t fileSize, std::string* damage);
