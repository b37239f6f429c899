// The control API for the buttons of every kind, pull-down lists, combo
// boxes, text and up-down inputs and tab views.

#include "foundation/text/LUtf8.h"
#include "gui/controls/LUpDownRules.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtComboBoxImpl.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtInputUpDownImpl.h"
#include "gui/qt/controls/LQtKindButtonImpl.h"
#include "gui/qt/controls/LQtLineEdit.h"
#include "gui/qt/controls/LQtPullDownListImpl.h"
#include "gui/qt/controls/LQtTabViewImpl.h"

#include <QVariant>

#include <cmath>

namespace {

QWidget* Content(const LWindow* window)
{
    return LQtWidget(window->GetView());
}

// Looks up the control with this id under the window's content and casts it with qobject_cast, so
// a missing id and a control of another class both give null; each setter then does nothing and
// each getter returns its fallback (-1, 0, false or an empty string).
template <typename T> T* Find(const LWindow* window, int id)
{
    return qobject_cast<T*>(LQtFindControl(Content(window), id));
}

// Controls wait above the view until the layout places them.
template <typename T> T* Park(LWindow* window, T* control, int id, int height)
{
    LQtSetControlId(control, id);
    LQtSetControlWindow(control, window);
    control->setGeometry(0, -300, 500, height);
    control->show();
    return control;
}

// Copies only when there is a buffer with room for at least one byte; the buffer pointer is
// returned either way, so a null buffer comes back as null.
char* CopyOut(const std::string& text, char* buffer, size_t size)
{
    if (buffer != nullptr && size > 0)
        LUtf8CopyWhole(buffer, text.c_str(), size);
    return buffer;
}

// Keeps one radio group per group number per content widget, found by object name among direct
// children: the first call with group 3 creates "lradiogroup3" and later calls with 3 reuse it.
LQtRadioButtonGroupImpl* RadioGroup(QWidget* content, int group)
{
    const QString name = QString("lradiogroup%1").arg(group);
    auto* existing = content->findChild<LQtRadioButtonGroupImpl*>(name, Qt::FindDirectChildrenOnly);
    if (existing)
        return existing;
    auto* created = new LQtRadioButtonGroupImpl(content);
    created->setObjectName(name);
    return created;
}

} // namespace

bool LWindow::TranslateAccelerator(LKey key, const LKeyToCommandMap* table, int count)
{
    // Whether a modal loop is running is passed in, so the lookup can choose a different action
    // while a modal is up.
    LAcceleratorAction action = LFindAccelerator(key, table, count, IsModalRunning());
    // Only kSendCommand and kShowHelp do work here; the other two kinds fall through, and the
    // result is left to action.Handled().
    switch (action.kind) {
    case LAcceleratorAction::kSendCommand:
        SendCommand(action.command);
        break;
    case LAcceleratorAction::kShowHelp:
        OnHelp();
        break;
    case LAcceleratorAction::kSwallowed:
    case LAcceleratorAction::kNotHandled:
        break;
    }
    return action.Handled();
}

void LWindow::AddButtonOfKind(int id, const char* text, int kind)
{
    QWidget* content = Content(this);
    if (!content)
        return;
    auto* button = new LQtKindButtonImpl(content);
    button->setText(QString::fromUtf8(text ? text : ""));
    // Kinds outside 0 to 6 fall back to kind 0; for example 9 or -1 both become 0.
    button->SetKind(static_cast<LQtKindButtonImpl::Kind>(kind < 0 || kind > 6 ? 0 : kind));
    Park(this, button, id, 30);
    button->SetId(id);
}

void LWindow::AddRadioButton(int id, const char* text, int group)
{
    // The button is created by AddButtonOfKind and then found again by id; if the window has no
    // content nothing was created, Find gives null and no group is touched.
    AddButtonOfKind(id, text, LQtKindButtonImpl::kRadioButton);
    if (auto* button = Find<LQtKindButtonImpl>(this, id))
        RadioGroup(Content(this), group)->AddRadioButton(button);
}

void LWindow::SetCheck(int id, bool checked)
{
    auto* button = Find<QAbstractButton>(this, id);
    if (!button)
        return;
    auto* kinded = qobject_cast<LQtKindButtonImpl*>(button);
    // A button in a radio group is checked through its group's Select, never setChecked directly;
    // any other button changes only if it is checkable.
    if (kinded && kinded->RadioGroup())
        kinded->RadioGroup()->Select(checked, kinded);
    else if (button->isCheckable())
        button->setChecked(checked);
}

