/*
 * Builds a toolbar from item tables, either through a toolkit peer or, in small-button mode, as
 * the host window's own controls. Create or CreateWithShareMenu calls Begin, which clears items,
 * the share flag, the drop-down menu and the peer, then AddItems appends the rows and ApplyLayout
 * compares the layout signature with the stored one. Later calls go to the peer, or in
 * small-button mode to host controls with the item's command id, so the mode must be set before
 * creation. The Share drop-down menu is built lazily and only after CreateWithShareMenu.
 */
#include "gui/framework/LToolBar.h"

#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LWindow.h"

#include "foundation/settings/LSettings.h"
#include "foundation/text/LStringLong.h"
#include "foundation/text/LUtf8.h"

#include <cmath>

namespace {

constexpr const char* kArrangementSection = "ToolBar";
constexpr const char* kVisibilitySection = "ToolBarState";

// Copies the text through a 260-byte buffer with LUtf8CopyWhole, so every stored key, identifier
// and tooltip is held to that size.
std::string CutAt260(const std::string& text)
{
    char buffer[260];
    LUtf8CopyWhole(buffer, text.c_str(), sizeof buffer);
    return buffer;
}

} // namespace

LToolBar::LToolBar() = default;
LToolBar::~LToolBar() = default;

bool LToolBar::IsArrowClick(uint8_t kind, int x, int width)
{
    if (IsWholeDropDown(kind))
        return true;
    if (!IsSplitDropDown(kind))
        return false;
    // The arrow zone starts at half of (width - 49), truncated, plus 36: a split button 65 wide
    // gives 8 + 36 = 44, while width 48 gives int(-0.5) = 0, so 36.
    return x >= static_cast<int>((width - 49) * 0.5) + 36;
}

void LToolBar::SetStateKey(const char* key)
{
    // A null key leaves an empty name, and the arrangement and visibility are then read and
    // written under it.
    stateKey_ = key ? CutAt260(key) : std::string();
}

void LToolBar::SetToolbarIdentifier(const char* identifier)
{
    identifier_ = identifier ? CutAt260(identifier) : std::string();
}

std::string LToolBar::TooltipWithShortcut(const char* text, int32_t command,
                                          const LKeyToCommandMap* accelerators, int acceleratorCount)
{
    std::string tooltip = text ? text : "";
    if (!accelerators)
        acceleratorCount = 0;
    // Only the first accelerator for the command counts; if its key has no name, the loop still
    // stops and no later entry is tried.
    for (int i = 0; i < acceleratorCount; ++i) {
        if (accelerators[i].command != command)
            continue;
        std::string name = LKeyName(accelerators[i].key);
        if (!name.empty())
            tooltip += " (" + name + ")";
        break;
    }
    return CutAt260(tooltip);
}

void LToolBar::AddItems(const ToolBarItem* table, int count, const LKeyToCommandMap* accelerators,
                        int acceleratorCount)
{
    if (!table || count <= 0)
        return;
    // Rows are appended after any already held, which is how CreateWithShareMenu puts its own
    // items after the caller's.
    items_.reserve(items_.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ToolBarItem& row = table[i];
        Item item;
        item.kind = row.kind;
        item.command = row.command;
        item.icon = row.icon;
        item.name = row.name ? row.name : "";
        item.label = row.label ? row.label : "";
        item.tooltip = row.tooltip ? row.tooltip : "";
        // An empty tooltip stays empty and gets no shortcut suffix.
        if (!item.tooltip.empty())
            item.tooltip =
                TooltipWithShortcut(item.tooltip.c_str(), row.command, accelerators, acceleratorCount);
        items_.push_back(std::move(item));
    }
    // The peer receives the vector itself, not its elements, so the pointer stays valid as later
    // calls append.
    if (peer_)
        peer_->SetItems(&items_);
}

std::string LToolBar::LayoutSignature() const
{
    std::string joined;
    bool first = true;
    for (const Item& item : items_) {
        // Kind kUnsigned rows are skipped: names "Open", a kind-2 "Gap", "Save" give "Open Save".
        if (item.kind == kUnsigned)
            continue;
        if (!first)
            joined += ' ';
        joined += item.name;
        first = false;
    }
    return joined;
}

