/*
 * Builds and edits Qt menus for the framework. Each item is a QAction carrying its command in the
 * "ltag" property, and -1 marks untitled items and submenu holders. A menu can also carry an owner
 * window and a menu handler as integer properties, found by walking up the QObject parent chain.
 * Choosing an item goes to HandleItemClick, which gives the command to the nearest handler or else
 * sends it to the owner window. A shortcut press on a menu without a handler is diverted by
 * ShortcutRouter to the owner window's key handler. Lookups by command search submenus
 * depth-first; some calls act on every match, others only on the first.
 */
#include "gui/qt/menus/LQtMenuImpl.h"

#include "foundation/text/LUtf8.h"
#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LMenuText.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtKeys.h"
#include "gui/qt/app/LQtCommandSink.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcutEvent>
#include <QTextEdit>
#include <QVariant>

namespace {

// Pointers stored under these names are kept as quintptr values.
constexpr const char* kTagProperty = "ltag";
constexpr const char* kWindowProperty = "window";
constexpr const char* kHandlerProperty = "lhandler";

// Strips the title through LStripMenuText into a 260-byte buffer; this is the form used when
// comparing titles by name.
QString PlainTitle(const char* title)
{
    char plain[260];
    LStripMenuText(plain, title);
    return QString::fromUtf8(plain);
}

// What an item or menu shows: the title without its shortcut text, its '&'
// marks left in, so that Qt underlines the mnemonic and Alt with the letter
// (or the letter alone in an open menu) chooses it, as in every program of
// this desktop.
QString ShownTitle(const char* title)
{
    // Everything from the first tab on is dropped; for example, "&Open\tCtrl+O" shows as "&Open".
    QString shown = QString::fromUtf8(title != nullptr ? title : "");
    const qsizetype tab = shown.indexOf(QLatin1Char('\t'));
    return tab >= 0 ? shown.left(tab) : shown;
}

// An item's title as callers name it: without mnemonic marks.
QString PlainText(const QAction* action)
{
    // Uses the same UTF-8 stripping as titles passed in by callers, so GetSubmenu compares both
    // sides alike.
    return PlainTitle(action->text().toUtf8().constData());
}

// Matches are appended in menu order, depth-first. Submenus are searched whatever their holder's
// tag.
void CollectItems(QMenu* menu, int32_t command, QList<QAction*>* found)
{
    for (QAction* action : menu->actions()) {
        if (LQtMenuImpl::Tag(action) == command)
            found->append(action);
        if (QMenu* submenu = action->menu())
            CollectItems(submenu, command, found);
    }
}

// Returns null when the action is nowhere under root.
QMenu* MenuHolding(QAction* action, QMenu* root)
{
    // The menu whose actions list holds the item (an item may sit in a submenu).
    if (root->actions().contains(action))
        return root;
    for (QAction* item : root->actions())
        if (QMenu* submenu = item->menu())
            if (QMenu* found = MenuHolding(action, submenu))
                return found;
    return nullptr;
}

// A menu item chosen by its shortcut goes to the owner window's key
// handler, when it has one, instead of sending its command: the window's own
// key handling and accelerator table decide.
class ShortcutRouter : public QObject
{
public:
    // A single router, made on first use and never deleted, serves as the event filter of every
    // item with a command.
    static ShortcutRouter* Instance()
    {
        static auto* router = new ShortcutRouter();
        return router;
    }

protected:
    // Returning false lets Qt handle the shortcut normally, which triggers the item. This happens
    // for menus that have a handler on themselves or an ancestor, and for those without a live
    // owner, an enabled key handler, or a key. Only the first key of the sequence is passed on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        auto* action = qobject_cast<QAction*>(watched);
        auto* menu = action != nullptr ? qobject_cast<QMenu*>(action->parent()) : nullptr;
        if (menu == nullptr || LQtMenuImpl::HasHandler(menu))
            return false;
        LWindow* owner = LQtMenuImpl::OwnerOf(menu);
        if (owner == nullptr || !owner->IsWindow())
            return false;
        LKeyHandler* handler = owner->GetKeyHandler();
        if (handler == nullptr || !handler->IsEnabled())
            return false;
        const QKeySequence sequence = static_cast<QShortcutEvent*>(event)->key();
        if (sequence.isEmpty())
            return false;
        const QKeyCombination combination = sequence[0];
        handler->DispatchKeyDown(LQtKeyFromQt(combination.key(), combination.keyboardModifiers()), false, 0);
        return true;
    }
};

} // namespace

