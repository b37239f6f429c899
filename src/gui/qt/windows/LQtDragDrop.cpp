// Drag and drop on Qt: a forwarder watching a view's drag events hands drags
// from other programs to the window's LDragDropHandler (they carry file URLs
// or promise files, and no source inside the program) and drags from inside
// to an LDropTarget.

#include "foundation/process/LRegistries.h"
#include "gui/framework/LDragDrop.h"
#include "gui/framework/LPromisedFiles.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtDirectSave.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <map>

namespace {

// Lives as a child of the view it watches, so it is deleted with that view. Forwarder finds it
// again among the view's children by its object name. Its two public pointers are set by the
// registration functions below and are not owned.
class LQtDropForwarder : public QObject
{
public:
    // The object name must match the one Forwarder looks for, or every registration would make a
    // new forwarder. LQtWatchDirectSaveDrags starts its watching only once, so calling it for each
    // view is harmless.
    explicit LQtDropForwarder(QWidget* view) : QObject(view), view_(view)
    {
        setObjectName("LQtDropForwarder");
        view->setAcceptDrops(true);
        view->installEventFilter(this);
        LQtWatchDirectSaveDrags();
    }

    // Gets drops from other programs; while it is null, such drags are refused at entry.
    LDragDropHandler* handler = nullptr;
    // Gets drags started inside the program; LDropTarget::Unregister clears it only while it still
    // points at that target.
    LDropTarget* target = nullptr;

protected:
    // Returning true for the four drag events keeps the view from handling them itself; events of
    // other objects and other event types pass on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != view_)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            const LDragInfo info = Info(drag);
            bool accept = false;
            // Inside drags let the target choose a flavor. Outside drags are taken whenever a
            // handler exists and the data has URLs or a direct-save promise; the handler itself is
            // not asked until the drop.
            if (info.fromInside)
                accept = target && target->DragEnter(info);
            else
                accept = handler && (drag->mimeData()->hasUrls() || LQtIsDirectSaveDrag(drag->mimeData()));
            if (accept)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const LDragInfo info = Info(drag);
            // Flavor() is nonzero only after DragEnter found a flavor the target accepts, so moves
            // over a target that refused the drag are not reported to it.
            if (info.fromInside && target && target->Flavor() != 0) {
                int x = 0, y = 0;
                target->GetDropPoint(info, &x, &y);
                target->DragOver(x, y);
            }
            // Qt sends moves only after the enter was accepted, so accepting here keeps the
            // decision that was made at entry.
            drag->acceptProposedAction();
            return true;
        }
        // Reset clears the flavor, so a later DragEnter starts without it.
        case QEvent::DragLeave:
            if (target) {
                target->DragLeave();
                target->Reset();
            }
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const LDragInfo info = Info(drop);
            if (info.fromInside) {
                if (target) {
                    target->PerformDrop(info);
                    target->Reset();
                }
            } else if (handler) {
                // The direct-save check below comes after OnDrop, so whatever the handler fetched
                // during the drop counts as delivered.
                handler->OnDrop(info);
                // A promise the user declined, or that brought no files, is
                // refused: the source then knows nothing was taken.
                if (LQtIsDirectSaveDrag(drop->mimeData()) &&
                    !LPromisedFilesDelivered(LQtCurrentDirectSaveDrag())) {
                    drop->setDropAction(Qt::IgnoreAction);
                    drop->ignore();
                    return true;
                }
            }
            // Also reached for inside drops without a target and outside drops without a handler.
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The position is in the view's own coordinates; GetDropPoint maps it into the window later.
    // Qt gives a source only for drags started in this application, which is what decides
    // fromInside.
    LDragInfo Info(QDropEvent* event) const
    {
        LDragInfo info;
        info.mimeData = event->mimeData();
        info.view = LQtHandle(view_);
        info.x = event->position().x();
        info.y = event->position().y();
        info.fromInside = event->source() != nullptr;
        return info;
    }

    QWidget* view_;
};

// Returns null when the handle maps to no widget. With create false, an unregistration never makes
// a forwarder just to clear it.
LQtDropForwarder* Forwarder(LViewHandle handle, bool create)
{
    QWidget* view = LQtWidget(handle);
    if (!view)
        return nullptr;
    for (QObject* child : view->children())
        if (child->objectName() == "LQtDropForwarder")
            return static_cast<LQtDropForwarder*>(child);
    return create ? new LQtDropForwarder(view) : nullptr;
}

// The views targets are installed on, watched so that a target outliving
// its view never reaches into it.
std::map<const LDropTarget*, QPointer<QWidget>>& TargetViews()
{
    // Keyed by target. The QPointer turns null once its widget is destroyed, so Unregister skips a
    // view that is already gone.
    static std::map<const LDropTarget*, QPointer<QWidget>> views;
    return views;
}

const QMimeData* Mime(const LDragInfo& info)
{
    // Only Info fills mimeData, so the pointer is always a QMimeData here.
    return static_cast<const QMimeData*>(info.mimeData);
}

} // namespace

// A null handler makes no forwarder; on an existing forwarder it clears the handler, which is all
// Unregister does. A null window is ignored.
void LDragDropHandler::Register(LDragDropHandler* handler, LWindow* window)
{
    if (!window)
        return;
    if (LQtDropForwarder* forwarder = Forwarder(window->GetView(), handler != nullptr))
        forwarder->handler = handler;
}

// Clears whichever handler the window's view holds, not only the one passed in.
void LDragDropHandler::Unregister(LDragDropHandler*, LWindow* window)
{
    Register(nullptr, window);
}

