// The "MP3 Encoder Options" dialog: its lists as the record stands (a rate
// not in the list chooses nothing and an OK keeps it), the channel mode forced
// to mono below 24 kbps and left there, the two refusals as warning bubble
// tips titled "Quorin", and Help's knowledge-base article.
#include "app/program/encoders/LMp3EncoderSettingsPage.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommands.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtTooltipImpl.h"
#include "online/RecordedOpener.h"
#include "support/TempHome.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using quorin::test::GuiApp;
using quorin::test::PumpFor;
using quorin::test::TempHome;

namespace {

using Page = LMp3EncoderSettingsPage;

std::string Setting(const char* name)
{
    char text[260] = {};
    LSettingsGetString(kMp3EncoderSection, name, "(none)", text);
    return text;
}

// What the closed list shows on its face.
std::string Face(const LWindow& page, int id)
{
    auto* list = qobject_cast<QComboBox*>(LQtFindControl(LQtWidget(page.GetView()), id));
    if (list == nullptr)
        return "(no list)";
    return (list->currentIndex() >= 0 ? list->currentText() : list->placeholderText()).toStdString();
}

std::string Selected(const LWindow& page, int id)
{
    char text[260] = {};
    page.GetPullDownSelectedText(id, text);
    return text;
}

struct Mp3OptionsDialog : ::testing::Test
{
    void SetUp() override { GuiApp(); }

    std::unique_ptr<Page> Open(LMp3EncoderOptions* options)
    {
        auto page = std::make_unique<Page>(options);
        EXPECT_TRUE(page->CreateFromTemplate(Page::Template()));
        EXPECT_TRUE(page->ShowModeless(nullptr, LPlacementCenterOnScreen));
        QWidget* top = LQtWidget(page->GetView())->window();
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
        PumpFor(10);
        return page;
    }
    // A choice in a list, reported as the list reports the user's.
    static void Choose(Page& page, int id, const char* text)
    {
        page.SelectPullDownText(id, text);
        page.SendCommand(id);
    }
    static LQtTooltipImpl* Tip(Page& page)
    {
        return LQtWidget(page.GetView())->window()->findChild<LQtTooltipImpl*>();
    }

