// Feeds arbitrary bytes to the XML reader, writes the tree back and reads
// that again: nothing may crash, leak or read out of bounds, and an error
// always carries its line and column. Well-formed UTF-8 in gives well-formed
// UTF-8 out: no cut may split a character.

#include "foundation/text/LUtf8.h"
#include "foundation/xml/LXmlParser.h"
#include "foundation/xml/LXmlWriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sanitizer/asan_interface.h>
#include <string>

namespace {

// A deeply nested input writes back hundreds of times its size (every line
// is indented by its depth, and the second writing indents what the first
// wrote again), and a fresh block that big is faulted in page by page for
// every input. Each text is written into a block kept from input to input
// instead; the bytes past its terminator are poisoned, so that a read beyond
// it is caught as at the end of a block of the text's own size.
class KeptText
{
public:
    LStringLongTemplate<char>& Begin()
    {
        if (text_.data)
            ASAN_UNPOISON_MEMORY_REGION(text_.data, text_.capacity);
        text_.Clear();
        text_.Reserve(260);
        return text_;
    }
    void End()
    {
        if (text_.data)
            ASAN_POISON_MEMORY_REGION(text_.data + text_.length + 1, text_.capacity - text_.length - 1);
    }

private:
    LStringLongTemplate<char> text_;
};

// Every limit of the reader is within reach of a few hundred bytes (the
// deepest nesting it takes is 257 tags of three bytes, its longest entity
// name 24 bytes), so a longer input only repeats what its first kilobytes
// reach at a cost that grows with its size (nested deeply, it writes back
// hundreds of times its size). A ten-minute run grows its inputs towards the
// largest the fuzzer makes, and slowed to a third of its first minute.
constexpr size_t kMostBytes = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMostBytes)
        return 0;
    // The reader works on a terminated text; the first byte picks whether
    // white space is kept, as the settings store's documents do.
    bool preserve = size > 0 && (data[0] & 1);
    std::string text(reinterpret_cast<const char*>(data), size);

    LXmlDocument document(preserve);
    LXmlReader reader(text.c_str());
    bool ok = LXmlParser::ParseText(&document, &reader);
    if (!ok && std::strncmp(reader.error, "Ln ", 3) != 0)
        std::abort();

    static KeptText keptWritten;
    static KeptText keptRewritten;
    LStringLongTemplate<char>& written = keptWritten.Begin();
    LXmlWriter::WriteDocument(&document, &written);
    keptWritten.End();
    if (LUtf8IsValid(text.c_str()) && !LUtf8IsValid(written.data))
        std::abort();
    LXmlDocument again(preserve);
    LXmlReader second(written.data);
    LXmlParser::ParseText(&again, &second);
    LStringLongTemplate<char>& rewritten = keptRewritten.Begin();
    LXmlWriter::WriteDocument(&again, &rewritten);
    keptRewritten.End();
    return 0;
}
