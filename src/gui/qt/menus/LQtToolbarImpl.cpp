/*
 * Builds the Qt toolbar peer: a QToolBar filled from an item table, one entry per row, with
 * buttons that draw a focus frame and drop-down buttons that paint their own arrow and record
 * whether a press landed in the arrow zone. SetItems must hand over the table before ResetItems or
 * CreateItems can build entries. CreateItems puts the bar at the top of the host's box layout, or
 * places it by hand at the top of a host with no layout and makes it follow the host's width
 * through an event filter. Each per-command operation finds its entry with Find, and a click goes
 * through Clicked, which chooses the command, moves the focus to the host and sends the command to
 * the window.
 */
#include "gui/qt/menus/LQtToolbarImpl.h"

#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControls.h"
#include "gui/qt/controls/LQtFocusFrame.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

void LQtToolbarButton::paintEvent(QPaintEvent* event)
{
    // The base paint comes first so the focus frame is drawn over it.
    QToolButton::paintEvent(event);
    DrawFocus();
}

void LQtToolbarButton::DrawFocus()
{
    if (!LQtShowsFocus(this))
        return;
    QPainter painter(this);
    // The frame is inset by one pixel on each side and drawn 2 wide.
    LQtDrawFocusFrame(&painter, this, rect().adjusted(1, 1, -1, -1), 2);
}

LQtDropDownButton::LQtDropDownButton(uint8_t kind, QWidget* parent) : LQtToolbarButton(parent), kind_(kind) {}

void LQtDropDownButton::mousePressEvent(QMouseEvent* event)
{
    // This is recorded before the base handler runs. The clicked signal fires during the release,
    // and Clicked reads this flag then, before mouseReleaseEvent clears it.
    arrowClicked_ = LToolBar::IsArrowClick(kind_, static_cast<int>(event->position().x()), width());
    QToolButton::mousePressEvent(event);
}

void LQtDropDownButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The click (if the release makes one) has gone out: a later press by
    // Space or Return is on the body, not where the mouse last was.
    QToolButton::mouseReleaseEvent(event);
    arrowClicked_ = false;
}

void LQtDropDownButton::paintEvent(QPaintEvent* event)
{
    if (LToolBar::IsSplitDropDown(kind_)) {
        // The picture and the label stand in the body, left of the arrow zone;
        // the pressed and hover look covers the whole button.
        QStylePainter stylePainter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The panel loses its text and icon, so the hover and pressed look fills the whole button
        // while the label is drawn separately.
        QStyleOptionToolButton panel = option;
        panel.text.clear();
        panel.icon = QIcon();
        stylePainter.drawComplexControl(QStyle::CC_ToolButton, panel);
        QStyleOptionToolButton label = option;
        // The label is clipped to 4 pixels short of the arrow zone. For a width of 80, (80 - 49) *
        // 0.5 = 15.5 truncates to 15, so the zone starts at 51 and the label is 47 wide.
        label.rect.setWidth(static_cast<int>((width() - 49) * 0.5) + 36 - 4);
        stylePainter.drawControl(QStyle::CE_ToolButtonLabel, label);
    } else {
        QToolButton::paintEvent(event);
    }
    // The arrow: a filled triangle 8 wide and 4 high, pointing down, in the
    // arrow zone (the whole button's right side for the whole kind).
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a width of 80, the whole kind's zone starts at 68 with the arrow centred at x 72. The
    // split kind's zone starts at 51 with the arrow centred at (51 + 80) / 2 = 65.5.
    const int zone =
        LToolBar::IsWholeDropDown(kind_) ? width() - 12 : static_cast<int>((width() - 49) * 0.5) + 36;
    const double cx = LToolBar::IsWholeDropDown(kind_) ? width() - 8 : (zone + width()) / 2.0;
    // The arrow's top edge sits 6 pixels above the vertical middle.
    const double cy = height() / 2.0 - 6;
    QPainterPath arrow;
    arrow.moveTo(cx - 4, cy);
    arrow.lineTo(cx + 4, cy);
    arrow.lineTo(cx, cy + 4);
    arrow.closeSubpath();
    QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.fillPath(arrow, colour);
    if (LToolBar::IsSplitDropDown(kind_)) {
        painter.setPen(QColor(130, 130, 130, isEnabled() ? 255 : 140));
        // A divider 2 pixels left of the zone separates the body from the arrow, and it is drawn
        // fainter when the button is disabled.
        painter.drawLine(zone - 2, 6, zone - 2, height() - 22);
    }
    // This painter is ended before DrawFocus opens its own painter on the same widget, because a
    // widget takes one active painter at a time.
    painter.end();
    DrawFocus();
}