    TempHome home;
};

// A stored rate that is not in the list leaves its list without a choice;
// an OK that did not touch it keeps the stored rate (storing 0 once turned
// every later MP3 into 8 kbps), and the channel mode is not forced to mono
// as for a low rate. A rate the user chooses is stored.
TEST_F(Mp3OptionsDialog, ARateNotInTheListChoosesNothingAndAnOkKeepsIt)
{
    LSettingsSetString(kMp3EncoderSection, "CBRBitRate", "100");
    LSettingsSetString(kMp3EncoderSection, "VBRMaxBitRate", "250");
    LSettingsSetString(kMp3EncoderSection, "ChannelMode", "1");
    LMp3EncoderOptions options;
    options.Load();
    auto page = Open(&options);
    EXPECT_EQ(page->GetPullDownSelection(Page::kCbrList), -1);
    EXPECT_EQ(page->GetPullDownSelection(Page::kVbrMaxList), -1);
    // Their faces show no choice: not the list's first rate, which is not
    // the one used.
    EXPECT_EQ(Face(*page, Page::kCbrList), "");
    EXPECT_EQ(Face(*page, Page::kVbrMaxList), "");
    EXPECT_EQ(Face(*page, Page::kVbrMinList), "32");
    EXPECT_EQ(Selected(*page, Page::kVbrMinList), "32");
    EXPECT_EQ(Selected(*page, Page::kChannelList), "Joint");
    EXPECT_TRUE(page->IsControlEnabled(Page::kChannelList));
    page->SendCommand(kCommandOK);
    EXPECT_FALSE(page->IsVisible());
    EXPECT_EQ(options.CBRBitRate, 100);
    EXPECT_EQ(Setting("CBRBitRate"), "100");
    EXPECT_EQ(Setting("VBRMaxBitRate"), "250");
    EXPECT_EQ(Setting("VBRMinBitRate"), "32");
    EXPECT_EQ(Setting("ChannelMode"), "1");

    LMp3EncoderOptions again;
    again.Load();
    auto second = Open(&again);
    Choose(*second, Page::kCbrList, "128");
    second->SendCommand(kCommandOK);
    EXPECT_EQ(Setting("CBRBitRate"), "128");
}

TEST_F(Mp3OptionsDialog, BelowTwentyFourKbpsTheModeIsMonoAndStaysSoUntilChanged)
{
    LMp3EncoderOptions options;
    options.ChannelMode = 1; // Joint
    auto page = Open(&options);
    EXPECT_EQ(Selected(*page, Page::kChannelList), "Joint");
    EXPECT_TRUE(page->IsControlEnabled(Page::kChannelList));
    Choose(*page, Page::kCbrList, "16");
    EXPECT_EQ(Selected(*page, Page::kChannelList), "Mono");
    EXPECT_FALSE(page->IsControlEnabled(Page::kChannelList));
    Choose(*page, Page::kCbrList, "24");
    EXPECT_TRUE(page->IsControlEnabled(Page::kChannelList));
    EXPECT_EQ(Selected(*page, Page::kChannelList), "Mono") << "kept until the user changes it";
    Choose(*page, Page::kChannelList, "Stereo");
    page->SendCommand(kCommandOK);
    EXPECT_EQ(Setting("ChannelMode"), "0");
}

TEST_F(Mp3OptionsDialog, RefusalsAreWarningBubbleTipsAtTheMaximum)
{
    const struct
    {
        const char* min;
        const char* max;
        const char* tip; // null: accepted
    } cases[] = {
        {"16", "192",
         "Your VBR minimum and maximum bitrates are too far apart, which will cause problems with the "
         "encoder. "
         "The minimum rate must be above 32 or the maximum rate below 160."},
        {"16", "160", nullptr},
        {"128", "64", "Your VBR maximum bitrate cannot be smaller than the minimum bitrate."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + "-" + c.max);
        LSettingsSetString(kMp3EncoderSection, "VBRMinBitRate", "32");
        LMp3EncoderOptions options;
        auto page = Open(&options);
        page->SelectRadioButton(Page::kVariable, true);
        page->SelectRadioButton(Page::kConstant, false);
        page->SendCommand(Page::kVariable);
        Choose(*page, Page::kVbrMinList, c.min);
        Choose(*page, Page::kVbrMaxList, c.max);
        page->SendCommand(kCommandOK);
        // The values read stay in the caller's record either way.
        EXPECT_FALSE(options.ConstantBitRate);
        EXPECT_EQ(std::to_string(options.VBRMinBitRate), c.min);
        EXPECT_EQ(std::to_string(options.VBRMaxBitRate), c.max);
        if (c.tip == nullptr) {
            EXPECT_FALSE(page->IsVisible());
            EXPECT_EQ(Setting("VBRMinBitRate"), c.min);
            continue;
        }
        EXPECT_TRUE(page->IsVisible()) << "refused: the dialog stays open";
        EXPECT_EQ(Setting("VBRMinBitRate"), "32") << "nothing saved";
        LQtTooltipImpl* tip = Tip(*page);
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->IsShown());
        EXPECT_EQ(tip->Text().toStdString(), c.tip);
        EXPECT_EQ(tip->Title(), QString("Quorin"));
        EXPECT_EQ(tip->IconKind(), 2);
        ASSERT_NE(tip->Control(), nullptr);
        EXPECT_TRUE(tip->Control()->hasFocus() || tip->Control()->isAncestorOf(QApplication::focusWidget()))
            << "the focus is on the maximum";
        page->SendCommand(kCommandCancel);
    }
}

TEST_F(Mp3OptionsDialog, HelpOpensItsKnowledgeBaseArticle)
{
    setenv("QUORIN_SITE", "https://127.0.0.1:9", 1);
    quorin::test::RecordedOpener opener(home.Root());
    LMp3EncoderOptions options;
    auto page = Open(&options);
    page->SendCommand(kCommandHelp);
    EXPECT_EQ(opener.Opened(1), std::vector<std::string>{"https://127.0.0.1:9/kb/10095.html"});
    page->SendCommand(kCommandCancel);
    unsetenv("QUORIN_SITE");
}

} // namespace
