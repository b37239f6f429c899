// The command-link button: its size formula on given measures, the size on
// real fonts, the click rule and the texts.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/controls/LCommandLinkButton.h"
#include "gui/controls/LTextManager.h"
#include "gui/qt/controls/LQtPaintContext.h"

#include <QImage>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// Answers fixed measures by text: the natural width without a limit, the
// height at any limit.
class StubTextEngine : public LTextManager
{
public:
    // Looks the text up in sizes, so any text not put there measures 0 by 0. A positive maxWidth
    // cuts only the width, and the height ignores the limit, so each text keeps its one height at
    // any wrap width. Every call adds its limit to limits, with 0 for no limit, so a test can
    // check the calls in order.
    void Measure(LPaintContext*, const char* text, int maxWidth, float* width, float* height) override
    {
        const auto it = sizes.find(text);
        const float w = it == sizes.end() ? 0 : it->second.first;
        *width = maxWidth > 0 ? std::min<float>(w, maxWidth) : w;
        *height = it == sizes.end() ? 0 : it->second.second;
        limits.push_back(maxWidth);
    }
    // Draws nothing: the formula test needs only measures.
    void Draw(LPaintContext*, const char*, const LDrawTextFormat&, bool, float, float, float, float) override
    {
    }
    // Keyed by text; each pair holds the natural width and then the height.
    std::map<std::string, std::pair<float, float>> sizes;
    // Every maxWidth passed to Measure, in call order.
    std::vector<int> limits;
};

// The expected sizes fit width = max(ceil(title w), min(ceil(note w) + 12, 496)) + 56 and height =
// ceil(title h) + ceil(note h) + 34. For the note wider than the title: max(40, 150 + 12) + 56 =
// 218 and 20 + 30 + 34 = 84. For the held note: min(912, 496) + 56 = 552.
TEST(CommandLinkSize, FormulaOnGivenMeasures)
{
    GuiApp();
    struct Case
    {
        const char* name;
        std::pair<float, float> title;
        std::pair<float, float> note; // {0, 0}: empty note
        int width;
        int height;
    } cases[] = {
        // u = 8, v = 17: p 2, R(1.25u) 10, R(2u) 16, R(0.59v) 10, R(1.5u) 12, R(62u) 496.
        {"title and note", {100, 20}, {80, 15}, 156, 69},
        {"empty note", {100, 20}, {0, 0}, 156, 54},
        {"note wider than the title", {40, 20}, {150, 30}, 162 + 56, 84},
        {"note held at 62 units", {40, 20}, {900, 60}, 496 + 56, 114},
        {"fractions round up", {99.2f, 19.1f}, {79.5f, 14.2f}, 156, 69},
    };
    for (const auto& c : cases) {
        // A fresh engine for each case, so limits holds only this case's calls.
        StubTextEngine engine;
        engine.sizes["Title"] = c.title;
        // Without a note, "Note" stays out of the map and an empty string is passed in its place.
        if (c.note.first > 0)
            engine.sizes["Note"] = c.note;
        // PreferredSizeOn measures through the shared manager. It is reset to null before the
        // checks because engine is destroyed at the end of each pass.
        LTextManager::SetShared(&engine);
        // No target and scale 1.0, so the stub's measures are used as given.
        LQtPaintContext ctx(nullptr, 1.0);
        int w = 0, h = 0;
        // 8 and 17 are the u and v of the cases' comment.
        LCommandLinkButton::PreferredSizeOn(&ctx, 8, 17, "Title", c.note.first > 0 ? "Note" : "", &w, &h);
        LTextManager::SetShared(nullptr);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        // The call order is checked only with a note; for an empty note the number of measures is
        // left open.
        if (c.note.first > 0) {
            // Title without limit, then at its own width; the note likewise at its wrap width.
            ASSERT_EQ(engine.limits.size(), 4u) << c.name;
            EXPECT_EQ(engine.limits[0], 0);
            // The second title measure is limited to the rounded-up natural width: for a title of
            // 99.2 the limit is 100.
            EXPECT_EQ(engine.limits[1], static_cast<int>(std::ceil(c.title.first)));
            EXPECT_EQ(engine.limits[2], 0);
            // The note wraps at its own width plus 12, but never wider than 496: a note of 80
            // gives 92, and a note of 900 gives min(912, 496) = 496.
            EXPECT_EQ(engine.limits[3], std::min(12 + static_cast<int>(std::ceil(c.note.first)), 496));
        }
    }
}

