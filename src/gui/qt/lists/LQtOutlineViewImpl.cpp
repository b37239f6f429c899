/*
 * Presents an outline tree manager and a list manager through Qt's item-model and view classes.
 * LQtOutlineViewManager is the model: it observes the tree, stores each node as its indexes'
 * internal pointer, and defers reloads through a queued reset during which every query answers as
 * an empty model. LQtListViewManager adds an optional leading check-box column, so its model
 * columns run one ahead of the node columns. LQtOutlineViewImpl mirrors selection and expansion
 * between the view and the manager, guarded by restoring_ so neither side echoes the other, and
 * routes menus, keys and drops to the owning window. LQtListViewImpl adds header sorting, column
 * order and widths, cell editors through a delegate, row drags, column stretching and the
 * empty-list text.
 */
#include "gui/qt/lists/LQtOutlineViewImpl.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <functional>

#include "gui/controls/LCommandKeys.h"
#include "gui/framework/LDragDrop.h"
#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LScreens.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtKeys.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/images/LQtImageResource.h"
#include "gui/qt/lists/LQtListControlClickHandler.h"
#include "gui/qt/text/LQtFonts.h"

namespace {

// Rows show their pictures at 16 points, as the file icons beside names do.
constexpr int kCellIconPoints = 16;

// Where the menu the keyboard asked for opens, on the screen, while its
// command runs.
constexpr char kKeyboardMenuAt[] = "lkeyboardmenuat";

// A title cell's text sits 10 points in from the left edge of a
// left-aligned column and 20 points in from the right edge of a
// right-aligned one: the room a sort indicator takes stays free of text.
class LQtHeaderTitleStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Only header labels are moved; every other element, and any option that is not a header
    // option, is drawn unchanged. For example, a left-aligned title whose rect starts at x=0 is
    // drawn from x=10, and a right-aligned one ends 20 points short of its section's right edge. A
    // centred title matches neither test and stays where it was.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // qstyleoption_cast gives null when the option is not a header option, which sends the
        // call to the plain drawing below.
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != CE_HeaderLabel || header == nullptr) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The copy is moved, so the caller's option keeps its rect.
        QStyleOptionHeader moved(*header);
        if (header->textAlignment & Qt::AlignLeft)
            moved.rect.translate(10, 0);
        else if (header->textAlignment & Qt::AlignRight)
            moved.rect.translate(-20, 0);
        QProxyStyle::drawControl(element, &moved, painter, widget);
    }
};

// Maps the list's column alignment code to Qt flags: 1 is centred, 2 is right-aligned, and any
// other value, 0 and out-of-range ones included, is left-aligned. Every case is centred
// vertically.
int ColumnQtAlignment(int alignment)
{
    switch (alignment) {
    case 1:
        return int(Qt::AlignCenter);
    case 2:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace

// A column count below 1 is raised to 1, so a tree created with 0 columns still shows one.
// Registering as the tree's observer is what routes its changes into the On* methods below.
LQtOutlineViewManager::LQtOutlineViewManager(LOutlineViewManager* tree, int columnCount, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), columnCount_(columnCount < 1 ? 1 : columnCount)
{
    tree_->SetObserver(this);
}

LQtOutlineViewManager::~LQtOutlineViewManager()
{
    // The tree must stop calling into this model before the model is gone.
    tree_->SetObserver(nullptr);
}

// The internal pointer is the node placed there by createIndex in index() and IndexForNode; an
// invalid index gives null.
const LOutlineNode* LQtOutlineViewManager::NodeOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<const LOutlineNode*>(index.internalPointer()) : nullptr;
}

// An invalid index is Qt's top level, which here is the tree's root node.
const LOutlineNode* LQtOutlineViewManager::NodeOrRoot(const QModelIndex& index) const
{
    return index.isValid() ? NodeOf(index) : &tree_->Root();
}

// Finds the node's row by a linear search through its parent's children. The result is invalid for
// null, for the root (which has no parent), for a node its parent does not list, and while a reset
// is pending.
QModelIndex LQtOutlineViewManager::IndexForNode(const LOutlineNode* node, int column) const
{
    if (resetPending_ || !node || !node->parent)
        return {};
    const auto& siblings = node->parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node)
            return createIndex(static_cast<int>(i), column, const_cast<LOutlineNode*>(node));
    return {};
}

// While a reset is pending the tree may already hold other nodes than the
// view knows: answer as an empty model until the reset ends.
QModelIndex LQtOutlineViewManager::index(int row, int column, const QModelIndex& parent) const
{
    if (resetPending_ || row < 0 || column < 0 || column >= ModelColumnCount())
        return {};
    // Only column 0 carries children, as Qt's tree views expect; an index in any other column is a
    // leaf.
    if (parent.isValid() && parent.column() != 0)
        return {};
    // Row and column are checked against the parent's children before the node pointer is taken,
    // so an out-of-range row never reaches the vector.
    const LOutlineNode* into = NodeOrRoot(parent);
    if (static_cast<size_t>(row) >= into->children.size())
        return {};
    return createIndex(row, column, into->children[static_cast<size_t>(row)].get());
}

QModelIndex LQtOutlineViewManager::parent(const QModelIndex& child) const
{
    const LOutlineNode* node = NodeOf(child);
    // A top-level node's parent is the root, which Qt represents by an invalid index rather than a
    // real one.
    if (resetPending_ || !node || !node->parent || node->parent == &tree_->Root())
        return {};
    return IndexForNode(node->parent, 0);
}

int LQtOutlineViewManager::rowCount(const QModelIndex& parent) const
{
    // Non-zero columns have no rows, which matches index() refusing them as parents.
    if (resetPending_ || (parent.isValid() && parent.column() != 0))
        return 0;
    return static_cast<int>(NodeOrRoot(parent)->children.size());
}

int LQtOutlineViewManager::columnCount(const QModelIndex&) const
{
    return ModelColumnCount();
}

bool LQtOutlineViewManager::hasChildren(const QModelIndex& parent) const
{
    if (resetPending_ || (parent.isValid() && parent.column() != 0))
        return false;
    // Only a node with children shows an expander.
    return !NodeOrRoot(parent)->children.empty();
}

QVariant LQtOutlineViewManager::data(const QModelIndex& index, int role) const
{
    const LOutlineNode* node = NodeOf(index);
    if (resetPending_ || !node)
        return {};
    // NodeColumn is negative for a column that has no node text, such as the list's check-box
    // column; the base model shows nothing there.
    const int nodeColumn = NodeColumn(index.column());
    if (nodeColumn < 0)
        return {};
    const size_t column = static_cast<size_t>(nodeColumn);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromUtf8(node->Text(column));
    case Qt::TextAlignmentRole:
        return ColumnQtAlignment(ColumnAlignment(nodeColumn));
    case Qt::DecorationRole: {
        // A null icon is returned as an empty QVariant, so the view leaves no room for a picture
        // in that cell.
        QIcon icon = CellIcon(node, column);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    default:
        return {};
    }
}

