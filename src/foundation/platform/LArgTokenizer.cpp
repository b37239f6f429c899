/*
 * Walks a command text one word at a time, each call to Next consuming a word from position into
 * token.
 */
#include "foundation/platform/LArgTokenizer.h"

namespace {

// Bytes 1 to 32 count as blanks; bytes above 127 stay word characters.
bool IsBlank(char ch)
{
    return static_cast<unsigned char>(ch) < 33 && ch != '\0';
}

} // namespace

bool LArgTokenizer::Next()
{
    token.Clear();
    while (IsBlank(*position))
        ++position;
    if (*position == '\0')
        return false;
    bool quoted = false;
    // An opening quote may come mid-word, and the closing one ends the word at once, so "ab"cd
    // gives ab, then cd; a backslash before a space adds the space inside or outside quotes.
    while (*position) {
        const char ch = *position;
        if (ch == '"') {
            ++position;
            if (quoted)
                return !token.IsEmpty(); // the closing quote ends the word
            quoted = true;
            continue;
        }
        if (ch == '\\' && position[1] == ' ') {
            token.AppendChar(' ');
            position += 2;
            continue;
        }
        if (!quoted && IsBlank(ch)) {
            ++position;
            break;
        }
        token.AppendChar(ch);
        ++position;
    }
    return !token.IsEmpty();
}

uint32_t LCountArgTokensAfterFirst(const char* text)
{
    LArgTokenizer tokenizer(text);
    uint32_t count = 0;
    while (tokenizer.Next())
        ++count;
    // The first word is the command itself, so "cp a b" counts 2.
    return count > 0 ? count - 1 : 0;
}