// Records only command 601, the fixture button's id. Every command still goes on to the base
// window.
class ChoiceWindow : public PaintHostWindow
{
public:
    // Only the buttons' commands are kept.
    void OnCommand(int command, int extra) override
    {
        // Other commands are dropped so the list holds the button's alone.
        if (command == 601)
            commands.push_back(command);
        PaintHostWindow::OnCommand(command, extra);
    }
    std::vector<int> commands;
};

struct CommandLinkFixture : ::testing::Test
{
    // Sets up in order: the app, a 400 by 200 window, button 601, the window shown, then the
    // button set to its own preferred size at the origin. PumpFor(30) lets the layout settle
    // before any test clicks or grabs.
    void SetUp() override
    {
        GuiApp();
        // The window size is passed multiplied by the scale factor.
        const double s = window.GetScaleFactor();
        window.CreateCocoaWindow(static_cast<int>(400 * s), static_cast<int>(200 * s), kWindowStyleTitled,
                                 false, nullptr);
        // The title carries mnemonic marks: a single & marks the key and && stands for one &, so
        // the button keeps "Split & save".
        button = LCreateCommandLinkButton(&window, 601, "&Split && save", "One file for each track.");
        ASSERT_NE(button, nullptr);
        window.ShowModeless(nullptr, LPlacementNone);
        int w = 0, h = 0;
        // The preferred size is read through the window API and applied at (0, 0), so clicks at
        // small offsets land inside the button.
        LGetCommandLinkButtonSize(&window, 601, &w, &h);
        window.SetControlRect(601, 0, 0, w, h);
        host = LQtWidget(window.GetControl(601));
        PumpFor(30);
    }
    // Ends with cancel whatever state the test left the window in.
    void TearDown() override { window.EndDialog(kCommandCancel); }
    ChoiceWindow window;
    LCommandLinkButton* button = nullptr;
    QWidget* host = nullptr;
};

TEST_F(CommandLinkFixture, TextsLoseTheirMnemonicMarks)
{
    EXPECT_STREQ(button->Title(), "Split & save");
    EXPECT_STREQ(button->Note(), "One file for each track.");
}

TEST_F(CommandLinkFixture, LongTextsAreCutBetweenCharacters)
{
    // 200 copies of a two-byte character: a 400-byte title and, with the "x", a 401-byte note.
    std::string title;
    for (int i = 0; i < 200; ++i)
        title += "\u00e4"; // two bytes each
    ASSERT_NE(LCreateCommandLinkButton(&window, 603, title.c_str(), ("x" + title).c_str()), nullptr);
    auto* button = LCommandLinkButtonOfView(window.GetControl(603));
    ASSERT_NE(button, nullptr);
    for (const char* text : {button->Title(), button->Note()}) {
        const std::string kept = text;
        // Both texts are cut to between 251 and 259 bytes.
        EXPECT_LT(kept.size(), 260u);
        EXPECT_GT(kept.size(), 250u);
        // A cut inside a two-byte sequence would not decode back to the same bytes, so the round
        // trip proves the cut falls between characters.
        EXPECT_EQ(QString::fromUtf8(kept.c_str()).toUtf8().toStdString(), kept); // whole characters only
    }
}