bool LToolBar::ApplyLayout()
{
    const std::string signature = LayoutSignature();
    // Read whole: a long table must not look changed at every start.
    LStringLongTemplate<char> stored;
    LSettingsGetLongString(kArrangementSection, stateKey_.c_str(), "", &stored);
    // A missing value counts as empty, so the first run resets unless the signature is empty as
    // well.
    const bool reset = signature != (stored.data ? stored.data : "");
    if (reset && peer_)
        peer_->ResetItems();
    // Stored on every call, so the next start compares against this item set.
    LSettingsSetString(kArrangementSection, stateKey_.c_str(), signature.c_str());
    if (peer_)
        peer_->CreateItems();
    return reset;
}

void LToolBar::Begin(LWindow* host)
{
    host_ = host;
    // Clearing here keeps a second Create from duplicating items and drops the old peer and menu.
    items_.clear();
    withShareMenu_ = false;
    dropDownMenu_.reset();
    peer_.reset();
    // No peer in small-button mode, so peer-only calls such as SetItemLabel or SelectItem do
    // nothing then.
    if (!smallButtons_)
        peer_ = CreatePeer(host);
}

void LToolBar::Create(LWindow* host, const ToolBarItem* table, int count,
                      const LKeyToCommandMap* accelerators, int acceleratorCount)
{
    if (!table || count <= 0)
        return;
    Begin(host);
    AddItems(table, count, accelerators, acceleratorCount);
    ApplyLayout();
}

void LToolBar::CreateWithShareMenu(LWindow* host, const ToolBarItem* table, int count,
                                   const LKeyToCommandMap* accelerators, int acceleratorCount)
{
    // An empty caller table adds none of the program's own items either.
    if (!table || count <= 0)
        return;
    static const ToolBarItem kOwnItems[] = {
        {kFlexibleSpace, 0, 0, nullptr, "", ""},
        {16, kShareCommand, 328, "Share", "Share", "Share Quorin"},
        {0, 98, 315, "Oxbel Suite", "Oxbel Suite", "Browse the other products that Oxbel produces"},
        {0, LFourCC("ahlp"), 306, "Help", "Help", "Display the manual"},
    };
    static const LKeyToCommandMap kOwnAccelerators[] = {{LKey{0x3002F, false}, LFourCC("ahlp")}};
    Begin(host);
    AddItems(table, count, accelerators, acceleratorCount);
    AddItems(kOwnItems, 4, kOwnAccelerators, 1);
    ApplyLayout();
    // Gives the Share item a drop-down command in both items_ and the peer, which Begin already
    // made.
    SetDropDownCommand(kShareCommand, kShareCommand);
    // Set last; DropDownMenu returns null until this flag is true.
    withShareMenu_ = true;
}

LPopupMenu* LToolBar::DropDownMenu()
{
    if (!withShareMenu_)
        return nullptr;
    // Built once per Begin, since Begin resets the menu.
    if (!dropDownMenu_) {
        dropDownMenu_ = std::make_unique<LPopupMenu>();
        dropDownMenu_->Create(host_, "");
        for (const ShareMenuItem& item : ShareMenuItems())
            dropDownMenu_->AddItemWithImage(item.command, item.title, nullptr, 0, item.image);
    }
    return dropDownMenu_.get();
}

bool LToolBar::ShowDropDownMenu(int32_t command)
{
    double bounds[4] = {};
    if (!peer_ || !host_ || !peer_->ItemBounds(command, bounds))
        return false;
    LPopupMenu* menu = DropDownMenu();
    if (!menu)
        return false;
    // The item's left and bottom edges in pixels of the view, each rounded
    // from points, and the screen point there: the menu hangs from the
    // item's bottom-left corner.
    const double scale = host_->GetScaleFactor();
    // Example: bounds {10.4, -30, 48, 42} at scale 2 give x = lround(20.8) = 21 and y = lround(12
    // * 2) = 24.
    const LScreenPoint under =
        host_->ClientToScreen(static_cast<int>(std::lround(bounds[0] * scale)),
                              static_cast<int>(std::lround((bounds[1] + bounds[3]) * scale)));
    menu->TrackPopup(host_, true, under.x, under.y);
    return true;
}

