#pragma once
// Canonical composition (Unicode normalisation form C), for file names that
// disc file systems record precomposed, and the cutting of those names to a
// disc's length.

#include <string>
#include <vector>

std::u32string LNfcCompose(const std::u32string& text);
// The same, handing back `text` itself when it is its own NFC.
std::u32string LNfcCompose(std::u32string&& text);

// UTF-8 in, NFC UTF-8 out; ill-formed bytes become U+FFFD.
std::string LNfcComposeUtf8(const std::string& text);

// UTF-8 into code points; ill-formed bytes become U+FFFD.
std::u32string LUtf8ToCodePointString(const std::string& text);
std::string LCodePointStringToUtf8(const std::u32string& text);

// The first `units` UTF-16 units of text, never ending inside a surrogate
// pair (Joliet and UDF count their names' lengths in those units).
std::u16string LCutUtf16Units(const std::u16string& text, std::size_t units);
