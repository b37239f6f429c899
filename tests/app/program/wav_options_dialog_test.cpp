// The "Wave Encoder Options" dialog's help: a Help button, F1 and the help
// shortcut open its knowledge-base article; Insert, which shares the Help
// key's code on this desktop, does not.
#include "DialogAnswerer.h"

#include "app/program/encoders/LWavEncoderOptionsDialog.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommands.h"
#include "gui/qt/LQtView.h"
#include "online/RecordedOpener.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using quorin::test::GuiApp;
using quorin::test::PumpFor;
using quorin::test::TempHome;

namespace {

struct WavOptionsDialog : ::testing::Test
{
    void SetUp() override
    {
        GuiApp();
        setenv("QUORIN_SITE", "https://127.0.0.1:9", 1);
    }
    void TearDown() override { unsetenv("QUORIN_SITE"); }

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
    LWaveFormatBlock block{};
};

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
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        quorin::test::RecordedOpener opener(home.Root() + "/" + k.name[0]);
        auto dialog = Open();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k.key, k.modifiers);
        PumpFor(50);
        if (k.opens)
            EXPECT_EQ(opener.Opened(1), kArticle);
        else
            EXPECT_TRUE(opener.Opened().empty());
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
        std::filesystem::remove(bin + "/xdg-open");
        if (c.xdgOpen != nullptr) {
            std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << c.xdgOpen;
            std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        }
        // Only our folder: the system's own xdg-open is not to be found.
        setenv("PATH", bin.c_str(), 1);
        for (const bool key : {false, true}) {
            auto dialog = Open();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            quorin::test::DialogAnswerer answerer;
            answerer.Expect("Quorin Dizer od OD Udivezeve", "OK");
            answerer.Start();
            if (key)
                QTest::keyClick(focus, Qt::Key_F1);
            else
                qobject_cast<QAbstractButton*>(LQtWidget(dialog->GetControl(kCommandHelp)))->click();
            PumpFor(100);
            EXPECT_TRUE(answerer.Done()) << (key ? "F1" : "?");
            ASSERT_EQ(answerer.texts.size(), 1u);
            EXPECT_NE(answerer.texts[0].find("The web page could not be opened"), std::string::npos)
                << answerer.texts[0];
            EXPECT_NE(answerer.texts[0].find(c.reason), std::string::npos) << answerer.texts[0];
            dialog->SendCommand(kCommandCancel);
        }
    }
    setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
