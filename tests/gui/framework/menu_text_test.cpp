// Menu and button titles shown without their mnemonic marks and shortcuts.

#include "gui/framework/LMenuText.h"

#include <gtest/gtest.h>

#include <string>

TEST(MenuText, MnemonicsAndShortcutsGoAway)
{
    // mnemonics is the result of LStripMnemonics, which drops a single '&', turns "&&" into '&'
    // and keeps the tab part. menu is the result of LStripMenuText, which also cuts at the tab. In
    // "a&&&b", "&&" gives '&' and the next '&' marks 'b', so the result is "a&b".
    struct Case
    {
        const char* text;
        const char* mnemonics;
        const char* menu;
    } cases[] = {
        {"&File", "File", "File"},
        {"Save && Exit", "Save & Exit", "Save & Exit"},
        {"&Open...\tCtrl+O", "Open...\tCtrl+O", "Open..."},
        {"a&&&b", "a&b", "a&b"},
        {"trailing&", "trailing", "trailing"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        char dest[260];
        LStripMnemonics(dest, c.text);
        EXPECT_STREQ(dest, c.mnemonics) << c.text;
        LStripMenuText(dest, c.text);
        EXPECT_STREQ(dest, c.menu) << c.text;
    }
    char dest[260] = "junk";
    // A null source gives an empty string and overwrites "junk".
    LStripMnemonics(dest, nullptr);
    EXPECT_STREQ(dest, "");
}

TEST(MenuText, LongTitleIsCutBetweenCharacters)
{
    std::string text;
    // 150 two-byte characters make 300 bytes. In a 260-byte buffer the result is 258 bytes, an
    // even count, so no character is split in half.
    while (text.size() < 300)
        text += "\xc3\xa9"; // two bytes each
    char dest[260];
    LStripMnemonics(dest, text.c_str());
    EXPECT_EQ(std::string(dest).size(), 258u);
}
