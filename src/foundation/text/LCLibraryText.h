#pragma once
// Texts made by the C library's rules: lower-casing in place and integer
// texts in radix 8, 10 or 16.

#include <cstdint>

// Lower-cases every byte with the C library's rules; returns `text`.
char* LToLowerInPlace(char* text);

// "%llo" for radix 8, "%llx" for radix 16, "%lld" otherwise; `dest` holds at
// least 24 bytes. Returns dest.
char* LIntToString(int64_t value, char* dest, int radix);
