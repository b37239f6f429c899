#pragma once
// The byte scans of the RTF reader and writer: where a run of text, a
// control word's letters or its digits end, and how much of a text the
// writer copies as it stands. They are apart from the reader so that the
// fuzz build can leave their per-byte comparisons untraced.

#include <cstddef>

// The first '{', '}', '\\', CR or LF from `p`, or `end`.
const char* LRtfTextEnd(const char* p, const char* end);
// The first byte from `p` that is not an ASCII letter (control words are
// ASCII whatever the locale), or `end`.
const char* LRtfLettersEnd(const char* p, const char* end);
// The first byte from `p` that is not an ASCII digit, or `end`.
const char* LRtfDigitsEnd(const char* p, const char* end);
// How many bytes from `p` RTF takes as they stand: printable ASCII other
// than a backslash or a brace.
std::size_t LRtfPlainLength(const char* p, std::size_t size);
// Whether the `size` bytes from `p` are all ASCII.
bool LRtfIsAscii(const char* p, std::size_t size);
// Drops the control characters but the tab from the `size` bytes at `p`,
// closing up the rest; returns how many are left.
std::size_t LRtfDropControls(char* p, std::size_t size);