namespace {

// Item pictures are 32 points square, drawn at the screen's pixel ratio.
void SetButtonIcon(QToolButton* button, int32_t icon)
{
    // The icon id is stored even when there is no picture.
    button->setProperty("licon", icon);
    if (icon <= 0) {
        button->setIcon(QIcon());
        return;
    }
    const qreal ratio = button->devicePixelRatioF();
    // The image is loaded at 32 times the ratio, and the pixmap carries that ratio. With a ratio
    // of 2, a 64-pixel image shows as 32 points.
    QPixmap pixmap = QPixmap::fromImage(LQtLoadImageResource(icon, static_cast<int>(32 * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(32, 32));
}

} // namespace

LQtToolbarImpl::LQtToolbarImpl(LWindow* window, QWidget* host, const std::string& identifier)
    : window_(window), host_(host), bar_(new QToolBar(host))
{
    // The bar is fixed in place and hidden until CreateItems shows it.
    bar_->setObjectName(QString::fromStdString(identifier));
    bar_->setMovable(false);
    bar_->setFloatable(false);
    bar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar_->hide();
}

LQtToolbarImpl::~LQtToolbarImpl()
{
    // QPointer reads null once the host has deleted the bar, and deleting null does nothing.
    delete bar_.data();
}

void LQtToolbarImpl::SetItems(const std::vector<LToolBar::Item>* items)
{
    // Only the pointer is kept, so the table must outlive every later call that reads rows, such
    // as ResetItems and SetItemLabel.
    items_ = items;
}

void LQtToolbarImpl::SizeButton(QToolButton* button, uint8_t kind)
{
    // Wide enough for the label, never narrower than the kind's button.
    QFont labelFont = button->font();
    // The font is fixed at 11 pixels before measuring, so the width matches the drawn label.
    labelFont.setPixelSize(11);
    button->setFont(labelFont);
    // A label 50 pixels wide needs 58, and the kind's base width is used if that is wider.
    const int textWidth = QFontMetrics(labelFont).horizontalAdvance(button->text()) + 8;
    button->setFixedSize(std::max(textWidth, LToolBar::BaseWidth(kind)),
                         LToolBar::kButtonHeight + LToolBar::kLabelHeight);
}

void LQtToolbarImpl::AddRow(std::size_t row)
{
    const LToolBar::Item& item = (*items_)[row];
    Entry entry;
    entry.command = item.command;
    entry.row = row;
    if (item.kind == LToolBar::kFlexibleSpace) {
        auto* spacer = new QWidget(bar_);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        entry.action = bar_->addWidget(spacer);
        // Spacers and separators carry command 0 and have no button, so Find never returns them.
        entry.command = 0;
    } else if (item.kind == LToolBar::kSeparator) {
        entry.action = bar_->addSeparator();
        entry.command = 0;
    } else {
        QToolButton* button = LToolBar::IsDropDown(item.kind) ? new LQtDropDownButton(item.kind, bar_)
                                                              : new LQtToolbarButton(bar_);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setText(QString::fromStdString(item.label));
        button->setToolTip(QString::fromStdString(item.tooltip));
        button->setProperty("ltag", item.command);
        SetButtonIcon(button, item.icon);
        // Check kinds and selectable kinds toggle on click. SelectItem can still make any button
        // checkable later.
        button->setCheckable(LToolBar::IsCheckItem(item.kind) || LToolBar::IsSelectable(item.kind));
        if (auto* dropDown = qobject_cast<LQtDropDownButton*>(button))
            dropDown->SetDropDownCommand(item.dropDownCommand);
        SizeButton(button, item.kind);
        const int32_t command = item.command;
        // The command is captured when the button is built, and the connection ends when this peer
        // is destroyed.
        connect(button, &QToolButton::clicked, this, [this, button, command] { Clicked(button, command); });
        entry.button = button;
        entry.action = bar_->addWidget(button);
    }
    entries_.push_back(entry);
}

void LQtToolbarImpl::ResetItems()
{
    bar_->clear();
    // Entries are cleared together with the bar, so no entry keeps a pointer into the old actions.
    entries_.clear();
    if (!items_)
        return;
    // Entries follow table order, so each entry's row is its index in the table.
    for (std::size_t row = 0; row < items_->size(); ++row)
        AddRow(row);
}

void LQtToolbarImpl::CreateItems()
{
    if (!items_ || !host_)
        return;
    // Entries are built only when none exist, so calling this again does not duplicate buttons.
    if (entries_.empty())
        ResetItems();
    if (auto* box = qobject_cast<QBoxLayout*>(host_->layout())) {
        box->insertWidget(0, bar_);
    } else {
        // A content view places its controls itself: the bar takes the top,
        // and keeps the view's width when the view is resized.
        bar_->setGeometry(0, 0, host_->width(), bar_->sizeHint().height());
        bar_->raise();
        // The filter is removed before being installed again, so repeated calls leave a single
        // filter in place.
        host_->removeEventFilter(this);
        host_->installEventFilter(this);
    }
    bar_->show();
}

bool LQtToolbarImpl::eventFilter(QObject* watched, QEvent* event)
{
    // Only a host without a layout is followed. The bar keeps its height and takes the host's new
    // width.
    if (watched == host_ && event->type() == QEvent::Resize && bar_ && host_->layout() == nullptr)
        bar_->setGeometry(0, 0, host_->width(), bar_->height());
    // Events are never consumed here.
    return QObject::eventFilter(watched, event);
}

void LQtToolbarImpl::Clicked(QToolButton* button, int32_t command)
{
    if (!button->isEnabled())
        return;
    int32_t sent = command;
    if (auto* dropDown = qobject_cast<LQtDropDownButton*>(button)) {
        // A drop-down command of 0 falls back to the item's own command.
        if (dropDown->ArrowClicked() && dropDown->DropDownCommand() != 0)
            sent = dropDown->DropDownCommand();
    }
    if (host_)
        host_->setFocus(Qt::OtherFocusReason);
    LQtSendCommand(window_, sent);
}

const LQtToolbarImpl::Entry* LQtToolbarImpl::Find(int32_t command) const
{
    // Command 0 is never found, since spacers and separators carry it.
    if (command == 0)
        return nullptr;
    // The first button in row order wins when several items share a command.
    for (const Entry& entry : entries_)
        if (entry.button && entry.command == command)
            return &entry;
    return nullptr;
}

QToolButton* LQtToolbarImpl::Button(int32_t command) const
{
    const Entry* entry = Find(command);
    return entry ? entry->button : nullptr;
}

void LQtToolbarImpl::ShowToolbar(bool show)
{
    bar_->setVisible(show);
}

bool LQtToolbarImpl::IsToolbarVisible() const
{
    // This reads the bar's own hidden flag, so it reports true even before the host window is on
    // screen.
    return !bar_->isHidden();
}

void LQtToolbarImpl::EnableItem(int32_t command, bool enable)
{
    if (const Entry* entry = Find(command))
        entry->button->setEnabled(enable);
}

bool LQtToolbarImpl::IsItemEnabled(int32_t command) const
{
    const Entry* entry = Find(command);
    return entry && entry->button->isEnabled();
}

void LQtToolbarImpl::ShowItem(int32_t command, bool show)
{
    // A hidden item keeps its slot, so showing it again puts it back where
    // the table has it, however many items before it are hidden.
    if (const Entry* entry = Find(command))
        entry->action->setVisible(show);
}

bool LQtToolbarImpl::IsItemVisible(int32_t command) const
{
    const Entry* entry = Find(command);
    return entry && entry->action->isVisible();
}

void LQtToolbarImpl::SetItemLabel(int32_t command, const std::string& label)
{
    if (const Entry* entry = Find(command)) {
        entry->button->setText(QString::fromStdString(label));
        // The width is refitted for the new label using the row's kind, which is read from the
        // table kept by SetItems.
        SizeButton(entry->button, (*items_)[entry->row].kind);
    }
}

void LQtToolbarImpl::SetItemIcon(int32_t command, int32_t icon)
{
    if (const Entry* entry = Find(command))
        SetButtonIcon(entry->button, icon);
}

void LQtToolbarImpl::SetItemTooltip(int32_t command, const std::string& tooltip)
{
    if (const Entry* entry = Find(command))
        entry->button->setToolTip(QString::fromStdString(tooltip));
}

void LQtToolbarImpl::SelectItem(int32_t command, bool select)
{
    const Entry* entry = Find(command);
    if (!entry)
        return;
    if (select) {
        // Only one item is selected at a time. Selecting 7 after 5 unchecks 5, and deselecting 5
        // afterwards leaves selected_ at 7.
        if (const Entry* old = Find(selected_); old && old != entry)
            old->button->setChecked(false);
        selected_ = command;
    } else if (selected_ == command) {
        selected_ = 0;
    }
    // Any button can show selection, even one whose kind was built non-checkable.
    entry->button->setCheckable(true);
    entry->button->setChecked(select);
}

bool LQtToolbarImpl::IsItemSelected(int32_t command) const
{
    // Command 0 never counts as selected, even though selected_ starts at 0.
    return command != 0 && selected_ == command;
}

void LQtToolbarImpl::SetDropDownCommand(int32_t command, int32_t dropDownCommand)
{
    if (const Entry* entry = Find(command))
        if (auto* dropDown = qobject_cast<LQtDropDownButton*>(entry->button))
            dropDown->SetDropDownCommand(dropDownCommand);
}

QRect LQtToolbarImpl::DropDownItemBounds(int32_t command) const
{
    const Entry* entry = Find(command);
    if (!entry || !host_)
        return {};
    QRect inBar = entry->button->geometry();
    // Both points are mapped to the top-level window and subtracted, giving x in the host's
    // coordinates. A button at x 100 in a host at x 20 gives x 80.
    QPoint topLeft = entry->button->parentWidget()->mapTo(host_->window(), inBar.topLeft());
    QPoint hostOrigin = host_->mapTo(host_->window(), QPoint(0, 0));
    // The rectangle spans the bar's full height from y 0 rather than the button's own.
    return QRect(topLeft.x() - hostOrigin.x(), 0, inBar.width(), bar_->height());
}

bool LQtToolbarImpl::ItemBounds(int32_t command, double bounds[4]) const
{
    const Entry* entry = Find(command);
    // A hidden button has no bounds, and false is returned.
    if (!entry || !entry->button->isVisible() || host_ == nullptr)
        return false;
    // The tool bar lies outside the view: through the screen.
    const QPointF topLeft = host_->mapFromGlobal(entry->button->mapToGlobal(QPointF(0, 0)));
    // Bounds are filled in the order x, y, width, height.
    bounds[0] = topLeft.x();
    bounds[1] = topLeft.y();
    bounds[2] = entry->button->width();
    bounds[3] = entry->button->height();
    return true;
}

std::unique_ptr<LToolBar::Peer> LToolBar::CreatePeer(LWindow* host)
{
    // Without a host window or its widget there is no peer.
    QWidget* view = host ? LQtWidget(host->GetView()) : nullptr;
    if (!view)
        return nullptr;
    return std::make_unique<LQtToolbarImpl>(host, view, ToolbarIdentifier());
}

void LSetButtonText(LWindow* window, int id, const char* text)
{
    if (!window)
        return;
    // Controls that are not buttons are left unchanged, and null text sets an empty label.
    auto* button = qobject_cast<QAbstractButton*>(LQtWidget(window->GetControl(id)));
    if (button)
        button->setText(QString::fromUtf8(text ? text : ""));
}

void LSetToolTipWithShortcut(LWindow* window, int id, const char* text, const LKeyToCommandMap* accelerators,
                             int acceleratorCount)
{
    if (!window)
        return;
    if (QWidget* control = LQtWidget(window->GetControl(id)))
        control->setToolTip(
            QString::fromStdString(LToolBar::TooltipWithShortcut(text, id, accelerators, acceleratorCount)));
}
