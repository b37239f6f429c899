// Property sheets (pages as tabs) and wizards (one page at a time under a
// title and subtitle): which page is current, what the buttons do and where
// everything goes. The toolkit's containers only show the pages
// (LPageContainers.h).

#include "gui/framework/LPropertySheet.h"

#include "gui/framework/LPageContainers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounds to the nearest integer with halves going up: R(2.5) is 3, R(-2.5) is -2, R(15.04) is 15.
int R(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

// Writes at most 259 characters and a terminator, which matches the 260-byte title_ buffers of
// both dialogs; a null title becomes an empty string.
void CopyTitle(char* dest, const char* title)
{
    std::snprintf(dest, 260, "%s", title ? title : "");
}

// A null parent view gives no owner window, so the modal dialog runs without one.
LWindow* OwnerOf(LViewHandle view)
{
    return view ? LGetWindowFromView(view) : nullptr;
}

} // namespace

// ---- Pages ----

void LPropertyPage::EndDialog(int code)
{
    // A page that was never added to a sheet has no owner, and ending it then does nothing.
    if (owner_)
        owner_->EndDialog(code);
}

void LPropertyPage::Cancel()
{
    if (owner_)
        owner_->EndDialog(kCommandCancel);
}

void LPropertyPage::OnHelp()
{
    // A page without help of its own has the sheet's, the window's help;
    // handing it to the sheet, which asks the page shown, would come back here.
    if (owner_)
        owner_->LWindow::OnHelp();
    else
        LEmbeddedWindow::OnHelp();
}

// ---- Property sheet ----

LPropertySheet::LPropertySheet() = default;

// Destroys the window only while it still exists and is top-level.
LPropertySheet::~LPropertySheet()
{
    if (IsWindow() && IsTopLevel())
        DestroyWindow();
}

// A null page or template is ignored and counted nowhere. The page keeps the template's size
// unscaled, and the tab title is copied, so the caller's string need not outlive the call.
void LPropertySheet::AddPage(LPropertyPage* page, const LDialogTemplate* dialogTemplate, const char* tabTitle)
{
    if (!page || !dialogTemplate)
        return;
    page->owner_ = this;
    page->sheet_ = this;
    page->pageWidth_ = dialogTemplate->width;
    page->pageHeight_ = dialogTemplate->height;
    largestWidth_ = std::max(largestWidth_, dialogTemplate->width);
    largestHeight_ = std::max(largestHeight_, dialogTemplate->height);
    pages_.push_back({page, dialogTemplate, tabTitle ? tabTitle : dialogTemplate->title});
}

// The title and start page are stored first because OnCreate reads both. The window is made at 400
// by 300 and LayoutFor later sizes it to the page; false when it cannot be made.
bool LPropertySheet::DoModal(LViewHandle parentView, const char* title, int startPage)
{
    CopyTitle(title_, title);
    startPage_ = startPage;
    if (!CreateCocoaWindow(400, 300, kWindowStyleTitled | kWindowStyleClosable, false, parentView))
        return false;
    return LWindow::DoModal(OwnerOf(parentView), LPlacementCenterOnScreen);
}

int LPropertySheet::CurrentPage() const
{
    return currentPage_;
}

void LPropertySheet::SelectPage(int index)
{
    LPageTabsSelect(tabs_, index);
}