// True only when a writable line edit, plain text edit or rich text edit has the focus; read-only
// fields and every other widget give false.
bool LIsEditControlFocused()
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        return !field->isReadOnly();
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus))
        return !text->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(focus))
        return !rich->isReadOnly();
    return false;
}

bool LQtMenuImpl::HasHandler(QMenu* menu)
{
    // A nonzero handler on the menu or on any ancestor counts.
    for (QObject* object = menu; object; object = object->parent()) {
        QVariant handler = object->property(kHandlerProperty);
        if (handler.isValid() && handler.value<quintptr>() != 0)
            return true;
    }
    return false;
}

// The menu is made without a parent, so the caller owns it until it is attached somewhere.
QMenu* LQtMenuImpl::CreateMenu(const char* title, LWindow* owner)
{
    auto* menu = new QMenu(ShownTitle(title));
    if (owner)
        menu->setProperty(kWindowProperty, QVariant::fromValue(reinterpret_cast<quintptr>(owner)));
    return menu;
}

int32_t LQtMenuImpl::Tag(const QAction* action)
{
    QVariant tag = action->property(kTagProperty);
    // Actions without the property, such as separators, report -1.
    return tag.isValid() ? tag.toInt() : -1;
}

QAction* LQtMenuImpl::CreateItem(QMenu* menu, int32_t command, const char* title)
{
    // A negative command or a missing or empty title stores tag -1, so command searches never
    // match the item and TriggerShortcut skips it. The action's parent is the menu, which
    // HandleItemClick and ShortcutRouter rely on.
    const bool hasTitle = title && *title;
    auto* action = new QAction(ShownTitle(hasTitle ? title : ""), menu);
    action->setProperty(kTagProperty, (command < 0 || !hasTitle) ? -1 : command);
    // An item runs once a press of its shortcut, however long it is held.
    action->setAutoRepeat(false);
    // Only items with a command of 0 or more react to a click and pass through the shortcut
    // router.
    if (command >= 0) {
        QObject::connect(action, &QAction::triggered, action, [action] { HandleItemClick(action); });
        action->installEventFilter(ShortcutRouter::Instance());
    }
    return action;
}

QList<QAction*> LQtMenuImpl::FindItems(QMenu* menu, int32_t command)
{
    QList<QAction*> found;
    // Command -1 finds nothing, since -1 is the tag of untitled items and holders.
    if (menu && command != -1)
        CollectItems(menu, command, &found);
    return found;
}

QAction* LQtMenuImpl::FindFirstItem(QMenu* menu, int32_t command)
{
    QList<QAction*> found = FindItems(menu, command);
    return found.isEmpty() ? nullptr : found.first();
}

QAction* LQtMenuImpl::AddItem(QMenu* menu, int32_t command, const char* title)
{
    QAction* action = CreateItem(menu, command, title);
    menu->addAction(action);
    return action;
}

QAction* LQtMenuImpl::AddItemWithShortcut(QMenu* menu, int32_t command, const char* title, LKey key)
{
    QAction* action = CreateItem(menu, command, title);
    // A key that KeySequenceFor cannot map gives an empty sequence, which leaves the item without
    // a shortcut.
    action->setShortcut(KeySequenceFor(key));
    // Shortcuts are shown here; the window's own key handling runs them.
    action->setShortcutContext(Qt::WidgetShortcut);
    menu->addAction(action);
    return action;
}

QAction* LQtMenuImpl::InsertItem(QMenu* menu, int32_t command, int index, const char* title)
{
    QAction* action = CreateItem(menu, command, title);
    QList<QAction*> actions = menu->actions();
    // A negative or too large index appends, because insertAction with a null anchor adds at the
    // end. The index counts separators and submenu holders too.
    menu->insertAction(index >= 0 && index < actions.size() ? actions[index] : nullptr, action);
    return action;
}

QAction* LQtMenuImpl::InsertItemBefore(QMenu* menu, int32_t command, int32_t before, const char* title)
{
    // The anchor is the first item with command `before` anywhere in the tree. The new item goes
    // into the menu that holds the anchor, just ahead of it. Returns null when no item has that
    // command.
    QAction* anchor = FindFirstItem(menu, before);
    if (!anchor)
        return nullptr;
    QMenu* holder = MenuHolding(anchor, menu);
    QAction* action = CreateItem(holder, command, title);
    holder->insertAction(anchor, action);
    return action;
}