// The node's image is an index into the tree's list of resource ids; a negative or out-of-range
// index gives no icon. Icons are cached per resource id in icons_, so each picture is loaded once
// per model. A picture that loads at neither scale is cached as an empty icon and is not tried
// again.
QIcon LQtOutlineViewManager::CellIcon(const LOutlineNode* node, size_t column) const
{
    const int image = node->Image(column);
    const std::vector<int>& ids = tree_->Images();
    if (image < 0 || static_cast<size_t>(image) >= ids.size())
        return {};
    const int id = ids[static_cast<size_t>(image)];
    auto found = icons_.find(id);
    if (found != icons_.end())
        return found->second;
    // Drawn at one and two device pixels a point, so that the icon is sharp
    // on a doubled screen too.
    QIcon icon;
    // At 16 points this adds 16- and 32-pixel pixmaps, and QIcon picks the one that matches the
    // requested size.
    for (int scale : {1, 2}) {
        QImage picture = LQtLoadImageResource(id, kCellIconPoints * scale);
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    icons_.emplace(id, icon);
    return icon;
}

QVariant LQtOutlineViewManager::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and unknown sections have no data, so only the column titles show.
    if (orientation != Qt::Horizontal || section < 0 || section >= ModelColumnCount())
        return {};
    const int column = NodeColumn(section);
    if (role == Qt::TextAlignmentRole)
        return column < 0 ? QVariant() : QVariant(ColumnQtAlignment(ColumnAlignment(column)));
    if (role != Qt::DisplayRole)
        return {};
    return column < 0 ? QString() : ColumnTitle(column);
}

// Starts the reset at once and ends it on the next event-loop turn. Further requests before then
// return early, so a burst of reloads becomes a single reset. Between the two ends every model
// query answers empty, so the view never reads nodes the tree has already replaced.
void LQtOutlineViewManager::OnReloadRequested()
{
    if (resetPending_)
        return;
    beginResetModel();
    resetPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { FlushReload(); }, Qt::QueuedConnection);
}

// Also called directly by code that must read rows at once; the queued call then finds the flag
// clear and does nothing.
void LQtOutlineViewManager::FlushReload()
{
    if (!resetPending_)
        return;
    resetPending_ = false;
    endResetModel();
    emit reloaded();
}

// A synchronous reset. When one is already pending it is only ended, because beginResetModel must
// not be called twice without an end between them.
void LQtOutlineViewManager::ResetNow()
{
    if (resetPending_) {
        FlushReload();
        return;
    }
    beginResetModel();
    endResetModel();
    emit reloaded();
}

void LQtOutlineViewManager::OnCellChanged(const LOutlineNode* node, int column)
{
    // A pending reset redraws every cell, so a single-cell change is dropped.
    if (resetPending_)
        return;
    // The node's column is turned into the model's, which in a list with a check box is one
    // further right.
    QModelIndex index = IndexForNode(node, ModelColumn(column));
    if (index.isValid())
        emit dataChanged(index, index);
}

void LQtOutlineViewManager::OnDragDropChanged()
{
    emit dragDropChanged();
}

void LQtOutlineViewManager::OnExpansionChanged(const LOutlineNode* node)
{
    emit expansionChanged(node);
}

void LQtOutlineViewManager::OnColumnsChanged()
{
    // Covers every section, 0 through the last model column, so all titles and alignments are read
    // again.
    emit headerDataChanged(Qt::Horizontal, 0, ModelColumnCount() - 1);
    emit columnsChanged();
}

// The check-box state is remembered so that OnColumnsChanged can tell when it flips.
LQtListViewManager::LQtListViewManager(LListViewManager* list, QObject* parent)
    : LQtOutlineViewManager(list, list->ColumnCount(), parent), list_(list),
      hadCheckboxColumn_(list->HasCheckboxColumn())
{
}

int LQtListViewManager::ModelColumnCount() const
{
    // For example, three columns with a check box give 4 model columns, and a list with no columns
    // still gives 1 plus the offset.
    return std::max(list_->ColumnCount(), 1) + CheckboxOffset();
}

int LQtListViewManager::NodeColumn(int modelColumn) const
{
    // With the check-box offset of 1, model column 0 maps to -1 (the check box) and model column 1
    // to node column 0.
    return modelColumn - CheckboxOffset();
}

int LQtListViewManager::ModelColumn(int nodeColumn) const
{
    // A negative node column maps to model column 0 rather than to an index outside the model.
    return nodeColumn < 0 ? 0 : nodeColumn + CheckboxOffset();
}

void LQtListViewManager::OnColumnsChanged()
{
    // The check-box column changes the model's columns: views start afresh.
    if (hadCheckboxColumn_ != list_->HasCheckboxColumn()) {
        hadCheckboxColumn_ = list_->HasCheckboxColumn();
        ResetNow();
    }
    LQtOutlineViewManager::OnColumnsChanged();
}

QVariant LQtListViewManager::data(const QModelIndex& index, int role) const
{
    const LOutlineNode* node = NodeOf(index);
    if (IsResetPending() || !node)
        return {};
    // The check-box column answers only its check state; it has no text, alignment or icon.
    if (NodeColumn(index.column()) < 0)
        return role == Qt::CheckStateRole ? QVariant(node->checked ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    return LQtOutlineViewManager::data(index, role);
}

QString LQtListViewManager::ColumnTitle(int column) const
{
    // Out-of-range columns get an empty title rather than an out-of-bounds read of Columns().
    return column >= 0 && column < list_->ColumnCount()
               ? QString::fromUtf8(list_->Columns()[static_cast<size_t>(column)].title)
               : QString();
}

int LQtListViewManager::ColumnAlignment(int column) const
{
    return column >= 0 && column < list_->ColumnCount()
               ? list_->Columns()[static_cast<size_t>(column)].alignment
               : 0;
}

Qt::ItemFlags LQtListViewManager::flags(const QModelIndex& index) const
{
    if (!index.isValid() || IsResetPending())
        return Qt::NoItemFlags;
    // Lists are flat, so no row ever has children; this flag lets the view skip asking.
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (list_->LvDragHandler())
        result |= Qt::ItemIsDragEnabled;
    const int column = NodeColumn(index.column());
    // The check-box column is checkable and never editable.
    if (column < 0)
        return result | Qt::ItemIsUserCheckable;
    const int type = list_->ColumnType(column);
    // A combo-box column is editable whatever its column flag says; for other columns the editable
    // flag decides.
    if (type == kListColumnComboBox ||
        (column < list_->ColumnCount() && list_->Columns()[static_cast<size_t>(column)].editable))
        result |= Qt::ItemIsEditable;
    return result;
}

bool LQtListViewManager::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The owner decides what a cell shows: the view's delegate hands new
    // text to the handlers, which set the cell when they accept it. Only the
    // check box keeps what the user clicked.
    LOutlineNode* node = const_cast<LOutlineNode*>(NodeOf(index));
    // Only the check-box column's CheckStateRole is stored here; every other edit returns false.
    if (IsResetPending() || !node || role != Qt::CheckStateRole || NodeColumn(index.column()) >= 0)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // The list and the view hear only a real change of state.
    if (checked != node->checked) {
        list_->CheckBoxClicked(node, checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    // Returns true even when the state is unchanged, so the delegate counts the click as handled.
    return true;
}

void LQtListViewManager::sort(int column, Qt::SortOrder order)
{
    // Clicks on the check-box column and on a header the list does not allow sorting never reorder
    // the rows.
    if (!list_->IsHeaderSortable() || NodeColumn(column) < 0)
        return;
    const bool ignoring = false;
    // Selection changes raised while the rows are reordered are held back, and whatever was marked
    // while they were held back is cleared afterwards.
    list_->SetIgnoreSelectionChanges(true);
    list_->SortRowsUsingColumn(NodeColumn(column), order == Qt::AscendingOrder);
    list_->SetIgnoreSelectionChanges(ignoring);
    list_->ClearSelectionChangedWhileIgnored();
}

LQtOutlineViewImpl::LQtOutlineViewImpl(LQtOutlineViewManager* model, QWidget* parent) : QTreeView(parent)
{
    // Extended selection with whole rows is the default; LQtListViewImpl::ApplyFlags may narrow it
    // to single selection.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view owns the handler, and DestroyClickHandler deletes it.
    clickHandler_ = new LQtListControlClickHandler(this);
    // Lets eventFilter catch context-menu requests on the column titles.
    header()->installEventFilter(this);
    // Cells are a point smaller than the system's text and titles two: the
    // rows hold file names that want the room. A window may set its own
    // font for the cells; the titles keep theirs.
    // Sizes are in the logical pixels our fonts are measured in.
    const int systemSize = static_cast<int>(std::lround(LQtFontSize(QApplication::font())));
    // For example, a 13-pixel system font gives 12-pixel cells and 11-pixel titles. The guard
    // keeps both sizes at 2 pixels or more.
    if (systemSize > 3) {
        QFont cells = font();
        cells.setPixelSize(systemSize - 1);
        setFont(cells);
        QFont titles = header()->font();
        titles.setPixelSize(systemSize - 2);
        header()->setFont(titles);
    }
    // QWidget::setStyle does not take ownership of the style; parenting it to the header deletes
    // it together with the header.
    auto* titleStyle = new LQtHeaderTitleStyle;
    titleStyle->setParent(header());
    header()->setStyle(titleStyle);
    // A long file name keeps its start and its extension.
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(kCellIconPoints, kCellIconPoints));
    // The user's expanding and collapsing is the manager's state too.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // restoring_ is set while the view applies the manager's own state, so those calls are not
        // written back to the manager.
        if (model_ && !restoring_)
            model_->Tree()->SetExpandedFromPeer(
                const_cast<LOutlineNode*>(LQtOutlineViewManager::NodeOf(index)), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (model_ && !restoring_)
            model_->Tree()->SetExpandedFromPeer(
                const_cast<LOutlineNode*>(LQtOutlineViewManager::NodeOf(index)), false);
    });
    // SetManager connects the model's signals and then pulls its expansion and selection.
    SetManager(model);
}