// Each page is built and added as a tab before the change callback is installed, so tab changes
// while adding reach no OnTabChanging.
void LPropertySheet::OnCreate()
{
    EnableCloseButton(false);
    SetTitle(title_);
    tabs_ = LPageTabsCreate(*this);
    for (const Page& entry : pages_) {
        entry.page->CreateFromTemplate(this, entry.dialogTemplate);
        LPageTabsAdd(tabs_, entry.tabTitle.c_str(), *entry.page);
    }
    // Made in the order they stand under the pages, ? at the left, Cancel
    // left of OK: Tab goes the way the eye reads them.
    AddHelpButton();
    AddCancelButton();
    AddOKButton();
    SetDefaultButton(kCommandOK);
    LPageTabsOnChange(tabs_, [this](int to) { OnTabChanging(currentPage_, to); });
    // A start page out of range falls back to the first: startPage 5 with three pages gives 0.
    const int start = startPage_ >= 0 && startPage_ < PageCount() ? startPage_ : 0;
    if (PageCount() > 0) {
        // Selecting a different tab fires the callback, which leaves the page the tab widget
        // started on. When the start is already current, OnTabChanging is called directly with -1,
        // so no page is left and the start page still gets OnPageShown and a layout.
        currentPage_ = LPageTabsCurrent(tabs_);
        if (start != currentPage_)
            LPageTabsSelect(tabs_, start);
        else
            OnTabChanging(-1, start);
    } else {
        // With no pages the window is still sized, around the empty tabs and the buttons.
        LayoutFor(-1);
    }
}

// OnLeave goes only to a real, different page. currentPage_ is set even for an index out of range,
// and in that case nothing is shown or laid out.
void LPropertySheet::OnTabChanging(int from, int to)
{
    if (from >= 0 && from < PageCount() && from != to)
        pages_[static_cast<size_t>(from)].page->OnLeave();
    currentPage_ = to;
    if (to < 0 || to >= PageCount())
        return;
    LPropertyPage* page = pages_[static_cast<size_t>(to)].page;
    page->OnPageShown();
    page->UpdateControls();
    LayoutFor(to);
}

// Everything is sized to the current page, not the largest, so the sheet changes size between
// tabs. With cw 7, ch 16, scale 2 and a 200 by 150 page: pw 400, ph 300, border 28, tab at (0, 15)
// sized 428 by 348, client 428 by 398 (button row 20, two gaps of 15, tab chrome 48, page 300).
void LPropertySheet::PageLayout(int* tabX, int* tabY, int* tabW, int* tabH, int* clientW, int* clientH) const
{
    const double cw = CharWidthPx();
    const double ch = CharHeightPx();
    const double s = GetScaleFactor();
    const LPropertyPage* page = currentPage_ >= 0 && currentPage_ < PageCount()
                                    ? pages_[static_cast<size_t>(currentPage_)].page
                                    : nullptr;
    const int pw = page ? static_cast<int>(s * page->PageWidth()) : 0;
    const int ph = page ? static_cast<int>(s * page->PageHeight()) : 0;
    const int border = static_cast<int>(s * 14);
    *tabX = R(2 * cw) - border / 2;
    *tabY = R(0.94 * ch);
    *tabW = pw + border;
    *tabH = R(3 * ch) + ph;
    *clientW = pw + 2 * R(2 * cw);
    *clientH = R(1.23 * ch) + 2 * R(0.94 * ch) + R(3 * ch) + ph;
}

// The index is not used: PageLayout reads currentPage_. Nothing happens before the tabs exist or
// after OnDestroy clears them.
void LPropertySheet::LayoutFor(int)
{
    if (!tabs_)
        return;
    int x, y, w, h, W, H;
    PageLayout(&x, &y, &w, &h, &W, &H);
    const double s = GetScaleFactor();
    // PageLayout works in pixels while the tab widget is placed in points, so each value is
    // divided by the scale and rounded.
    LPageTabsPlace(tabs_, R(x / s), R(y / s), R(w / s), R(h / s));
    LayoutDialogButtons(0, 0, 0, W, H);
    int oldW = 0, oldH = 0, left = 0, top = 0;
    const bool shown = IsVisible();
    if (shown) {
        GetWindowSize(&oldW, &oldH);
        GetWindowPos(&left, &top);
    }
    ResizeWindow(W, H, true);
    // A sheet shown centred that grows for a taller page would only grow
    // downwards, towards the foot of the screen and past it: it keeps its
    // centre instead, and stays on the part of the screen windows may use.
    if (shown && (oldW != W || oldH != H)) {
        // The difference is split evenly: 428 by 398 at (100, 200) growing to 428 by 498 moves to
        // (100, 150).
        MoveWindow(left + (oldW - W) / 2, top + (oldH - H) / 2);
        KeepOnScreen();
    }
}