const std::vector<LToolBar::ShareMenuItem>& LToolBar::ShareMenuItems()
{
    // Built on the first call and shared by every toolbar afterwards.
    static const std::vector<ShareMenuItem> items = {
        {kLikeMakerOnFacebook, "Like Oxbel Software on Facebook", 325},
        {kShareOnFacebook, "Share Quorin on Facebook", 324},
        {kShareOnTwitter, "Share Quorin on Twitter", 326},
        {kShareOnLinkedIn, "Share Quorin on LinkedIn", 327},
    };
    return items;
}

void LToolBar::EnableItem(int32_t command, bool enable)
{
    // Command 0 is ignored, so items without a command stay as they are.
    if (command == 0)
        return;
    if (smallButtons_) {
        if (host_)
            host_->EnableControl(command, enable);
        return;
    }
    if (peer_)
        peer_->EnableItem(command, enable);
}

bool LToolBar::IsItemEnabled(int32_t command) const
{
    if (smallButtons_)
        return host_ && host_->IsControlEnabled(command);
    return peer_ && peer_->IsItemEnabled(command);
}

void LToolBar::Show(bool show)
{
    if (smallButtons_) {
        if (host_) {
            // The background control is hidden together with every item that has a command.
            host_->ShowControl(backgroundId_, show);
            for (const Item& item : items_)
                if (item.command != 0)
                    host_->ShowControl(item.command, show);
        }
    } else if (peer_) {
        peer_->ShowToolbar(show);
    }
    // Stored even when there is no host or peer, so StoredVisibility follows the request and not
    // the screen.
    LSettingsSetString(kVisibilitySection, stateKey_.c_str(), show ? "1" : "0");
}

bool LToolBar::IsVisible() const
{
    if (smallButtons_)
        return host_ && host_->IsControlVisible(backgroundId_);
    return peer_ && peer_->IsToolbarVisible();
}

bool LToolBar::StoredVisibility(bool fallback) const
{
    // The "1" or "0" string written by Show is read back as an integer.
    return LSettingsGetInt(kVisibilitySection, stateKey_.c_str(), fallback ? 1 : 0) != 0;
}

void LToolBar::ShowItem(int32_t command, bool show)
{
    if (smallButtons_) {
        if (host_ && command != 0)
            host_->ShowControl(command, show);
        return;
    }
    if (peer_)
        peer_->ShowItem(command, show);
}

bool LToolBar::IsItemVisible(int32_t command) const
{
    if (smallButtons_)
        return host_ && host_->IsControlVisible(command);
    return peer_ && peer_->IsItemVisible(command);
}

void LToolBar::SetItemLabel(int32_t command, const char* label)
{
    if (peer_)
        peer_->SetItemLabel(command, label ? label : "");
}

void LToolBar::SetItemIcon(int32_t command, int32_t icon)
{
    // Every item with the command gets the icon, so duplicates change together; labels and
    // tooltips are sent only to the peer.
    for (Item& item : items_)
        if (item.command == command)
            item.icon = icon;
    if (peer_)
        peer_->SetItemIcon(command, icon);
}

void LToolBar::SetItemTooltip(int32_t command, const char* tooltip)
{
    if (peer_)
        peer_->SetItemTooltip(command, tooltip ? tooltip : "");
}

void LToolBar::SelectItem(int32_t command, bool select)
{
    if (peer_)
        peer_->SelectItem(command, select);
}

bool LToolBar::IsItemSelected(int32_t command) const
{
    // No small-button branch, so this is false in that mode.
    return peer_ && peer_->IsItemSelected(command);
}

void LToolBar::SetDropDownCommand(int32_t command, int32_t dropDownCommand)
{
    // Stored in items_ as well, so a peer that gets the items later still sees it.
    for (Item& item : items_)
        if (item.command == command)
            item.dropDownCommand = dropDownCommand;
    if (peer_)
        peer_->SetDropDownCommand(command, dropDownCommand);
}