// Returns false when the control has no right-click command or no window, so the caller can fall
// back to Qt's default handling.
bool LQtOutlineViewImpl::SendRightClick()
{
    if (LQtControlCommand(this, LCommandKeyRightClick) == -1 || LQtControlWindow(this) == nullptr)
        return false;
    LQtSendControlCommand(this, LCommandKeyRightClick);
    return true;
}

bool LQtOutlineViewImpl::OpenMenuFromKeyboard()
{
    // The tree's own rightClickCommand comes first; the control's right-click command is used only
    // when the tree has none.
    const int command = clickHandler_ != nullptr && model_ != nullptr && model_->Tree() != nullptr
                            ? model_->Tree()->rightClickCommand
                            : -1;
    LWindow* window = LQtControlWindow(this);
    if (window == nullptr || (command < 0 && LQtControlCommand(this, LCommandKeyRightClick) == -1))
        return false;
    // The row the menu's commands act on: the current one when chosen, else
    // the first chosen, else the current one; shown before the menu opens
    // under it.
    QModelIndex row = currentIndex();
    if (selectionModel() != nullptr && (!row.isValid() || !selectionModel()->isSelected(row))) {
        const QModelIndexList chosen = selectionModel()->selectedRows();
        if (!chosen.isEmpty())
            row = chosen.first();
    }
    // With no row to point at, the menu opens at the viewport's top-left corner.
    QPoint at = viewport()->mapToGlobal(QPoint(0, 0));
    if (row.isValid()) {
        scrollTo(row);
        const QRect cell = visualRect(row);
        // The menu opens just below the row, indented by one row height. For example, a
        // 20-pixel-high cell whose top-left is at (0, 40) gives the viewport point (20, 60).
        at = viewport()->mapToGlobal(QPoint(cell.left() + cell.height(), cell.bottom() + 1));
    }
    // The command runs synchronously and may destroy this view; the guard keeps the property from
    // being cleared on a deleted widget.
    QPointer<LQtOutlineViewImpl> self(this);
    // LGetContextMenuOrigin reads this property while the command builds its menu, and it is
    // cleared once the command returns.
    setProperty(kKeyboardMenuAt, at);
    if (command >= 0)
        LQtSendCommand(window, command);
    else
        SendRightClick();
    if (self)
        self->setProperty(kKeyboardMenuAt, QVariant());
    return true;
}

// The menu opens at the mouse pointer unless the view's keyboard-menu property holds a point.
void LGetContextMenuOrigin(LViewHandle view, double* x, double* y)
{
    QPoint at = QCursor::pos();
    if (QWidget* widget = view != nullptr ? LQtWidget(view) : nullptr)
        if (const QVariant keyboard = widget->property(kKeyboardMenuAt); keyboard.isValid())
            at = keyboard.toPoint();
    *x = at.x();
    *y = at.y();
}

void LQtOutlineViewImpl::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key, where the toolkit turns it into a menu request itself.
    if (event->reason() == QContextMenuEvent::Keyboard && OpenMenuFromKeyboard()) {
        event->accept();
        return;
    }
    if (SendRightClick())
        event->accept();
    else
        QTreeView::contextMenuEvent(event);
}

bool LQtOutlineViewImpl::eventFilter(QObject* watched, QEvent* event)
{
    // A right click on the column titles opens the same menu as one on the rows; when it is
    // handled, the header never sees the event.
    if (watched == header() && event->type() == QEvent::ContextMenu && SendRightClick()) {
        event->accept();
        return true;
    }
    return QTreeView::eventFilter(watched, event);
}

void LQtOutlineViewImpl::focusInEvent(QFocusEvent* event)
{
    // Reached from the keyboard, the list shows where its keys act: the
    // first selected row, or the first row, becomes the current one (framed,
    // not selected). Without it the view takes the focus with no row marked
    // and nothing on the screen tells that Tab has reached it.
    if (event->reason() != Qt::MouseFocusReason)
        MarkCurrentRow();
    QTreeView::focusInEvent(event);
    // Sent after Qt's own focus handling, so the current row set above is already in place when
    // the window hears of the focus.
    LQtSendControlCommand(this, LCommandKeySetFocus);
}