// Pages are asked in order; the first that refuses is brought forward, and the pages after it are
// not asked.
bool LPropertySheet::CanOK()
{
    for (int i = 0; i < PageCount(); ++i) {
        if (!pages_[static_cast<size_t>(i)].page->CanOK()) {
            LPageTabsSelect(tabs_, i);
            return false;
        }
    }
    return true;
}

// Only the page shown is refreshed; hidden pages refresh when they become current.
void LPropertySheet::UpdateControls()
{
    if (currentPage_ >= 0 && currentPage_ < PageCount())
        pages_[static_cast<size_t>(currentPage_)].page->UpdateControls();
}

void LPropertySheet::OnCommand(int command, int extra)
{
    LWindow::OnCommand(command, extra);
}

void LPropertySheet::OnHelp()
{
    // The help of the page shown: each page knows its own article (the tag
    // editor's page opens the tag-editing one), which the sheet's own help,
    // the index, would never reach.
    if (currentPage_ >= 0 && currentPage_ < PageCount())
        pages_[static_cast<size_t>(currentPage_)].page->OnHelp();
    else
        LWindow::OnHelp();
}

// Each page is detached from its window. tabs_ is cleared so that a later LayoutFor returns at
// once.
void LPropertySheet::OnDestroy()
{
    for (const Page& entry : pages_)
        entry.page->Detach();
    tabs_ = nullptr;
}

// ---- Wizard pages ----

void LWizardPage::OnHelp()
{
    // Every wizard page without its own help opens the index topic.
    LOpenHelpTopic("index");
}

void LWizardPage::EndDialog(int code)
{
    if (wizard_)
        wizard_->EndDialog(code);
}

void LWizardPage::Cancel()
{
    // The cancel is posted, not ended here, so it reaches the wizard through its command handling
    // later.
    if (wizard_ && wizard_->IsWindow())
        wizard_->PostCommand(kCommandCancel);
}

// Next is enabled or disabled, and Back is always enabled along with it: EnableNext(false) leaves
// Back usable. EnableBack does the same for Next.
void LWizardPage::EnableNext(bool enable)
{
    if (!wizard_ || !wizard_->IsWindow())
        return;
    wizard_->EnableControl(kCommandBack, true);
    wizard_->EnableControl(kCommandOK, enable);
}

void LWizardPage::EnableBack(bool enable)
{
    if (!wizard_ || !wizard_->IsWindow())
        return;
    wizard_->EnableControl(kCommandBack, enable);
    wizard_->EnableControl(kCommandOK, true);
}

void LWizardPage::ShowNext(bool show)
{
    if (!wizard_ || !wizard_->IsWindow())
        return;
    // Showing or hiding a button does not move the others, so the buttons are laid out again over
    // the whole client area.
    wizard_->ShowControl(kCommandOK, show);
    int w = 0, h = 0;
    wizard_->GetClientSize(&w, &h);
    wizard_->LayoutButtons(0, 0, w, h);
}

void LWizardPage::ShowFinishOnly()
{
    if (!wizard_ || !wizard_->IsWindow())
        return;
    // Finish sits in the same rectangle as Next (LayoutButtons), so it takes Next's place while
    // Back and Next are hidden.
    wizard_->ShowControl(kCommandFinish, true);
    wizard_->EnableControl(kCommandFinish, true);
    wizard_->ShowControl(kCommandBack, false);
    wizard_->ShowControl(kCommandOK, false);
    int w = 0, h = 0;
    wizard_->GetClientSize(&w, &h);
    wizard_->LayoutButtons(0, 0, w, h);
}

void LWizardPage::ShowCancel(bool show)
{
    if (!wizard_ || !wizard_->IsWindow())
        return;
    wizard_->ShowControl(kCommandCancel, show);
    int w = 0, h = 0;
    wizard_->GetClientSize(&w, &h);
    wizard_->LayoutButtons(0, 0, w, h);
}

// ---- Wizard ----

LWizard::LWizard() = default;

