/*
 * Turns titles with '&' mnemonic marks into plain text: LStripMnemonics drops single marks and
 * keeps one '&' for each doubled one, and LStripMenuText then also cuts the result at the first
 * tab.
 */
#include "gui/framework/LMenuText.h"

#include "foundation/text/LTextBuffer.h"

#include <string>

void LStripMnemonics(char* dest, const char* text)
{
    dest[0] = '\0';
    if (!text)
        return;
    std::string plain;
    for (const char* p = text; *p; ++p) {
        if (*p == '&') {
            // A single mark is skipped, a trailing one included, whose next byte is the
            // terminator.
            if (p[1] != '&')
                continue;
            ++p; // a doubled mark stands for one '&'
        }
        plain.push_back(*p);
    }
    LStrCopyText(dest, plain.c_str());
}

void LStripMenuText(char* dest, const char* text)
{
    LStripMnemonics(dest, text);
    for (char* p = dest; *p; ++p) {
        if (*p == '\t') {
            *p = '\0';
            break;
        }
    }
}