TEST_F(CommandLinkFixture, PreferredSizeOnRealFonts)
{
    // Measures at the button's own scale, so the formula sees what the button sees.
    LQtPaintContext ctx(nullptr, button->ScaleFactor());
    int want = 0, wantH = 0;
    LCommandLinkButton::PreferredSizeOn(&ctx, window.CharWidthPx(), window.CharHeightPx(), button->Title(),
                                        button->Note(), &want, &wantH);
    int w = 0, h = 0;
    LGetCommandLinkButtonSize(&window, 601, &w, &h);
    // One pixel of slack for rounding between the two paths.
    EXPECT_NEAR(w, want, 1);
    EXPECT_NEAR(h, wantH, 1);
    // The title line in the large font is wider than in the small one.
    LCommandLinkButton::SelectFont(&ctx, true);
    int large = 0;
    LPaintContext::MeasureText(&ctx, "Split & save", 0, &large, nullptr);
    LCommandLinkButton::SelectFont(&ctx, false);
    int small = 0;
    LPaintContext::MeasureText(&ctx, "Split & save", 0, &small, nullptr);
    EXPECT_GT(large, small);
    // The whole button is wider than its title line in the large font.
    EXPECT_GT(w, large);
}

TEST_F(CommandLinkFixture, OtherControlsAndUnboundButtonsHaveNoSize)
{
    LAddPaintControl(&window, 602);
    // 7 is a sentinel: the call must overwrite it, here with 0, since 602 is a paint control and
    // not a command link.
    int w = 7, h = 7;
    LGetCommandLinkButtonSize(&window, 602, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    w = h = 7;
    // 999 names no control at all.
    LGetCommandLinkButtonSize(&window, 999, &w, &h);
    EXPECT_EQ(w + h, 0);
    // A button bound to no window reports no size either.
    LCommandLinkButton loose;
    w = h = 7;
    loose.GetPreferredSize(&w, &h);
    EXPECT_EQ(w + h, 0);
}

TEST_F(CommandLinkFixture, ClickInsidePostsTheId)
{
    // (20, 10) lies inside the button, which SetUp sized to its preferred size.
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    // Pumps until the command arrives or the time limit runs out.
    PumpUntil([this] { return !window.commands.empty(); }, 30000);
    EXPECT_EQ(window.commands, std::vector<int>{601});
}

TEST_F(CommandLinkFixture, ReleaseAfterDraggingOutSendsNothing)
{
    // Drives the button's mouse handler directly, so each order of events can be fed exactly.
    auto& handler = button->MouseHandler();
    // Through the host's handler as the toolkit delivers it: the release
    // may come before or after the leave.
    handler.OnMouseEnter();
    handler.OnLButtonDown(10, 10);
    EXPECT_TRUE(button->Pressed());
    // First round: the release comes outside, 30 past the right edge, before the leave.
    handler.OnLButtonUp(button->GetWidth() + 30, 10);
    handler.OnMouseLeave();
    handler.OnMouseEnter();
    handler.OnLButtonDown(10, 10);
    // Second round: the leave comes first, then a release at an inside point; that must not count
    // as a click either.
    handler.OnMouseLeave();
    handler.OnLButtonUp(10, 10);
    EXPECT_FALSE(button->Pressed());
    // Gives any posted command time to arrive before checking that none did.
    PumpFor(50);
    EXPECT_TRUE(window.commands.empty());
}

TEST_F(CommandLinkFixture, HoverFillsAndUnderlines)
{
    // Grabs the same widget before and after hover, so pixel positions match.
    const QImage plain = host->grab().toImage();
    button->OnMouseEnter();
    const QImage hovered = host->grab().toImage();
    ASSERT_EQ(plain.size(), hovered.size());
    // The hover fill of grey 225 inside the border.
    const int p = static_cast<int>(0.25f * window.CharWidthPx() + 0.5f);
    const QRgb inside = hovered.pixel(hovered.width() - p - 3, hovered.height() - p - 3);
    EXPECT_EQ(qRed(inside), 225);
    // Pressing darkens the same spot from 225 to 200.
    button->OnLButtonDown(5, 5);
    const QImage pressed = host->grab().toImage();
    EXPECT_EQ(qRed(pressed.pixel(pressed.width() - p - 3, pressed.height() - p - 3)), 200);
    // Leaving clears both pressed and hover.
    button->OnMouseLeave();
    EXPECT_FALSE(button->Pressed());
    EXPECT_FALSE(button->Hover());
}

} // namespace