LWizard::~LWizard()
{
    if (IsWindow() && IsTopLevel())
        DestroyWindow();
}

// Sizes are doubled and then scaled: width 150 at scale 2 gives 600 pixels. Every page starts with
// Back and Next shown; OnCreate later fixes the first and last pages.
void LWizard::AddPage(LWizardPage* page, const char* title, const char* subtitle, int width, int height,
                      bool help)
{
    if (!page)
        return;
    const double s = GetScaleFactor();
    page->wizard_ = this;
    page->owner_ = this;
    page->pageWidth_ = static_cast<int>(s * 2 * width);
    page->pageHeight_ = static_cast<int>(s * 2 * height);
    page->showHelp = help;
    page->showBack = true;
    page->showNext = true;
    page->title_ = title ? title : "";
    page->subtitle_ = subtitle ? subtitle : "";
    largestWidth_ = std::max(largestWidth_, page->pageWidth_);
    largestHeight_ = std::max(largestHeight_, page->pageHeight_);
    pages_.push_back(page);
}

void LWizard::AddPageFromTemplate(LWizardPage* page, const LDialogTemplate* dialogTemplate, const char* title,
                                  const char* subtitle, bool help)
{
    if (!page || !dialogTemplate)
        return;
    // AddPage with zero sizes sets the owner, titles and flags and leaves the largest sizes
    // unchanged; the template's own size, in points times the scale, is not doubled: 200 at scale
    // 1.5 gives 300.
    AddPage(page, title, subtitle, 0, 0, help);
    page->template_ = std::make_unique<LDialogTemplate>(*dialogTemplate);
    const double s = GetScaleFactor();
    page->pageWidth_ = static_cast<int>(dialogTemplate->width * s);
    page->pageHeight_ = static_cast<int>(dialogTemplate->height * s);
    largestWidth_ = std::max(largestWidth_, page->pageWidth_);
    largestHeight_ = std::max(largestHeight_, page->pageHeight_);
}

bool LWizard::DoModal(LViewHandle parentView, const char* title)
{
    CopyTitle(title_, title);
    if (!CreateCocoaWindow(400, 300, kWindowStyleTitled | kWindowStyleClosable, false, parentView))
        return false;
    const double cw = CharWidthPx();
    const double ch = CharHeightPx();
    // The client is the largest page plus side margins, the button row, the base header and six
    // gaps: with cw 7 and ch 16 that is 28 wider and 160 taller (20 + 50 + 6 × 15) than the
    // largest page.
    clientWidth_ = 2 * R(2 * cw) + largestWidth_;
    clientHeight_ = R(1.23 * ch) + largestHeight_ + R(3.13 * ch) + 6 * R(0.94 * ch);
    SetClientSize(clientWidth_, clientHeight_);
    return LWindow::DoModal(OwnerOf(parentView), LPlacementCenterOnScreen);
}

// Null before the first Select, while current_ is still -1.
LWizardPage* LWizard::GetCurrentPage() const
{
    return current_ >= 0 && current_ < PageCount() ? pages_[static_cast<size_t>(current_)] : nullptr;
}

