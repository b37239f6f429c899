// Qt keys to our key codes: the codes the shortcut tables use come out of
// real key events and key-sequence texts.

#include "gui/qt/LQtKeys.h"

#include "gui/qt/LQtKeyboardLayout.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The layout tests read keys on: the system default of a machine may be
// any, so each test names its own.
void UseLayout(const char* name)
{
    setenv("XKB_DEFAULT_LAYOUT", name, 1);
    LForgetKeyboardLayout();
}

class KeysOnLayout : public ::testing::Test
{
protected:
    void SetUp() override { UseLayout("us"); }
    void TearDown() override { UseLayout("us"); }
};

TEST_F(KeysOnLayout, SequenceTexts)
{
    struct Case
    {
        const char* text;
        uint32_t code;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Shift+/", 0x3002F, "Ctrl+Shift+/"},
        // The shifted character names the same key.
        {"Ctrl+Shift+?", 0x3002F, "Ctrl+Shift+/"},
        {"Ctrl+Shift+!", 0x30031, "Ctrl+Shift+1"},
        {"Ctrl+Q", 0x10051, "Ctrl+Q"},
        {"Ctrl+,", 0x1002C, "Ctrl+,"},
        {"Ctrl+Alt+H", 0x90048, "Ctrl+Alt+H"},
        {"Meta+Ctrl+Alt+R", 0x190052, "Meta+Ctrl+Alt+R"},
        {"Backspace", 0x33000000, "Backspace"},
        {"Ctrl+Backspace", 0x33010000, "Ctrl+Backspace"},
        {"Esc", 0x35000000, "Esc"},
        {"Del", 0x75000000, "Del"},
        {"F1", 0x7A000000, "F1"},
        {"Shift+F12", 0x6F020000, "Shift+F12"},
        {"Ctrl+Space", 0x10020, "Ctrl+Space"},
        {"Up", 0x7E000000, "Up"},
        {"PgDown", 0x79000000, "PgDown"},
        {"Return", 0x24000000, "Return"},
    };
    for (const auto& c : cases) {
        LKey key;
        ASSERT_TRUE(LQtKeyFromSequenceText(c.text, &key)) << c.text;
        EXPECT_EQ(key.code, c.code) << c.text;
        EXPECT_EQ(LKeyName(key), c.name) << c.text;
        // Our names read back as the same key.
        LKey again;
        ASSERT_TRUE(LQtKeyFromSequenceText(QString::fromStdString(LKeyName(key)), &again)) << c.name;
        EXPECT_EQ(again.code, key.code) << c.name;
    }
}

TEST(QtKeys, KeysWithoutCode)
{
    LKey key;
    EXPECT_FALSE(LQtKeyFromSequenceText("Print", &key));
    EXPECT_FALSE(LQtKeyFromSequenceText("", &key));
    EXPECT_FALSE(LQtKeyFromSequenceText("Nonsense+Key+Text", &key));
}

TEST_F(KeysOnLayout, EventsMapModifiersToOurBits)
{
    QKeyEvent lower(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::MetaModifier, "a");
    EXPECT_EQ(LQtKeyFromEvent(&lower).code, 0x110041u);
    // A modifier key alone carries only the modifiers. The event is built
    // with the state before the press, as the window system reports it; the
    // toolkit reports the state after it.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(LQtKeyFromEvent(&shift).code, LKey::kShiftMask);
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(LQtKeyFromEvent(&backtab).code, 0x30020000u);
    // A key Qt knows only by its text.
    QKeyEvent other(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(LQtKeyFromEvent(&other).code, 0xC9u);
}

// An X server sends a key pressed with Shift as its shifted character: Ctrl+
// Shift+/ comes as Key_Question with the text "?". Shortcuts match the key's
// unshifted character whatever the modifiers.
TEST_F(KeysOnLayout, ShiftedCharactersGiveTheKeysBaseCharacter)
{
    struct Case
    {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        uint32_t code;
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const std::vector<Case> cases = {
        {Qt::Key_Question, ctrlShift, "?", 0x3002F},
        {Qt::Key_Question, Qt::ShiftModifier, "?", 0x2002F},
        {Qt::Key_Exclam, ctrlShift, "!", 0x30031},
        {Qt::Key_Less, ctrlShift, "<", 0x3002C},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", 0x3003D},
        {Qt::Key_A, ctrlShift, "A", 0x30041},
        {Qt::Key_Slash, Qt::ControlModifier, "/", 0x1002F},
        {Qt::Key_Comma, Qt::ControlModifier, ",", 0x1002C},
    };
    for (const auto& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(LQtKeyFromEvent(&event).code, c.code) << c.text;
    }
    EXPECT_EQ(LKeyName(LKey{0x3002F, false}), "Ctrl+Shift+/");
}

TEST_F(KeysOnLayout, TheLayoutTranslatesKeysBothWays)
{
    ASSERT_NE(LGetKeyboardLayoutData(), nullptr) << "no keyboard layout (xkb-data) on this machine";
    const int slash = LFindKeyCodeForChar(u'/');
    ASSERT_NE(slash, 0);
    EXPECT_EQ(LFindKeyCodeForChar(u'?'), slash);
    EXPECT_EQ(LTranslateKeyCode(slash, 0), u'/');
    EXPECT_EQ(LTranslateKeyCode(slash, LKey::kShift), u'?');
    // Ctrl picks no other character here, so Ctrl+A still names A.
    EXPECT_EQ(LTranslateKeyCode(LFindKeyCodeForChar(u'a'), LKey::kCommand), u'a');
    EXPECT_EQ(LTranslateKeyCode(LFindKeyCodeForChar(u'a'), 0, true), u'A');
    EXPECT_EQ(LBaseCharacterOfKeyCode(slash), u'/');
    // A character no key types stays itself.
    EXPECT_EQ(LFindKeyCodeForChar(u'\u00E9'), 0);
    EXPECT_EQ(LBaseCharacterOf(u'\u00E9'), u'\u00C9');
}

// Another layout puts characters on other keys: on a German keyboard & is
// Shift+6 and / is Shift+7.
TEST_F(KeysOnLayout, TheBaseCharacterFollowsTheLayout)
{
    UseLayout("de");
    ASSERT_NE(LGetKeyboardLayoutData(), nullptr) << "no German layout (xkb-data) on this machine";
    QKeyEvent ampersand(QEvent::KeyPress, Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, "&");
    EXPECT_EQ(LQtKeyFromEvent(&ampersand).code, 0x30036u);
    QKeyEvent slash(QEvent::KeyPress, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier, "/");
    EXPECT_EQ(LQtKeyFromEvent(&slash).code, 0x30037u);
    UseLayout("us");
    EXPECT_EQ(LQtKeyFromEvent(&ampersand).code, 0x30037u);
    EXPECT_EQ(LQtKeyFromEvent(&slash).code, 0x3002Fu);
}

TEST(QtKeys, EveryCodedVirtualKeyHasAQtKey)
{
    for (int vk = 0; vk < 128; ++vk) {
        if (!LIsVirtualKeyCoded(vk))
            continue;
        int qtKey = LQtKeyForVirtualKey(vk);
        ASSERT_NE(qtKey, 0) << vk;
        EXPECT_EQ(LQtVirtualKeyForQtKey(qtKey), vk);
        // Our name is the toolkit's own name for the key.
        EXPECT_EQ(LVirtualKeyName(vk), QKeySequence(qtKey).toString().toStdString()) << vk;
    }
}

} // namespace