void LQtOutlineViewImpl::MarkCurrentRow()
{
    QAbstractItemModel* rows = model();
    // Does nothing when a row is already current or there are no rows, so it never moves the
    // user's current row.
    if (rows == nullptr || selectionModel() == nullptr || currentIndex().isValid() || rows->rowCount() == 0)
        return;
    const QModelIndexList selected = selectionModel()->selectedRows();
    const QModelIndex first = selected.isEmpty() ? rows->index(0, 0) : selected.first();
    // NoUpdate moves the current row without changing which rows are selected.
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

LQtOutlineViewImpl::~LQtOutlineViewImpl()
{
    DestroyClickHandler();
}

void LQtOutlineViewImpl::DestroyClickHandler()
{
    // Clearing the pointer lets the keyboard paths, which test it for null, see that the handler
    // is gone.
    delete clickHandler_;
    clickHandler_ = nullptr;
}

void LQtOutlineViewImpl::SetManager(LQtOutlineViewManager* model)
{
    // The old model's signals are cut first, so its lambdas never run against the new model.
    if (reloadConnection_)
        disconnect(reloadConnection_);
    if (expansionConnection_)
        disconnect(expansionConnection_);
    if (dragDropConnection_)
        disconnect(dragDropConnection_);
    model_ = model;
    // setModel gives the view a fresh selection model and forgets expansion, so both are read back
    // from the manager at the end.
    setModel(model_);
    if (!model_)
        return;
    reloadConnection_ = connect(model_, &LQtOutlineViewManager::reloaded, this, [this] {
        // A reset makes Qt forget which rows were expanded and selected; the manager's state is
        // reapplied before the subclass's own hook runs.
        RestoreExpansion();
        RestoreSelection();
        OnReloaded();
        // Rows that arrive while the list has the focus (a window opening
        // with the keyboard in its list before the list is filled) get their
        // current row as Tab would have given them.
        if (hasFocus())
            MarkCurrentRow();
    });
    dragDropConnection_ =
        connect(model_, &LQtOutlineViewManager::dragDropChanged, this, [this] { UpdateDragAndDrop(); });
    expansionConnection_ =
        connect(model_, &LQtOutlineViewManager::expansionChanged, this, [this](const LOutlineNode* node) {
            // IndexForNode is invalid while a reset is pending.
            const QModelIndex index = model_->IndexForNode(node, 0);
            if (!index.isValid())
                return; // a pending reload restores it
            // Keeps the expanded and collapsed handlers from sending this change back to the
            // manager.
            restoring_ = true;
            setExpanded(index, node->expanded);
            restoring_ = false;
        });
    RestoreExpansion();
    RestoreSelection();
    UpdateDragAndDrop();
}

void LQtOutlineViewImpl::UpdateDragAndDrop()
{
    // Rows can be dragged out only when the model allows dragging them; drops are accepted when
    // the tree has a drop target or rows can be reordered.
    setDragEnabled(model_ && model_->CanDragRows());
    // Drops land on the viewport; the view itself says the same.
    const bool drops = model_ && (model_->Tree()->DropTarget() || model_->CanDragRows());
    setAcceptDrops(drops);
    viewport()->setAcceptDrops(drops);
    setDropIndicatorShown(model_ && model_->CanDragRows());
}

void LQtOutlineViewImpl::RestoreExpansion()
{
    // During a pending reset no node has an index yet; the reloaded handler calls this again after
    // the reset ends.
    if (!model_ || model_->IsResetPending())
        return;
    restoring_ = true;
    // Parents first, so that every expanded node's index is reachable.
    std::function<void(const LOutlineNode&)> walk = [&](const LOutlineNode& parent) {
        for (const auto& child : parent.children) {
            if (child->children.empty())
                continue;
            setExpanded(model_->IndexForNode(child.get(), 0), child->expanded);
            walk(*child);
        }
    };
    walk(model_->Tree()->Root());
    restoring_ = false;
}

// Maps a viewport point into the window's content widget and scales it to the window's pixels,
// rounding to the nearest pixel. For example, (10, 5) at scale 2 gives (20, 10). Without a window
// or content widget the result stays (0, 0).
void LQtOutlineViewImpl::ViewportToWindowPixels(const QPoint& pos, int* x, int* y) const
{
    *x = 0;
    *y = 0;
    LWindow* window = LQtControlWindow(this);
    QWidget* content = window ? LQtWidget(window->GetView()) : nullptr;
    if (!content)
        return;
    const QPoint at = viewport()->mapTo(content, pos);
    const double scale = window->GetScaleFactor();
    *x = static_cast<int>(at.x() * scale + 0.5);
    *y = static_cast<int>(at.y() * scale + 0.5);
}

namespace {

// Positions are the viewport's.
LDragInfo DragInfoOf(const QDropEvent* event, QWidget* view, const QPoint& pos)
{
    LDragInfo info;
    info.mimeData = event->mimeData();
    info.view = LQtHandle(view);
    info.x = pos.x();
    info.y = pos.y();
    // Qt gives a drop a source only when the drag began in this application, which is how a drag
    // from inside is told apart from one from outside.
    info.fromInside = event->source() != nullptr;
    return info;
}

} // namespace

// Drops are taken only from drags that began inside the program, and only
// while a drop target is installed; other programs' drags are refused.
void LQtOutlineViewImpl::dragEnterEvent(QDragEnterEvent* event)
{
    LDropTarget* target = model_ ? model_->Tree()->DropTarget() : nullptr;
    const QPoint pos = event->position().toPoint();
    // The drop target decides whether it takes this drag; a drag without a source in the
    // application is refused before the target is asked.
    if (target && event->source() && target->DragEnter(DragInfoOf(event, viewport(), pos))) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void LQtOutlineViewImpl::dragMoveEvent(QDragMoveEvent* event)
{
    LDropTarget* target = model_ ? model_->Tree()->DropTarget() : nullptr;
    // A drag with no drop target, no source in the application, or a target whose Flavor() is 0 is
    // ignored.
    if (!target || !event->source() || target->Flavor() == 0) {
        event->ignore();
        return;
    }
    int x = 0, y = 0;
    // The target turns the drag's viewport position into its own drop point, then hears that point
    // through DragOver.
    target->GetDropPoint(DragInfoOf(event, viewport(), event->position().toPoint()), &x, &y);
    target->DragOver(x, y);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LQtOutlineViewImpl::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (LDropTarget* target = model_ ? model_->Tree()->DropTarget() : nullptr) {
        // Reset follows DragLeave so that the next drag starts with a fresh target state.
        target->DragLeave();
        target->Reset();
    }
    event->accept();
}

void LQtOutlineViewImpl::dropEvent(QDropEvent* event)
{
    LDropTarget* target = model_ ? model_->Tree()->DropTarget() : nullptr;
    if (!target || !event->source()) {
        event->ignore();
        return;
    }
    // The drop is handed over with viewport coordinates, and the target is reset afterwards, as it
    // is on leave.
    target->PerformDrop(DragInfoOf(event, viewport(), event->position().toPoint()));
    target->Reset();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Replaces the view's selection with the manager's. Each row is selected from its first to its
// last model column, so whole rows are marked. Nodes without an index, as during a pending reset,
// are skipped.
void LQtOutlineViewImpl::RestoreSelection()
{
    if (!model_ || !selectionModel())
        return;
    restoring_ = true;
    QItemSelection selection;
    for (const LOutlineNode* node : model_->Tree()->Selection()) {
        QModelIndex first = model_->IndexForNode(node, 0);
        if (first.isValid())
            selection.select(first, model_->IndexForNode(node, model_->columnCount() - 1));
    }
    // ClearAndSelect drops whatever the view had selected before, so the view ends up holding
    // exactly the manager's selection.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The arrow keys go on from the current row: when the program selected
    // rows elsewhere (a file moved up, a row added), it goes with them.
    if (!selection.isEmpty() && !selectionModel()->isSelected(selectionModel()->currentIndex()))
        selectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    restoring_ = false;
}

// The base call comes first, so the view repaints before the manager hears. The manager is given
// the whole current selection, not the delta. Changes made while restoring_ is set, or during a
// reset, are not reported, which would otherwise loop the state back.
void LQtOutlineViewImpl::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (restoring_ || !model_ || model_->IsResetPending())
        return;
    std::vector<const LOutlineNode*> nodes;
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        nodes.push_back(LQtOutlineViewManager::NodeOf(index));
    model_->Tree()->SetSelectionFromPeer(std::move(nodes));
}

namespace {

// Editing ends in the owner's handler: the new text is handed over and
// the cell shows whatever the handler then sets, never the typed text.
// A combo-box cell: the owner fills its list each time it pops up.
class LQtCellComboBox : public QComboBox
{
public:
    // The box is editable, so the user may type text that is not among the items.
    LQtCellComboBox(LListViewManager* list, int row, int column, QWidget* parent)
        : QComboBox(parent), list_(list), row_(row), column_(column)
    {
        setEditable(true);
        setFrame(false);
    }
    void showPopup() override
    {
        // clear() also empties the edit text, so the typed text is kept and put back after the
        // items are refilled from the owner.
        const QString text = currentText();
        clear();
        for (const std::string& item : list_->OpenComboBox(row_, column_))
            addItem(QString::fromUtf8(item));
        setEditText(text);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        // The owner hears that the list has closed once Qt has hidden it.
        list_->CloseComboBox();
    }

private:
    LListViewManager* list_;
    int row_;
    int column_;
};

// Cells by column type. Editing ends in the owner's handlers: the new text
// is handed over and the cell shows whatever they then set, never the
// typed text. The check-box column toggles on a click anywhere in its cell.
class LQtListCellDelegate : public QStyledItemDelegate
{
public:
    explicit LQtListCellDelegate(LQtListViewImpl* view) : QStyledItemDelegate(view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // Combo-box columns get the owner-filled combo box; every other editable cell gets Qt's
        // default editor, with a line edit swapped in below.
        LListViewManager* list = view_->List();
        const int column = NodeColumn(index);
        if (list && column >= 0 && list->ColumnType(column) == kListColumnComboBox)
            return new LQtCellComboBox(list, index.row(), column, parent);
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (qobject_cast<QLineEdit*>(editor) != nullptr) {
            // The toolkit's text editor widens itself to its text and would
            // spread over the next columns: a plain one stays in its cell
            // and scrolls a long name instead.
            auto* line = new QLineEdit(parent);
            // The line edit's frame follows the style's own hint for item-view editors.
            line->setFrame(line->style()->styleHint(QStyle::SH_ItemView_DrawDelegateFrame, nullptr, line));
            // The default editor is created only to learn its type and is deleted at once.
            delete editor;
            return line;
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = dynamic_cast<LQtCellComboBox*>(editor)) {
            // The combo box starts with the cell's shown text; its item list is filled only when
            // it pops up.
            combo->setEditText(index.data(Qt::DisplayRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // The model argument is not used: the text goes to the list's EndEdit together with the
    // window's view, and the list decides what the cell then shows.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        LListViewManager* list = view_->List();
        if (!list || !index.isValid())
            return;
        QString text;
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            text = line->text();
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            text = combo->currentText();
        else
            return;
        LWindow* window = LQtControlWindow(view_);
        const QByteArray utf8 = text.toUtf8();
        list->EndEdit(index.row(), NodeColumn(index), utf8.constData(), window ? window->GetView() : nullptr);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        LListViewManager* list = view_->List();
        const int column = NodeColumn(index);
        // The check-box column and drop-down columns are drawn by hand; all other cells are drawn
        // by the base delegate.
        if (list && column < 0) {
            PaintCheckBox(painter, option, index);
            return;
        }
        if (list && list->ColumnType(column) == kListColumnDropDown) {
            PaintDropDown(painter, option, index);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    // Handles the check-box column in full: a left double click is swallowed, and a left release
    // inside the cell or the space key toggles the box through the model's setData.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        LListViewManager* list = view_->List();
        const int column = NodeColumn(index);
        if (!list || !index.isValid())
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        if (column < 0) {
            // The press selects the row as anywhere else; the release turns the box.
            if (event->type() == QEvent::MouseButtonDblClick)
                return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            if (event->type() == QEvent::MouseButtonRelease &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
                const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            return false;
        }
        // A left release on a drop-down cell opens its menu. The release is consumed, so Qt does
        // not also start an editor on the cell.
        if (list->ColumnType(column) == kListColumnDropDown && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const int row = index.row();
            // After the click's own handling, so the row is selected first.
            QMetaObject::invokeMethod(
                view_,
                [view = QPointer<LQtListViewImpl>(view_), row, column] {
                    if (view)
                        view->OpenDropDownCell(row, column);
                },
                Qt::QueuedConnection);
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    int NodeColumn(const QModelIndex& index) const
    {
        // Without a list model, model and node columns are the same.
        return view_->ListModel() ? view_->ListModel()->NodeColumn(index.column()) : index.column();
    }

    // Draws the cell's background, including any selection highlight, without Qt's own check
    // indicator, then a style check box centred in the cell. For example, a 20 by 18 cell with a
    // 13 by 13 indicator places the box at an offset of (3, 2).
    void PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled;
        box.state |=
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
        box.rect = QRect(option.rect.x() + (option.rect.width() - w) / 2,
                         option.rect.y() + (option.rect.height() - h) / 2, w, h);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    }

    // Draws a frameless combo box 1 pixel inside the cell, over the cell's background, showing the
    // cell's text.
    void PaintDropDown(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
        QStyleOptionComboBox combo;
        combo.rect = option.rect.adjusted(1, 1, -1, -1);
        combo.state = QStyle::State_Enabled;
        combo.frame = false;
        combo.currentText = index.data(Qt::DisplayRole).toString();
        combo.palette = option.palette;
        style->drawComplexControl(QStyle::CC_ComboBox, &combo, painter, widget);
        style->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, widget);
    }

    LQtListViewImpl* view_;
};

} // namespace

LQtListViewImpl::LQtListViewImpl(LQtListViewManager* model, QWidget* parent)
    : LQtOutlineViewImpl(model, parent), listModel_(model)
{
    SetupHeader();
    // The delegate is parented to the view and is deleted with it.
    setItemDelegate(new LQtListCellDelegate(this));
    if (listModel_)
        columnsConnection_ =
            connect(listModel_, &LQtListViewManager::columnsChanged, this, [this] { ApplyColumns(); });
    // Applied even without a list model; ApplyColumns returns at once when there is none.
    ApplyColumns();
}

// Starts with no manager; AdoptList supplies the list and builds its model later. The flags are
// kept for that moment.
LQtListViewImpl::LQtListViewImpl(LWindow* window, const LListFlags& flags, QWidget* parent)
    : LQtOutlineViewImpl(nullptr, parent), flags_(flags)
{
    LQtSetControlWindow(this, window);
    SetupHeader();
    setItemDelegate(new LQtListCellDelegate(this));
    ApplyFlags();
}

LQtListViewImpl::~LQtListViewImpl()
{
    // The model goes before the manager it observes.
    SetManager(nullptr);
    ownedModel_.reset();
    ownedList_.reset();
}

void LQtListViewImpl::SetupHeader()
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Qt's built-in sorting stays off; sorting runs through the sectionClicked handler below,
    // which asks the list.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        LListViewManager* list = List();
        const int column = listModel_ ? listModel_->NodeColumn(section) : -1;
        if (!list || !list->IsHeaderSortable() || column < 0)
            return;
        // A click on the sorted column turns the direction round.
        const bool ascending = column == list->GetSortColumn() ? !list->IsSortAscending() : true;
        listModel_->sort(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // The user's drags stop at a column's minimum; the widths the list
        // sets itself (a stretch to the list's room) are its own to choose.
        if (!applyingWidths_ && !stretching_)
            KeepColumnMinimum(section, size);
        // The user's widths are stored in the list under node columns; the check-box section is
        // never stored.
        if (!applyingWidths_ && List() && listModel_ && listModel_->NodeColumn(section) >= 0)
            List()->SetColumnWidth(listModel_->NodeColumn(section), header()->sectionSize(section));
    });
    // Editing starts only on the edit key or on a click on a row that is already selected, never
    // on a double click.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// Does nothing for the check-box section, for hidden sections, or without a list.
void LQtListViewImpl::KeepColumnMinimum(int section, int size)
{
    LListViewManager* list = List();
    const int column = list && listModel_ ? listModel_->NodeColumn(section) : -1;
    if (column < 0 || header()->isSectionHidden(section))
        return;
    // Widths are in points, as the header's sections are.
    const int minimum = static_cast<int>(std::ceil(list->Columns()[static_cast<size_t>(column)].minWidth));
    if (size < minimum)
        header()->resizeSection(section, minimum);
}

// With noEmptySelection set, a click on empty space never clears the selection, and deselecting
// the last selected row is refused. For example, with one row selected, a Ctrl-click on it asks to
// toggle it, and NoUpdate is returned instead.
QItemSelectionModel::SelectionFlags LQtListViewImpl::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = LQtOutlineViewImpl::selectionCommand(index, event);
    // The rule applies only while something is selected, so an empty list or selection behaves as
    // usual.
    if (!flags_.noEmptySelection || selectionModel() == nullptr || !selectionModel()->hasSelection())
        return command;
    if (!index.isValid() && (command & (QItemSelectionModel::Clear | QItemSelectionModel::Deselect)))
        return QItemSelectionModel::NoUpdate;
    const bool removesIndex = command & (QItemSelectionModel::Toggle | QItemSelectionModel::Deselect);
    if (removesIndex && !(command & QItemSelectionModel::Clear) && selectionModel()->isSelected(index) &&
        selectionModel()->selectedRows().size() <= 1)
        return QItemSelectionModel::NoUpdate;
    return command;
}

void LQtListViewImpl::ApplyFlags()
{
    // Applied once in the constructor, before any list is adopted.
    if (flags_.singleSelection)
        setSelectionMode(QAbstractItemView::SingleSelection);
    else
        setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Takes ownership of the list. The old model is detached from the view and destroyed before the
// new list's model is built, and the flags are applied to the list before its model reads it.
void LQtListViewImpl::AdoptList(std::unique_ptr<LListViewManager> list)
{
    if (columnsConnection_)
        disconnect(columnsConnection_);
    SetManager(nullptr);
    listModel_ = nullptr;
    ownedModel_.reset();
    ownedList_ = std::move(list);
    if (!ownedList_)
        return;
    if (flags_.sortableHeader)
        ownedList_->SetHeaderSortable(true);
    if (flags_.editable)
        ownedList_->SetEditable(true);
    ownedModel_ = std::make_unique<LQtListViewManager>(ownedList_.get());
    listModel_ = ownedModel_.get();
    SetManager(listModel_);
    columnsConnection_ =
        connect(listModel_, &LQtListViewManager::columnsChanged, this, [this] { ApplyColumns(); });
    ApplyColumns();
}

void LQtListViewImpl::ApplyColumnWidths()
{
    LListViewManager* list = List();
    if (!list)
        return;
    applyingWidths_ = true;
    for (int column = 0; column < list->ColumnCount(); ++column) {
        const int section = listModel_->ModelColumn(column);
        const double width = list->GetColumnWidth(column);
        // Widths of 0 or less leave the section as it is, and sections the header does not have
        // yet are skipped.
        if (width > 0 && section < header()->count())
            header()->resizeSection(section, static_cast<int>(width));
    }
    applyingWidths_ = false;
}

void LQtListViewImpl::ApplyColumns()
{
    LListViewManager* list = List();
    if (!list || !listModel_)
        return;
    // Ends a pending reset first, so the header has the model's current column count before its
    // sections are moved.
    listModel_->FlushReload();
    QHeaderView* head = header();
    head->setVisible(list->IsHeaderShown());
    const int offset = listModel_->CheckboxOffset();
    if (offset) {
        // A narrow fixed column at the front, with no title.
        head->setMinimumSectionSize(std::min(head->minimumSectionSize(), 20));
        // Logical section 0 is the check-box column, and it is kept at visual position 0.
        head->moveSection(head->visualIndex(0), 0);
        head->setSectionResizeMode(0, QHeaderView::Fixed);
        head->resizeSection(0, 20);
    }
    const std::vector<int>& order = list->DisplayOrder();
    // Each entry k of the display order is moved to visual position k plus the offset. For
    // example, order {2, 0, 1} with a check box moves sections 3, 1 and 2 to positions 1, 2 and 3.
    for (size_t k = 0; k < order.size(); ++k) {
        const int section = listModel_->ModelColumn(order[k]);
        if (section < head->count())
            head->moveSection(head->visualIndex(section), static_cast<int>(k) + offset);
    }
    for (int column = 0; column < list->ColumnCount(); ++column) {
        const int section = listModel_->ModelColumn(column);
        if (section < head->count()) {
            head->setSectionResizeMode(section, QHeaderView::Interactive);
            head->setSectionHidden(section, list->IsColumnHidden(column));
        }
    }
    ApplyColumnWidths();
    // The sorted column shows its indicator from the first moment, not only
    // after the user's first click on a title.
    const int sorted = list->GetSortColumn();
    // The indicator is shown only when sorting is allowed and the sort column exists in the list.
    const bool showIndicator = list->IsHeaderSortable() && sorted >= 0 && sorted < list->ColumnCount();
    head->setSortIndicatorShown(showIndicator);
    if (showIndicator)
        head->setSortIndicator(listModel_->ModelColumn(sorted),
                               list->IsSortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Opens a menu of the owner's items under the cell and returns it, or null when there is no list,
// no such cell, or no items. The menu deletes itself when closed. Each action passes its position
// in the list as the tag, together with its title.
QMenu* LQtListViewImpl::OpenDropDownCell(int row, int column)
{
    LListViewManager* list = List();
    if (!list || !listModel_)
        return nullptr;
    listModel_->FlushReload();
    const QModelIndex index = listModel_->index(row, listModel_->ModelColumn(column));
    if (!index.isValid())
        return nullptr;
    const std::vector<std::string> items = list->OpenDropDown(row, column);
    if (items.empty()) {
        // With no items the list still hears CloseDropDown, which matches the close a shown menu
        // reports when it hides.
        list->CloseDropDown();
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (size_t i = 0; i < items.size(); ++i) {
        QAction* action = menu->addAction(QString::fromUtf8(items[i]));
        const int tag = static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, row, column, tag, title = items[i]] {
            if (LListViewManager* owner = List())
                owner->SelectDropDownItem(row, column, tag, title.c_str());
        });
    }
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (LListViewManager* owner = List())
            owner->CloseDropDown();
    });
    const QRect cell = visualRect(index);
    // The menu is at least as wide as the cell and opens under its bottom-left corner.
    menu->setMinimumWidth(cell.width());
    menu->popup(viewport()->mapToGlobal(cell.bottomLeft()));
    return menu;
}

// A point on a row gives that row. A point above the rows gives 0, and one below them gives the
// row count, which places the drop after the last row. For example, with 5 rows a point under the
// last row gives 5.
int LQtListViewImpl::DropRowAt(const QPoint& pos) const
{
    LListViewManager* list = List();
    if (!list)
        return 0;
    const QModelIndex index = indexAt(pos);
    if (index.isValid())
        return index.row();
    return pos.y() < 0 ? 0 : list->RowCount();
}

namespace {
constexpr const char* kRowDragFormat = "application/x-quorin-list-rows";
}

bool LQtListViewImpl::BeginRowDrag()
{
    LListViewManager* list = List();
    if (!list || !list->LvDragHandler() || !listModel_)
        return false;
    // The list reads its own selected rows, so a pending reset is ended first.
    listModel_->FlushReload();
    if (!list->BeginRowDrag(list->SelectedRows()))
        return false;
    // The view re-reads the manager's selection after the list accepts the drag.
    RestoreSelection();
    return true;
}

// The move is reported to the list in window pixels, as FinishRowDrag reports its end point.
void LQtListViewImpl::MoveRowDrag(const QPoint& viewportPos)
{
    LListViewManager* list = List();
    if (!list || !list->IsRowDragActive())
        return;
    int x = 0, y = 0;
    ViewportToWindowPixels(viewportPos, &x, &y);
    list->RowDragMoved(x, y);
}

// The IsRowDragActive check means this does nothing unless the list reports a drag in progress.
void LQtListViewImpl::FinishRowDrag(const QPoint& viewportPos)
{
    LListViewManager* list = List();
    if (!list || !list->IsRowDragActive())
        return;
    int x = 0, y = 0;
    ViewportToWindowPixels(viewportPos, &x, &y);
    // The list gets both the row the drop falls on and the window point of the drop.
    list->EndRowDrag(DropRowAt(viewportPos), x, y);
}

// The drag image is the strip of the first selected row across the whole viewport, with the hot
// spot at the pointer's offset inside that strip. The mime data carries the list's id under the
// row-drag format, which is what this view's drag handlers test for.
void LQtListViewImpl::startDrag(Qt::DropActions)
{
    if (!BeginRowDrag())
        return;
    QPointer<LQtListViewImpl> self(this);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(kRowDragFormat, QByteArray::number(List()->ListId()));
    drag->setMimeData(data);
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (!rows.isEmpty()) {
        QRect area = visualRect(rows.first());
        area.setLeft(0);
        area.setRight(viewport()->width() - 1);
        drag->setPixmap(viewport()->grab(area));
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - area.topLeft());
    }
    // exec runs until the drag ends, and any drop on this list is handled by dropEvent during that
    // time.
    drag->exec(Qt::MoveAction);
    // Dropped somewhere else than on this list: the end point still decides.
    if (self)
        FinishRowDrag(viewport()->mapFromGlobal(QCursor::pos()));
}

void LQtListViewImpl::dragEnterEvent(QDragEnterEvent* event)
{
    LListViewManager* list = List();
    // A drag of this list's own rows is accepted as a move; every other drag goes to the outline
    // view's drop-target handling.
    if (list && list->IsRowDragActive() && event->mimeData()->hasFormat(kRowDragFormat)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    LQtOutlineViewImpl::dragEnterEvent(event);
}

void LQtListViewImpl::dragMoveEvent(QDragMoveEvent* event)
{
    LListViewManager* list = List();
    if (list && list->IsRowDragActive() && event->mimeData()->hasFormat(kRowDragFormat)) {
        // The viewport position is passed on so the list can follow the pointer.
        MoveRowDrag(event->position().toPoint());
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    LQtOutlineViewImpl::dragMoveEvent(event);
}

void LQtListViewImpl::dropEvent(QDropEvent* event)
{
    LListViewManager* list = List();
    if (list && list->IsRowDragActive() && event->mimeData()->hasFormat(kRowDragFormat)) {
        // The list ends the drag here; the check after exec in startDrag then finds no drag
        // active.
        FinishRowDrag(event->position().toPoint());
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    LQtOutlineViewImpl::dropEvent(event);
}

void LQtListViewImpl::OnReloaded()
{
    // A reset can leave the model's column count, order and widths different, so the header is
    // laid out again.
    ApplyColumns();
    viewport()->update();
}

void LQtListViewImpl::SetDefaultText(const QString& text)
{
    defaultText_ = text;
    viewport()->update();
}

void LQtListViewImpl::SetBackgroundImage(const QImage& image)
{
    background_ = image;
    viewport()->update();
}

// The image sits in the viewport's bottom-right corner at its device-independent size. For
// example, a 400 by 300 viewport and a 100 by 50 image give the rect (300, 250, 100, 50).
QRect LQtListViewImpl::BackgroundImageRect() const
{
    if (background_.isNull())
        return {};
    const QSize size = background_.deviceIndependentSize().toSize();
    const QRect visible = viewport()->rect();
    return QRect(visible.right() + 1 - size.width(), visible.bottom() + 1 - size.height(), size.width(),
                 size.height());
}

void LQtListViewImpl::StretchColumn(int count, int column, double floorWidth)
{
    stretchCount_ = count;
    stretchColumn_ = column;
    stretchFloor_ = floorWidth;
    // The -1 never equals a real width, so ApplyStretch always runs once for the new settings.
    stretchedWidth_ = -1;
    ApplyStretch();
}

// Subtracts the width of a vertical scroll bar that may appear but is not shown yet, so that
// columns stretched now still fit once it appears. Transient, overlaid bars take no room. For
// example, a 500-pixel viewport and a 15-pixel bar give 485.
int LQtListViewImpl::StretchWidth() const
{
    int width = viewport()->width();
    const QScrollBar* bar = verticalScrollBar();
    const bool overlaid = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar) != 0;
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !overlaid && !bar->isVisibleTo(this))
        width -= bar->sizeHint().width();
    return std::max(0, width);
}

void LQtListViewImpl::ApplyStretch()
{
    LListViewManager* list = List();
    // stretching_ stops re-entry: resizing the sections can resize the viewport, which calls this
    // again through viewportEvent.
    if (list == nullptr || stretchColumn_ < 0 || stretching_)
        return;
    const int width = StretchWidth();
    // Only a change in the available width makes the list resize its columns.
    if (width == stretchedWidth_)
        return;
    stretching_ = true;
    stretchedWidth_ = width;
    const bool resized = list->ResizeColumns(stretchCount_, stretchColumn_, stretchFloor_, width);
    // The section widths are updated only when the list reports that it changed them.
    if (resized)
        ApplyColumnWidths();
    stretching_ = false;
}

void LQtOutlineViewImpl::LayOutPendingRows()
{
    // Lays out at once the rows Qt would otherwise lay out only at the next paint.
    executeDelayedItemsLayout();
    // A scroll bar whose range the layout changed is shown or hidden by a
    // queued call to the view: made now, the viewport has its final size
    // before the paint.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool LQtListViewImpl::viewportEvent(QEvent* event)
{
    const bool handled = LQtOutlineViewImpl::viewportEvent(event);
    // The base handles the resize first, so StretchWidth reads the viewport's new width.
    if (event->type() == QEvent::Resize)
        ApplyStretch();
    return handled;
}

void LQtListViewImpl::paintEvent(QPaintEvent* event)
{
    // The tree is read before the base paints the rows; the extra drawing below lies on top of
    // them.
    LOutlineViewManager* tree = Manager() ? Manager()->Tree() : nullptr;
    QTreeView::paintEvent(event);
    const bool empty = !tree || tree->RowCount() == 0;
    // Nothing is drawn beyond the rows unless the list is empty with a default text, or a
    // background image is set.
    if (!(empty && !defaultText_.isEmpty()) && background_.isNull())
        return;
    QPainter painter(viewport());
    if (empty && !defaultText_.isEmpty()) {
        QFont font = painter.font();
        font.setPointSizeF(QApplication::font().pointSizeF() + 1);
        painter.setFont(font);
        painter.setPen(QColor(0x55, 0x55, 0x55));
        const QFontMetrics metrics(font);
        const int textWidth = metrics.horizontalAdvance(defaultText_);
        const int x = (viewport()->width() - textWidth) / 2;
        // The text is centred horizontally with its top 20 pixels below the viewport's top, one
        // point larger than the system font.
        painter.drawText(QPoint(x, 20 + metrics.ascent()), defaultText_);
    }
    if (!background_.isNull()) {
        // The image is drawn over the rows at 60 percent opacity.
        painter.setOpacity(0.6);
        painter.drawImage(BackgroundImageRect(), background_);
    }
}

namespace {

// Returns the left, top, right and bottom edges scaled to device pixels and truncated. For
// example, (10, 20, 30, 40) at ratio 1.5 gives 15, 30, 60, 90.
LRectangle DevicePixels(const QRect& rect, double ratio)
{
    const auto edge = [ratio](int points) { return static_cast<int>(points * ratio); };
    return {edge(rect.left()), edge(rect.top()), edge(rect.left() + rect.width()),
            edge(rect.top() + rect.height())};
}

} // namespace

LRectangle LQtListViewImpl::GetRowBounds(int row) const
{
    if (!listModel_ || row < 0)
        return {};
    // Row counts and indexes are read from the model, so a pending reset is ended first.
    listModel_->FlushReload();
    if (row >= listModel_->rowCount())
        return {};
    const QRect cell = visualRect(listModel_->index(row, 0));
    if (!cell.isValid())
        return {};
    // The row spans the wider of the header and the viewport, starting at minus the horizontal
    // scroll offset, so a scrolled row begins left of the visible area.
    const int width = std::max(header()->length(), viewport()->width());
    return DevicePixels(QRect(-horizontalOffset(), cell.top(), width, cell.height()), devicePixelRatioF());
}

LRectangle LQtListViewImpl::GetCellBounds(int row, int displayPosition) const
{
    if (!listModel_ || row < 0 || displayPosition < 0)
        return {};
    listModel_->FlushReload();
    if (row >= listModel_->rowCount() || displayPosition >= header()->count())
        return {};
    // The display position is turned into the logical section, so columns the list has reordered
    // are measured where they are shown.
    const int column = header()->logicalIndex(displayPosition);
    if (column < 0 || header()->isSectionHidden(column))
        return {};
    return DevicePixels(visualRect(listModel_->index(row, column)), devicePixelRatioF());
}

// Starts editing the first selected row in node column 0 and selects the editor's text when a line
// edit opens. Returns false with no list or no selected row.
bool LQtListViewImpl::EditSelectedRow()
{
    LListViewManager* list = List();
    if (!list || !listModel_)
        return false;
    const int row = list->FirstSelectedRow();
    if (row < 0)
        return false;
    listModel_->FlushReload();
    const QModelIndex index = listModel_->index(row, listModel_->ModelColumn(0));
    setCurrentIndex(index);
    QTreeView::edit(index);
    if (auto* line = viewport()->findChild<QLineEdit*>())
        line->selectAll();
    return true;
}

// Ctrl combinations are the window's menu keys (Move Selected File Up and
// Down, Remove, Select All): the window hears them first, and the view moves
// its current row only for those the window has no use for.
void LQtOutlineViewImpl::keyPressEvent(QKeyEvent* event)
{
    // The Menu key and Shift+F10 open the list's menu, as a right click does,
    // at the chosen row, as lists do on this desktop.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Editing keeps both keys for the open editor; when no command takes the menu, the key goes on
    // to Qt.
    if (((event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
         (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) &&
        state() != EditingState && OpenMenuFromKeyboard()) {
        event->accept();
        return;
    }
    // Return on a selected row does what a double click on it does (the
    // main list plays the file), as lists do on this desktop; once for a
    // held key, or each repeat would open the file again.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return or Enter with no modifier posts the tree's double-click command only when the current
    // row is selected; otherwise it falls through to Qt's handling.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && state() != EditingState &&
        clickHandler_ != nullptr && model_ != nullptr && model_->Tree() != nullptr &&
        model_->Tree()->doubleClickCommand >= 0 && currentIndex().isValid() && selectionModel() != nullptr &&
        selectionModel()->isRowSelected(currentIndex().row(), currentIndex().parent())) {
        if (!event->isAutoRepeat())
            clickHandler_->Post(model_->Tree()->doubleClickCommand);
        event->accept();
        return;
    }
    // Only Ctrl or Meta combinations are offered to the window's key handler, and only outside
    // editing; a key the handler does not take moves the view as usual.
    if ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0 && state() != EditingState) {
        LWindow* window = LQtControlWindow(this);
        LKeyHandler* handler = window != nullptr ? window->GetKeyHandler() : nullptr;
        if (handler != nullptr && handler->IsEnabled() &&
            handler->DispatchKeyDown(LQtKeyFromEvent(event), event->isAutoRepeat(), 0)) {
            event->accept();
            return;
        }
    }
    // All keys not taken above get Qt's default handling.
    QTreeView::keyPressEvent(event);
}

// Returning false means no editor opens and the click only changes the selection.
bool LQtListViewImpl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Shift or Ctrl on a click changes the selection: a row that was already
    // selected is not renamed then, so that the next keys act on the files.
    if (trigger == QAbstractItemView::SelectedClicked && event != nullptr &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress) &&
        (static_cast<QMouseEvent*>(event)->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        return false;
    // A click on one row of several selected ones selects that row alone; a
    // second click renames it.
    if (trigger == QAbstractItemView::SelectedClicked && selectionModel() != nullptr &&
        selectionModel()->selectedRows(0).size() > 1) {
        // ClearAndSelect with Rows makes the clicked row the only selected one.
        selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return false;
    }
    if (!QTreeView::edit(index, trigger, event))
        return false;
    // A check box or drop-down cell takes clicks without an editor.
    if (state() != QAbstractItemView::EditingState)
        return true;
    // The list hears BeginEdit only when an editor is actually open.
    if (LListViewManager* list = List())
        list->BeginEdit();
    return true;
}