void LWizard::OnCreate()
{
    // The last page is set after the first, so a wizard of one page ends with no Back, no Next and
    // Finish shown.
    if (!pages_.empty()) {
        LWizardPage* first = pages_.front();
        first->showBack = false;
        first->showNext = true;
        first->showFinish = false;
        LWizardPage* last = pages_.back();
        last->showBack = pages_.size() > 1;
        last->showNext = false;
        last->showFinish = true;
    }
    SetTitle(title_);
    const double cw = CharWidthPx();
    const double ch = CharHeightPx();
    const double s = GetScaleFactor();
    const int stackX = R(2 * cw);
    const int stackY = R(0.94 * ch);
    // The stack is placed in points with no height here; its height follows once the headers are
    // measured.
    stack_ = LPageStackCreate(*this, R(stackX / s), R(stackY / s), R(largestWidth_ / s), 0);
    // The header holds every page's title and subtitle: a subtitle that
    // wraps lowers the rule and the pages under it, and the window grows by
    // as much, rather than the rule cutting through its second line.
    const int baseHeader = R(3.13 * ch);
    headerHeight_ = baseHeader;
    for (LWizardPage* page : pages_) {
        page->holder_ =
            LPageStackAdd(stack_, page->title_.c_str(), page->subtitle_.c_str(), cw, ch, s, largestWidth_);
        // The header is as tall as the tallest page's title and subtitle plus a small gap, and
        // never less than the base height.
        headerHeight_ = std::max(headerHeight_, LPageStackHeaderBottom(page->holder_) + R(0.29 * ch));
    }
    clientHeight_ += headerHeight_ - baseHeader;
    SetClientSize(clientWidth_, clientHeight_);
    const int stackH = largestHeight_ + headerHeight_ + R(0.94 * ch);
    LPageStackPlace(stack_, R(stackX / s), R(stackY / s), R(largestWidth_ / s), R(stackH / s));
    for (int id : {76, 77})
        AddSeparator(id, 0, 0, 0);
    // At least one pixel: ch 4 would give R(0.44), which is 0.
    const int thickness = std::max(1, R(0.11 * ch));
    SetControlRect(76, 0, stackY + headerHeight_, clientWidth_, thickness);
    // This works out to one gap below the stack's bottom: stackY + stackH + R(0.94 × ch).
    SetControlRect(77, 0, 3 * R(0.94 * ch) + stackY + stackH - 2 * R(0.94 * ch), clientWidth_, thickness);
    // Made in the order they stand along the foot (LayoutButtons), which is
    // the order Tab takes them in: ?, Cancel, Back, then Next or Finish.
    AddHelpButton();
    AddCancelButton();
    AddButtonNoRect(kCommandBack, "Back");
    AddOKButtonWithText("Next");
    SetDefaultButton(kCommandOK);
    AddButtonNoRect(kCommandFinish, "Finish");
    LayoutButtons(0, 0, clientWidth_, clientHeight_);
}

void LWizard::OnReady()
{
    // Shows the first page only when none is current; whether that page is active is not checked.
    if (!pages_.empty() && current_ < 0)
        Select(0);
}

// Pages are built on their first Select, so a page never reached is never made. It sits below the
// header, converted to points, plus 16.
void LWizard::BuildPage(LWizardPage* page)
{
    if (page->GetView())
        return;
    if (page->template_)
        page->CreateFromTemplate(this, page->template_.get());
    else
        page->Create(this, page->pageWidth_, page->pageHeight_);
    const double s = GetScaleFactor();
    LPageAdopt(*page, page->holder_, 0, static_cast<int>(headerHeight_ / s) + 16);
}

void LWizard::Select(int index)
{
    if (!stack_ || index < 0 || index >= PageCount())
        return;
    LWizardPage* page = pages_[static_cast<size_t>(index)];
    // Each button's visibility and enabled state follows the page's flags before OnPageShown and
    // UpdateControls, so calls such as EnableNext made from those win.
    const struct
    {
        int id;
        bool on;
    } buttons[] = {
        {kCommandBack, page->showBack}, {kCommandOK, page->showNext}, {kCommandFinish, page->showFinish}};
    for (const auto& b : buttons) {
        ShowControl(b.id, b.on);
        EnableControl(b.id, b.on);
    }
    ShowControl(kCommandHelp, page->showHelp);
    // Return goes to Next, or to Finish where Next is not shown.
    LPageSetReturnButton(*this, page->showNext ? kCommandOK : kCommandFinish,
                         page->showNext ? kCommandFinish : kCommandOK);
    BuildPage(page);
    LPageStackShow(stack_, page->holder_);
    current_ = index;
    page->OnPageShown();
    page->UpdateControls();
    // On a page with Finish, a Back that the page disabled is hidden rather than shown greyed.
    if (page->showFinish && !IsControlEnabled(kCommandBack))
        ShowControl(kCommandBack, false);
    LayoutButtons(0, 0, clientWidth_, clientHeight_);
    LPageFocusView(page->GetView());
    ShowWindow(true);
}

