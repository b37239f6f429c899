/*
 * Turns a window's table of Help links into items at the end of the main menu's Help menu, and
 * maps their commands back to the pages they open. Create stores only the table pointer, so the
 * table must outlive this object; OnCommand reads it later by command offset.
 */
#include "app/program/menus/LHelpLinks.h"

#include "app/program/LProgramCommands.h"
#include "app/program/menus/LApplicationMenus.h"
#include "app/program/online/PageOpener.h"
#include "app/program/startup/LSupportServices.h"
#include "gui/framework/LPopupMenu.h"

namespace {

// Linear search; the first entry for the command wins, and a null table or no match gives an empty
// key (no shortcut).
LKey ShortcutOf(int32_t command, const LKeyToCommandMap* accelerators, int count)
{
    for (int i = 0; accelerators != nullptr && i < count; ++i)
        if (accelerators[i].command == command)
            return accelerators[i].key;
    return LKey{};
}

} // namespace

void LHelpLinks::Create(const LHelpLinkEntry* entries, const LKeyToCommandMap* accelerators,
                        int acceleratorCount)
{
    entries_ = entries;
    count_ = 0;
    if (entries == nullptr)
        return;
    // Counts up to the null title but stops once the command range is used up: 9021..9039 allows
    // at most 19 entries.
    while (entries[count_].title != nullptr && kFirstCommand + count_ <= kLastCommand)
        ++count_;
    LNativeMenu* help = LGetMainMenuObject().FindSubmenu("Help");
    if (help == nullptr)
        return;
    if (LPopupMenu::GetItemCount(help) == 0) {
        LPopupMenu::AppendItemTo(help, kCmdShowHelp, "Quorin Dizer od OD Udivezeve &Help",
                                 LKey{0x3002F, false});
    }
    // The links are the window's own additions: they go last, set apart
    // from the program's help and pages.
    if (count_ > 0 && LPopupMenu::GetItemCount(help) > 0)
        LPopupMenu::AppendSeparatorTo(help);
    // An entry with an empty title takes its command number but adds no item, so later entries
    // keep their offsets.
    for (int i = 0; i < count_; ++i)
        if (entries[i].title[0] != '\0')
            LPopupMenu::AppendItemTo(help, kFirstCommand + i, entries[i].title,
                                     ShortcutOf(kFirstCommand + i, accelerators, acceleratorCount));
}

bool LHelpLinks::OnCommand(int32_t command) const
{
    // Maps the command back to its entry by offset; a command past count_ is not ours even if it
    // lies inside the range.
    if (entries_ == nullptr || command < kFirstCommand || command >= kFirstCommand + count_)
        return false;
    if (!LOpenProductPage(entries_[command - kFirstCommand].page))
        LTellPageNotOpened(nullptr);
    return true;
}