bool LWindow::GetCheck(int id) const
{
    auto* button = Find<QAbstractButton>(this, id);
    // Returns false when no button has this id.
    return button && button->isChecked();
}

void LWindow::AddGroupBox(int id, const char* title)
{
    QWidget* content = Content(this);
    if (!content)
        return;
    auto* box = new LQtGroupImpl(QString::fromUtf8(title ? title : ""), content);
    Park(this, box, id, 60);
    // Lowering puts the box behind its siblings, so controls laid out over its area stay visible
    // on top of it.
    box->lower();
}

void LWindow::SetGroupBoxTitle(int id, const char* title)
{
    if (auto* box = Find<LQtGroupImpl>(this, id))
        box->SetTitleText(title);
}

void LWindow::AddPullDownList(int id, int selectionChangeCommand)
{
    QWidget* content = Content(this);
    if (!content)
        return;
    auto* list = Park(this, new LQtPullDownListImpl(content), id, 30);
    list->SetSelectionChangeCommand(selectionChangeCommand);
}

void LWindow::DeleteAllPullDownItems(int id)
{
    if (auto* list = Find<LQtPullDownListImpl>(this, id))
        list->DeleteAllItems();
}

int LWindow::AddPullDownItem(int id, const char* text)
{
    auto* list = Find<LQtPullDownListImpl>(this, id);
    // Returns -1 when there is no list, otherwise whatever the list's AddItem returns.
    return list ? list->AddItem(text) : -1;
}

void LWindow::SelectPullDownItem(int id, int index)
{
    if (auto* list = Find<LQtPullDownListImpl>(this, id))
        list->SelectAt(index);
}

void LWindow::ClearPullDownChoice(int id)
{
    if (auto* list = Find<LQtPullDownListImpl>(this, id))
        list->ClearChoice();
}

int LWindow::GetPullDownSelection(int id) const
{
    auto* list = Find<LQtPullDownListImpl>(this, id);
    return list ? list->Items().GetSelectedItem() : -1;
}

char* LWindow::GetPullDownItemText(int id, int index, char* buffer, size_t size) const
{
    auto* list = Find<LQtPullDownListImpl>(this, id);
    // With no list an empty string is copied out, so the buffer still gets a defined value.
    return CopyOut(list ? list->Items().GetItemTitle(index) : std::string(), buffer, size);
}

void LWindow::GetPullDownItemTextLong(int id, int index, std::string& text) const
{
    auto* list = Find<LQtPullDownListImpl>(this, id);
    // Unlike GetPullDownItemText there is no buffer size limit; text is set to empty when the list
    // is missing.
    text = list ? list->Items().GetItemTitle(index) : std::string();
}

void LWindow::AddComboBox(int id, bool numeric)
{
    QWidget* content = Content(this);
    if (!content)
        return;
    auto* combo = Park(this, new LQtComboBoxImpl(content), id, 30);
    combo->SetNumeric(numeric);
}

int LWindow::AddComboBoxItem(int id, const char* text)
{
    auto* combo = Find<LQtComboBoxImpl>(this, id);
    return combo ? combo->AddItem(text) : -1;
}

void LWindow::SetComboBoxExtended(int id, bool extended)
{
    if (auto* combo = Find<LQtComboBoxImpl>(this, id))
        combo->SetExtended(extended);
}

void LWindow::SetComboBoxImageList(int id, std::shared_ptr<const LGuiImageList> images)
{
    if (auto* combo = Find<LQtComboBoxImpl>(this, id))
        combo->SetImageList(std::move(images));
}

int LWindow::AddComboBoxItemWithImages(int id, const char* text, int64_t data, int image, int selectedImage)
{
    auto* combo = Find<LQtComboBoxImpl>(this, id);
    return combo ? combo->AddItemWithImages(text, data, image, selectedImage) : -1;
}

int LWindow::GetComboBoxSelection(int id) const
{
    auto* combo = Find<LQtComboBoxImpl>(this, id);
    return combo ? combo->GetSelectedItem() : -1;
}

char* LWindow::GetComboBoxText(int id, char* buffer, size_t size) const
{
    auto* combo = Find<LQtComboBoxImpl>(this, id);
    // Reads the edit text the combo currently shows, converted to UTF-8 bytes before the copy.
    return CopyOut(combo ? combo->currentText().toStdString() : std::string(), buffer, size);
}