// Next is refused when the page declines CanOK. Inactive pages are skipped, and with no active
// page left the wizard ends with OK, which is how Next on the last page finishes.
void LWizard::GoNext()
{
    LWizardPage* page = GetCurrentPage();
    if (!page || !page->CanOK())
        return;
    page->OnLeave();
    for (int next = current_ + 1; next < PageCount(); ++next) {
        if (pages_[static_cast<size_t>(next)]->IsPageActive()) {
            Select(next);
            return;
        }
    }
    EndDialog(kCommandOK);
}

void LWizard::GoBack()
{
    LWizardPage* page = GetCurrentPage();
    if (!page || current_ == 0)
        return;
    // Leaving is announced only when there is an earlier page to go to.
    for (int previous = current_ - 1; previous >= 0; --previous) {
        if (pages_[static_cast<size_t>(previous)]->IsPageActive()) {
            page->OnLeave();
            Select(previous);
            return;
        }
    }
}

// Only the current page is asked; pages left earlier are not asked again.
void LWizard::Finish()
{
    LWizardPage* page = GetCurrentPage();
    if (!page || !page->CanOK())
        return;
    page->OnLeave();
    EndDialog(kCommandOK);
}

int LWizard::GetButtonWidth(int id) const
{
    return LPageButtonWidth(*this, id);
}

// With cw 7, ch 16 and a 500 by 400 client: buttons 20 high at y 365; Help at (14, 365) as a 20 by
// 20 square; Next and Finish 84 wide at x 402; Back 84 wide at 309; Cancel at scale 1 is 96 wide
// at 204. Help is laid out whenever it exists, even while hidden.
void LWizard::LayoutButtons(int x, int y, int w, int h)
{
    const double cw = CharWidthPx();
    const double ch = CharHeightPx();
    const int height = R(1.23 * ch);
    const int top = y + h - height - R(0.94 * ch);
    int left = x + R(2 * cw);
    int available = w - 2 * R(2 * cw);
    if (HasControl(kCommandHelp)) {
        SetControlRect(kCommandHelp, left, top, height, height);
        left += height + R(1.25 * cw);
        available -= height + R(1.25 * cw);
    }
    // Next and Finish share one width, the larger of the two, so swapping them leaves the row
    // still.
    const int nextWidth = std::max({GetButtonWidth(kCommandOK), GetButtonWidth(kCommandFinish), R(12 * cw)});
    const int nextX = left + available - nextWidth;
    SetControlRect(kCommandOK, nextX, top, nextWidth, height);
    SetControlRect(kCommandFinish, nextX, top, nextWidth, height);
    const int backWidth = std::max(GetButtonWidth(kCommandBack), R(12 * cw));
    const int backX = nextX - R(1.25 * cw) - backWidth;
    SetControlRect(kCommandBack, backX, top, backWidth, height);
    const int cancelWidth = std::max(GetButtonWidth(kCommandCancel), static_cast<int>(GetScaleFactor() * 96));
    SetControlRect(kCommandCancel, backX - R(1.25 * cw) - cancelWidth, top, cancelWidth, height);
}

// Without a current page cancelling is always allowed.
bool LWizard::CanCancel()
{
    LWizardPage* page = GetCurrentPage();
    return page ? page->CanCancel() : true;
}

void LWizard::UpdateControls()
{
    if (LWizardPage* page = GetCurrentPage())
        page->UpdateControls();
}

void LWizard::OnCommand(int command, int extra)
{
    if (command == kCommandBack)
        GoBack();
    else if (command == kCommandFinish)
        Finish();
    else if (command == kCommandOK)
        GoNext();
    else
        LWindow::OnCommand(command, extra);
}

void LWizard::OnHelp()
{
    if (LWizardPage* page = GetCurrentPage())
        page->OnHelp();
    else
        LWindow::OnHelp();
}

// stack_ is cleared so that a later Select returns at once.
void LWizard::OnDestroy()
{
    for (LWizardPage* page : pages_)
        page->Detach();
    stack_ = nullptr;
}