bool LQtMenuImpl::RemoveItem(QMenu* menu, int32_t command)
{
    QList<QAction*> found = FindItems(menu, command);
    // Every match is taken out of the menu that holds it, and deleted later when a menu is its
    // parent. Returns whether anything matched.
    for (QAction* action : found) {
        if (QMenu* holder = MenuHolding(action, menu))
            holder->removeAction(action);
        if (action->parent() != nullptr && qobject_cast<QMenu*>(action->parent()))
            action->deleteLater();
    }
    return !found.isEmpty();
}

void LQtMenuImpl::AddSeparator(QMenu* menu)
{
    menu->addSeparator();
}

void LQtMenuImpl::InsertSeparator(QMenu* menu, int index)
{
    QList<QAction*> actions = menu->actions();
    // Same index rule as InsertItem: out of range appends.
    menu->insertSeparator(index >= 0 && index < actions.size() ? actions[index] : nullptr);
}

void LQtMenuImpl::InsertSeparatorBefore(QMenu* menu, int32_t before)
{
    QAction* anchor = FindFirstItem(menu, before);
    // Nothing happens when no item has command `before`.
    if (anchor)
        MenuHolding(anchor, menu)->insertSeparator(anchor);
}

QAction* LQtMenuImpl::AddSubmenu(QMenu* menu, const char* title, QMenu* submenu)
{
    submenu->setTitle(ShownTitle(title));
    // A submenu without a parent is reparented to this menu. Its window flags are passed back
    // because QWidget::setParent alone resets them.
    if (!submenu->parent())
        submenu->setParent(menu, submenu->windowFlags());
    QAction* holder = menu->addMenu(submenu);
    // The holder is tagged -1, so lookups by command never return it.
    holder->setProperty(kTagProperty, -1);
    return holder;
}

QMenu* LQtMenuImpl::GetSubmenu(QMenu* menu, int index)
{
    QList<QAction*> actions = menu->actions();
    // The index counts every action, and an entry that is not a submenu gives null.
    return index >= 0 && index < actions.size() ? actions[index]->menu() : nullptr;
}

QMenu* LQtMenuImpl::GetSubmenu(QMenu* menu, const char* title)
{
    // Titles are compared without mnemonic marks or shortcut text, and the first submenu that
    // matches is returned.
    const QString wanted = PlainTitle(title ? title : "");
    for (QAction* action : menu->actions())
        if (action->menu() && PlainText(action) == wanted)
            return action->menu();
    return nullptr;
}

bool LQtMenuImpl::RemoveSubmenu(QMenu* menu, const char* title)
{
    const QString wanted = PlainTitle(title ? title : "");
    for (QAction* action : menu->actions()) {
        if (action->menu() && PlainText(action) == wanted) {
            QMenu* submenu = action->menu();
            menu->removeAction(action);
            // Only the first match is removed. Its menu is deleted only when this menu is its
            // parent, as with one AddSubmenu reparented; otherwise its owner keeps it.
            if (submenu->parent() == menu)
                submenu->deleteLater();
            return true;
        }
    }
    return false;
}

void LQtMenuImpl::SetItemTitle(QMenu* menu, int32_t command, const char* title)
{
    // Only the first item with the command changes, whereas shortcuts, enabling and visibility
    // apply to every match.
    if (QAction* action = FindFirstItem(menu, command))
        action->setText(ShownTitle(title));
}

void LQtMenuImpl::GetItemTitle(QMenu* menu, int32_t command, char* title)
{
    QAction* action = FindFirstItem(menu, command);
    // An absent item copies empty text; the buffer must hold 260 bytes.
    LUtf8CopyWhole(title, action ? PlainText(action).toUtf8().constData() : "", 260);
}

void LQtMenuImpl::SetItemShortcut(QMenu* menu, int32_t command, LKey key)
{
    for (QAction* action : FindItems(menu, command)) {
        action->setShortcut(KeySequenceFor(key));
        action->setShortcutContext(Qt::WidgetShortcut);
    }
}

void LQtMenuImpl::EnableItem(QMenu* menu, int32_t command, bool enable)
{
    for (QAction* action : FindItems(menu, command))
        action->setEnabled(enable);
}

