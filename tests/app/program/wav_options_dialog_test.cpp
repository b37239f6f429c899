// The "Wave Encoder Options" dialog's help: a Help button, F1 and the help
// shortcut open its knowledge-base article; Insert, which shares the Help
// key's code on this desktop, does not.
#include "DialogAnswerer.h"

#include "app/program/burn/LDataDiscTypeDialog.h"
#include "app/program/encoders/LWavEncoderOptionsDialog.h"
#include "foundation/files/LPath.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommands.h"
#include "gui/qt/LQtView.h"
#include "online/RecordedOpener.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using quorin::test::GuiApp;
using quorin::test::PumpFor;
using quorin::test::PumpUntil;
using quorin::test::TempHome;
using Dialog = LWavEncoderOptionsDialog;

namespace {

struct WavOptionsDialog : ::testing::Test
{
    void SetUp() override
    {
        GuiApp();
        // kArticle expects the help page under this same site, so every opening in these tests is
        // checked against it.
        setenv("QUORIN_SITE", "https://127.0.0.1:9", 1);
    }
    // Unset here so the site set in SetUp does not reach tests run after this fixture.
    void TearDown() override { unsetenv("QUORIN_SITE"); }

    // Each test closes the returned dialog with kCommandCancel. The top window must be active,
    // checked with qWaitForWindowActive, before any key click. Otherwise the
    // QApplication::focusWidget() that the tests read may be null or outside the dialog.
    std::unique_ptr<LWavEncoderOptionsDialog> Open()
    {
        auto dialog = std::make_unique<LWavEncoderOptionsDialog>(block, "Wave Encoder Options");
        EXPECT_TRUE(dialog->CreateFromTemplate(LWavEncoderOptionsDialog::Template()));
        EXPECT_TRUE(dialog->ShowModeless(nullptr, LPlacementCenterOnScreen));
        QWidget* top = LQtWidget(dialog->GetView())->window();
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
        PumpFor(10);
        return dialog;
    }

    TempHome home;
    // The format block the dialog is built on. Tests reset it or load it before Open, and OK
    // writes the user's choice back into it, as the checks after kCommandOK show.
    LWaveFormatBlock block{};
};

// One opening of the article is the whole expected record: a second opening, or any other page,
// fails the comparison.
const std::vector<std::string> kArticle{"https://127.0.0.1:9/kb/10097.html"};

TEST_F(WavOptionsDialog, TheHelpButtonOpensItsArticle)
{
    quorin::test::RecordedOpener opener(home.Root());
    auto dialog = Open();
    ASSERT_TRUE(dialog->HasControl(kCommandHelp));
    EXPECT_TRUE(dialog->IsControlVisible(kCommandHelp));
    auto* button = qobject_cast<QAbstractButton*>(LQtWidget(dialog->GetControl(kCommandHelp)));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(opener.Opened(1), kArticle);
    dialog->SendCommand(kCommandCancel);
}

// Keys reach the control with the focus first, as a user's would.
TEST_F(WavOptionsDialog, F1AndTheHelpShortcutOpenItsArticleAndInsertDoesNot)
{
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } keys[] = {
        {"Insert", Qt::Key_Insert, Qt::NoModifier, false},
        {"F1", Qt::Key_F1, Qt::NoModifier, true},
        {"Ctrl+Shift+/", Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier, true},
    };
    // Each key gets a fresh dialog and opener, so what one key opened cannot be counted for the
    // next.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        // Records go to a folder named by the key's first letter: "I" for Insert, "F" for F1 and
        // "C" for Ctrl+Shift+/. All three differ, so no two keys share a record.
        quorin::test::RecordedOpener opener(home.Root() + "/" + k.name[0]);
        auto dialog = Open();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k.key, k.modifiers);
        // Insert's empty record only shows that nothing opened if time is given for an opening to
        // happen; the same wait lets the F1 and Ctrl+Shift+/ openings land.
        PumpFor(50);
        if (k.opens)
            EXPECT_EQ(opener.Opened(1), kArticle);
        else
            EXPECT_TRUE(opener.Opened().empty());
        // Pressing a help key, or Insert, must leave the dialog open.
        EXPECT_TRUE(dialog->IsVisible());
        dialog->SendCommand(kCommandCancel);
    }
}