void LWindow::AddTextInput(int id, bool password)
{
    QWidget* content = Content(this);
    if (!content)
        return;
    auto* field = Park(this, new LQtLineEdit(content), id, 24);
    if (password)
        field->setEchoMode(QLineEdit::Password);
    field->SetInputOfDialog(true, password);
    // Every change, typed or set by the program, is posted: the text-change
    // command, else (a text input, not a password) the control id.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, password] {
        int32_t command = LQtControlCommand(field, LCommandKeyTextChange);
        if (command == -1 && !password)
            command = LQtControlId(field);
        LQtPostCommand(LQtControlWindow(field), command);
    });
    // The user's first change of an editing is sent at once, before the
    // posted change.
    if (!password)
        QObject::connect(field, &LQtLineEdit::EditingBegan, field,
                         [field] { LQtSendControlCommand(field, LCommandKeyTextChange); });
}

// The command is stored on whatever control has this id, with no check of its class.
void LWindow::SetTextChangeCommand(int id, int command)
{
    if (QWidget* control = LQtFindControl(Content(this), id))
        LQtSetControlCommand(control, LCommandKeyTextChange, command);
}

void LWindow::AddUpDown(int id, bool readOnly)
{
    QWidget* content = Content(this);
    if (!content)
        return;
    auto* upDown =
        Park(this, new LQtInputUpDownImpl(content), id, static_cast<int>(std::lround(charHeightPt_ * 1.29)));
    upDown->SetId(id);
    upDown->SetReadOnly(readOnly);
}

void LWindow::SetUpDownRange(int id, double min, double max, double step)
{
    if (auto* upDown = Find<LQtInputUpDownImpl>(this, id)) {
        // Min, max and step are set in that order, each through its own setter.
        upDown->SetMin(min);
        upDown->SetMax(max);
        upDown->SetStep(step);
    }
}

void LWindow::SetUpDownValue(int id, double value)
{
    if (auto* upDown = Find<LQtInputUpDownImpl>(this, id))
        upDown->SetValue(value);
}

int LWindow::GetUpDownValue(int id) const
{
    auto* upDown = Find<LQtInputUpDownImpl>(this, id);
    // Gives 0 when there is no control; otherwise the stored double goes through
    // LUpDownIntegerValue together with the current min and max.
    return upDown ? LUpDownIntegerValue(upDown->Value(), upDown->Min(), upDown->Max()) : 0;
}

void LWindow::AddTabView(int id, int selectingCommand, int selectedCommand)
{
    QWidget* content = Content(this);
    if (!content)
        return;
    auto* tabs = Park(this, new LQtTabViewImpl(content), id, 30);
    tabs->SetSelectingCommand(selectingCommand);
    tabs->SetSelectedCommand(selectedCommand);
    // Lowered like the group box, so the controls placed over the tab pages are drawn above the
    // tab view.
    tabs->lower();
}

int LWindow::InsertTab(int id, int index, const char* label)
{
    auto* tabs = Find<LQtTabViewImpl>(this, id);
    // Note the argument order of the implementation: label first, then index. Returns -1 when
    // there is no tab view.
    return tabs ? tabs->InsertTab(label, index) : -1;
}

void LWindow::DeleteAllTabs(int id)
{
    // Always removes index 0 until the count reaches zero, since each removal shifts the remaining
    // tabs down by one.
    if (auto* tabs = Find<LQtTabViewImpl>(this, id))
        while (tabs->count() > 0)
            tabs->RemoveTab(0);
}

void LWindow::SelectTabByIndex(int id, int index)
{
    if (auto* tabs = Find<LQtTabViewImpl>(this, id))
        tabs->SelectTab(index);
}

int LWindow::GetCurrentTab(int id) const
{
    auto* tabs = Find<LQtTabViewImpl>(this, id);
    // Returns 0 with no tab view, the same value as the first tab, so callers cannot tell the two
    // cases apart.
    return tabs ? tabs->GetCurrentTab() : 0;
}

int LWindow::GetTabCount(int id) const
{
    auto* tabs = Find<LQtTabViewImpl>(this, id);
    return tabs ? tabs->count() : 0;
}

char* LWindow::GetTabLabel(int id, int index, char* buffer, size_t size) const
{
    auto* tabs = Find<LQtTabViewImpl>(this, id);
    // An index below 0 or at or past the count copies an empty string instead of asking for the
    // label; for example index 3 of a three-tab view gives "".
    if (!tabs || index < 0 || index >= tabs->count())
        return CopyOut(std::string(), buffer, size);
    return CopyOut(tabs->tabText(index).toStdString(), buffer, size);
}
