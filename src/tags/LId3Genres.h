#pragma once
// The ID3v1 genre list: a genre byte in ID3v1 and a "(n)" reference in an
// ID3v2 TCON frame both index it; the tag editors offer its names.

inline constexpr int kId3GenreCount = 148;
// The genre byte that stands for "no genre". Not 148, the first index past
// our list: other programs carry longer lists, in which 148 is a genre of
// its own, while 255 means none to all of them.
inline constexpr int kId3NoGenre = 255;

extern const char* const kId3GenreNames[kId3GenreCount];

// The name of a genre index, or null outside the list.
const char* Id3GenreName(int index);
// The index of a genre name compared without regard to case; -1 when it is not in the list.
int Id3GenreIndex(const char* name);