// "?" and F1 with no browser to be had tell the user why, once each: with
// no xdg-open at all, and with one that finds no method to open the page.
TEST_F(WavOptionsDialog, AnArticleThatCannotBeOpenedSaysWhyOnce)
{
    const std::string bin = home.Path("bin");
    std::filesystem::create_directories(bin);
    const char* path = std::getenv("PATH");
    // PATH is replaced below; if it was unset, it is restored as an empty string.
    const std::string savedPath = path != nullptr ? path : "";
    const struct
    {
        const char* name;
        const char* xdgOpen; // null: none on the PATH
        const char* reason;
    } cases[] = {
        {"no xdg-open", nullptr, "no xdg-open"},
        {"no browser", "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
         "no web browser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script from an earlier case is removed first, so the "no xdg-open" case finds none.
        std::filesystem::remove(bin + "/xdg-open");
        if (c.xdgOpen != nullptr) {
            // The script prints xdg-open's no-method message to standard error and exits with
            // status 3. The dialog's message must then name "no web browser".
            std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << c.xdgOpen;
            // owner_all includes execute permission; without it the script could not be run.
            std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        }
        // Only our folder: the system's own xdg-open is not to be found.
        setenv("PATH", bin.c_str(), 1);
        // false clicks the Help button and true presses F1; each has its own dialog and answerer,
        // so each must bring exactly one message.
        for (const bool key : {false, true}) {
            auto dialog = Open();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            quorin::test::DialogAnswerer answerer;
            answerer.Expect("Quorin Dizer od OD Udivezeve", "OK");
            // Started before the click or key, so the answerer is waiting when the modal message
            // comes up.
            answerer.Start();
            if (key)
                QTest::keyClick(focus, Qt::Key_F1);
            else
                qobject_cast<QAbstractButton*>(LQtWidget(dialog->GetControl(kCommandHelp)))->click();
            // Waits up to 30000 ms for the expected message to be answered; the streamed text
            // tells which of "?" and F1 failed.
            EXPECT_TRUE(PumpUntil([&] { return answerer.Done(); }, 30000)) << (key ? "F1" : "?");
            // More than one text would mean the message appeared twice for a single press.
            ASSERT_EQ(answerer.texts.size(), 1u);
            EXPECT_NE(answerer.texts[0].find("The web page could not be opened"), std::string::npos)
                << answerer.texts[0];
            EXPECT_NE(answerer.texts[0].find(c.reason), std::string::npos) << answerer.texts[0];
            dialog->SendCommand(kCommandCancel);
        }
    }
    // Runs only if every ASSERT above passed.
    setenv("PATH", savedPath.c_str(), 1);
}

// The 260-byte buffer is zeroed first, so a list that writes nothing yields an empty string.
std::string Selected(const LWindow& dialog, int id)
{
    char text[260] = {};
    dialog.GetPullDownSelectedText(id, text);
    return text;
}

// The settings file's format in words, and all its bytes.
struct StoredFile
{
    std::string format;
    std::string bytes;
    bool operator==(const StoredFile& other) const { return format == other.format && bytes == other.bytes; }
    // Failure output prints only the decoded format, while == also compares every byte of the
    // file.
    friend std::ostream& operator<<(std::ostream& out, const StoredFile& file) { return out << file.format; }
};

// The bytes are read raw. format is filled only if LLoadWavCodecSettings succeeds, and otherwise
// stays empty. For the second case it reads "tag 1, 2 channels, 48000 Hz, 32 bits".
StoredFile StoredFormat()
{
    char path[kLPathSize] = {};
    EXPECT_TRUE(LGetWavCodecSettingsPath(path));
    std::ifstream in(path, std::ios::binary);
    StoredFile file{"", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    LWaveFormatBlock block{};
    if (LLoadWavCodecSettings(block, path))
        file.format = "tag " + std::to_string(block.formatTag) + ", " + std::to_string(block.channels) +
                      " channels, " + std::to_string(block.sampleRate) + " Hz, " +
                      std::to_string(block.bitsPerSample) + " bits";
    return file;
}

// A saved Custom format is what the dialog shows when it opens again, and
// an untouched OK keeps it: from the output format's settings (the block the
// caller loaded from the settings file) and from the data disc's Format
// Settings, which load, show and save the same way.
TEST_F(WavOptionsDialog, AStoredCustomFormatIsShownAndKeptByAnUntouchedOk)
{
    const struct
    {
        const char* encoding;
        const char* channels;
        const char* rate;
        const char* size;
        uint16_t tag, channelCount, bits;
        uint32_t rateHz;
    } cases[] = {
        {"PCM", "Mono", "96000 Hz", "24 bits Integer", 1, 1, 24, 96000},
        {"PCM", "Stereo", "48000 Hz", "32 bits Integer", 1, 2, 32, 48000},
        {"A-LAW", "Mono", "22050 Hz", "8 bits Integer", 6, 1, 8, 22050},
    };
    char path[kLPathSize] = {};
    ASSERT_TRUE(LGetWavCodecSettingsPath(path));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + c.channels + " " + c.rate + " " + c.size);
        // Selects the text and checks that the list took it. It then sends the list's change
        // command, as a user's pick would, so the dialog updates the lists that depend on it.
        const auto choose = [](Dialog& dialog, int list, int command, const char* text) {
            dialog.SelectPullDownText(list, text);
            ASSERT_EQ(Selected(dialog, list), text);
            dialog.SendCommand(command);
        };
        // The user's choice, stored as the output format's settings store it.
        block = LWaveFormatBlock{};
        // The block is reset just before this, so the first dialog starts from an empty format,
        // not from the previous case.
        auto first = Open();
        // Custom comes first; the encoding, channels, rate and size are chosen after it.
        choose(*first, Dialog::kPresetList, Dialog::kPresetChanged, "Custom");
        choose(*first, Dialog::kEncodingList, Dialog::kEncodingChanged, c.encoding);
        choose(*first, Dialog::kChannelList, Dialog::kChannelsChanged, c.channels);
        choose(*first, Dialog::kRateList, Dialog::kRateChanged, c.rate);
        choose(*first, Dialog::kSizeList, Dialog::kSizeChanged, c.size);
        first->SendCommand(kCommandOK);
        ASSERT_EQ(block.formatTag, c.tag);
        ASSERT_EQ(block.channels, c.channelCount);
        ASSERT_EQ(block.sampleRate, c.rateHz);
        ASSERT_EQ(block.bitsPerSample, c.bits);
        // The saved bytes and their decoded format become the reference for both reopenings below.
        ASSERT_TRUE(LSaveWavCodecSettings(block, path));
        const StoredFile stored = StoredFormat();

        // Opened again on the stored block: it shows the stored format.
        ASSERT_TRUE(LLoadWavCodecSettings(block, path));
        // Built on the block just loaded from the file, not on the one the first dialog filled.
        auto again = Open();
        EXPECT_EQ(Selected(*again, Dialog::kPresetList), "Custom");
        EXPECT_EQ(Selected(*again, Dialog::kEncodingList), c.encoding);
        EXPECT_EQ(Selected(*again, Dialog::kChannelList), c.channels);
        EXPECT_EQ(Selected(*again, Dialog::kRateList), c.rate);
        EXPECT_EQ(Selected(*again, Dialog::kSizeList), c.size);
        again->SendCommand(kCommandOK);
        ASSERT_TRUE(LSaveWavCodecSettings(block, path));
        // An OK with no change must save the same bytes, not merely an equal format.
        EXPECT_EQ(StoredFormat(), stored);

        // The data disc's Format Settings, OK pressed as soon as it shows.
        LDataDiscTypeDialog disc;
        ASSERT_TRUE(disc.CreateFromTemplate(LDataDiscTypeDialog::Template()));
        disc.ShowModeless(nullptr, LPlacementCenterOnScreen);
        // The first disc type is chosen before Format Settings is asked for.
        disc.SelectPullDownItem(LDataDiscTypeDialog::kTypeList, 0);
        std::string title;
        // kFormatSettings below shows a modal dialog from inside SendCommand. This timer runs
        // during that dialog: it records the title and presses OK, matched with its '&' removed.
        // If no modal is up after 300 ms, the title stays empty and the check after it fails.
        QTimer::singleShot(300, [&title] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            title = modal->windowTitle().toStdString();
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
                if (button->text().remove('&') == "OK")
                    button->click();
        });
        disc.SendCommand(LDataDiscTypeDialog::kFormatSettings);
        EXPECT_EQ(title, "Select Wave File Format");
        // The data disc's Format Settings, closed by OK, must leave the stored file byte for byte
        // as it was.
        EXPECT_EQ(StoredFormat(), stored);
        disc.SendCommand(kCommandCancel);
    }
}

} // namespace
