// Every kind of control, enabled on the left and disabled on the right.
#include "QdGuiScene.h"

#include "gui/controls/LControlStyles.h"
#include "gui/controls/LGuiImageList.h"
#include "gui/controls/LPaintContext.h"
#include "gui/framework/LWindow.h"

#include <memory>

namespace {

// A rounded square of one colour, 32 pixels a side, for the item pictures
// of the extended combo box.
std::shared_ptr<const LGuiImage> Swatch(LRGBColor colour)
{
    // Format and size are filled in before LBitmapInitLayout, which works from them; the
    // allocation then uses the finished descriptor.
    LBitmap descriptor;
    descriptor.format = LPixelFormatBGRA32;
    descriptor.width = 32;
    descriptor.height = 32;
    LBitmapInitLayout(descriptor);
    LBitmap bitmap;
    LBitmapAllocate(bitmap, descriptor);
    {
        LBitmapPaintContext paint(&bitmap);
        paint->FillRect({0, 0, 32, 32}, LRGBColor::FromRGB8(255, 255, 255), 0);
        // Inset 2 pixels and 28 wide, the square leaves a 2-pixel white margin on every side: 2 +
        // 28 + 2 = 32.
        paint->FillRoundedRect({2, 2, 28, 28}, 6, colour);
    }
    auto image = std::make_shared<LGuiImage>();
    image->CreateFromBitmap(&bitmap, false);
    return image;
}

// A test window with two identical columns of controls: OnCreate makes them, OnReady places them
// and disables the right column, then sets ready, which Build's ready check waits for.
class ControlsWindow : public LWindow
{
public:
    // False until OnReady has placed every control; the shot waits on it.
    bool ready = false;

    void OnCreate() override
    {
        // Ids: left column n, right column 500 + n.
        for (int column = 0; column < 2; ++column) {
            // Column 0 uses ids 1 to 21 and column 1 ids 501 to 521; the check box, for example,
            // is 2 on the left and 502 on the right.
            const int base = column * 500;
            AddButtonOfKind(base + 1, "Push Button", 0);
            AddCheckBox(base + 2, "Check Box");
            AddButtonOfKind(base + 3, "Toggle", 2);
            AddButtonOfKind(base + 4, "Cool Button", 3);
            // Both radio buttons pass base + 1 as their group, so each column has its own group: 1
            // on the left, 501 on the right.
            AddRadioButton(base + 5, "Radio One", base + 1);
            AddRadioButton(base + 6, "Radio Two", base + 1);
            AddButtonOfKind(base + 7, "", 5);
            AddButtonOfKind(base + 8, "", 6);
            AddPullDownList(base + 9, -1);
            AddPullDownItem(base + 9, "Pull-down item");
            AddPullDownItem(base + 9, "Second item");
            AddComboBox(base + 10, false);
            // An extended box: its items carry pictures, another one on the
            // row under the pointer in the list.
            auto swatches = std::make_shared<LGuiImageList>();
            swatches->Add(Swatch(LRGBColor::FromRGB8(0x20, 0x60, 0xD0)));
            swatches->Add(Swatch(LRGBColor::FromRGB8(0xE0, 0x80, 0x10)));
            // The combo box is made plain and then switched to extended before its image list and
            // picture items are added.
            SetComboBoxExtended(base + 10, true);
            SetComboBoxImageList(base + 10, swatches);
            AddComboBoxItemWithImages(base + 10, "Combo text", 0, 0, 1);
            AddComboBoxItemWithImages(base + 10, "Second item", 0, 1, 0);
            // Item 0 is selected, so the closed box shows "Combo text".
            SelectComboBoxItem(base + 10, 0);
            AddTextInput(base + 11, false);
            SetControlText(base + 11, "Text input");
            AddTextInput(base + 12, true);
            SetControlText(base + 12, "secret");
            AddUpDown(base + 13, false);
            SetUpDownRange(base + 13, 1, 10, 1);
            // The value 7 lies inside the range 1 to 10 set just above.
            SetUpDownValue(base + 13, 7);
            AddGroupBox(base + 14, column == 0 ? "Enabled" : "Disabled");
            AddTabView(base + 15, -1, -1);
            InsertTab(base + 15, 0, "First Tab");
            InsertTab(base + 15, 1, "Second");
            LStaticTextStyle tail;
            tail.truncation = 2;
            CreateStaticTextEx(base + 16, "Static text cut at its tail when it is too long", &tail);
            const LRGBColor blue{0x2000, 0x4000, 0xC000};
            SetStaticTextColor(base + 16, &blue);
            CreateHyperLink(base + 17, "Hyperlink");
            AddTrackBar(base + 18, LTrackBarStyle{});
            SetTrackBarRange(base + 18, 0, 100);
            SetTrackBarPos(base + 18, 60);
            AddVolumeSlider(base + 19);
            LEditFlags edit;
            edit.border = true;
            edit.verticalScroller = true;
            AddEditViewNoRect(base + 20, &edit);
            SetControlText(base + 20, "Edit view with\nseveral lines of text");
            AddSeparator(base + 21, 0, -300, 100);
            // The checks are set after all controls exist: the check box, the toggle and "Radio
            // One" show checked in both columns.
            SetCheck(base + 2, true);
            SetCheck(base + 3, true);
            SetCheck(base + 5, true);
        }
    }