// Fills names and count, then moves to the first entry, so index is 1-based while current is
// valid. Example: two local file URLs and one web URL give count 2, index 1 and current equal to
// names[0]; the web URL is skipped. LFetchPromisedFiles returning 0 counts as success here.
void LDropFileList::Start(const LDragInfo& info, int)
{
    current.clear();
    count = 0;
    index = 0;
    names.clear();
    const QMimeData* mime = Mime(info);
    if (LQtIsDirectSaveDrag(mime)) {
        // The promise stands for the whole drag: its files, or none when
        // the user declined or the source failed.
        if (LFetchPromisedFiles(&info, true, &names) == 0)
            count = names.size();
        else
            names.clear();
    } else if (mime) {
        for (const QUrl& url : mime->urls()) {
            if (!url.isLocalFile())
                continue;
            names.push_back(url.toLocalFile().toStdString());
            ++count;
        }
    }
    if (count > 0)
        Next();
}

// Once index passes count, current keeps its last value; callers must compare index with count.
void LDropFileList::Next()
{
    ++index;
    if (index <= count)
        current = names[index - 1];
}

LDropTarget::~LDropTarget()
{
    // Unregistering here keeps the forwarder from holding a pointer to a destroyed target.
    Unregister();
}

// Any earlier registration is undone first, so a target sits on one view at a time; a later target
// registered on the same view replaces this one. A null view means the window's own view.
void LDropTarget::Register(LViewHandle view)
{
    Unregister();
    view_ = view ? view : (window ? window->GetView() : nullptr);
    if (LQtDropForwarder* forwarder = Forwarder(view_, true)) {
        forwarder->target = this;
        TargetViews()[this] = LQtWidget(view_);
    }
}

void LDropTarget::Unregister()
{
    // The forwarder's target is cleared only if it is still this one, so a target registered later
    // on the same view keeps its place. view_ is cleared even when nothing was registered.
    auto it = TargetViews().find(this);
    if (it != TargetViews().end()) {
        if (it->second)
            if (LQtDropForwarder* forwarder = Forwarder(LQtHandle(it->second), false))
                if (forwarder->target == this)
                    forwarder->target = nullptr;
        TargetViews().erase(it);
    }
    view_ = nullptr;
}

bool LDropTarget::DragEnter(const LDragInfo& info)
{
    // The flavor left over from an earlier drag is cleared before a new one is chosen.
    Reset();
    const QMimeData* mime = Mime(info);
    if (!window || !window->IsWindow() || !mime)
        return false;
    // The first format, in the order the data lists them, that Accept takes wins.
    for (const QString& format : mime->formats()) {
        const uint32_t candidate = LNameToId(format.toUtf8().constData());
        if (Accept(candidate)) {
            flavor_ = candidate;
            break;
        }
    }
    // Drags that reach a target start inside the program, which promises no
    // files: a drag no flavor of which is taken is refused.
    if (flavor_ == 0)
        return false;
    // The entry point is reported at once, so the target can show where the drop would land before
    // any move arrives.
    int x = 0, y = 0;
    GetDropPoint(info, &x, &y);
    DragOver(x, y);
    return true;
}

// Gives the point in the window view's scaled pixels, or (0, 0) when either view is missing.
// Example: a point of (10, 20) at scale 2 gives (20, 40); in a top-level window whose first
// visible toolbar is 30 high, y grows by 60, to 100. Scales of 1 or less are left unapplied, and
// the result is truncated.
void LDropTarget::GetDropPoint(const LDragInfo& info, int* x, int* y) const
{
    *x = 0;
    *y = 0;
    QWidget* view = LQtWidget(info.view);
    QWidget* windowView = window ? LQtWidget(window->GetView()) : nullptr;
    if (!view || !windowView)
        return;
    const QPointF point = view->mapTo(windowView, QPointF(info.x, info.y));
    double scale = window->GetScaleFactor();
    double px = point.x();
    double py = point.y();
    if (scale > 1) {
        px *= scale;
        py *= scale;
    }
    if (window->IsTopLevel()) {
        for (QToolBar* bar : windowView->window()->findChildren<QToolBar*>())
            if (bar->isVisible()) {
                py += bar->height() * scale;
                break;
            }
    }
    *x = static_cast<int>(px);
    *y = static_cast<int>(py);
}

void LDropTarget::Reset()
{
    flavor_ = 0;
}

// Returns 0 without data or a chosen flavor, or when the data lacks the flavor's format; otherwise
// returns what Drop returns. For the files flavor, Drop gets a pointer to the vector of local
// paths and their count rather than raw bytes.
int LDropTarget::PerformDrop(const LDragInfo& info)
{
    const QMimeData* mime = Mime(info);
    if (!mime || flavor_ == 0)
        return 0;
    int x = 0, y = 0;
    GetDropPoint(info, &x, &y);
    if (flavor_ == kLDropFlavorFiles) {
        std::vector<std::string> paths;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toStdString());
        return Drop(flavor_, x, y, &paths, paths.size());
    }
    const QByteArray bytes = mime->data(QString::fromUtf8(LIdToName(flavor_)));
    if (bytes.isNull())
        return 0;
    return Drop(flavor_, x, y, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// exec runs the drag to its end in a nested event loop; dragging refuses a second start while that
// loop runs. Null data sends an empty payload. Returns true when the drop was not ignored.
bool LDragSource::StartDrag(LViewHandle view, uint32_t flavor, const void* data, size_t size)
{
    QWidget* widget = LQtWidget(view ? view : (window ? window->GetView() : nullptr));
    const char* type = LIdToName(flavor);
    if (!widget || !*type || dragging)
        return false;
    auto* mime = new QMimeData;
    mime->setData(QString::fromUtf8(type),
                  QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(data ? size : 0)));
    auto* drag = new QDrag(widget);
    drag->setMimeData(mime);
    dragging = true;
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    dragging = false;
    return action != Qt::IgnoreAction;
}