bool LQtMenuImpl::IsItemEnabled(QMenu* menu, int32_t command)
{
    QAction* action = FindFirstItem(menu, command);
    return action && action->isEnabled();
}

void LQtMenuImpl::EnableItems(QMenu* menu, bool enable)
{
    for (QAction* action : menu->actions())
        action->setEnabled(enable);
}

void LQtMenuImpl::ShowItem(QMenu* menu, int32_t command, bool show)
{
    for (QAction* action : FindItems(menu, command))
        action->setVisible(show);
}

void LQtMenuImpl::CheckItem(QMenu* menu, int32_t command, bool check)
{
    // Only the first match changes, and it becomes checkable on the first call.
    if (QAction* action = FindFirstItem(menu, command)) {
        action->setCheckable(true);
        action->setChecked(check);
    }
}

void LQtMenuImpl::ClearMenu(QMenu* menu)
{
    menu->clear();
}

QKeySequence LQtMenuImpl::KeySequenceFor(LKey key)
{
    int qtKey = 0;
    // A virtual key wins over a character. A space maps to Qt::Key_Space, and other characters are
    // uppercased, so 'o' with kCommand becomes Ctrl+O. kCommand maps to Control and kControl to
    // Meta.
    if (key.VirtualKey() != 0)
        qtKey = LQtKeyForVirtualKey(key.VirtualKey());
    else if (key.Character() == u' ')
        qtKey = Qt::Key_Space;
    else if (key.Character() != 0)
        qtKey = QChar(key.Character()).toUpper().unicode();
    if (qtKey == 0)
        return {};
    int modifiers = 0;
    const uint32_t bits = key.Modifiers();
    if (bits & LKey::kCommand)
        modifiers |= Qt::ControlModifier;
    if (bits & LKey::kShift)
        modifiers |= Qt::ShiftModifier;
    if (bits & LKey::kOption)
        modifiers |= Qt::AltModifier;
    if (bits & LKey::kControl)
        modifiers |= Qt::MetaModifier;
    return QKeySequence(qtKey | modifiers);
}

bool LQtMenuImpl::TriggerShortcut(const QList<QAction*>& actions, LKey key)
{
    // Key code 0 matches nothing. Disabled or hidden items are skipped, and so are all items under
    // a disabled or hidden submenu holder. Only the first key of each shortcut is compared, by its
    // converted code, and the first match in depth-first order is triggered.
    if (key.code == 0)
        return false;
    for (QAction* action : actions) {
        if (!action->isEnabled() || !action->isVisible())
            continue;
        if (QMenu* submenu = action->menu()) {
            if (TriggerShortcut(submenu->actions(), key))
                return true;
            continue;
        }
        const QKeySequence sequence = action->shortcut();
        if (sequence.isEmpty() || Tag(action) == -1)
            continue;
        const QKeyCombination combination = sequence[0];
        if (LQtKeyFromQt(combination.key(), combination.keyboardModifiers()).code == key.code) {
            action->trigger();
            return true;
        }
    }
    return false;
}

LWindow* LQtMenuImpl::OwnerOf(QMenu* menu)
{
    // The nearest menu carrying an owner wins; other objects carrying the property are passed
    // over.
    for (QObject* object = menu; object; object = object->parent()) {
        QVariant owner = object->property(kWindowProperty);
        if (owner.isValid() && qobject_cast<QMenu*>(object))
            return reinterpret_cast<LWindow*>(owner.value<quintptr>());
    }
    return nullptr;
}

void LQtMenuImpl::HandleItemClick(QAction* action)
{
    auto* menu = qobject_cast<QMenu*>(action->parent());
    if (!menu)
        return;
    const int32_t tag = Tag(action);
    // The nearest nonzero handler gets the tag with 0 as its second argument. Without one, the
    // command is sent to the owner window, which may be null when no menu up the chain has one.
    for (QObject* object = menu; object; object = object->parent()) {
        QVariant handler = object->property(kHandlerProperty);
        if (handler.isValid() && handler.value<quintptr>() != 0) {
            reinterpret_cast<LMenuHandler*>(handler.value<quintptr>())->OnMenuCommand(tag, 0);
            return;
        }
    }
    LWindow* owner = OwnerOf(menu);
    LQtSendCommand(owner, tag);
}