    void OnReady() override
    {
        // Every position is a multiple of the character cell, so the layout follows the font and
        // the scale factor.
        const int cw = static_cast<int>(CharWidthPx());
        const int ch = static_cast<int>(CharHeightPx());
        // A row is two character heights; controls take row - 4, leaving a 4-pixel gap between
        // rows.
        const int row = ch * 2;
        const int columnWidth = 34 * cw;
        for (int column = 0; column < 2; ++column) {
            const int base = column * 500;
            // Column 0 starts at 2 cw and column 1 at 2 + 34 + 2 = 38 cw, ending at 72 cw inside
            // the 74-cw-wide window from Build.
            const int x = 2 * cw + column * (columnWidth + 2 * cw);
            const int inner = x + cw;
            // The group box spans 0.5 ch to 35.5 ch; the last control, the edit view, starts at 31
            // ch and ends at 35 ch - 4, all inside the 37-ch-tall window.
            SetControlRect(base + 14, x, ch / 2, columnWidth, 17 * row + ch);
            // The first row starts at 2 ch, below the group box's top edge and title.
            int y = ch / 2 + ch + ch / 2;
            SetControlRect(base + 1, inner, y, 15 * cw, row - 4);
            // Paired controls are 15 cw wide, the second at 16 cw, so a pair uses the same 31 cw
            // as a full-width control.
            SetControlRect(base + 4, inner + 16 * cw, y, 15 * cw, row - 4);
            y += row;
            SetControlRect(base + 2, inner, y, 15 * cw, row - 4);
            SetControlRect(base + 3, inner + 16 * cw, y, 15 * cw, row - 4);
            y += row;
            SetControlRect(base + 5, inner, y, 15 * cw, row - 4);
            SetControlRect(base + 6, inner + 16 * cw, y, 15 * cw, row - 4);
            y += row;
            SetControlRect(base + 7, inner, y, 4 * cw, row - 4);
            SetControlRect(base + 8, inner + 5 * cw, y + ch / 4, 2 * cw, ch);
            y += row;
            SetControlRect(base + 9, inner, y, 31 * cw, row - 4);
            y += row;
            SetControlRect(base + 10, inner, y, 31 * cw, row - 4);
            y += row;
            SetControlRect(base + 11, inner, y, 31 * cw, row - 4);
            y += row;
            SetControlRect(base + 12, inner, y, 31 * cw, row - 4);
            y += row;
            SetControlRect(base + 13, inner, y, 10 * cw, row - 4);
            y += row;
            SetControlRect(base + 15, inner, y, 31 * cw, 3 * row);
            y += 3 * row + ch / 2;
            // The separator's height equals the scale factor: 1 at scale 1, 2 at scale 2.
            SetControlRect(base + 21, inner, y, 31 * cw, static_cast<int>(GetScaleFactor()));
            y += ch / 2;
            SetControlRect(base + 16, inner, y, 20 * cw, row - 4);
            SetControlRect(base + 17, inner + 21 * cw, y, 10 * cw, row - 4);
            y += row;
            SetControlRect(base + 18, inner, y, 15 * cw, row - 4);
            const int slider = static_cast<int>(17 * GetScaleFactor());
            // The slider is centred in the row: with ch = 16 at scale 1, row is 32 and the offset
            // is (28 - 17) / 2 = 5.
            SetControlRect(base + 19, inner + 16 * cw, y + (row - 4 - slider) / 2, 15 * cw, slider);
            y += row;
            SetControlRect(base + 20, inner, y, 31 * cw, 2 * row - 4);
            // Disabling comes after placement and only for column 1, ids 501 to 521.
            if (column == 1)
                for (int n = 1; n <= 21; ++n)
                    EnableControl(base + n, false);
        }
        // Set last, once both columns are placed and the right one disabled.
        ready = true;
    }
};

bool Build(QdGuiSceneContext& context)
{
    auto* window = new ControlsWindow();
    // The size is 74 by 37 character cells, matching the extents OnReady lays out.
    const int w = static_cast<int>(74 * window->CharWidthPx());
    const int h = static_cast<int>(37 * window->CharHeightPx());
    window->CreateCocoaWindow(w, h, kWindowStyleTitled | kWindowStyleClosable, false, nullptr);
    window->SetTitle("Controls");
    window->ShowModeless(nullptr, LPlacementCenterOnScreen);
    context.window = window;
    context.ready = [window] { return window->ready; };
    // The cleanup owns the window: it ends the dialog before deleting it.
    context.cleanup = [window] {
        window->EndDialog(kCommandCancel);
        delete window;
    };
    return window->IsWindow();
}

} // namespace

QD_GUI_SCENE("controls", Build);
